#pragma once
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/controls/DWnd.h"

// A plain window that hands what its children report on to its parent; the pages use it as
// the background of a list line, so the line's controls reach the page.
class FACEPLATE_API DMsgWnd : public DWnd
{
public:
    DMsgWnd();
    ~DMsgWnd() override;  // 3
};
