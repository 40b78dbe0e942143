#pragma once
#include <cstdint>
#include <string>
#include "faceplate/FaceplateExport.h"
#include "platform/web/CWebView.h"

// Who hears the host's load state after each change (the web view).
class FACEPLATE_API DWebStateCallback
{
public:
    virtual ~DWebStateCallback() = default;
    virtual void OnBrowserState(int32_t state) = 0;
};

// The browser behind a web view: the page layer, its load state and the event sink. Its
// events fire on the thread that made it, inside Pump; made on the interface thread, the
// controller pumps it whenever the fetch worker has something. Loaded (0) does not replace
// an error (1); only the next loading (2) does.
class FACEPLATE_API DWebBrowserHost final : public CWebViewSink
{
public:
    enum TLoadState : int32_t
    {
        blsLoaded = 0,
        blsError = 1,
        blsLoading = 2,
    };

    DWebBrowserHost(uint32_t width, uint32_t height, DWebStateCallback* callback);
    ~DWebBrowserHost() override;
    DWebBrowserHost(const DWebBrowserHost&) = delete;
    DWebBrowserHost& operator=(const DWebBrowserHost&) = delete;

    CWebView& GetView() { return m_View; }
    int32_t GetState() const { return m_State; }
    // Fires the events due; returns how many fired.
    uint32_t Pump() { return m_View.PumpEvents(); }
    // Whether the controller pumps this host (it was made on the interface thread).
    bool IsPumpedByController() const { return m_Registered; }

    // The sink's events.
    void OnBeforeNavigate(const std::string& url) override;
    void OnDocumentComplete(const std::string& url) override;
    void OnNavigateError(const std::string& url, int32_t httpStatus) override;

private:
    void SetState(int32_t state);
    static TWebViewSettings Settings(uint32_t width, uint32_t height, bool postWakes);

    bool m_Registered;
    CWebView m_View;
    int32_t m_State = blsLoading;
    DWebStateCallback* m_Callback;  // not owned: the web view
};
