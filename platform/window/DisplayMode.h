#pragma once
#include <cstdint>

// The display mode as the interface asks for it. The real mode of the screen never
// changes: a mode other than the desktop's puts the main window into full screen on the
// desktop, with the interface at the mode's size stretched over it by the device; asking
// for the desktop's own mode again leaves full screen.
struct TDisplayMode
{
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_BitsPerPixel = 32;
    bool m_FullScreen = false;

    bool SameSize(const TDisplayMode& other) const
    {
        return m_Width == other.m_Width && m_Height == other.m_Height && m_BitsPerPixel == other.m_BitsPerPixel;
    }
};
