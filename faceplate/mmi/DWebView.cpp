/*
 * Shows a web page in a window by copying the page's picture into a texture. Create builds the two
 * scroll bars, the browser host and the texture; Navigate puts the address together and starts the
 * load. OnBrowserState sets title, bars and visibility from the load state, and Invalidate takes a
 * new picture when a loaded page is in view. Mouse input and bar moves go to the page, after which
 * the parent is told to redraw. m_BarStates holds range and position of both bars, even where a
 * bar window is missing.
 */
#include "faceplate/mmi/DWebView.h"
#include <algorithm>
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "groundwork/logger/CLogger.h"
#include "platform/device/CGfxDevice.h"
#include "platform/http/HttpUrl.h"
#include "platform/text/Utf16.h"

namespace
{
constexpr const char16_t* c_VerticalBar = u"WebView Vertical Scroller";
constexpr const char16_t* c_HorizontalBar = u"WebView Horizontal Scroller";

int32_t Width(const TGfxRect& r)
{
    return r.m_Right - r.m_Left;
}

int32_t Height(const TGfxRect& r)
{
    return r.m_Bottom - r.m_Top;
}
}  // namespace

DWebView::DWebView() = default;

DWebView::~DWebView()
{
    if (m_Texture)
    {
        // The window gives up the texture slot before the texture is released, so it does not
        // refer to a slot that is gone.
        SetTexture(-1, nullptr);
        m_Texture->Release();
        m_Texture = nullptr;
    }
    m_Host.reset();
}

bool DWebView::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DWnd::Create(name, flags | c_CreateFlags, rect, parent, id);
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (controller)
    {
        m_Bars[wbVertical] = controller->CreateWndFromDat(c_VerticalBar, this, 0);
        m_Bars[wbHorizontal] = controller->CreateWndFromDat(c_HorizontalBar, this, 0);
    }
    const TGfxRect r = GetRect();
    const int32_t barWidth = m_Bars[wbVertical] ? Width(m_Bars[wbVertical]->GetRect()) : 0;
    const int32_t barHeight = m_Bars[wbHorizontal] ? Height(m_Bars[wbHorizontal]->GetRect()) : 0;
    // The page gets what the bars leave over, less one unit of space: a width of 400 with a bar of
    // 16 gives 383. The lower bound of 0 keeps a tiny window from turning into a huge unsigned
    // size in the next line.
    m_Area = TGfxRect{0, 0, std::max(0, Width(r) - barWidth - 1), std::max(0, Height(r) - barHeight - 1)};
    m_Host = std::make_unique<DWebBrowserHost>(uint32_t(m_Area.m_Right), uint32_t(m_Area.m_Bottom), m_StateCallback);
    (void)m_Host->GetView().Navigate("about:blank");
    // Provisional ranges that hold until a page reports its body sizes to BarsFromPage.
    SetBar(wbVertical, 0, m_Area.m_Bottom, m_Area.m_Bottom);
    SetBar(wbHorizontal, 0, m_Area.m_Right, m_Area.m_Right);
    // Without its texture the view stays empty; the rest of the interface goes on. A size
    // the device refuses is refused here, before the manager would stop on it.
    C3DManager* manager = controller ? controller->GetManager() : nullptr;
    const CGfxDevice* device = manager ? manager->GetDevice() : nullptr;
    const bool fits = device && Width(r) > 0 && Height(r) > 0 &&
                      uint32_t(Width(r)) <= device->GetDeviceCaps().m_MaxTextureWidth &&
                      uint32_t(Height(r)) <= device->GetDeviceCaps().m_MaxTextureHeight;
    // Made even when the size does not fit, so that both kinds of failure end in the same release
    // below.
    auto* texture = new C3DRuntimeTexture();
    if (fits && texture->Create(uint32_t(Width(r)), uint32_t(Height(r)), gfX8R8G8B8))
    {
        m_Texture = texture;
        SetTexture(m_Texture->GetSlot(), nullptr);
    }
    else
    {
        GLog(lmMMI, lsSevere, "Web view %S: its %dx%d texture could not be made; it stays empty\n", GetName(),
             Width(r), Height(r));
        texture->Release();
    }
    Enable(true, true);
    return made;
}

// Joins host, path and query, with a single question mark and only where there is a query. Query
// a=1 with login values b=2 becomes ?a=1&b=2, and a query that already starts with the mark gets
// no second one. The length limits cut the host and the login values, not the path or the query.
std::string DWebView::BuildAddress(std::string_view webHost, std::u16string_view path, std::u16string_view query,
                                   bool addLoginValues, std::u16string_view loginValues)
{
    std::u16string fullQuery(query);
    if (addLoginValues)
    {
        if (!fullQuery.empty())
            fullQuery += u'&';
        fullQuery += loginValues.substr(0, c_MaxWebQueryChars);
    }
    if (!fullQuery.empty() && fullQuery.front() != u'?')
        fullQuery.insert(fullQuery.begin(), u'?');
    return "http://" + std::string(webHost.substr(0, c_MaxWebHostChars)) + Utf16ToUtf8(path) + Utf16ToUtf8(fullQuery);
}

bool DWebView::Navigate(std::u16string_view path, std::u16string_view query, bool addLoginValues)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (!m_Host || !controller)
        return false;
    const std::u16string login = addLoginValues ? controller->GetWebQuery() : std::u16string();
    const std::string address = BuildAddress(controller->GetWebHost(), path, query, addLoginValues, login);
    // The address may carry the login values: the log shows its path only.
    if (!m_Host->GetView().Navigate(address))
    {
        GLog(lmMMI, lsMinor, "Web view %S cannot show %s\n", GetName(), UrlForLog(address));
        return false;
    }
    // Set only once the view has accepted the address; after a refusal the old title stays.
    m_Title = LoadingTitle();
    return true;
}

void DWebView::OnBrowserState(int32_t state)
{
    switch (state)
    {
    case DWebBrowserHost::blsLoaded:
        m_Title = m_Host->GetView().GetTitle();
        BarsFromPage();
        // A new page starts at the top left, while the bars may still hold the position of the
        // page before.
        SetBarPosition(wbVertical, 0);
        SetBarPosition(wbHorizontal, 0);
        (void)SetVisible(true);
        break;
    case DWebBrowserHost::blsError:
        m_Title = c_ErrorTitle;
        (void)SetVisible(false);
        break;
    default:
        m_Title = LoadingTitle();
        (void)SetVisible(false);
        break;
    }
    if (m_Parent)
        m_Parent->Invalidate();
}

void DWebView::Invalidate()
{
    // Copying the picture is skipped while the window or its parent is hidden, since nobody would
    // see it.
    if (m_Visible && m_Parent && m_Parent->IsVisible())
    {
        const int32_t state = GetLoadState();
        if (state == DWebBrowserHost::blsLoaded)
            Capture();
        else if (state == DWebBrowserHost::blsLoading)
            m_Title = LoadingTitle();
    }
    DWnd::Invalidate();
}

void DWebView::Capture()
{
    if (m_Texture)
    {
        const auto [width, height] = m_Texture->GetSize();
        TGfxLockedRect locked;
        m_Texture->Lock(locked, C3DRuntimeTexture::lmWrite, nullptr);
        // The pitch goes along because a row of the locked texture can be longer than width * 4
        // bytes.
        m_Host->GetView().CopyPicture(static_cast<uint8_t*>(locked.m_Bits), size_t(locked.m_Pitch), width, height);
        m_Texture->Unlock();
    }
    InvalidateGeometry();
    // A page can change its size after loading, so the bars are brought up to date with each
    // picture.
    BarsFromPage();
}

void DWebView::BarsFromPage()
{
    CWebView::TBodySizes sizes;
    // A page without a document leaves the bars as they were.
    if (!m_Host || !m_Host->GetView().GetBodySizes(sizes))
        return;
    const struct
    {
        TBar m_Bar;
        int32_t m_Offset;
        int32_t m_Scroll;
    } bars[] = {
        {wbVertical, sizes.m_OffsetHeight, sizes.m_ScrollHeight},
        {wbHorizontal, sizes.m_OffsetWidth, sizes.m_ScrollWidth},
    };
    for (const auto& b : bars)
    {
        DWnd* bar = m_Bars[b.m_Bar];
        // The range is the part that does not fit: a height of 900 seen through 600 gives 0 to 300
        // with a page of 600. Where everything fits, the range is empty and the bar is hidden.
        if (b.m_Scroll > b.m_Offset)
        {
            SetBar(b.m_Bar, 0, b.m_Scroll - b.m_Offset, b.m_Offset);
            if (bar && !bar->IsVisible())
                (void)bar->Show();
        }
        else
        {
            SetBar(b.m_Bar, 0, 0, 1);
            if (bar && bar->IsVisible())
                (void)bar->Hide();
        }
    }
}

void DWebView::SetBar(TBar bar, int32_t min, int32_t max, int32_t page)
{
    TBarState& state = m_BarStates[bar];
    state.m_Min = min;
    state.m_Max = std::max(min, max);
    state.m_Page = page;
    // When a page shrinks, a position beyond its new end is pulled back into the range.
    state.m_Position = std::clamp(state.m_Position, state.m_Min, state.m_Max);
    if (auto* scrollBar = dynamic_cast<DScrollBar*>(m_Bars[bar]))
    {
        scrollBar->SetVisibleCount(page);
        scrollBar->SetRange(state.m_Min, state.m_Max);
    }
}

void DWebView::SetBarPosition(TBar bar, int32_t position)
{
    TBarState& state = m_BarStates[bar];
    state.m_Position = std::clamp(position, state.m_Min, state.m_Max);
    // The comparison leaves a bar alone that already stands there, such as one that has just
    // reported this very position through OnNotify.
    if (auto* scrollBar = dynamic_cast<DScrollBar*>(m_Bars[bar]); scrollBar && scrollBar->GetValue() != state.m_Position)
        scrollBar->SetPosition(state.m_Position);
}

void DWebView::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    if (event == 1 && m_Host && sender && (sender == m_Bars[wbVertical] || sender == m_Bars[wbHorizontal]))
    {
        CWebView& view = m_Host->GetView();
        if (sender == m_Bars[wbVertical])
        {
            SetBarPosition(wbVertical, param);
            // Each bar moves one axis only, so the other is read back from the view and passed on
            // unchanged.
            view.SetScrollPosition(view.GetScrollX(), param);
        }
        else
        {
            SetBarPosition(wbHorizontal, param);
            view.SetScrollPosition(param, view.GetScrollY());
        }
        if (m_Parent)
            m_Parent->Invalidate();
    }
}

std::pair<int32_t, int32_t> DWebView::PagePoint(int32_t x, int32_t y) const
{
    // The page starts at the window's own origin, so client coordinates serve as page coordinates
    // without a further offset.
    return ScreenToClient(x, y, false);
}

bool DWebView::OnMouseMove(uint32_t keys, int32_t x, int32_t y)
{
    if (m_Host)
    {
        const auto [px, py] = PagePoint(x, y);
        (void)m_Host->GetView().MouseMove(px, py);
        if (m_Parent)
            m_Parent->Invalidate();
    }
    return DWnd::OnMouseMove(keys, x, y);
}

bool DWebView::OnLButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    if (m_Host)
    {
        // Only the page's view is the page: the bars beside it are not.
        const auto [px, py] = PagePoint(x, y);
        if (px >= 0 && py >= 0 && px < m_Area.m_Right && py < m_Area.m_Bottom)
            (void)m_Host->GetView().ClickAt(px, py);
    }
    return DWnd::OnLButtonDown(keys, x, y);
}

bool DWebView::OnChar(uint32_t, uint32_t)
{
    // Characters and key releases end here; neither the page nor the base class gets them.
    return true;
}

bool DWebView::OnKeyUp(uint32_t, uint32_t)
{
    return true;
}

bool DWebView::Hide()
{
    if (m_Host)
        m_Host->GetView().Stop();
    return DWnd::Hide();
}

std::u16string DWebView::LoadingTitle() const
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // Without a controller there is no text table, and the key itself serves as the title.
    return controller ? controller->GetText("Info Loading") : std::u16string(u"Info Loading");
}
