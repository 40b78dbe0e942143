#include "platform/window/CWindow.h"

#include "platform/device/CGfxWindow.h"
#include "platform/window/CWindowSystem.h"

CWindow::CWindow(CWindowSystem& system, std::string className, std::string title, uint32_t width, uint32_t height,
                 TWindowProc proc)
    : m_System(system), m_ClassName(std::move(className)), m_Title(std::move(title)), m_Width(width), m_Height(height), m_Proc(std::move(proc))
{
}

CWindow::~CWindow() = default;

CWindowQueue& CWindow::GetQueue() const
{
    return m_System.GetQueue();
}

TLResult CWindow::CallProc(uint32_t message, TWParam wParam, TLParam lParam)
{
    if (m_Destroyed.load() || !m_Proc)
        return 0;
    return m_Proc(this, message, wParam, lParam);
}

void CWindow::SetGfxWindow(std::unique_ptr<CGfxWindow> window)
{
    m_GfxWindow = std::move(window);
}

void CWindow::MarkDestroyed()
{
    m_Destroyed.store(true);
    m_Visible.store(false);
    m_Focus.store(false);
    // The procedure stays (DestroyWindow may run inside it, as the default close does), and
    // so does the device's record: a device may still hold it until it is released.
}
