#pragma once
#include <cstdint>

#include "platform/device/GfxDeviceTypes.h"

// Text format flags of `CGfxFont::DrawText`. The values are those the window code stores in
// its definition files and passes through unchanged, so they must not be renumbered.
enum : uint32_t
{
    DT_TOP = 0x0000,
    DT_LEFT = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_VCENTER = 0x0004,
    DT_BOTTOM = 0x0008,
    DT_WORDBREAK = 0x0010,
    DT_SINGLELINE = 0x0020,
    DT_NOCLIP = 0x0100,
    DT_CALCRECT = 0x0400,
};

inline int32_t RectWidth(const TGfxRect& rect)
{
    return rect.m_Right - rect.m_Left;
}
inline int32_t RectHeight(const TGfxRect& rect)
{
    return rect.m_Bottom - rect.m_Top;
}
