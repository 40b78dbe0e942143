/*
 * Builds the options window with its four pages, tab buttons and one shared scroller, and routes
 * what they report. Pages and tab buttons share an index, so SelectTab can swap them by number.
 * Show picks the first tab once and then reloads every page. OnNotify passes Ok and Cancel to all
 * pages, not just the visible one, while scroller events go to the current page alone.
 */
#include "faceplate/mmi/DOptionsWnd.h"
#include <memory>
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DOptionsTab.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DScroller.h"

namespace
{
constexpr uint32_t c_PageStyle = 4;
constexpr uint32_t c_PageFlags = 81;
constexpr uint32_t c_TabFlags = 370;
// The top edge of the pages and of the scroller beside them.
constexpr int32_t c_PagesTop = 79;
// The keyboard command that asks whether to quit.
constexpr uint32_t c_QuitCommand = 17;
constexpr uint32_t c_TabColours[DOptionsWnd::c_Tabs] = {0xFFE9DFA9, 0xFFFFFFFF, 0xFFFEFF98, 0xFFFFFFFF};
}  // namespace

bool DOptionsWnd::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    if (!DWnd::Create(name, flags, rect, parent, id))
        return false;
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // The window still counts as created without a controller, but has no pages or buttons; the
    // methods below test for those.
    if (!controller)
        return true;
    // 1
    m_Scroller = dynamic_cast<DScroller*>(controller->CreateWndFromDat(u"Info Expanded Scroller", this, 0));
    (void)controller->CreateWndFromDat(u"Dialog Box Seperator Top", this, 0);
    DWnd* bottom = controller->CreateWndFromDat(u"Dialog Box Seperator Bottom", this, 0);
    const TGfxRect own = GetRect();
    const int32_t width = own.m_Right - own.m_Left;
    const int32_t height = own.m_Bottom - own.m_Top;
    // The lower separator sits 50 above the window's bottom edge, and the page area ends just
    // above it.
    if (bottom)
        (void)bottom->Move(2, height - 50, true);
    // 2
    int32_t scrollerWidth = 0;
    if (m_Scroller)
    {
        const TGfxRect r = m_Scroller->GetRect();
        scrollerWidth = r.m_Right - r.m_Left;
    }
    // Made relative to the window by taking off its own top. Without a separator the same place is
    // assumed: a height of 400 gives 350 - 1 = 349.
    const int32_t pagesBottom = (bottom ? bottom->GetRect().m_Top - own.m_Top : height - 50) - 1;
    if (m_Scroller)
        (void)m_Scroller->SetRect(width - scrollerWidth - 2, c_PagesTop, width - 2, pagesBottom, true);
    // The page stops one short of the scroller: at width 500 with a scroller 16 wide, the scroller
    // spans 482 to 498 and the page 5 to 481.
    const TGfxRect page{5, c_PagesTop, width - scrollerWidth - 3, pagesBottom};
    // 3, 4
    static constexpr const char16_t* c_PageNames[c_Tabs] = {u"Options Game", u"Options Sound",
                                                            u"Options Graphics", u"Options Credit"};
    // Graphics and credits share a section, so their button texts tell them apart.
    static constexpr const char16_t* c_TabSections[c_Tabs] = {u"Tab Game Options", u"Tab Sound",
                                                              u"Tab Graphics", u"Tab Graphics"};
    static constexpr const char* c_TabTexts[c_Tabs] = {"Options Tab Gameplay", "Options Tab Sound",
                                                       "Options Tab Graphics", "Options Tab Credits"};
    const std::unique_ptr<TGfxRect> tabRect = controller->ReadRect("Options Tab Pos", "loc", nullptr);
    for (int32_t i = 0; i < c_Tabs; ++i)
    {
        DOptionsTab* tab = nullptr;
        switch (i)
        {
        case 0:
            tab = new DOptionsGameTab();
            break;
        case 1:
            tab = new DOptionsSoundTab();
            break;
        case 2:
            tab = new DOptionsGraphicsTab();
            break;
        default:
            tab = new DOptionsCreditsTab();
            break;
        }
        // The page's children need it in the tree and sized before they are made.
        (void)tab->Create(c_PageNames[i], c_PageFlags | c_PageStyle, &page, this, 0);
        m_Pages[size_t(i)] = tab;
        auto* button = new DButton();
        // Without a stored rectangle the tabs are 100 by 30.
        const TGfxRect sized = tabRect ? *tabRect : TGfxRect{0, 0, 100, 30};
        (void)button->CreateButton(c_TabSections[i], c_TabFlags, &sized, this, 0, true, true, false, false);
        button->SetTextures(controller->GetWindowTexture(), &sized, nullptr, nullptr, nullptr);
        button->SetText(controller->GetText(c_TabTexts[i]));
        button->SetTextColors(c_TabColours[0], c_TabColours[1], c_TabColours[2], c_TabColours[3]);
        // Tabs start at 6, 111, 216 and 321. At the fallback size they leave gaps of 5 and end at
        // 78, just above the pages.
        const int32_t w = sized.m_Right - sized.m_Left, h = sized.m_Bottom - sized.m_Top;
        (void)button->SetRect(6 + 105 * i, 48, 6 + 105 * i + w, 48 + h, true);
        m_TabButtons[size_t(i)] = button;
        // Every page gets the same scroller, so it has to be made before this loop.
        tab->SetScroller(m_Scroller);
    }
    // 5
    (void)controller->CreateWndFromDat(u"Options Window Title", this, 0);
    m_Ok = controller->CreateWndFromDat(u"Options Window Ok", this, 0);
    m_Cancel = controller->CreateWndFromDat(u"Options Window Cancel", this, 0);
    m_Quit = controller->CreateWndFromDat(u"Options Window Quit", this, 0);
    return true;
}

// Loads hidden pages too, since Ok later saves all of them and must find current values in their
// controls.
void DOptionsWnd::LoadSettings()
{
    for (DOptionsTab* page : m_Pages)
        if (page)
            page->Load();
}

bool DOptionsWnd::Show()
{
    // -1 means that no tab was chosen yet; later openings keep the last tab.
    if (m_CurrentTab == -1)
    {
        m_CurrentTab = 0;
        if (m_TabButtons[0])
            (void)m_TabButtons[0]->OnLButtonDown(0, 0, 0);
        SelectTab(0);
    }
    LoadSettings();
    Invalidate();
    return DWnd::Show();
}

// The tab must be within 0 to c_Tabs - 1, as it indexes both arrays unchecked.
void DOptionsWnd::SelectTab(int32_t tab)
{
    for (int32_t i = 0; i < c_Tabs; ++i)
    {
        if (i == tab)
            continue;
        if (m_TabButtons[size_t(i)])
        {
            m_TabButtons[size_t(i)]->SetPressed(false);
            m_TabButtons[size_t(i)]->BringToFront();
        }
        if (m_Pages[size_t(i)])
            (void)m_Pages[size_t(i)]->Hide();
    }
    // Set before the page is shown, so a scroller event raised meanwhile goes to the new page.
    m_CurrentTab = tab;
    if (m_TabButtons[size_t(tab)])
    {
        m_TabButtons[size_t(tab)]->SetPressed(true);
        m_TabButtons[size_t(tab)]->BringToFront();
    }
    // Must come before the page's Show: the credits page enables and shows the scroller there, and
    // hiding it afterwards would undo that.
    if (m_Scroller)
    {
        (void)m_Scroller->Hide();
        m_Scroller->Enable(false, true);
    }
    if (m_Pages[size_t(tab)])
        (void)m_Pages[size_t(tab)]->Show();
    Invalidate();
}

void DOptionsWnd::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    // A null sender has to stop here, as it could otherwise match a button that was not made and
    // save or cancel.
    if (!sender)
        return;
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (sender == m_Ok)
    {
        for (DOptionsTab* page : m_Pages)
            if (page)
                page->Save();
        if (controller)
            controller->ShowGameDesktop();
        return;
    }
    if (sender == m_Cancel)
    {
        for (DOptionsTab* page : m_Pages)
            if (page)
                page->Cancel();
        if (controller)
            controller->ShowGameDesktop();
        return;
    }
    // Hands the decision to the controller; this branch neither saves nor reloads the pages.
    if (sender == m_Quit)
    {
        if (controller)
            controller->OnChar(c_QuitCommand, 0);
        return;
    }
    for (int32_t i = 0; i < c_Tabs; ++i)
    {
        if (sender == m_TabButtons[size_t(i)])
        {
            SelectTab(i);
            return;
        }
    }
    // The index test covers the time before the first Show, when m_CurrentTab is still -1.
    if (sender == m_Scroller && m_CurrentTab >= 0 && m_Pages[size_t(m_CurrentTab)])
        m_Pages[size_t(m_CurrentTab)]->OnNotify(sender, event, param);
}
