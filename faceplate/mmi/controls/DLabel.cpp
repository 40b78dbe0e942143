/*
 * Makes a disabled window with its own text format; everything else is inherited.
 */
#include "faceplate/mmi/controls/DLabel.h"

namespace
{
constexpr uint32_t c_LabelFormat = 4;  // vertically centred, left-aligned
}  // namespace

DLabel::DLabel()
{
    DWnd::Enable(false, true);
    m_TextFormat = c_LabelFormat;
}

DLabel::~DLabel() = default;
