/*
 * Queues help pages and shows the front one in an embedded web view. ShowHelp turns a query into a
 * page, then either hands it to the info dialog or queues it and has NavigateToFirst load the
 * front of the queue. Invalidate completes the path: once the view is no longer loading, it sets
 * the title, records a first-time hint as shown and brings the window up. Next and Hide take pages
 * off the queue. The queue is touched under m_Lock, which is released before navigation and before
 * settings are written.
 */
#include "faceplate/mmi/DHelpWnd.h"
#include <cstdlib>
#include <optional>
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/mmi/DDialogGeneralInfo.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DMarker.h"
#include "faceplate/mmi/DRadarBack.h"
#include "faceplate/mmi/DWebView.h"
#include "faceplate/mmi/MMIUrls.h"
#include "faceplate/mmi/WritePrivateProfileInt.h"
#include "groundwork/logger/CLogger.h"
#include "platform/files/Profile.h"

namespace
{
constexpr uint32_t c_ButtonColours[4] = {0xFFC8C800, 0xFFDCFF00, 0xFFFFDC00, 0xFF808080};

bool IsHintKind(int32_t kind)
{
    // Both ends count, and ShowHelp and MarkFirstHintShown rely on this test before indexing
    // m_FirstTime: kind 15 gives index 0 and kind 24 gives index 9, inside the 11 flags.
    return kind >= DHelpWnd::c_FirstHintKind && kind <= DHelpWnd::c_LastHintKind;
}

int32_t Height(const TGfxRect& r)
{
    return r.m_Bottom - r.m_Top;
}
}  // namespace

DHelpWnd::DHelpWnd() = default;

DHelpWnd::~DHelpWnd() = default;

const char* DHelpWnd::SettingsFile()
{
    return DMMIHandler::c_SettingsFile;
}

bool DHelpWnd::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    // 1
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    // Without a controller the child pointers keep their null defaults, so later uses test them
    // first.
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (controller)
    {
        m_TopSkin = controller->CreateWndFromDat(u"Help Window Top Skin", this, 0);
        m_BottomSkin = controller->CreateWndFromDat(u"Help Window Bottom Skin", this, 0);
        m_TitleSeparator = controller->CreateWndFromDat(u"Help Seperator Title", this, 0);
        m_OptionsSeparator = controller->CreateWndFromDat(u"Help Seperator Options", this, 0);
        m_Header = controller->CreateWndFromDat(u"Help Header", this, 0);
        m_QuitButton = controller->CreateWndFromDat(u"Help Quit Button", this, 0);
        m_NextButton = controller->CreateWndFromDat(u"Help Next Button", this, 0);
        for (DWnd* button : {m_QuitButton, m_NextButton})
            button->SetTextColors(c_ButtonColours[0], c_ButtonColours[1], c_ButtonColours[2], c_ButtonColours[3]);
    }
    // 2
    const TGfxRect r = GetRect();
    // The web view fills the space between the two separators, one pixel clear of each, and stays
    // 2 pixels off the sides: a window 300 wide gives it 2 to 298. A missing separator lets it run
    // to that end of the window.
    const int32_t top = m_TitleSeparator ? m_TitleSeparator->GetRect().m_Bottom + 1 : 0;
    const int32_t bottom = m_OptionsSeparator ? m_OptionsSeparator->GetRect().m_Top - 1 : Height(r);
    const TGfxRect area{2, top, r.m_Right - r.m_Left - 2, bottom};
    m_WebView = new DWebView();
    (void)m_WebView->Create(u"WebView", flags, &area, this, 0);
    // 3
    m_HelpAddress = GetMMIUrl("HELP");
    // 4
    for (size_t i = 0; i < c_FirstTimeFlags; ++i)
    {
        const std::string key = std::to_string(i);
        // A missing key reads as "1", so a hint without a stored entry is still pending. Text that
        // strtol cannot read as a number gives 0 and counts as shown.
        const std::string value = GetPrivateProfileStdString(c_HintSection, key.c_str(), "1", SettingsFile());
        m_FirstTime[i] = std::strtol(value.c_str(), nullptr, 10) != 0;
    }
    return made;
}

std::u16string DHelpWnd::PageText(std::u16string_view query)
{
    // The suffix joins after the encoding, so its own "&" and "=" remain separators instead of
    // being encoded with the query.
    return EncodeWebQuery(query) + c_PageSuffix;
}

void DHelpWnd::ShowHelp(std::u16string_view query, int32_t kind)
{
    // 1
    TPage page{kind, PageText(query)};
    // 2
    if (kind == 4 || kind == 5)
    {
        // These kinds return before the queue and the hint flags are touched, so this window
        // neither loads nor shows them.
        ShowInDialog(page.m_Query);
        return;
    }
    // 3
    bool added = false;
    {
        // One lock spans the flag test and the insertion. It ends with this block because
        // NavigateToFirst and Invalidate take it themselves. A hint already shown is dropped here
        // without a redraw.
        CCriticalSectionLock hold(m_Lock);
        if (IsHintKind(kind) && !m_FirstTime[size_t(kind - c_FirstHintKind)])
            return;
        added = AddPage(std::move(page));
    }
    // A page already queued is not loaded again; the redraw brings the window up if the view has
    // finished loading.
    if (added)
        NavigateToFirst();
    else
        Invalidate();
}

void DHelpWnd::ShowInDialog(const std::u16string& pageText)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    DInfoDialog* dialog = controller ? controller->GetInfoDialog() : nullptr;
    auto* info = dialog ? dynamic_cast<DDialogGeneralInfo*>(dialog->GetPage(dtGeneralInfo)) : nullptr;
    if (!info)
    {
        GLog(lmMMI, lsMinor, "Help page %S: there is no information page to show it\n", pageText);
        return;
    }
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    GLog(lmMMI, lsMinor, "Help page %S goes to the information page\n", pageText);
    info->SetOverrides(m_HelpAddress, pageText);
    {
        // The dialog reads elements: under the tick lock, as every open.
        std::optional<CTickLockScope> tick;
        // The optional lets the open go ahead unlocked when there is no timer, and it releases the
        // lock at the closing brace, before the overrides are cleared.
        if (timer)
            tick.emplace(*timer, tlhNone);
        (void)dialog->OpenFor(client, client, dtGeneralInfo, -1, 0, 0);
    }
    // An open that was refused leaves nothing for the next one.
    info->SetOverrides(std::nullopt, std::nullopt);
}

bool DHelpWnd::AddPage(TPage page)
{
    // The caller must hold m_Lock. Only the same kind with the same text is a duplicate; the same
    // text under another kind is queued again.
    for (const TPage& queued : m_Queue)
        if (queued.m_Kind == page.m_Kind && queued.m_Query == page.m_Query)
            return false;
    // A page waits at the back only when both it and the front page are of kind 4 or higher.
    // Starting with kind 20, adding 21 gives 20, 21; adding 1 gives 1, 20, 21; adding 22 then
    // gives 22, 1, 20, 21, because a front page below 4 gives way to whatever comes next.
    if (page.m_Kind < 4 || (!m_Queue.empty() && m_Queue.front().m_Kind < 4) || m_Queue.empty())
        m_Queue.push_front(std::move(page));
    else
        m_Queue.push_back(std::move(page));
    return true;
}

void DHelpWnd::NavigateToFirst()
{
    std::u16string query;
    {
        // The text is copied out so that Navigate runs without the lock, even if the queue changes
        // meanwhile.
        CCriticalSectionLock hold(m_Lock);
        if (m_Queue.empty())
            return;
        query = m_Queue.front().m_Query;
    }
    if (m_WebView)
        (void)m_WebView->Navigate(m_HelpAddress, query, false);
}

void DHelpWnd::ClearHistory()
{
    for (size_t i = 0; i < c_FirstTimeFlags; ++i)
    {
        // A flag still set needs no write, since Create already reads its entry, or the lack of
        // one, as pending.
        if (m_FirstTime[i])
            continue;
        m_FirstTime[i] = true;
        (void)WritePrivateProfileInt(c_HintSection, std::to_string(i).c_str(), 1, SettingsFile());
    }
}

void DHelpWnd::Next()
{
    bool another = false;
    {
        CCriticalSectionLock hold(m_Lock);
        if (m_Queue.empty())
            return;
        m_Queue.pop_front();
        // When the last page goes, nothing is loaded and the window is left as it stands; closing
        // it is up to Hide.
        another = !m_Queue.empty();
    }
    if (another)
        NavigateToFirst();
}

bool DHelpWnd::Hide()
{
    {
        CCriticalSectionLock hold(m_Lock);
        // Waiting pages are discarded, not kept for the next Show. A hint dropped before it was
        // displayed keeps its flag and can be queued again.
        m_Queue.clear();
    }
    return DWnd::Hide();
}

bool DHelpWnd::Show()
{
    // The help window and the radar's markers window share their place.
    DMMIHandler* controller = DMMIHandler::GetInstance();
    DRadarBack* radar = controller ? controller->GetRadarBack() : nullptr;
    if (DMarker* markers = radar ? radar->GetMarkersList() : nullptr; markers && markers->IsVisible())
        (void)markers->Hide();
    return DWnd::Show();
}

void DHelpWnd::Invalidate()
{
    if (m_WebView && !m_WebView->IsLoading())
    {
        if (m_Header)
        {
            const std::u16string& title = m_WebView->GetTitle();
            DMMIHandler* controller = DMMIHandler::GetInstance();
            // A page without a title gets the stock header text; with no controller to supply it,
            // the header stays blank.
            m_Header->SetText(!title.empty() || !controller ? title : controller->GetText("Help Header Empty"));
        }
        MarkFirstHintShown();
        // Only with a page to show: a redraw while Quit fades the window out must not bring
        // it back.
        bool hasPage = false;
        {
            CCriticalSectionLock hold(m_Lock);
            hasPage = !m_Queue.empty();
        }
        if (hasPage)
            (void)Show();
    }
    DWnd::Invalidate();
}

void DHelpWnd::MarkFirstHintShown()
{
    int32_t index = -1;
    {
        CCriticalSectionLock hold(m_Lock);
        if (m_Queue.empty() || !IsHintKind(m_Queue.front().m_Kind))
            return;
        // The index is taken and the flag cleared under the lock, while the file write waits until
        // after it.
        index = m_Queue.front().m_Kind - c_FirstHintKind;
        // Written once: every redraw of the page comes here.
        if (!m_FirstTime[size_t(index)])
            return;
        m_FirstTime[size_t(index)] = false;
    }
    (void)WritePrivateProfileInt(c_HintSection, std::to_string(index).c_str(), 0, SettingsFile());
}

void DHelpWnd::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    // The null test matters because the buttons are null when Create had no controller, and a null
    // sender would otherwise match Quit and hide the window.
    if (sender && sender == m_QuitButton)
        (void)Hide();
    else if (sender && sender == m_NextButton)
        Next();
    else
        DWnd::OnNotify(sender, event, param);
}

std::deque<DHelpWnd::TPage> DHelpWnd::GetQueue() const
{
    // The caller gets a copy made under the lock, so it can walk the pages without holding it.
    CCriticalSectionLock hold(m_Lock);
    return m_Queue;
}
