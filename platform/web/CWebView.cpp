/*
 * Drives one page from address to picture: Navigate posts a fetch, PumpEvents takes the results,
 * loads the page, asks for its pictures and then passes queued events to the sink. Nothing that
 * arrives from the network changes the page until PumpEvents is called. Each navigation and each
 * effective Stop raises m_Navigation, which makes earlier fetches stale. Changes to the page, the
 * scroll position or the size set m_Dirty, and Capture redraws only then.
 */
#include "platform/web/CWebView.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/clock/CClock.h"
#include "platform/device/GfxLog.h"
#include "platform/http/HttpUrl.h"
#include "platform/text/Utf16.h"
#include "platform/web/CWebDocumentContainer.h"
#include "platform/web/CWebFetcher.h"

namespace
{
constexpr size_t c_MaxUrlLength = 8192;
// Keeps sizes well inside int32_t, to which they are cast; at four bytes a pixel the largest
// picture takes 8192 * 8192 * 4 = 268435456 bytes.
constexpr uint32_t c_MaxViewSize = 8192;

bool IsAboutBlank(std::string_view url)
{
    return StrIEquals(url, "about:blank");
}
}  // namespace

CWebView::CWebView(const TWebViewSettings& settings)
    : m_Settings(settings),
      m_Clock(settings.m_Clock ? settings.m_Clock : &GetPlatformClock()),
      m_Page(std::make_unique<CWebDocumentContainer>(settings.m_FontFolder)),
      m_Width(std::min(settings.m_Width, c_MaxViewSize)),
      m_Height(std::min(settings.m_Height, c_MaxViewSize))
{
    m_Page->SetViewSize(int32_t(m_Width), int32_t(m_Height));
    m_Fetcher = std::make_unique<CWebFetcher>(settings.m_Http, settings.m_OnPending);
    if (!m_Fetcher->Start())
    {
        GfxLog(glvSevere, "Web: the fetch thread cannot start; pages will not load");
        // A null fetcher marks a view that cannot load: Navigate then refuses http addresses but
        // still shows about:blank.
        m_Fetcher.reset();
    }
}

CWebView::~CWebView() = default;

bool CWebView::Navigate(std::string_view url)
{
    if (url.empty() || url.size() > c_MaxUrlLength)
    {
        GfxLog(glvMinor, "Web: cannot navigate to an address of %d characters", int(url.size()));
        return false;
    }
    const bool blank = IsAboutBlank(url);
    if (!blank && !IsHttpUrl(url))
    {
        GfxLog(glvMinor, "Web: cannot navigate to %s: only http, https and about:blank are shown",
               UrlForLog(url).c_str());
        return false;
    }
    if (!blank && !m_Fetcher)
    {
        GfxLog(glvMinor, "Web: cannot navigate to %s: there is no fetch thread", UrlForLog(url).c_str());
        return false;
    }
    // Refused addresses have returned by now, so they leave the current page and its loading
    // alone. Going from 4 to 5 here makes everything of navigation 4 stale.
    ++m_Navigation;
    if (m_Fetcher)
        m_Fetcher->CancelBefore(m_Navigation);
    m_Url = url;
    m_PageArrived = false;
    // The cancelled pictures will not come back to count this down.
    m_ImagesPending = 0;
    m_Events.push_back(TEvent{ekBeforeNavigate, m_Url, 0});
    if (blank)
    {
        // A blank page completes at once, but its events still wait for PumpEvents.
        m_Page->Clear();
        m_Loading = false;
        m_ScrollX = m_ScrollY = 0;
        m_Dirty = true;
        m_Events.push_back(TEvent{ekDocumentComplete, m_Url, 0});
        return true;
    }
    // The previous page stays in m_Page, and can still be drawn, until the new one arrives; a
    // failed load leaves it there too.
    m_Loading = true;
    GfxLog(glvDebug, "Web: loading %s", UrlForLog(url).c_str());
    m_Fetcher->Post(TWebFetchJob{m_Navigation, wfkPage, m_Url});
    return true;
}

void CWebView::Stop()
{
    // Once a page has completed there is nothing to stop, and pictures it asked for late still
    // arrive.
    if (!m_Loading)
        return;
    ++m_Navigation;
    if (m_Fetcher)
        m_Fetcher->CancelBefore(m_Navigation);
    m_Loading = false;
    m_ImagesPending = 0;
    if (m_PageArrived)
    {
        // What came of the page stays; pictures that did not arrive stay empty.
        m_Page->Render();
        m_Dirty = true;
    }
}

uint32_t CWebView::PumpEvents()
{
    TakeResults();
    // Only what is due now: a sink that navigates again gets its events next time.
    const size_t due = m_Events.size();
    uint32_t fired = 0;
    // The empty test covers a sink that calls PumpEvents itself and drains the queue below `due`.
    for (size_t i = 0; i < due && !m_Events.empty(); ++i)
    {
        // Taken off the queue before the sink runs, because the sink may navigate and push new
        // events. Without a sink, events are still consumed and counted.
        const TEvent event = std::move(m_Events.front());
        m_Events.pop_front();
        ++fired;
        if (!m_Sink)
            continue;
        switch (event.m_Kind)
        {
        case ekBeforeNavigate:
            m_Sink->OnBeforeNavigate(event.m_Url);
            break;
        case ekDocumentComplete:
            m_Sink->OnDocumentComplete(event.m_Url);
            break;
        case ekNavigateError:
            m_Sink->OnNavigateError(event.m_Url, event.m_Status);
            break;
        }
    }
    return fired;
}

bool CWebView::WaitForEvents(uint32_t timeoutMs)
{
    if (!m_Events.empty())
        return true;
    // True here means only that a result waits; if it is a picture, the next PumpEvents may fire
    // no event.
    return m_Fetcher && m_Fetcher->WaitForResult(*m_Clock, timeoutMs);
}

void CWebView::TakeResults()
{
    if (!m_Fetcher)
        return;
    std::vector<TWebFetchResult> results;
    m_Fetcher->TakeResults(results);
    for (TWebFetchResult& result : results)
    {
        if (result.m_Job.m_Navigation != m_Navigation)
            continue;
        const THttpReply& reply = result.m_Reply;
        if (result.m_Job.m_Kind == wfkPage)
        {
            if (reply.m_Result != hrOk || reply.m_Status >= 400)
            {
                if (reply.m_Result != hrOk)
                    GfxLog(glvMinor, "Web: %s could not be loaded: %s (%s)", UrlForLog(result.m_Job.m_Url).c_str(),
                           HttpResultName(reply.m_Result), reply.m_Error.c_str());
                else
                    GfxLog(glvMinor, "Web: %s answered HTTP %d", UrlForLog(result.m_Job.m_Url).c_str(),
                           int(reply.m_Status));
                m_Loading = false;
                // Status 0 means no HTTP answer was had: a 404 reply reports 404, a failed
                // transfer reports 0.
                m_Events.push_back(TEvent{ekNavigateError, m_Url, reply.m_Result == hrOk ? reply.m_Status : 0});
                continue;
            }
            // The reply's own address, when it has one, becomes the page's address and the base
            // for its relative references.
            m_Url = reply.m_Url.empty() ? result.m_Job.m_Url : reply.m_Url;
            m_Page->Load(reply.m_Data, m_Url);
            m_PageArrived = true;
            m_ScrollX = m_ScrollY = 0;
            m_Dirty = true;
            // Must follow Load, which gathers the addresses. A page without pictures completes
            // right away; otherwise the last picture to come back completes it.
            RequestImages();
            if (m_ImagesPending == 0)
                Complete();
            continue;
        }
        if (result.m_HasImage)
            m_Page->AddImage(result.m_Job.m_Url, std::move(result.m_Image));
        else
            GfxLog(glvDebug, "Web: picture %s not shown: %s, HTTP %d", UrlForLog(result.m_Job.m_Url).c_str(),
                   HttpResultName(reply.m_Result), int(reply.m_Status));
        // Failed pictures count as well, so with three asked for and one missing the count still
        // reaches 0 and the page completes.
        if (m_ImagesPending > 0)
            --m_ImagesPending;
        if (m_Loading)
        {
            if (m_ImagesPending == 0)
                Complete();
        }
        else
        {
            // A picture asked for after the page completed: the page grows around it.
            m_Page->Render();
            m_Dirty = true;
        }
    }
}

// Uses m_Fetcher unchecked: it is reached only through TakeResults, which returns early when there
// is none.
void CWebView::RequestImages()
{
    for (std::string& url : m_Page->TakeImageRequests())
    {
        m_Fetcher->Post(TWebFetchJob{m_Navigation, wfkImage, std::move(url)});
        ++m_ImagesPending;
    }
}

// Lays the page out with the real picture sizes. Pictures requested here do not delay the event:
// m_Loading is false by the time they arrive, so TakeResults renders each one as a late picture
// and does not complete the page twice.
void CWebView::Complete()
{
    m_Page->Render();
    RequestImages();  // what the new sizes brought into view
    m_Loading = false;
    m_Dirty = true;
    ClampScroll();
    m_Events.push_back(TEvent{ekDocumentComplete, m_Url, 0});
}

std::u16string CWebView::GetTitle() const
{
    return Utf8ToUtf16(m_Page->Title());
}

bool CWebView::GetBodySizes(TBodySizes& sizes) const
{
    if (!m_Page->HasDocument())
        return false;
    sizes.m_OffsetWidth = int32_t(m_Width);
    sizes.m_OffsetHeight = int32_t(m_Height);
    // Never less than the view: a page 600 high in a view of 768 reports 768. ClampScroll relies
    // on this, as std::clamp needs an upper bound that is not below 0.
    sizes.m_ScrollWidth = std::max(m_Page->DocumentWidth(), int32_t(m_Width));
    sizes.m_ScrollHeight = std::max(m_Page->DocumentHeight(), int32_t(m_Height));
    return true;
}

void CWebView::SetSize(uint32_t width, uint32_t height)
{
    width = std::min(width, c_MaxViewSize);
    height = std::min(height, c_MaxViewSize);
    if (width == m_Width && height == m_Height)
        return;
    m_Width = width;
    m_Height = height;
    // The new layout must exist before ClampScroll reads the document's size.
    m_Page->SetViewSize(int32_t(width), int32_t(height));
    ClampScroll();
    m_Dirty = true;
}

void CWebView::SetScrollPosition(int32_t x, int32_t y)
{
    const int32_t oldX = m_ScrollX, oldY = m_ScrollY;
    m_ScrollX = x;
    m_ScrollY = y;
    ClampScroll();
    // Compared after clamping, so scrolling further at the end of the page causes no redraw.
    if (m_ScrollX != oldX || m_ScrollY != oldY)
        m_Dirty = true;
}

void CWebView::ClampScroll()
{
    TBodySizes sizes;
    if (!GetBodySizes(sizes))
    {
        m_ScrollX = m_ScrollY = 0;
        return;
    }
    // With a document 2000 wide in a view of 600, x ends up between 0 and 1400.
    m_ScrollX = std::clamp(m_ScrollX, 0, sizes.m_ScrollWidth - sizes.m_OffsetWidth);
    m_ScrollY = std::clamp(m_ScrollY, 0, sizes.m_ScrollHeight - sizes.m_OffsetHeight);
}

bool CWebView::HasElementAt(int32_t x, int32_t y) const
{
    // Passes the point twice: at scroll 300, a view y of 100 is 400 on the page and stays 100 for
    // fixed elements.
    return m_Page->HasElementAt(x + m_ScrollX, y + m_ScrollY, x, y);
}

bool CWebView::ClickAt(int32_t x, int32_t y)
{
    const bool clicked = m_Page->ClickAt(x + m_ScrollX, y + m_ScrollY, x, y);
    // Followed only now: the click ran inside the page, which the navigation replaces.
    const std::string link = m_Page->TakeLinkClick();
    if (!link.empty())
        (void)Navigate(link);
    // Tells whether an element was hit, not whether its link could be followed.
    return clicked;
}

bool CWebView::MouseMove(int32_t x, int32_t y)
{
    if (!m_Page->MouseOver(x + m_ScrollX, y + m_ScrollY, x, y))
        return false;
    m_Dirty = true;
    return true;
}

const TWebPicture& CWebView::Capture()
{
    // The buffer follows the view's size only here, and a resized one must be drawn again even if
    // the page did not change.
    if (m_Picture.m_Width != m_Width || m_Picture.m_Height != m_Height)
    {
        m_Picture.Resize(m_Width, m_Height);
        m_Dirty = true;
    }
    if (m_Dirty)
    {
        m_Page->Draw(m_Picture, m_ScrollX, m_ScrollY);
        m_Dirty = false;
    }
    return m_Picture;
}

// Fills width by height pixels whatever the view's size, so `destination` must hold that many rows
// and `pitch` at least width * 4 bytes. Anything outside the picture becomes opaque white.
void CWebView::CopyPicture(uint8_t* destination, size_t pitch, uint32_t width, uint32_t height)
{
    if (!destination)
        return;
    const TWebPicture& picture = Capture();
    const uint32_t columns = std::min(width, picture.m_Width);
    for (uint32_t row = 0; row < height; ++row)
    {
        uint8_t* out = destination + size_t(row) * pitch;
        size_t copied = 0;
        if (row < picture.m_Height)
        {
            copied = size_t(columns) * 4;
            std::memcpy(out, picture.m_Pixels.data() + size_t(row) * picture.Pitch(), copied);
        }
        // With a view of 800 and a width of 1024, 3200 bytes are copied and 896 filled; rows below
        // the picture have copied 0 and are filled whole. Padding past width * 4 is not written.
        std::memset(out + copied, 0xFF, size_t(width) * 4 - copied);
    }
}
