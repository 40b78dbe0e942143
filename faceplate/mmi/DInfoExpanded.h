#pragma once
#include <cstdint>
#include "faceplate/mmi/controls/DWnd.h"

class CBaseElement;

// The tabbed side screen the unit info opens beside itself for the element it shows: up to
// ten panels, four tabs at a time chosen by the caller. The window set makes a plain window
// for it until its panels exist; callers reach it through a cast and skip a plain one.
class FACEPLATE_API DInfoExpanded : public DWnd
{
public:
    virtual void SetElement(CBaseElement* element) = 0;                                                     // 72
    virtual void SetTabs(int32_t first, int32_t second, int32_t third, int32_t fourth, int32_t fifth) = 0;  // 73
};
