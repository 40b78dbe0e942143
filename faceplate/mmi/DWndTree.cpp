/*
 * Builds the unit tree window and a separate player window, and turns clicks on their buttons into
 * a line mode, a sort key and a filter mask. Create makes the children and sets the starting key
 * and mask. The player window, its list and its filter buttons name this window as notify target,
 * so OnNotify sees the clicks of both windows and ends in Refresh. Refresh hands the mask to the
 * player list and the key to the tree.
 */
#include "faceplate/mmi/DWndTree.h"
#include <optional>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/mmi/DListPlayers.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DTreeLine.h"
#include "faceplate/mmi/DTreeUnit.h"
#include "faceplate/mmi/controls/DButton.h"
#include "platform/window/WindowMessages.h"

namespace
{
// The index doubles as the sort key in OnNotify, so the order must match the key values DTreeUnit
// expects.
const char16_t* const c_SortNames[] = {u"Tree Button Sort Leadership", u"Tree Button Sort Race",
                                       u"Tree Button Sort Life"};
// In the order of the filter bits they stand for.
const char16_t* const c_FilterNames[] = {u"Tree Button Cities", u"Tree Button Clan", u"Tree Button War",
                                         u"Tree Button Neutral", u"Tree Button Peace"};
// Parallel to c_FilterNames and not ascending: index 2 is war with 16, index 4 is peace with 4.
constexpr int32_t c_FilterBits[] = {DWndTree::pfCities, DWndTree::pfClan, DWndTree::pfWar, DWndTree::pfNeutral,
                                    DWndTree::pfPeace};
// The player window's buttons are made in this order.
constexpr size_t c_FilterMadeOrder[] = {1, 0, 3, 4, 2};

DWnd* Make(DMMIHandler* controller, const char16_t* name, DWnd* parent)
{
    return controller ? controller->CreateWndFromDat(name, parent, 0) : nullptr;
}

// The cast also yields null for a null window, so a button that could not be made is skipped.
void SetPressed(DWnd* window, bool down)
{
    if (auto* button = dynamic_cast<DButton*>(window))
        button->SetPressed(down);
}

bool IsPressed(DWnd* window)
{
    auto* button = dynamic_cast<DButton*>(window);
    return button && button->IsDown();
}
}  // namespace

DWndTree::~DWndTree()
{
    // The callback set in Create captures this window, so it must be gone before the window is.
    DTreeLine::SetTreeRefresh(nullptr);
}

bool DWndTree::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    // Only the base window's result is returned; a child that could not be made leaves a null
    // pointer, which the later code checks.
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // The lines refresh the window after their own actions.
    DTreeLine::SetTreeRefresh([this] { Refresh(); });
    m_PlayerWindow = Make(controller, u"Tree Player Window", nullptr);
    if (m_PlayerWindow)
        m_PlayerWindow->SetNotifyTarget(this);
    m_Tree = dynamic_cast<DTreeUnit*>(Make(controller, u"Tree Content", this));
    m_Players = m_PlayerWindow ? dynamic_cast<DListPlayers*>(Make(controller, u"List Players", m_PlayerWindow))
                               : nullptr;
    if (m_Players)
        m_Players->SetNotifyTarget(this);
    // The player lines' diplomacy icons are the tree's.
    for (int32_t i = 0; m_Players && m_Tree && i < DListPlayers::c_Lines; ++i)
        if (DTreeLinePlayer* line = m_Players->GetLine(i))
            line->SetIcons(&m_Tree->GetIcons());
    (void)Make(controller, u"Tree Unit Right Margin", this);
    m_Formation = Make(controller, u"Tree Button Formation", this);
    for (size_t i = 0; i < c_SortButtons; ++i)
        m_SortButtons[i] = Make(controller, c_SortNames[i], this);
    for (size_t i : c_FilterMadeOrder)
    {
        // The slot follows c_FilterNames, not the order of making: clan is made first but goes to
        // slot 1.
        m_FilterButtons[i] = m_PlayerWindow ? Make(controller, c_FilterNames[i], m_PlayerWindow) : nullptr;
        if (m_FilterButtons[i])
            m_FilterButtons[i]->SetNotifyTarget(this);
    }
    m_SortKey = DTreeUnit::skLeadership;
    SetPressed(m_SortButtons[0], true);
    // The initial mask is 2 + 4 + 8 + 16 = 30, so the loop below leaves cities up and presses the
    // other four.
    m_Filter = c_InitialFilter;
    for (size_t i = 0; i < c_FilterButtons; ++i)
        SetPressed(m_FilterButtons[i], (m_Filter & c_FilterBits[i]) != 0);
    return made;
}

void DWndTree::Refresh()
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // Both lists stay empty then; the start's tick holds the MMI lock, which the tick lock
    // must not follow.
    if (controller && controller->IsGameStartedDirectly())
        return;
    // The lists read the element tree, which the distributor's tick changes.
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    // Optional, so that the lock is taken only when there is a timer, and is then held until both
    // lists are rebuilt.
    std::optional<CTickLockScope> tick;
    if (timer)
        tick.emplace(*timer, tlhNone);
    if (m_Players)
        m_Players->Build(m_Filter);
    if (m_Tree)
    {
        CBaseElement* current = nullptr;
        int32_t value = 0;
        if (controller)
        {
            // Looked up by id under the lock; without a match the tree is still rebuilt, with a
            // null current element.
            current = dynamic_cast<CBaseElement*>(FindElementByID(controller->GetCurrentElement()));
            value = controller->GetCurrentElementValue();
        }
        m_Tree->Rebuild(current, value, m_SortKey);
    }
}

void DWndTree::Invalidate()
{
    // Created without a parent, so it is invalidated here explicitly.
    if (m_PlayerWindow)
        m_PlayerWindow->Invalidate();
    DWnd::Invalidate();
}

bool DWndTree::OnLButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    return DWnd::OnLButtonDown(keys, x, y);
}

void DWndTree::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    // Must come first: a button that could not be made is null, and a null sender would compare
    // equal to it.
    if (!sender)
    {
        DWnd::OnNotify(sender, event, param);
        return;
    }
    if (sender == m_Formation)
    {
        if (m_Tree)
            m_Tree->SetLineMode(IsPressed(sender) ? 1 : 0);
    }
    else if (sender != m_Tree && sender != m_Players)
    {
        for (size_t i = 0; i < c_SortButtons; ++i)
        {
            if (sender != m_SortButtons[i])
                continue;
            // Whatever the sender's own state, it becomes the one key.
            for (size_t j = 0; j < c_SortButtons; ++j)
                if (j != i)
                    SetPressed(m_SortButtons[j], false);
            m_SortKey = int32_t(i);
        }
        for (size_t i = 0; i < c_FilterButtons; ++i)
        {
            if (sender != m_FilterButtons[i])
                continue;
            DMMIHandler* controller = DMMIHandler::GetInstance();
            // With Shift the clicked button alone stays down: Shift on war gives the mask 16.
            if (controller && controller->IsKeyDown(VK_SHIFT))
                for (size_t j = 0; j < c_FilterButtons; ++j)
                    SetPressed(m_FilterButtons[j], j == i);
            // Rebuilt from the buttons rather than toggled, so that the two agree; all five down
            // give 31, none gives 0.
            m_Filter = 0;
            for (size_t j = 0; j < c_FilterButtons; ++j)
                if (IsPressed(m_FilterButtons[j]))
                    m_Filter |= c_FilterBits[j];
        }
    }
    // Also reached for notifications from the two lists, which change no setting here but still
    // rebuild both.
    Refresh();
}
