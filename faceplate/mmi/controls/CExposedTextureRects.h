#pragma once
#include <vector>
#include "platform/device/GfxDeviceTypes.h"

class DWnd;

// The places in the shared interface texture that windows left (hidden, moved, destroyed)
// since the last update pass: the next pass clears them and has the windows that still lie
// there draw again, so no window shows what the one gone drew. Any thread adds; the lock is
// a leaf (nothing is taken while it is held).
class CExposedTextureRects
{
public:
    static void Add(const TGfxRect& rect);
    // The place of a window of a desktop, when it or a shown child draws into the texture.
    static void AddWindow(DWnd& window);
    static std::vector<TGfxRect> Take();
};
