#pragma once
#include "faceplate/mmi/controls/DWnd.h"

// A passive text window: disabled from construction, so only its section's flags can make it
// take input; vertically centred, left-aligned text. Interface thread, like every window.
class FACEPLATE_API DLabel : public DWnd
{
public:
    DLabel();
    ~DLabel() override;
};
