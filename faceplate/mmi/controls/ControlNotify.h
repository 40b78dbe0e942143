#pragma once
#include <cstdint>
#include "faceplate/mmi/controls/DWnd.h"

// A control's report to its owner: the notify target when one is set, else the parent.
inline void NotifyOwner(DWnd& control, int32_t event, int32_t param)
{
    DWnd* owner = control.GetNotifyTarget() ? control.GetNotifyTarget() : control.GetParent();
    if (owner)
        owner->OnNotify(&control, event, param);
}
