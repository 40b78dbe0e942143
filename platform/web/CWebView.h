#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/font/FontFaceResolver.h"
#include "platform/http/CHttpRequest.h"
#include "platform/web/WebPicture.h"

class CClock;
class CWebDocumentContainer;
class CWebFetcher;

// What a web view tells its owner, always on the owner's thread inside PumpEvents.
class CWebViewSink
{
public:
    virtual ~CWebViewSink() = default;
    // A navigation starts (also for "about:blank").
    virtual void OnBeforeNavigate(const std::string& url) = 0;
    // The page and its pictures are in; url is where the page came from, after redirects.
    // "about:blank" completes at once.
    virtual void OnDocumentComplete(const std::string& url) = 0;
    // An HTTP status of 400 or more (httpStatus), or no answer at all (0): a connection
    // error, a time-out, a reply over its cap.
    virtual void OnNavigateError(const std::string& url, int32_t httpStatus) = 0;
};

struct TWebViewSettings
{
    uint32_t m_Width = 600;  // the page's view in pixels
    uint32_t m_Height = 400;
    THttpOptions m_Http;  // time-outs, cap and redirects (its abort token is ignored)
    std::string m_FontFolder = c_DefaultFontFolder;
    CClock* m_Clock = nullptr;  // WaitForEvents' clock; null: the process clock
    // Runs on the worker thread when a result waits for PumpEvents, so the owner can wake
    // its own loop. Must not call into the view.
    std::function<void()> m_OnPending;
};

// The page shown in a view: the stand-in for an embedded browser. Navigate fetches on
// the view's one worker thread (one page at a time, its pictures after it); PumpEvents,
// called from the owner's loop, lays the results out and fires the sink's events. The
// page is drawn into a picture of the view's size at the scroll position. Every
// operation belongs to the thread that made the view; only m_OnPending runs elsewhere.
class CWebView
{
public:
    explicit CWebView(const TWebViewSettings& settings = {});
    ~CWebView();
    CWebView(const CWebView&) = delete;
    CWebView& operator=(const CWebView&) = delete;

    void SetSink(CWebViewSink* sink) { m_Sink = sink; }  // not owned

    // Starts loading an http or https address, or shows the empty "about:blank"; a load
    // in progress is dropped. False (one log line) for any other address.
    [[nodiscard]] bool Navigate(std::string_view url);
    // Drops the load in progress; its page keeps what it showed and fires nothing more.
    void Stop();
    // Takes the worker's results and fires the events due; returns how many fired.
    uint32_t PumpEvents();
    // Waits until PumpEvents has something to do, at most timeoutMs.
    bool WaitForEvents(uint32_t timeoutMs);
    bool IsLoading() const { return m_Loading; }

    const std::string& GetUrl() const { return m_Url; }
    std::u16string GetTitle() const;  // the page's title, empty without one

    // The page's sizes for the scroll bars: the view (offset) and the whole page (scroll,
    // at least the view). False without a page.
    struct TBodySizes
    {
        int32_t m_OffsetWidth = 0;
        int32_t m_OffsetHeight = 0;
        int32_t m_ScrollWidth = 0;
        int32_t m_ScrollHeight = 0;
    };
    [[nodiscard]] bool GetBodySizes(TBodySizes& sizes) const;

    void SetSize(uint32_t width, uint32_t height);
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    // Clamped to the page: 0 to scroll size minus view size.
    void SetScrollPosition(int32_t x, int32_t y);
    int32_t GetScrollX() const { return m_ScrollX; }
    int32_t GetScrollY() const { return m_ScrollY; }

    // Points are in the view's pixels (the scroll position is added here).
    bool HasElementAt(int32_t x, int32_t y) const;
    // Clicks the element under the point (false when there is none); a link navigates.
    bool ClickAt(int32_t x, int32_t y);
    // Hover: true when the page's look changed, so the picture is drawn again.
    bool MouseMove(int32_t x, int32_t y);

    // The picture of the view, drawn again when the page, its size or its scroll changed.
    const TWebPicture& Capture();
    // The picture copied into rows of a locked X8R8G8B8 or A8R8G8B8 surface; what lies
    // beyond the picture is filled white.
    void CopyPicture(uint8_t* destination, size_t pitch, uint32_t width, uint32_t height);

private:
    enum TEventKind
    {
        ekBeforeNavigate,
        ekDocumentComplete,
        ekNavigateError,
    };
    struct TEvent
    {
        TEventKind m_Kind;
        std::string m_Url;
        int32_t m_Status = 0;
    };

    void TakeResults();
    void Complete();
    void RequestImages();
    void ClampScroll();

    TWebViewSettings m_Settings;
    CClock* m_Clock;                 // not owned
    CWebViewSink* m_Sink = nullptr;  // not owned
    std::unique_ptr<CWebDocumentContainer> m_Page;
    std::unique_ptr<CWebFetcher> m_Fetcher;  // after m_Page: it goes first, joining its worker
    std::deque<TEvent> m_Events;
    uint64_t m_Navigation = 0;  // the navigation whose results count
    std::string m_Url;
    bool m_Loading = false;
    bool m_PageArrived = false;  // of the current navigation
    uint32_t m_ImagesPending = 0;
    uint32_t m_Width;
    uint32_t m_Height;
    int32_t m_ScrollX = 0;
    int32_t m_ScrollY = 0;
    bool m_Dirty = true;
    TWebPicture m_Picture;
};
