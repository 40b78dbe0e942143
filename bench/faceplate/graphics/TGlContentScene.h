#pragma once
#include <cstdint>
#include <memory>
#include "bench/faceplate/graphics/BenchGlDevice.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/K3OQuietLogger.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/gl/CGlGfxDevice.h"

// The content database on the OpenGL device of a headless window, without multisampling, its
// definition lines from `TLines`: what the benchmarks that draw through the database stand on.
// The media come from QV_MEDIA_DIR. One thread, the benchmark's.
template <class TLines>
struct TGlContentScene
{
    CK3OQuietLogger m_Quiet;  // the sample textures lack most affiliation files
    std::unique_ptr<CGfxWindow> m_Window;
    CGlGfxDevice* m_Gl = nullptr;  // the manager's
    C3DManager m_Manager;
    TLines m_Lines;
    std::unique_ptr<C3DContentManager> m_Content;
    C3DCamera m_Camera;

    TGlContentScene(uint32_t width, uint32_t height)
        : m_Window(CGfxWindow::CreateHeadless(width, height)), m_Width(width), m_Height(height)
    {
    }
    ~TGlContentScene() { StopContent(); }
    TGlContentScene(const TGlContentScene&) = delete;
    TGlContentScene& operator=(const TGlContentScene&) = delete;

    // Null when the device and the database are up, else what is missing.
    const char* StartContent()
    {
        if (!m_Window)
            return "no headless window";
        m_Manager.SetDeviceFactory(BenchGlDeviceFactory(m_Gl));
        if (!m_Manager.Create(*m_Window, m_Width, m_Height, 0))
            return "no OpenGL device";
        m_Content = std::make_unique<C3DContentManager>(m_Manager);
        m_Content->SetMediaDirectory(QV_MEDIA_DIR);
        m_Content->SetResManager(&m_Lines);
        if (!m_Content->Init())
            return "no content database";
        return nullptr;
    }
    // Runs `run` under the device's lock with its context current, for a plain OpenGL baseline
    // sharing the context, then tells the device its cached states are stale. False when the
    // context could not be made current (nothing ran) or `run` said false.
    template <class F>
    bool InPlainGl(F&& run)
    {
        CGfxDeviceLock hold(*m_Manager.GetDevice());
        if (!m_Gl->MakeContextCurrent())
            return false;
        const bool done = run();
        m_Gl->InvalidateContextState();
        return done;
    }
    // The database goes before the device; a scene whose own objects still hold the device's
    // resources calls this when it has let them go.
    void StopContent()
    {
        m_Manager.SetCamera(nullptr);
        m_Content.reset();
    }

private:
    uint32_t m_Width;
    uint32_t m_Height;
};
