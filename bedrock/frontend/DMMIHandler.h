#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/identity/TUniqueID.h"

class CEngineElement;

// Window-message parameters are pointer-wide, as the interface thread's queue carries them.
using TMMIParam = uintptr_t;

// Codes the engine posts to the interface thread (PostMMIMessage).
enum TMMIMessageCode : uint32_t
{
    mmcElementSound = 1040,      // (sound event number, element)
    mmcListenerPosition = 1041,  // (TMMIVector3*, -): copied
    mmcTextBubble = 1042,        // (std::u16string*, TShoutRecord*): both copied
    mmcChat = 1044,              // (chat message, -): handed over, the interface thread frees it
    mmcAutoReply = 1045,         // (chat message, -): handed over
    mmcNoticeText = 1046,        // (const char16_t*, -): copied
    mmcTradeEvent = 1047,        // (element id as TUniqueID::Get64, kind): trade, shop, store or city event
    mmcRecord1049 = 1049,        // (TMMIVector3*, -): copied
    mmcChatSignal = 1050,        // (chat-signal message, 1): handed over, the interface thread frees it
    mmcGameNotice = 1051,        // (notice number, 0)
};

// The 12-byte record of codes 1041 and 1049: three floats.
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
    virtual ~CResManager();                                                          // 0
    virtual std::u16string GetName(uint8_t type, uint8_t subType, uint32_t index) = 0; // 1
    // The interface's name prefix and suffix of a class; empty in this class.
    virtual std::u16string GetNamePrefix(uint8_t type, uint8_t subType);             // 2
    virtual std::u16string GetNameSuffix(uint8_t type, uint8_t subType);             // 3
    // The graphic definition line of a class; empty when none was registered.
    virtual std::string GetObjectDefinitionLine(uint8_t type, uint8_t subType);     // 4
    // Link class `index` (0 to 4) of a class; -1 when none.
    virtual int32_t GetLinkClassSubtype(uint8_t type, uint8_t subType, uint32_t index); // 5
};

// The copy of a posted payload that the interface thread owns and frees.
struct TMMIPayload
{
    uint32_t m_Code = 0;
    TMMIVector3 m_Vector;
    std::u16string m_Text;
    TShoutRecord m_Shout;         // code 1042
};

// The front end's controller as the engine sees it (core object member 31): a notification
// sink whose operations post to the interface thread or read and store interface data. The
// front end implements it; every engine caller goes through the MMI... helpers below, which
// do nothing when there is no controller (roles without a front end, tests). Operations are
// called from any thread. Virtual operations keep their slot order.
class BEDROCK_API DMMIHandler
{
public:
    DMMIHandler();
    virtual ~DMMIHandler();
    DMMIHandler(const DMMIHandler&) = delete;
    DMMIHandler& operator=(const DMMIHandler&) = delete;

    // 0: the interface's tree-changed flag; returns at once. Elements are named by id: the
    // interface thread reads the notice later, when the element may have been recycled.
    virtual void PostSetFlag(const TUniqueID& element, int value) = 0;
    // 1: an element's state changed.
    virtual void StateChangeNotify(const TUniqueID& element) = 0;
    // 2: draws the interface's windows over the current scene, inside the 3D view's scene.
    virtual void RenderFrame(int32_t mode);
    virtual void UnusedSlot3();
    // 4: the client's own avatar died.
    virtual void OnClientAvatarDied();
    virtual void UnusedSlot5();
    // 6: posts `code` with the two parameters. Codes 1041, 1049, 1042 and 1046 post a copy
    // of what `first` points to (see CopyPayload); the interface thread frees it.
    virtual bool PostMMIMessage(uint32_t code, TMMIParam first, TMMIParam second) = 0;
    // 7: an animation's sound: the element, its graphic type, the object and animation shown.
    virtual void PostSoundEvent(const TUniqueID& element, uint8_t type, uint8_t object, uint8_t animation);
    virtual void UnusedSlot8();
    // 9: 0 created, 1 login, 4 game, 5 options, 6 quitting.
    virtual int GetState() const = 0;
    virtual void UnusedSlot10();
    virtual void UnusedSlot11();
    virtual void UnusedSlot12();
    // 13: the resource manager (never null while the controller exists).
    virtual CResManager* GetResManager() = 0;
    // 14: kind 11 a graphic resource name, 10 a sound name (text, extra 4), 0 and 4 two
    // resource numbers (data points to the number).
    virtual bool SetResourceData(int kind, uint8_t type, uint8_t subType, const void* data, int extra) = 0;
    // 15: replaces an element id in the saved selection groups.
    virtual void ReplaceElementInGroups(const TUniqueID& oldId, const TUniqueID& newId) = 0;
    // 16: 0 off, 1 admin, 2 super.
    virtual void SetAdminMode(int level) = 0;

    // The copy a post of `code` hands over: null for codes that post `first` as it is.
    // Records are copied by their real size; code 1042 also copies the record `second`
    // points to (when not null).
    static std::unique_ptr<TMMIPayload> CopyPayload(uint32_t code, TMMIParam first, TMMIParam second = 0);
    static bool CodeCopiesPayload(uint32_t code);
    // Codes whose `first` is a CMsg the poster hands over: the interface frees it with CMsg_delete.
    static bool CodeHandsOverMessage(uint32_t code);
};

// The core object's controller, or null.
BEDROCK_API DMMIHandler* GetMMIController();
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
