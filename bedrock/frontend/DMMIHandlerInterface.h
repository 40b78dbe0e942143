#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/identity/TUniqueID.h"
#include "bedrock/map/CMapLocation.h"

class C3DRuntimeTexture;
class CBaseElement;
class CWindow;
class DWnd;

// Window-message parameters are pointer-wide, as the interface thread's queue carries them.
using TMMIParam = uintptr_t;

// Codes the engine posts to the interface thread (PostMMIMessage): WM_USER + 16 to + 27.
enum TMMIMessageCode : uint32_t
{
    mmcElementSound = 1040,      // (sound event number, CBaseElement* or 0): named by id when posted
    mmcListenerPosition = 1041,  // (TMMIVector3*, -): copied
    mmcTextBubble = 1042,        // (std::u16string*, TShoutRecord*): both copied
    mmcChat = 1044,              // (chat message, -): handed over, the interface thread frees it
    mmcAutoReply = 1045,         // (chat message, -): handed over
    mmcLogText = 1046,           // (const char* narrow text, module + 256 x severity): copied and widened
    mmcTradeEvent = 1047,        // (element id as TUniqueID::Get64, kind): trade, shop, store or city event
    mmcCenterLocation = 1049,    // (CMapLocation*, -): copied; the view's new centre
    mmcChatSignal = 1050,        // (chat-signal message, 1): handed over, the interface thread frees it
    mmcGameNotice = 1051,        // (notice number, 0)
};

// The 12-byte record of code 1041: three floats.
struct TMMIVector3
{
    float m_X = 0.0f;
    float m_Y = 0.0f;
    float m_Z = 0.0f;
};

// What a resource manager answers for a name nobody registered.
inline constexpr const char16_t* c_MissingResourceName = u"<ERROR>";

// The interface's resource names per (type, subtype, index); a missing name gives
// c_MissingResourceName and a "Recoverable error." line.
class BEDROCK_API CResManager
{
public:
    virtual ~CResManager();                                                             // 0
    virtual std::u16string GetName(uint8_t type, uint8_t subType, uint32_t index) = 0;  // 1
    // The interface's name prefix and suffix of a class; empty in this class.
    virtual std::u16string GetNamePrefix(uint8_t type, uint8_t subType);  // 2
    virtual std::u16string GetNameSuffix(uint8_t type, uint8_t subType);  // 3
    // The graphic definition line of a class; empty when none was registered.
    virtual std::string GetObjectDefinitionLine(uint8_t type, uint8_t subType);  // 4
    // Link class `index` (0 to 4) of a class; -1 when none.
    virtual int32_t GetLinkClassSubtype(uint8_t type, uint8_t subType, uint32_t index);  // 5
};

// The copy of a posted payload that the interface thread owns and frees.
struct TMMIPayload
{
    uint32_t m_Code = 0;
    TMMIVector3 m_Vector;     // code 1041
    std::u16string m_Text;    // codes 1042 and 1046
    TShoutRecord m_Shout;     // code 1042
    CMapLocation m_Location;  // code 1049
};

// The front end's controller as the engine sees it (core object member 31): a notification
// sink whose operations post to the interface thread or read and store interface data, and
// the host's start and stop of the interface. The front end implements it; every engine
// caller goes through the MMI... helpers below, which do nothing when there is no
// controller (roles without a front end, tests). Posting operations are called from any
// thread. Virtual operations keep their slot order; the defaults are what a controller
// without that service answers.
class BEDROCK_API DMMIHandlerInterface
{
public:
    DMMIHandlerInterface();
    DMMIHandlerInterface(const DMMIHandlerInterface&) = delete;
    DMMIHandlerInterface& operator=(const DMMIHandlerInterface&) = delete;

    // 0: the interface's tree-changed flag; returns at once. Elements are named by id: the
    // interface thread reads the notice later, when the element may have been recycled.
    virtual void PostSetFlag(const TUniqueID& element, int value) = 0;
    // 1: an element's state changed.
    virtual void StateChangeNotify(const TUniqueID& element) = 0;
    // 2: draws the interface's windows over the current scene, inside the 3D view's scene;
    // true when a window drew anything.
    virtual bool RenderFrame(int32_t mode);
    virtual void UnusedSlot3();
    // 4: the client's own avatar died.
    virtual void OnClientAvatarDied();
    virtual void UnusedSlot5();
    // 6: posts `code` with the two parameters. Codes 1041, 1042, 1046 and 1049 post a copy
    // of what `first` points to (see CopyPayload); the interface thread frees it. False
    // when nothing was posted: the copy is freed then, and a handed-over message stays the
    // caller's.
    virtual bool PostMMIMessage(uint32_t code, TMMIParam first, TMMIParam second) = 0;
    // 7: an animation's sound: the element, its graphic type, the object and animation shown.
    virtual bool PostSoundEvent(const TUniqueID& element, uint8_t type, uint8_t object, uint8_t animation);
    // 8: a load stage of the connection (3 to 6) with its value.
    virtual void PostLoadStage(int stage, int value);
    // 9: 0 created, 1 login, 2 avatar creation, 3 logging in, 4 game, 5 options, 6 quitting.
    virtual int GetState() const = 0;
    // 10: the host starts the interface thread; true once it runs with its windows.
    virtual bool Init(void* instance, int ignored);
    // 11: the interface thread's native handle, 0 while none runs.
    virtual uintptr_t GetThreadHandle();
    // 12: the main window, null while there is none.
    virtual CWindow* GetHWnd();
    // 13: the resource manager (never null while the controller exists).
    virtual CResManager* GetResManager() = 0;
    // 14: kind 11 a graphic resource name, 9 and 10 sounds (text, extra the sound kind or
    // the action), 0 and 4 resource numbers (data points to the number).
    virtual bool SetResourceData(int kind, uint8_t type, uint8_t subType, const void* data, int extra) = 0;
    // 15: replaces an element id in the saved selection groups.
    virtual void ReplaceElementInGroups(const TUniqueID& oldId, const TUniqueID& newId) = 0;
    // 16: 0 off, 1 admin, 2 super.
    virtual void SetAdminMode(int level) = 0;
    // 17
    virtual bool GetAdminFlag();
    virtual bool UnusedSlot18(int value);
    virtual void UnusedSlot19(int first, int second);
    virtual ~DMMIHandlerInterface();  // 20
    // 21: the host stops the interface; the controller is deleted by it.
    virtual void Shutdown();
    // 22: the render target the windows draw into, null while there is none.
    virtual C3DRuntimeTexture* GetRenderTexture();
    virtual bool UnusedSlot23();
    // 24: shows cursor `index` of the cursor table.
    virtual void SetCursor(int index);
    // 25: help of `window` at the point, else the hint hides; true when help was shown.
    virtual bool ShowHelpAt(DWnd* window, int32_t x, int32_t y);
    // 26: the hint window at the mouse for an element or a text.
    virtual void ShowHint(CBaseElement* element, const char16_t* text, const char16_t* secondText);
    // 27
    virtual void HideHint();
    // 28: deletes the controller of this library, if any.
    virtual void DeleteInstance();
    virtual void UnusedSlot29();

    // The copy a post of `code` hands over: null for codes that post `first` as it is.
    // Records are copied by their real size; code 1042 also copies the record `second`
    // points to (when not null); code 1046 widens each byte of the narrow text.
    static std::unique_ptr<TMMIPayload> CopyPayload(uint32_t code, TMMIParam first, TMMIParam second = 0);
    static bool CodeCopiesPayload(uint32_t code);
    // Codes whose `first` is a CMsg the poster hands over: the interface frees it with CMsg_delete.
    static bool CodeHandsOverMessage(uint32_t code);
};

// The core object's controller, or null.
BEDROCK_API DMMIHandlerInterface* GetMMIController();
// Each does nothing (false, 0, null) without a controller.
BEDROCK_API bool MMIPostMessage(uint32_t code, TMMIParam first, TMMIParam second);
BEDROCK_API void MMIPostSetFlag(const TUniqueID& element);
BEDROCK_API void MMIStateChangeNotify(const TUniqueID& element);
BEDROCK_API int MMIGetState();
BEDROCK_API bool MMISetResourceData(int kind, uint8_t type, uint8_t subType, const void* data, int extra);
BEDROCK_API void MMIReplaceElementInGroups(const TUniqueID& oldId, const TUniqueID& newId);
BEDROCK_API void MMISetAdminMode(int level);
BEDROCK_API void MMIClientAvatarDied();
BEDROCK_API void MMIPostSoundEvent(const TUniqueID& element, uint8_t type, uint8_t object, uint8_t animation);
