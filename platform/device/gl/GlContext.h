#pragma once
#include <memory>

class CGfxWindow;

// An OpenGL 3.3 core context: from EGL on Mesa's surfaceless platform for a headless
// target, or from SDL2 for a window. Current on at most one thread at a time; the device
// makes it current on the thread that holds its lock and gives it up when it leaves.
class CGlContext
{
public:
    virtual ~CGlContext() = default;
    [[nodiscard]] virtual bool MakeCurrent() = 0;
    virtual void ReleaseCurrent() = 0;
    // Shows the window's default framebuffer (no-op headless).
    virtual void Swap() {}
    // True when there is a window to show the frames in.
    virtual bool HasWindow() const { return false; }

    // Null (with a log line) when no 3.3 core context can be had.
    static std::unique_ptr<CGlContext> Create(CGfxWindow& window);
};
