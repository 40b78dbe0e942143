/*
 * Turns page events into one load state and passes it to the callback. The constructor becomes the
 * view's sink and, on the interface thread, registers with the controller; the destructor undoes
 * both. A finished about:blank is ignored, so the state stays at loading.
 */
#include "faceplate/mmi/DWebBrowserHost.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "platform/http/HttpUrl.h"
#include "platform/text/Utf16.h"

namespace
{
bool OnInterfaceThread()
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    CWindowSystem* system = controller ? controller->GetWindowSystem() : nullptr;
    return system && system->GetQueue().IsWindowThread();
}
}  // namespace

TWebViewSettings DWebBrowserHost::Settings(uint32_t width, uint32_t height, bool postWakes)
{
    TWebViewSettings settings;
    settings.m_Width = width;
    settings.m_Height = height;
    if (postWakes)
    {
        // Runs on the fetch worker: it only asks the interface thread to pump.
        DMMIHandler* controller = DMMIHandler::GetInstance();
        // Wakes are requested only after OnInterfaceThread has found a controller, so the captured
        // pointer is not null here.
        settings.m_OnPending = [controller] { controller->PostWebPending(); };
    }
    return settings;
}

// m_Registered must be declared before m_View, whose settings read it.
DWebBrowserHost::DWebBrowserHost(uint32_t width, uint32_t height, DWebStateCallback* callback)
    : m_Registered(OnInterfaceThread()),
      m_View(Settings(width, height, m_Registered)),
      m_Callback(callback)
{
    m_View.SetSink(this);
    if (m_Registered)
        DMMIHandler::GetInstance()->RegisterWebHost(this);
}

DWebBrowserHost::~DWebBrowserHost()
{
    // The view outlives this body, so it has to let go of the sink first.
    m_View.SetSink(nullptr);
    if (m_Registered)
        if (DMMIHandler* controller = DMMIHandler::GetInstance())
            controller->UnregisterWebHost(this);
}

void DWebBrowserHost::OnBeforeNavigate(const std::string&)
{
    SetState(blsLoading);
}

void DWebBrowserHost::OnDocumentComplete(const std::string& url)
{
    if (StrIEquals(url, "about:blank"))
        return;
    SetState(blsLoaded);
}

void DWebBrowserHost::OnNavigateError(const std::string&, int32_t)
{
    SetState(blsError);
}

void DWebBrowserHost::SetState(int32_t state)
{
    if (!(state == blsLoaded && m_State == blsError))
        m_State = state;
    // Also called when an error has just kept its place against loaded.
    if (m_Callback)
        m_Callback->OnBrowserState(m_State);
}
