/*
 * Routes engine calls to the front end's controller and supplies the answers a controller gives
 * for operations it does not override. Each MMI helper fetches the controller anew through
 * CoreGlobals and forwards to it; without one the call is dropped, or false or 0 comes back. For
 * the codes whose parameters point to the caller's data, CopyPayload builds a heap record that
 * owns that data, so a queued post does not depend on the caller's objects. For other codes it
 * returns null and the values travel unchanged.
 */
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/core/CCoreGlobals.h"

CResManager::~CResManager() = default;
std::u16string CResManager::GetNamePrefix(uint8_t, uint8_t) { return std::u16string(); }
std::u16string CResManager::GetNameSuffix(uint8_t, uint8_t) { return std::u16string(); }
std::string CResManager::GetObjectDefinitionLine(uint8_t, uint8_t) { return std::string(); }
// Minus one lies outside the uint8_t subtype range, so it cannot be mistaken for subtype 0.
int32_t CResManager::GetLinkClassSubtype(uint8_t, uint8_t, uint32_t) { return -1; }

DMMIHandlerInterface::DMMIHandlerInterface() = default;
DMMIHandlerInterface::~DMMIHandlerInterface() = default;
bool DMMIHandlerInterface::RenderFrame(int32_t) { return false; }
void DMMIHandlerInterface::UnusedSlot3() {}
void DMMIHandlerInterface::OnClientAvatarDied() {}
void DMMIHandlerInterface::UnusedSlot5() {}
bool DMMIHandlerInterface::PostSoundEvent(const TUniqueID&, uint8_t, uint8_t, uint8_t) { return false; }
void DMMIHandlerInterface::PostLoadStage(int, int) {}
bool DMMIHandlerInterface::Init(void*, int) { return false; }
uintptr_t DMMIHandlerInterface::GetThreadHandle() { return 0; }
CWindow* DMMIHandlerInterface::GetHWnd() { return nullptr; }
bool DMMIHandlerInterface::GetAdminFlag() { return false; }
// Answers true, as slot 23 does, while the other bool defaults here answer false.
bool DMMIHandlerInterface::UnusedSlot18(int) { return true; }
void DMMIHandlerInterface::UnusedSlot19(int, int) {}
void DMMIHandlerInterface::Shutdown() {}
C3DRuntimeTexture* DMMIHandlerInterface::GetRenderTexture() { return nullptr; }
bool DMMIHandlerInterface::UnusedSlot23() { return true; }
void DMMIHandlerInterface::SetCursor(int) {}
bool DMMIHandlerInterface::ShowHelpAt(DWnd*, int32_t, int32_t) { return false; }
void DMMIHandlerInterface::ShowHint(CBaseElement*, const char16_t*, const char16_t*) {}
void DMMIHandlerInterface::HideHint() {}
void DMMIHandlerInterface::DeleteInstance() {}
void DMMIHandlerInterface::UnusedSlot29() {}

// Keep this list in step with the switch in CopyPayload: a code added here without its own case
// there is read as narrow text.
bool DMMIHandlerInterface::CodeCopiesPayload(uint32_t code)
{
    return code == mmcListenerPosition || code == mmcCenterLocation || code == mmcTextBubble || code == mmcLogText;
}

// None of these codes is in CodeCopiesPayload, so the message pointer itself is posted and
// ownership moves with it.
bool DMMIHandlerInterface::CodeHandsOverMessage(uint32_t code)
{
    return code == mmcChat || code == mmcAutoReply || code == mmcChatSignal;
}

std::unique_ptr<TMMIPayload> DMMIHandlerInterface::CopyPayload(uint32_t code, TMMIParam first, TMMIParam second)
{
    // A copying code with a null record also gives null, so a null result does not tell which of
    // the two reasons applied.
    if (!CodeCopiesPayload(code) || first == 0)
        return nullptr;
    std::unique_ptr<TMMIPayload> copy(new TMMIPayload);
    copy->m_Code = code;
    switch (code)
    {
    case mmcListenerPosition:
        // The code alone decides which type the pointer is read as; nothing checks that the caller
        // passed that type.
        copy->m_Vector = *reinterpret_cast<const TMMIVector3*>(first);
        break;
    case mmcCenterLocation:
        copy->m_Location = *reinterpret_cast<const CMapLocation*>(first);
        break;
    case mmcTextBubble:
        copy->m_Text = *reinterpret_cast<const std::u16string*>(first);
        // Without a record the copy keeps the default values of m_Shout.
        if (second)
            copy->m_Shout = *reinterpret_cast<const TShoutRecord*>(second);
        break;
    // Only mmcLogText gets here, as the check at the top turned other codes away. Going through
    // uint8_t matters where char is signed: byte 0xE9 is -23 there and would widen to 0xFFE9
    // instead of 0x00E9.
    default:
        // Each byte becomes one unit, as the log's narrow text is Latin-1.
        for (const char* text = reinterpret_cast<const char*>(first); *text; ++text)
            copy->m_Text.push_back(char16_t(uint8_t(*text)));
        break;
    }
    return copy;
}

DMMIHandlerInterface* GetMMIController() { return CoreGlobals ? CoreGlobals->GetMMIController() : nullptr; }

bool MMIPostMessage(uint32_t code, TMMIParam first, TMMIParam second)
{
    DMMIHandlerInterface* controller = GetMMIController();
    // False also tells the poster of a handed-over message that nobody took it and that it still
    // has to free it.
    return controller ? controller->PostMMIMessage(code, first, second) : false;
}

void MMIPostSetFlag(const TUniqueID& element)
{
    if (DMMIHandlerInterface* controller = GetMMIController())
        controller->PostSetFlag(element, 0);
}

void MMIStateChangeNotify(const TUniqueID& element)
{
    if (DMMIHandlerInterface* controller = GetMMIController())
        controller->StateChangeNotify(element);
}

int MMIGetState()
{
    DMMIHandlerInterface* controller = GetMMIController();
    // The fallback 0 equals the "created" state, so callers cannot tell the two apart.
    return controller ? controller->GetState() : 0;
}

bool MMISetResourceData(int kind, uint8_t type, uint8_t subType, const void* data, int extra)
{
    DMMIHandlerInterface* controller = GetMMIController();
    return controller ? controller->SetResourceData(kind, type, subType, data, extra) : false;
}

void MMIReplaceElementInGroups(const TUniqueID& oldId, const TUniqueID& newId)
{
    if (DMMIHandlerInterface* controller = GetMMIController())
        controller->ReplaceElementInGroups(oldId, newId);
}

void MMISetAdminMode(int level)
{
    if (DMMIHandlerInterface* controller = GetMMIController())
        controller->SetAdminMode(level);
}

void MMIClientAvatarDied()
{
    if (DMMIHandlerInterface* controller = GetMMIController())
        controller->OnClientAvatarDied();
}

void MMIPostSoundEvent(const TUniqueID& element, uint8_t type, uint8_t object, uint8_t animation)
{
    if (DMMIHandlerInterface* controller = GetMMIController())
        (void)controller->PostSoundEvent(element, type, object, animation);
}
