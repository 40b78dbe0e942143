#pragma once
#include <cstdint>
#include "bedrock/identity/TUniqueID.h"
#include "platform/window/WindowMessages.h"

// The messages other threads post to the interface's main window. Their payloads belong
// to the window procedure once posted, which frees them after use (FreeMMIPayload).
enum TMMIWindowMessage : uint32_t
{
    mwmSetFlag = WM_USER + 5,            // wParam, lParam: the values of slot 0
    mwmTick = WM_USER + 9,               // 0, engine tick number (0 from timer 2333)
    mwmSoundEvent = WM_USER + 10,        // TMMISoundRecord*, 0
    mwmElementSound = WM_USER + 16,      // sound, element id (TUniqueID::Get64) or 0
    mwmListenerPosition = WM_USER + 17,  // TMMIPayload* (its vector), 0
    mwmTextBubble = WM_USER + 18,        // TMMIPayload* (text and shout record), the record inside it
    mwmHttpReply = WM_USER + 19,         // std::string* (the reply), TMMIHtmlRequest*
    mwmChat = WM_USER + 20,              // CMsg* (128), 0
    mwmAutoReply = WM_USER + 21,         // CMsg* (129), 0
    mwmLogText = WM_USER + 22,           // TMMIPayload* (its text), module + 256 x severity
    mwmTradeEvent = WM_USER + 23,        // element id, kind
    mwmLoadStage = WM_USER + 24,         // stage, value
    mwmCenterLocation = WM_USER + 25,    // TMMIPayload* (its location), 0
    mwmChatSignal = WM_USER + 26,        // CMsg* (134), 1
    mwmEventHelp = WM_USER + 27,         // event id, 0
    mwmDisconnected = WM_USER + 28,      // -
    // The host's or the controller's own request to quit, as the player would.
    mwmQuit = WM_USER + 29,  // -
    // A web view's fetch worker has results: the registered browsers are pumped.
    mwmWebPending = WM_USER + 30,  // -
};

// The interface's timers on the main window.
constexpr uintptr_t c_TickTimerId = 2333;         // 1000 ms once the game is started directly
constexpr uintptr_t c_HoldTimerId = 2334;         // 250 ms: hover hold, reply time-out, hints
constexpr uintptr_t c_AvatarLoginTimerId = 2335;  // once: the login after an avatar was made
constexpr uint32_t c_TickTimerMs = 1000;
constexpr uint32_t c_HoldTimerMs = 250;

// WM_USER+10: an animation's sound at an element.
struct TMMISoundRecord
{
    TUniqueID m_Element;
    uint8_t m_Type = 0;
    uint8_t m_SubType = 0;
    int32_t m_Action = 0;
};

// Frees what a posted message of the table carries (nothing for the others): for a message
// that was handled, and for those still queued when the loop ends.
void FreeMMIPayload(uint32_t message, TWParam wParam, TLParam lParam);
