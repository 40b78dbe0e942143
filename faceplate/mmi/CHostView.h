#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "bedrock/map/CMapLocation.h"
#include "faceplate/FaceplateExport.h"

class C3DGraphics;
class CCoreGlobals;
class CGfxWindow;

// The 3D view as the host shows it before the interface windows exist: a headless target
// (or an SDL2 window), the view on it and the graphics core's thread drawing it. Made and
// stopped on the host's thread.
class FACEPLATE_API CHostView
{
public:
    // Null, with the reason in `error`, when the window or the view cannot start. `core`
    // becomes this library's core object; it needs its graphics core.
    static std::unique_ptr<CHostView> Start(CCoreGlobals& core, bool window, std::string& error);
    ~CHostView();
    CHostView(const CHostView&) = delete;
    CHostView& operator=(const CHostView&) = delete;

    void SetCentre(const CMapLocation& centre);
    // Writes the next frame's picture; false when it could not be written in time.
    [[nodiscard]] bool Screenshot(const std::string& path, uint32_t timeoutMs);
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    // The view leaves the graphics core and lets its device go.
    void Stop();

private:
    CHostView() = default;

    std::unique_ptr<CGfxWindow> m_Window;
    std::unique_ptr<C3DGraphics> m_View;
    CCoreGlobals* m_Core = nullptr;
};
