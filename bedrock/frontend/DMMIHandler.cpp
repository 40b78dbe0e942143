/*
 * Links engine code to whichever controller the core object holds. The MMI... functions look the
 * controller up at each call and forward to it, or give a neutral answer when there is none.
 * CopyPayload and the two code tests settle what happens to memory behind a posted parameter:
 * copied, handed over or passed on as it is. The empty bodies let a controller override just the
 * operations it needs besides the pure ones.
 */
#include "bedrock/frontend/DMMIHandler.h"
#include "bedrock/core/CCoreGlobals.h"

CResManager::~CResManager() = default;
std::u16string CResManager::GetNamePrefix(uint8_t, uint8_t) { return std::u16string(); }
std::u16string CResManager::GetNameSuffix(uint8_t, uint8_t) { return std::u16string(); }
std::string CResManager::GetObjectDefinitionLine(uint8_t, uint8_t) { return std::string(); }
int32_t CResManager::GetLinkClassSubtype(uint8_t, uint8_t, uint32_t) { return -1; }

DMMIHandler::DMMIHandler() = default;
DMMIHandler::~DMMIHandler() = default;
void DMMIHandler::RenderFrame(int32_t) {}
// The unused slots keep later virtual operations at their numbers; removing one would shift each
// slot after it.
void DMMIHandler::UnusedSlot3() {}
void DMMIHandler::OnClientAvatarDied() {}
void DMMIHandler::UnusedSlot5() {}
void DMMIHandler::PostSoundEvent(const TUniqueID&, uint8_t, uint8_t, uint8_t) {}
void DMMIHandler::UnusedSlot8() {}
void DMMIHandler::UnusedSlot10() {}
void DMMIHandler::UnusedSlot11() {}
void DMMIHandler::UnusedSlot12() {}

// A code added here also needs a case in CopyPayload, whose default branch reads the parameter as
// zero-ended char16_t text.
bool DMMIHandler::CodeCopiesPayload(uint32_t code)
{
    return code == mmcListenerPosition || code == mmcRecord1049 || code == mmcTextBubble || code == mmcNoticeText;
}

bool DMMIHandler::CodeHandsOverMessage(uint32_t code)
{
    return code == mmcChat || code == mmcAutoReply || code == mmcChatSignal;
}

std::unique_ptr<TMMIPayload> DMMIHandler::CopyPayload(uint32_t code, TMMIParam first, TMMIParam second)
{
    if (!CodeCopiesPayload(code) || first == 0)
        return nullptr;
    std::unique_ptr<TMMIPayload> copy(new TMMIPayload);
    copy->m_Code = code;
    switch (code)
    {
    case mmcListenerPosition:
    case mmcRecord1049:
        copy->m_Vector = *reinterpret_cast<const TMMIVector3*>(first);
        break;
    case mmcTextBubble:
        // This code passes a string object, while the notice text passes a bare character pointer.
        // A null second parameter leaves the shout record unfilled.
        copy->m_Text = *reinterpret_cast<const std::u16string*>(first);
        if (second)
            copy->m_Shout = *reinterpret_cast<const TShoutRecord*>(second);
        break;
    default:
        copy->m_Text = reinterpret_cast<const char16_t*>(first);
        break;
    }
    return copy;
}

// Copes with a missing core object, for example after a test has cleared it.
DMMIHandler* GetMMIController() { return CoreGlobals ? CoreGlobals->GetMMIController() : nullptr; }

bool MMIPostMessage(uint32_t code, TMMIParam first, TMMIParam second)
{
    DMMIHandler* controller = GetMMIController();
    // With no controller nothing takes over a handed-over message, so on that path it still
    // belongs to the caller.
    return controller ? controller->PostMMIMessage(code, first, second) : false;
}

void MMIPostSetFlag(const TUniqueID& element)
{
    if (DMMIHandler* controller = GetMMIController())
        controller->PostSetFlag(element, 0);
}

void MMIStateChangeNotify(const TUniqueID& element)
{
    if (DMMIHandler* controller = GetMMIController())
        controller->StateChangeNotify(element);
}

int MMIGetState()
{
    DMMIHandler* controller = GetMMIController();
    // The answer without a controller is the same 0 that stands for a created one, so callers
    // cannot tell the two apart.
    return controller ? controller->GetState() : 0;
}

bool MMISetResourceData(int kind, uint8_t type, uint8_t subType, const void* data, int extra)
{
    DMMIHandler* controller = GetMMIController();
    return controller ? controller->SetResourceData(kind, type, subType, data, extra) : false;
}

void MMIReplaceElementInGroups(const TUniqueID& oldId, const TUniqueID& newId)
{
    if (DMMIHandler* controller = GetMMIController())
        controller->ReplaceElementInGroups(oldId, newId);
}

void MMISetAdminMode(int level)
{
    if (DMMIHandler* controller = GetMMIController())
        controller->SetAdminMode(level);
}

void MMIClientAvatarDied()
{
    if (DMMIHandler* controller = GetMMIController())
        controller->OnClientAvatarDied();
}

void MMIPostSoundEvent(const TUniqueID& element, uint8_t type, uint8_t object, uint8_t animation)
{
    if (DMMIHandler* controller = GetMMIController())
        controller->PostSoundEvent(element, type, object, animation);
}
