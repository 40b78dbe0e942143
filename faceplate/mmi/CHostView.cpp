/*
 * Brings up a window or headless target, the 3D view on it and the graphics thread, in that order,
 * and takes the view and window down again. Start returns null with a reason when a needed part is
 * missing; a half-built host is then cleaned up by its own destructor.
 */
#include "faceplate/mmi/CHostView.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CGraphicCore.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "groundwork/logger/CLogger.h"
#include "platform/device/CGfxWindow.h"
#include "platform/files/Profile.h"

std::unique_ptr<CHostView> CHostView::Start(CCoreGlobals& core, bool window, std::string& error)
{
    CGraphicCore* graphics = core.GetGraphicCore();
    if (!graphics) {
        error = "this process role has no graphics core";
        return nullptr;
    }
    CoreGlobals = &core;
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<CHostView> host(new CHostView());
    host->m_Core = &core;
    const uint32_t width = uint32_t(GetPrivateProfileInt("Graphics", "ResolutionX", 1024, C3DGraphics::c_SettingsFile));
    const uint32_t height = uint32_t(GetPrivateProfileInt("Graphics", "ResolutionY", 768, C3DGraphics::c_SettingsFile));
    host->m_Window = window ? CGfxWindow::CreateSdl("quelvaris", width, height, false)
                            : CGfxWindow::CreateHeadless(width, height);
    if (!host->m_Window) {
        error = window ? "no window could be opened" : "no headless target could be made";
        return nullptr;
    }
    host->m_View = std::make_unique<C3DGraphics>();
    if (!host->m_View->Init(host->m_Window.get())) {
        error = "the 3D view has no device";
        // Dropped here so that Stop, run by the destructor, does not call Shutdown on a view whose
        // Init failed.
        host->m_View.reset();
        return nullptr;
    }
    host->m_View->SetActive(true);
    // 0 also when only the affinity was refused: the thread then runs anyway.
    if (graphics->Start() == 0)
        GLog(lmGraphics, lsSevere, "Host: the graphics thread reported a start problem\n");
    GLog(lmGraphics, lsMinor, "Host: the 3D view draws %ux%u %s\n", width, height, window ? "in a window" : "headless");
    return host;
}

CHostView::~CHostView()
{
    Stop();
}

void CHostView::SetCentre(const CMapLocation& centre)
{
    if (m_View)
        m_View->SetCenterLocation(centre);
}

bool CHostView::Screenshot(const std::string& path, uint32_t timeoutMs)
{
    return m_View && m_View->RequestScreenshot(path, timeoutMs);
}

uint32_t CHostView::GetWidth() const
{
    return m_Window ? m_Window->GetWidth() : 0;
}

uint32_t CHostView::GetHeight() const
{
    return m_Window ? m_Window->GetHeight() : 0;
}

void CHostView::Stop()
{
    // The view was given a plain pointer to the window, so it shuts down and goes first. Both
    // pointers are null afterwards, so the destructor's call after an explicit Stop does nothing.
    if (m_View) {
        m_View->Shutdown();
        m_View.reset();
    }
    m_Window.reset();
}
