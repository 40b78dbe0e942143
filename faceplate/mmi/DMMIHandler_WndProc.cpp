/*
 * Turns the main window's messages into calls on the DMMIHandler kept in the window's user data.
 * WndProc handles keyboard, mouse, focus and timer messages itself and passes other numbers to
 * HandleUserMessage, where posted requests arrive with their data behind wParam or lParam. Input
 * goes to the focus window first, then to the hover window or the desktop, and a modal focus
 * window ends that chain. The chat and auto-reply handlers read elements under the timer's tick
 * lock and show the result after leaving it. OnLoadStage leads from loading into the game state,
 * and only in that state does Tick go beyond the sound manager.
 */
#include <optional>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/graphics/view/TPickInfo.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/mmi/DChatBox.h"
#include "faceplate/mmi/DHeader.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DWndCreate.h"
#include "faceplate/mmi/DTestWnd.h"
#include "faceplate/mmi/DWndConnect.h"
#include "faceplate/mmi/MMIHtmlClient.h"
#include "faceplate/mmi/MMIMessages.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "faceplate/sound/CSoundManagerBase.h"
#include "faceplate/sound/TSoundPosition.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/text/SNPrintf.h"
#include "wirebus/CMsg.h"

namespace
{
// Chat message (128) body: sender id, addressee id, channel, then the text and its zero.
constexpr uint32_t c_ChatAddresseeAt = 8;
constexpr uint32_t c_ChatChannelAt = 16;
constexpr uint32_t c_ChatTextAt = 20;
// The text's offset plus one 16-bit zero, 22 bytes: an empty text must still bring its terminator.
constexpr uint32_t c_ChatMinBody = c_ChatTextAt + 2;
constexpr size_t c_ChatMaxChars = 128;
// Auto-reply (129) body: the player id at 20 and the kind at 28.
constexpr uint32_t c_AutoReplyPlayerAt = 20;
constexpr uint32_t c_AutoReplyKindAt = 28;
// The kind is a 32-bit value at 28, so the body has to reach 28 + 4 = 32.
constexpr uint32_t c_AutoReplyMinBody = 32;
// Chat signal (134): its fixed part.
constexpr uint32_t c_ChatSignalMinBody = 62;
// The formatting limit; the buffer in OnAutoReplyMessage is one character longer, which leaves
// room for the zero.
constexpr uint32_t c_OfflineNoticeChars = 200;
constexpr int32_t c_ChatDuration = 6500;
constexpr int c_ChatSound = 46;
constexpr uint8_t c_AvatarPlayerType = 30;
constexpr uint8_t c_FightingElementType = 32;
constexpr uint8_t c_ItemType = 71;
constexpr uint8_t c_ControlPointType = 89;
constexpr int32_t c_ViewKeyClear = 12;
// Wheel movements smaller than 5 give a zoom of 0, as the division drops the remainder.
constexpr int32_t c_WheelZoomDivisor = 5;
constexpr int c_SystemDialogNotice = 2;
// Of the controller's textures.
constexpr size_t c_LoginBackTexture = 3;
constexpr size_t c_LoadingTexture = 4;

// Gives the key of the cached text that is put before a channel message. Channel 0 has no key
// because OnChatMessage handles it before asking here; for unknown numbers the null makes the
// caller show "?" instead.
const char* ChannelPrefixKey(int32_t channel)
{
    switch (channel)
    {
    case 1:
    case 7: return "Sys AllKnown";
    case 4: return "Sys Union";
    case 5: return "Sys Friends";
    case 6: return "Sys Enemies";
    case 2:
    case 3: return "Sys System";
    default: return nullptr;
    }
}
}  // namespace

// The static entry point. Until the user data holds a controller, messages go to the default
// procedure; a null window has no queue to ask and yields 0.
TLResult DMMIHandler::MainWindowProc(CWindow* window, uint32_t message, TWParam wParam, TLParam lParam)
{
    DMMIHandler* controller = window ? static_cast<DMMIHandler*>(window->GetUserData()) : nullptr;
    if (!controller)
        return window ? window->GetQueue().DefWindowProc(window, message, wParam, lParam) : 0;
    return controller->WndProc(window, message, wParam, lParam);
}

// A case that breaks still ends in the default procedure at the bottom; only a case that returns 0
// keeps the message from it. Choose between the two with care when adding a case.
TLResult DMMIHandler::WndProc(CWindow* window, uint32_t message, TWParam wParam, TLParam lParam)
{
    const int32_t x = GetXLParam(lParam);
    const int32_t y = GetYLParam(lParam);
    const uint32_t keys = GetKeyStateWParam(wParam);
    switch (message)
    {
    // Goes through the same F4 command as closing, but breaks, so the default procedure sees the
    // message too.
    case WM_DESTROY:
        OnKeyDown(VK_F4, 0);
        break;
    case WM_CLOSE:
        // The F4 command decides; the window stays.
        OnKeyDown(VK_F4, 0);
        return 0;
    // Only a restored size asks for a refresh; minimizing or maximizing clears a request that is
    // still waiting. The next WM_PAINT uses up the flag.
    case WM_SIZE:
        m_Resized = wParam == SIZE_RESTORED;
        break;
    case WM_SETFOCUS:
        OnSetFocus();
        break;
    case WM_KILLFOCUS:
        OnKillFocus();
        break;
    case WM_PAINT:
        // Without a view the flag stays set, so the refresh is made by the first paint that finds
        // one. The break matters: the default procedure validates the painted area, and without
        // that WM_PAINT would keep coming.
        if (m_Resized && m_View)
        {
            m_View->Refresh();
            m_Resized = false;
        }
        break;
    case WM_KEYDOWN:
        OnKeyDown(uint32_t(wParam), uint32_t(lParam));
        break;
    case WM_KEYUP:
        OnKeyUpMessage(wParam, lParam);
        break;
    case WM_CHAR:
        OnChar(uint32_t(wParam), uint32_t(lParam));
        break;
    case WM_IME_COMPOSITION:
        // Returning 0 for a finished composition keeps the default procedure from producing the
        // same characters again as character messages.
        if (OnImeComposition(lParam))
            return 0;
        break;
    case WM_TIMER:
        // The tick is posted, not run here, and comes back through HandleUserMessage as mwmTick.
        // The hold timer's work runs directly. The avatar login timer is made to fire once: it is
        // killed before the window is told that the wait is over.
        if (wParam == c_TickTimerId)
            (void)Post(mwmTick, 0, 0);
        else if (wParam == c_HoldTimerId)
            OnHoldTimer();
        else if (wParam == c_AvatarLoginTimerId)
        {
            (void)m_WindowSystem->GetQueue().KillTimer(m_MainWindow.load(), c_AvatarLoginTimerId);
            // The window logs in, which removes it with its desktop.
            if (m_CreateWindow)
                m_CreateWindow->OnLoginWaitOver();
        }
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(keys, x, y);
        break;
    // A press restarts the idle time that OnHoldTimer measures and removes the hint before any
    // window sees the button.
    case WM_LBUTTONDOWN:
        m_LastInputTick = Now();
        HideHint();
        OnLButtonDown(keys, x, y);
        break;
    case WM_LBUTTONUP:
        // A double click arrives as down, up, double click, up. The flag set by the double click
        // drops that last up, so windows do not take it for the end of another click.
        if (m_SwallowNextLButtonUp)
            m_SwallowNextLButtonUp = false;
        else
            OnLButtonUp(keys, x, y);
        break;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(keys, x, y);
        m_SwallowNextLButtonUp = true;
        break;
    case WM_RBUTTONDOWN:
        OnRButtonDown(keys, x, y);
        break;
    case WM_RBUTTONUP:
        OnRButtonUp(keys, x, y);
        break;
    case WM_MOUSEWHEEL:
        OnMouseWheel(wParam, lParam);
        break;
    default:
        // True means the message was one of the handler's own and must not reach the default
        // procedure.
        if (HandleUserMessage(message, wParam, lParam))
            return 0;
        break;
    }
    return window->GetQueue().DefWindowProc(window, message, wParam, lParam);
}

// Does nothing while quitting, so the view and the windows are not touched during shutdown.
// Otherwise the view is refreshed before the desktop is invalidated.
void DMMIHandler::OnSetFocus()
{
    if (m_State.load() == msQuitting)
        return;
    m_HasFocus = true;
    // A lost device shows here; the view's own lock, not the MMI lock.
    if (m_View)
        m_View->Refresh();
    if (m_CurrentDesktop)
    {
        m_CurrentDesktop->Invalidate();
        HideSelectionFrame();
    }
}

void DMMIHandler::OnKillFocus()
{
    m_HasFocus = false;
    EdgeScroll(true);
}

// Unlike RouteInput, this asks the desktop only when there is no hover window, and the hover
// window's answer is not passed on. A modal focus window ends the search even if it did not use
// the key.
void DMMIHandler::OnKeyUpMessage(TWParam key, TLParam data)
{
    m_KeyRepeatValue = 0.f;
    if ((key == VK_INSERT || key == VK_DELETE) && m_View)
        m_View->OnDebugKey(c_ViewKeyClear);
    EdgeScroll(m_FocusWindow != nullptr);
    if (m_FocusWindow && m_FocusWindow->OnKeyUp(uint32_t(key), uint32_t(data)))
        return;
    if (m_FocusWindow && m_FocusWindow->IsModal())
        return;
    if (m_HoverWindow)
        (void)m_HoverWindow->OnKeyUp(uint32_t(key), uint32_t(data));
    else if (m_CurrentDesktop)
        (void)m_CurrentDesktop->OnKeyUp(uint32_t(key), uint32_t(data));
}

// Feeds the finished text of an input method to OnChar, one UTF-16 unit at a time, as if typed.
// Returns false when the message brings no result string, so that the default procedure can go on
// showing the unfinished composition.
bool DMMIHandler::OnImeComposition(TLParam kinds)
{
    if ((uint32_t(kinds) & GCS_RESULTSTR) == 0)
        return false;
    const CWindowQueue& queue = m_WindowSystem->GetQueue();
    // The first call, without a buffer, returns the size in bytes, not characters: 10 bytes are 5
    // characters, and the buffer gets 6.
    const size_t bytes = queue.GetCompositionString(GCS_RESULTSTR, nullptr, 0);
    // Two bytes more than the result, zeroed: the zero ends it.
    std::vector<char16_t> buffer(bytes / 2 + 1, 0);
    (void)queue.GetCompositionString(GCS_RESULTSTR, buffer.data(), bytes);
    for (size_t i = 0; i < buffer.size() && buffer[i] != 0; ++i)
        OnChar(buffer[i], 0);
    return true;
}

// Moves the mouse first, so that the hover window fits the wheel's position, then offers the wheel
// to the windows and at last to the view's zoom.
void DMMIHandler::OnMouseWheel(TWParam wParam, TLParam lParam)
{
    const uint32_t keys = GetKeyStateWParam(wParam);
    const int32_t delta = GetWheelDeltaWParam(wParam);
    const int32_t x = GetXLParam(lParam);
    const int32_t y = GetYLParam(lParam);
    // 1, 2
    OnMouseMove(keys, x, y);
    m_LastInputTick = Now();
    // 3
    bool toDesktop = !m_InterfaceShown.load();
    if (m_InterfaceShown.load())
    {
        // A modal focus window keeps the wheel even if it does not use it, so neither the windows
        // behind it nor the view react.
        if (m_FocusWindow && (m_FocusWindow->OnMouseWheel(keys, delta, x, y) || m_FocusWindow->IsModal()))
            return;
        // The hover window is asked only if the point still lies in it.
        if (m_HoverWindow && m_HoverWindow->HitTest(x, y))
        {
            if (m_HoverWindow->OnMouseWheel(keys, delta, x, y))
                return;
        }
        // The desktop's answer does not count: in the game the view zooms after it as well.
        if (m_CurrentDesktop)
            (void)m_CurrentDesktop->OnMouseWheel(keys, delta, x, y);
        toDesktop = true;
    }
    // 4: one notch (120) zooms by -24; the division truncates toward zero.
    if (toDesktop && m_State.load() == msGame && m_View)
        m_View->Zoom(-delta / c_WheelZoomDivisor);
}

// Work done at each hold timer message: the hover window's hold, the timeout of a content reply,
// the server status during login, and the choice of a hint.
void DMMIHandler::OnHoldTimer()
{
    // 1
    if (m_InterfaceShown.load() && m_HoverWindow)
        m_HoverWindow->OnHoldTimer(0, m_MouseX, m_MouseY);
    // 2
    if (m_ContentReplyElement != NullElementID && Now() - m_ContentReplyTick > c_ContentReplyTimeoutMs)
    {
        // Copied and cleared before the delivery, so the timeout is reported once and an element
        // stored during the delivery is not wiped afterwards. Kind 0 with value 2 is what the
        // dialog gets when the time has run out.
        const TUniqueID element = m_ContentReplyElement;
        m_ContentReplyElement = NullElementID;
        DeliverContentReply(element, 0, 2);
    }
    // 3
    if (m_State.load() == msLogin)
        PollServerStatus();
    // 4
    const bool game = m_State.load() == msGame;
    // Over the bare desktop in the game the hint is looked up at once; elsewhere the mouse must
    // have been idle for longer than c_HintIdleMs. If neither holds, the present hint is left as
    // it is.
    if ((m_HoverWindow && m_HoverWindow == m_CurrentDesktop && game) || Now() - m_LastInputTick > c_HintIdleMs)
    {
        // Help for a control needs the interface shown and a hover window other than the desktop.
        // Failing that, the game looks for an element under the mouse, and outside the game the
        // hint goes.
        if (m_InterfaceShown.load() && m_HoverWindow && m_HoverWindow != m_CurrentDesktop)
            (void)ShowHelpAt(m_HoverWindow, m_MouseX, m_MouseY);
        else if (game)
            HintUnderMouse();
        else
            HideHint();
    }
}

// Shows a hint for the front element under the mouse if it is of one of three types; in every
// other case, also without a view or timer, the hint is hidden.
void DMMIHandler::HintUnderMouse()
{
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    if (!m_View || !timer)
    {
        HideHint();
        return;
    }
    CBaseElement* hinted = nullptr;
    // The view's order: its render lock, then the timer's; the elements stay while both are held.
    m_View->Lock();
    {
        // The inner block releases the tick lock before the view is unlocked, the reverse of the
        // order in which they were taken.
        CTickLockScope tick(*timer, tlhNone);
        TPickInfo pick;
        if (m_View->GetPickInfo(m_MouseX, m_MouseY, pick) && !pick.m_Elements.empty())
        {
            // Only the first picked element counts: if it is of another type, those behind it are
            // not tried.
            CBaseElement* element = pick.m_Elements.front();
            if (element->IsElementOfType(c_FightingElementType) || element->IsElementOfType(c_ItemType) ||
                element->IsElementOfType(c_ControlPointType))
                hinted = element;
        }
        if (hinted)
            ShowHint(hinted, nullptr, nullptr);
    }
    m_View->Unlock();
    // The pointer is only compared with null here; with both locks released the element itself may
    // no longer be used.
    if (!hinted)
        HideHint();
}

// Runs a posted request. Cases that return true directly skip the release of the payload at the
// end, so a case whose parameters own data must break instead. False leaves the message to the
// default procedure.
bool DMMIHandler::HandleUserMessage(uint32_t message, TWParam wParam, TLParam lParam)
{
    switch (message)
    {
    case mwmSetFlag:
        m_Flag.store(true);
        return true;
    case mwmTick:
        Tick(wParam, lParam);
        return true;
    case mwmSoundEvent:
        if (wParam)
            OnSoundEvent(*reinterpret_cast<const TMMISoundRecord*>(wParam));
        break;
    case mwmElementSound:
        // An lParam of 0 means a sound without an element, played at a default-constructed
        // position. Otherwise lParam is the element's 64-bit id, and the element must still exist.
        if (lParam == 0)
        {
            if (m_SoundManager)
            {
                TSoundPosition stereo;
                m_SoundManager->PlayMMISoundDirect(int(wParam), &stereo);
            }
        }
        else if (FindElement(TUniqueID::From64(uint64_t(lParam))))
            PlayElementSound(int(wParam), TUniqueID::From64(uint64_t(lParam)));
        // An element that is gone plays nothing.
        break;
    case mwmListenerPosition:
        if (wParam && m_SoundManager)
        {
            const TMMIVector3& at = reinterpret_cast<const TMMIPayload*>(wParam)->m_Vector;
            m_SoundManager->SetListenerPosition(at.m_X, at.m_Y, at.m_Z);
        }
        break;
    case mwmTextBubble:
        if (wParam)
        {
            const TMMIPayload& payload = *reinterpret_cast<const TMMIPayload*>(wParam);
            TMMIMessageRecord record;
            record.m_Text = payload.m_Text;
            record.m_Element = payload.m_Shout.m_Target;
            record.m_Bubble = payload.m_Shout.m_First;
            record.m_Chat = payload.m_Shout.m_Second;
            record.m_Colour = payload.m_Shout.m_Value;
            record.m_Duration = int32_t(payload.m_Shout.m_DurationMs);
            record.m_WithName = true;
            (void)ShowMessage(record);
        }
        break;
    case mwmHttpReply:
        // Both the reply text and the request it answers are needed; if either is missing, the
        // client is not called and the payload is still released.
        if (wParam && lParam)
            m_HtmlClient->OnReply(*reinterpret_cast<const std::string*>(wParam),
                                  *reinterpret_cast<const TMMIHtmlRequest*>(lParam));
        break;
    case mwmChat:
        if (wParam)
            OnChatMessage(*reinterpret_cast<const CMsg*>(wParam));
        break;
    case mwmAutoReply:
        if (wParam)
            OnAutoReplyMessage(*reinterpret_cast<const CMsg*>(wParam));
        break;
    case mwmLogText:
        // The low byte of lParam is the module and the rest is the severity, as Tick packs them:
        // module 3 with severity 2 is 3 + 256 * 2 = 515, and 515 splits into 3 and 2 again.
        if (m_TestWindow && wParam)
            m_TestWindow->AddLogLine(uint8_t(lParam & 0xFF), int32_t(lParam >> 8),
                                     reinterpret_cast<const TMMIPayload*>(wParam)->m_Text);
        break;
    case mwmTradeEvent:
        // The id fills wParam, while lParam carries two numbers: the low 16 bits and what lies
        // above them. 0x20005 gives 5 and 2.
        OnTradeEvent(TUniqueID::From64(uint64_t(wParam)), int(lParam & 0xFFFF), int(lParam >> 16));
        break;
    case mwmLoadStage:
        OnLoadStage(int(intptr_t(wParam)), int(lParam));
        return true;
    case mwmCenterLocation:
        if (wParam && m_View)
        {
            m_View->SetCenterLocation(reinterpret_cast<const TMMIPayload*>(wParam)->m_Location);
            // Once a location has been given, Tick no longer centres on the player and the last
            // load stage does not fall back to the world's centre. Without a view the flag stays
            // unset.
            m_ViewCentred.store(true);
        }
        break;
    case mwmChatSignal:
        if (wParam)
            OnChatSignal(*reinterpret_cast<const CMsg*>(wParam));
        break;
    case mwmEventHelp:
        ShowEventHelp(int(wParam));
        return true;
    case mwmDisconnected:
        OnDisconnected();
        return true;
    case mwmQuit:
        Quit();
        return true;
    case mwmWebPending:
        PumpWebHosts();
        return true;
    default:
        // WM_USER+6 to +8, +11 to +15 and every other number: the default procedure's.
        return false;
    }
    // Comes after the handler has run, so a handler must copy whatever it wants to keep from the
    // payload.
    FreeMMIPayload(message, wParam, lParam);
    return true;
}

void DMMIHandler::OnSoundEvent(const TMMISoundRecord& record)
{
    if (!m_SoundManager)
        return;
    const TSoundPosition where = SoundPositionOf(record.m_Element);
    m_SoundManager->SfxPlay(record.m_Element, record.m_Type, record.m_SubType, record.m_Action, &where);
}

// Checks the length, reads the fields, resolves the names under the tick lock, and shows the
// message and plays its sound after the lock is released.
void DMMIHandler::OnChatMessage(const CMsg& msg)
{
    const TUniqueID target = TUniqueID::From64(msg.GetElementID());
    if (!BodyHolds(msg, c_ChatMinBody, lmMMI, target, "Chat message"))
        return;
    const TUniqueID senderId = ReadBodyID(msg, 0);
    const TUniqueID addresseeId = ReadBodyID(msg, c_ChatAddresseeAt);
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    // The results of the seek and the read can be ignored: BodyHolds asked for 22 bytes and the
    // channel ends at 20.
    int32_t channel = 0;
    (void)reader.Seek(c_ChatChannelAt);
    (void)reader.ReadI32(channel);
    TMMIMessageRecord record;
    record.m_Text = ReadBodyText(msg, c_ChatTextAt, c_ChatMaxChars);
    // Points into the message that is released after this handler, so the record must not outlive
    // the ShowMessage call.
    record.m_Message = &msg;
    record.m_Chat = true;
    record.m_Duration = c_ChatDuration;
    record.m_WithName = true;
    bool playSound = false;
    {
        CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
        // The optional lets the lock depend on whether there is a timer and still ends it with the
        // block.
        std::optional<CTickLockScope> tick;
        if (timer)
            tick.emplace(*timer, tlhNone);
        CBaseElement* sender = dynamic_cast<CBaseElement*>(FindElement(senderId));
        // The sender is named in the record only if it was found as an element; otherwise the null
        // id is stored.
        record.m_Element = sender ? senderId : NullElementID;
        if (channel == 0)
        {
            // On channel 0 only the client's own messages get a prefix, the addressee's name, so
            // the player sees to whom they were sent.
            if (sender && IsClientPlayer(sender))
            {
                if (CBaseElement* addressee = dynamic_cast<CBaseElement*>(FindElement(addresseeId)))
                    record.m_Prefix = NameOf(addressee);
                else
                    record.m_Prefix = ClientIsAdmin() ? StrPrintfW(u"%I64X", addresseeId) : u"?";
            }
        }
        else if (const char* key = ChannelPrefixKey(channel))
            record.m_Prefix = GetCachedText(key);
        else
            record.m_Prefix = u"?";
        // Decided while the lock still protects the sender, played later. The client's own
        // messages and senders that are not avatar players make no sound.
        playSound = sender && sender->IsElementOfType(c_AvatarPlayerType) && !IsClientPlayer(sender);
    }
    (void)ShowMessage(record);
    if (playSound && m_SoundManager)
    {
        TSoundPosition stereo;
        m_SoundManager->PlayMMISoundDirect(c_ChatSound, &stereo);
    }
}

// Reports that a player is offline. Kinds other than 0 are dropped without a message.
void DMMIHandler::OnAutoReplyMessage(const CMsg& msg)
{
    if (!BodyHolds(msg, c_AutoReplyMinBody, lmMMI, TUniqueID::From64(msg.GetElementID()), "Auto-reply message"))
        return;
    const TUniqueID playerId = ReadBodyID(msg, c_AutoReplyPlayerAt);
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    // Starts at -1 so that a failed read would not pass for kind 0.
    int32_t kind = -1;
    (void)reader.Seek(c_AutoReplyKindAt);
    (void)reader.ReadI32(kind);
    if (kind != 0)
        return;
    std::u16string name;
    {
        CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
        std::optional<CTickLockScope> tick;
        if (timer)
            tick.emplace(*timer, tlhNone);
        if (CBaseElement* player = dynamic_cast<CBaseElement*>(FindElement(playerId)))
            name = NameOf(player);
        else
            name = StrPrintfW(u"%I64X", playerId);
    }
    char16_t text[c_OfflineNoticeChars + 1] = {};
    const std::u16string format = GetCachedText("Sys Player Is Offline");
    (void)SNPrintfW(text, c_OfflineNoticeChars, format.c_str(), name);
    TMMIMessageRecord record;
    record.m_Text = text;
    record.m_Chat = true;
    record.m_Duration = c_ChatDuration;
    (void)ShowMessage(record);
}

void DMMIHandler::OnDisconnected()
{
    // Comes before the dialog because RouteInput refuses input while the interface is hidden, and
    // the notice has to be answered.
    m_InterfaceShown.store(true);
    ShowSysDlg(GetCachedText("Sys Client Disconnected"), c_SystemDialogNotice);
}

// Input routing and the windows' services come with the window set; until then input goes
// to the focus, hover and desktop windows and nowhere else.

bool DMMIHandler::RouteInput(const std::function<bool(DWnd&)>& offer)
{
    // With the interface hidden no window is offered anything, and false tells the caller that the
    // input is still free.
    if (!m_InterfaceShown.load())
        return false;
    // The focus window may give up the focus while it handles the input (an input box
    // pressed elsewhere).
    DWnd* focus = m_FocusWindow;
    // Uses the window that had the focus at the start, also for the modal test; if that window is
    // modal, the input counts as taken even when it was refused.
    if (focus && (offer(*focus) || focus->IsModal()))
        return true;
    if (m_HoverWindow && offer(*m_HoverWindow))
        return true;
    // The last to be asked, so its answer decides; without a desktop the result is false.
    return m_CurrentDesktop && offer(*m_CurrentDesktop);
}

// Its answer comes back with cookie 0; without a dialog to ask the answer is yes.
void DMMIHandler::AskQuit()
{
    GLog(lmMMI, lsMinor, "Quit asked: %S\n", GetCachedText("Sys Are You Sure Quit"));
    if (!AskSystemQuestion("Sys Are You Sure Quit", 0))
        Quit();
}

// Steps in the game state follow a fixed order, and the tick counter is raised at the end, so it
// counts game ticks only.
void DMMIHandler::Tick(TWParam, TLParam)
{
    // 1
    if (m_SoundManager)
        m_SoundManager->OnTick();
    // 2
    if (m_State.load() != msGame)
        return;
    // 3, 4
    PruneSelection();
    // 5: the info screen and the dialog come with their windows.
    if (m_InterfaceShown.load())
    {
        if (DHeader* header = GetHeader())
            header->Refresh();
        RefreshTree();
    }
    // 6
    if (m_Ticks == 0 && CoreGlobals && CoreGlobals->IsMMIActive())
    {
        // Posted on the first game tick that finds the counter at 0, and only if the MMI is active
        // at that moment; the module and severity are packed as mwmLogText unpacks them.
        for (const char* line : {"MMI logger is now available:", "to use, add to your cpp file:",
                                 "  #include <Client/MMI/MMIDefinition.h>", "and call the following macro:",
                                 "  MMI_LOG(module,severity,text)"})
            (void)PostMMIMessage(mwmLogText, reinterpret_cast<TMMIParam>(line), TMMIParam(lmMMI + 256 * lsSevere));
    }
    // The open dialog page follows its elements.
    if (m_InfoDialog)
    {
        CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
        std::optional<CTickLockScope> tick;
        if (timer)
            tick.emplace(*timer, tlhNone);
        // The tick lock is held around this call because the pages read elements.
        m_InfoDialog->RefreshPages(0);
    }
    // The test window's pages follow the selection and the mouse.
    if (m_TestWindow && m_TestWindow->IsVisible())
        m_TestWindow->Invalidate();
    // 7
    if (!m_ViewCentred.load())
        CenterOnPlayerOnce();
    // 8
    ++m_Ticks;
}

// Follows the loading by stage number: 0 starts the music, 3 prepares the player's own data, 4 and
// 5 only change the label, and 6 enters the game. Other numbers show an error text and change
// nothing else.
void DMMIHandler::OnLoadStage(int stage, int value)
{
    switch (stage)
    {
    case 0:
        // The login was accepted: music until the game's own starts.
        if (m_SoundManager)
            m_SoundManager->PlayLoadingMusic();
        break;
    case 3:
        // If the check succeeds, the stored locations, groups and stale chat partners are cleared;
        // otherwise the chat partners are loaded now, and stage 6 loads them again with false.
        if (CheckGroupsOwner())
        {
            ClearLocations();
            ClearGroups();
            if (DHeader* header = GetHeader(); header && header->GetChatBox())
                header->GetChatBox()->ClearStaleChatPartners(false);
        }
        else if (DHeader* header = GetHeader(); header && header->GetChatBox())
            header->GetChatBox()->LoadChatPartners(true);
        CenterOnPlayerOnce();
        SetLoadingLabel(GetText("Init Connected"));
        break;
    case 4:
    {
        // One character more than the limit of 200 given to the formatter, so the text keeps its
        // zero.
        char16_t text[201] = {};
        (void)SNPrintfW(text, 200, GetText("Init Data Loaded num").c_str(), value);
        SetLoadingLabel(text);
        break;
    }
    case 5:
        SetLoadingLabel(GetText("Init Data Loaded"));
        break;
    case 6:
    {
        // 1: before the MMI lock, as the tree takes the tick lock.
        RefreshTree();
        // 2
        CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
        CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
        // The id is written in hexadecimal and the key in decimal: id 0x1A2B with key 7 gives
        // "ID=1A2B&Key=7". Without a client player or timer, the null id or 0 stands in. The
        // string is ready before the MMI lock is taken.
        const std::u16string query = StrPrintfW(u"ID=%I64X&Key=%d", client ? client->GetUniqueID() : NullElementID,
                                                timer ? timer->GetKeyNumber() : 0);
        // 3
        {
            // The new state, the query, the textures and the desktop change under one hold, so a
            // thread that takes this lock does not find them half changed.
            CCriticalSectionLock hold(m_MMILock);
            m_WebQuery = query.substr(0, 256);
            SetState(msGame);
            // The login background and the loading picture are not drawn again.
            for (const size_t texture : {c_LoginBackTexture, c_LoadingTexture})
            {
                // The pointer and the slot are reset along with the release, so the texture can be
                // neither released twice nor reached through its old slot.
                if (m_Textures[texture])
                    m_Textures[texture]->Release();
                m_Textures[texture] = nullptr;
                m_TextureSlots[texture] = -1;
            }
            SetDesktop(m_GameDesktop.get());
            LoadGroups();
            LoadLocations();
            SaveGroup(-1);
        }
        // Partners that still do not exist go; outside the MMI lock, as it takes the tick lock.
        if (DHeader* header = GetHeader(); header && header->GetChatBox())
            header->GetChatBox()->LoadChatPartners(false);
        // The view's own locks, outside the MMI lock: the player, else the world's centre
        // unless one was given, then the view shows the world.
        CenterOnPlayerOnce();
        // CenterOnPlayerOnce has had its try; this is the fallback while the view is still not
        // centred.
        if (!m_ViewCentred.load())
            CenterViewOnWorld();
        m_View->SetActive(true);
        // 4
        SetCursorIndex(0, true);
        break;
    }
    default:
        SetLoadingLabel(u"ERROR: Invalid Load Stage");
        break;
    }
}

// The text is logged even when there is no label to show it.
void DMMIHandler::SetLoadingLabel(const std::u16string& text)
{
    GLog(lmMMI, lsDebug, "Loading: %S\n", text);
    if (m_LoadingLabel)
        m_LoadingLabel->SetText(text);
}

void DMMIHandler::ShowSysDlg(const std::u16string& text, int type)
{
    // The notice's cookie 1: its first button quits.
    GLog(lmMMI, lsMinor, "System dialog (%d): %S\n", type, text);
    (void)ShowSysDlg(nullptr, type, text.c_str(), 1);
}

// Passes an answer, or the timeout from OnHoldTimer, to the open info dialog. Without a dialog the
// reply is only logged.
void DMMIHandler::DeliverContentReply(const TUniqueID& element, int kind, int value)
{
    GLog(lmMMI, lsMinor, "Content reply for %I64X: kind %d value %d\n", element, kind, value);
    if (!m_InfoDialog)
        return;
    // The page reads the elements it answers for.
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    std::optional<CTickLockScope> tick;
    if (timer)
        tick.emplace(*timer, tlhNone);
    // The element may be gone by now; the dialog then gets a null pointer and must cope with it.
    m_InfoDialog->OnContentReply(dynamic_cast<CBaseElement*>(FindElement(element)), kind, value);
}

// The key state is negative while the key is down, as its top bit is set. A toggled key that is up
// gives 1 and counts as not down.
bool DMMIHandler::IsKeyDown(int key) const
{
    return m_WindowSystem && m_WindowSystem->GetQueue().GetKeyState(key) < 0;
}

// Called from the hold timer during login. If the login window is null or of another class, the
// cast gives null and nothing is polled.
void DMMIHandler::PollServerStatus()
{
    if (auto* connect = dynamic_cast<DWndConnect*>(m_LoginWindow))
        connect->PollServerStatus();
}
