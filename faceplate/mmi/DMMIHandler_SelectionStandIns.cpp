#include "faceplate/graphics/view/TPickInfo.h"
#include "faceplate/mmi/DMMIHandler.h"

// The selection and the actions: each does nothing until they come, so the input routing
// that calls them is whole meanwhile.

void DMMIHandler::SelectElement(CBaseElement*, bool) {}
void DMMIHandler::ClearSelection() {}
void DMMIHandler::RefreshSelectionInfo() {}
void DMMIHandler::OnWorldLeftClick(uint32_t, const TPickInfo&) {}
void DMMIHandler::OnWorldRightClick(uint32_t, const TPickInfo&) {}
void DMMIHandler::StartTakeCommandOf(CBaseElement*, CBaseElement*) {}
void DMMIHandler::SetPendingVerb(int32_t, CBaseElement*) {}
bool DMMIHandler::SendItemInFocus(CBaseElement*)
{
    return false;
}
void DMMIHandler::CancelAction() {}
void DMMIHandler::ResetAction() {}
int32_t DMMIHandler::GetClickMode() const
{
    return 0;
}
int32_t DMMIHandler::GetPendingVerb() const
{
    return 0;
}
