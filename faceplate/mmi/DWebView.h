#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/DWebBrowserHost.h"
#include "faceplate/mmi/controls/DWnd.h"

class C3DRuntimeTexture;

// A web page on the game's web host shown in an interface window: the page is drawn into
// the window's own texture when the view is invalidated while loaded, and mouse moves,
// clicks and the two scroll bars go back to the page. Hidden while loading and after an
// error, shown once loaded. Interface thread only; its browser's events fire there too.
class FACEPLATE_API DWebView : public DWnd, public DWebStateCallback
{
public:
    static constexpr uint32_t c_CreateFlags = 0x4152;
    static constexpr size_t c_MaxWebHostChars = 2047;
    static constexpr size_t c_MaxWebQueryChars = 255;
    static constexpr const char16_t* c_ErrorTitle = u"ERROR";
    enum TBar : size_t
    {
        wbVertical = 0,
        wbHorizontal = 1,
    };
    // What the web view last gave a scroll bar (range, page as its visible count, position).
    struct TBarState
    {
        int32_t m_Min = 0;
        int32_t m_Max = 0;
        int32_t m_Page = 1;
        int32_t m_Position = 0;
    };

    DWebView();

    bool Hide() override;                                                                                        // 2
    ~DWebView() override;                                                                                        // 3
    void Invalidate() override;                                                                                  // 5
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    bool OnMouseMove(uint32_t keys, int32_t x, int32_t y) override;                                              // 54
    bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y) override;                                            // 59
    bool OnChar(uint32_t character, uint32_t data) override;                                                     // 64
    bool OnKeyUp(uint32_t key, uint32_t data) override;                                                          // 65

    // Loads "http://" + web host + path with the query ("?" added unless it has one); with
    // addLoginValues the controller's web query follows the query after "&". False, with
    // title and state unchanged, when the address cannot be navigated.
    bool Navigate(std::u16string_view path, std::u16string_view query, bool addLoginValues);
    void OnBrowserState(int32_t state) override;

    // The address Navigate builds, without navigating.
    static std::string BuildAddress(std::string_view webHost, std::u16string_view path, std::u16string_view query,
                                    bool addLoginValues, std::u16string_view loginValues);

    int32_t GetLoadState() const { return m_Host ? m_Host->GetState() : DWebBrowserHost::blsLoading; }
    // Also from Navigate until the browser reports the start, so an old page is not taken
    // for the new one.
    bool IsLoading() const
    {
        return GetLoadState() == DWebBrowserHost::blsLoading || (m_Host && m_Host->GetView().IsLoading());
    }
    const std::u16string& GetTitle() const { return m_Title; }
    DWebBrowserHost* GetHost() { return m_Host.get(); }
    DWnd* GetScrollBar(TBar bar) const { return m_Bars[bar]; }
    const TBarState& GetBarState(TBar bar) const { return m_BarStates[bar]; }
    TGfxRect GetBrowserArea() const { return m_Area; }
    C3DRuntimeTexture* GetWebTexture() const { return m_Texture; }
    // A web view made off the interface thread fires its events here (tests).
    uint32_t PumpBrowser() { return m_Host ? m_Host->Pump() : 0; }
    bool WaitForBrowser(uint32_t timeoutMs) { return m_Host && m_Host->GetView().WaitForEvents(timeoutMs); }

private:
    void Capture();
    void BarsFromPage();
    void SetBar(TBar bar, int32_t min, int32_t max, int32_t page);
    void SetBarPosition(TBar bar, int32_t position);
    // A screen point in the page's view.
    std::pair<int32_t, int32_t> PagePoint(int32_t x, int32_t y) const;
    std::u16string LoadingTitle() const;

    DWebStateCallback* m_StateCallback = this;  // the web view itself
    std::array<DWnd*, 2> m_Bars{};              // children
    std::array<TBarState, 2> m_BarStates{};
    std::unique_ptr<DWebBrowserHost> m_Host;
    std::u16string m_Title;
    C3DRuntimeTexture* m_Texture = nullptr;  // one use held
    TGfxRect m_Area{};                       // the page's view, in the window
};
