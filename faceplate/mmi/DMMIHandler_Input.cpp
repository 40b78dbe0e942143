/*
 * Turns raw mouse input into window events, selections, drags and orders to the world. Each mouse
 * handler first sends the event through RouteMouse, which offers it to the focus window, then the
 * hover window, then the desktop, and its answer decides whether the world may react as well. A
 * left press records its start point, moves drag a window or draw the selection frame, and the
 * release becomes a drop, a rubber band or a plain click. World picks rate the elements under the
 * cursor by RatePick. Code that needs both locks takes the view's lock before the timer's and
 * releases them in reverse.
 */
#include <cstdlib>
#include <optional>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/economy/CCityEconomyServices.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/graphics/view/TPickInfo.h"
#include "faceplate/mmi/DHelpWnd.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/unit/CTraderUnit.h"
#include "rulebook/unit/CUnitElement.h"

namespace
{
constexpr int32_t c_MoveThreshold = 5;
constexpr int32_t c_TransferItemVerb = 43;
constexpr int c_TakeCursor = 4;
constexpr int c_CannotTakeCursor = 5;
constexpr int c_HelpCursor = 12;
constexpr int c_NoHelpCursor = 13;
// Ratings order the candidates under one pixel: a unit beats a place and a place beats an item.
// The gaps matter only for the comparison and for the minimum a caller asks for.
constexpr int32_t c_PickRatingUnit = 10;
constexpr int32_t c_PickRatingPlace = 5;
constexpr int32_t c_PickRatingItem = 1;
constexpr int32_t c_DeadHeroState = 15;
// States below this one rate 0 in RatePick unless an earlier rule has already answered, as it does
// for items and for the player's own hero in state 15.
constexpr int32_t c_FirstLiveState = 16;
// Lies between the item rating of 1 and the place rating of 5, so a double click passes over items
// and finds units and places.
constexpr int32_t c_DoubleClickRating = 2;
// The test is strict and made per axis: from x = 100, a move to 105 still counts as standing still
// and 106 does not. It separates a click from a drag as well as jitter from real mouse movement.
bool MovedBeyond(int32_t x0, int32_t y0, int32_t x, int32_t y)
{
    return std::abs(x - x0) > c_MoveThreshold || std::abs(y - y0) > c_MoveThreshold;
}
}  // namespace

// Returns rtFocus or rtHover when a window has used up the input, and rtWorld when the caller may
// go on to the world. With the interface hidden no window is asked and everything goes to the
// world.
DMMIHandler::TRouted DMMIHandler::RouteMouse(const std::function<bool(DWnd&)>& offer, int32_t x, int32_t y,
                                             bool move)
{
    if (!m_InterfaceShown.load())
        return rtWorld;
    // 1: the focus window may give up the focus while it handles the input (a click that
    // logs in clears it).
    DWnd* focus = m_FocusWindow;
    // A modal focus window blocks the others even when it declines the input. IsModal is asked
    // after the offer, so the window's state after handling the input is what counts.
    if (focus && (offer(*focus) || focus->IsModal()))
        return rtFocus;
    // 2: the desktop as hover window is step 3.
    DWnd* hover = m_HoverWindow;
    if (hover && hover != m_CurrentDesktop && hover->HitTest(x, y))
    {
        // Inside the parent's rectangle: a desktop parent is never shown, yet holds the point.
        DWnd* parent = hover->GetParent();
        const TGfxRect r = parent ? parent->GetScreenRect(false) : TGfxRect{};
        const bool inParent = !parent || (x >= r.m_Left && x <= r.m_Right && y >= r.m_Top && y <= r.m_Bottom);
        // Only moves are held back when the point has left the parent's rectangle; clicks are
        // offered as soon as the hit test passes.
        if ((!move || inParent) && offer(*hover))
            return rtHover;
    }
    // 3
    if (m_CurrentDesktop)
        (void)offer(*m_CurrentDesktop);
    // The desktop's answer is dropped on purpose: having the desktop under the cursor is the same
    // as pointing at the world.
    return rtWorld;
}

// Refreshes the idle time, the dragged window or selection frame, the scrolling, the view's mouse
// position and the cursor, in that order. The stored position changes only after routing, so the
// first test compares against the previous one.
void DMMIHandler::OnMouseMove(uint32_t keys, int32_t x, int32_t y)
{
    // 1
    if (MovedBeyond(m_MouseX, m_MouseY, x, y))
    {
        // Only real movement counts as input here, so jitter of up to five pixels neither resets
        // the idle time nor closes a hint.
        m_LastInputTick = Now();
        HideHint();
    }
    // 2
    const TRouted routed = RouteMouse([=](DWnd& window) { return window.OnMouseMove(keys, x, y); }, x, y, true);
    // Leaves the stored position as it was, so the next move is measured from the last one that
    // got past the focus window.
    if (routed == rtFocus)
        return;
    // 3
    m_MouseX = x;
    m_MouseY = y;
    // 4
    if (m_Pressed)
    {
        if (m_DragObject.m_Kind != dkNone)
        {
            if (m_DragWindow)
            {
                // Centres the window on the cursor and keeps its size. Adding the full width to
                // the left edge avoids losing a pixel to the halving: 41 wide at x = 100 gives 80
                // to 121, not 80 to 120.
                const TGfxRect r = m_DragWindow->GetRect();
                const int32_t width = r.m_Right - r.m_Left;
                const int32_t height = r.m_Bottom - r.m_Top;
                (void)m_DragWindow->SetRect(x - width / 2, y - height / 2, x - width / 2 + width,
                                            y - height / 2 + height, true);
                (void)m_DragWindow->Show();
            }
        }
        else
        {
            DrawSelectionFrame(x, y);
            for (DWnd* edge : m_SelectWindows)
                if (edge)
                    (void)edge->Show();
        }
    }
    // 5
    EdgeScroll(!m_HasFocus);
    // 6
    const bool onScreen = x >= 0 && y >= 0 && x < int32_t(m_ScreenWidth) && y < int32_t(m_ScreenHeight);
    // The desktop as hover window means that no real control is under the cursor, so it counts as
    // the world.
    const bool overWorld = !m_HoverWindow || m_HoverWindow == m_CurrentDesktop;
    // The position (-1, -1) tells the view that the mouse points at nothing in the world, either
    // because it is off the screen or because a control covers it.
    if (m_View)
    {
        if (onScreen && overWorld)
            m_View->SetMousePosition(x, y);
        else
            m_View->SetMousePosition(-1, -1);
    }
    // 7
    if (m_State.load() == msGame && routed == rtWorld && !IsInfoDialogShown() && GetPendingVerb() == 0 &&
        GetClickMode() == 0 && m_SelectionCount > 0)
    {
        // Only reached with no verb pending and no click mode active, so the item cursor cannot
        // replace the cursor of an order being aimed.
        ChooseWorldCursor(keys, x, y);
        return;
    }
    // 8
    if (GetClickMode() != cmHelp)
        SetCursorIndex(m_CursorIndex, false);
    else
        SetHelpCursor(routed, x, y);
}

// Shows whether the selection could pick up the item under the cursor. Anything other than an item
// leaves the present cursor alone.
void DMMIHandler::ChooseWorldCursor(uint32_t keys, int32_t x, int32_t y)
{
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    if (!m_View || !timer)
        return;
    // Stays -1 when no item is found, which means no change at the end. The cursor is set only
    // after both locks are released.
    int cursor = -1;
    // The view's order: its render lock, then the timer's; the elements stay while both are held.
    m_View->Lock();
    {
        CTickLockScope tick(*timer, tlhNone);
        CBaseElement* single =
            m_SelectionCount == 1 ? dynamic_cast<CBaseElement*>(FindElement(m_Selection[0])) : nullptr;
        TPickInfo pick;
        CBaseElement* element = nullptr;
        // Ownership is tested only for a selection of one: a single foreign element gets no item
        // cursor, while a larger selection goes straight to the pick.
        if ((m_SelectionCount != 1 || (single && IsElementMine(single))) && Pick(x, y, pick))
            element = PickElement(keys, pick, false, 0);
        if (auto* item = dynamic_cast<CItemElement*>(element))
        {
            // Starts from refusal and lets the first selected unit that can take the item overturn
            // it; the loop then ends, as one able unit is enough.
            cursor = c_CannotTakeCursor;
            for (int32_t i = 0; i < m_SelectionCount && cursor != c_TakeCursor; ++i)
            {
                auto* unit = dynamic_cast<CUnitElement*>(FindElement(m_Selection[size_t(i)]));
                if (unit && unit->CanTakeItem(*item, false))
                    cursor = c_TakeCursor;
            }
        }
    }
    m_View->Unlock();
    // Places, minerals and the dialog cursor come with the element dialog's rules.
    if (cursor >= 0)
        SetCursorIndex(cursor, false);
}

// A control with an event at this point wins over the world. The world is looked at only when no
// window took the move.
void DMMIHandler::SetHelpCursor(TRouted routed, int32_t x, int32_t y)
{
    int cursor = c_NoHelpCursor;
    if (m_HoverWindow && m_HoverWindow != m_CurrentDesktop && m_HoverWindow->HasEvent(x, y))
        cursor = c_HelpCursor;
    else if (routed == rtWorld)
    {
        CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
        if (m_View && timer)
        {
            m_View->Lock();
            {
                CTickLockScope tick(*timer, tlhNone);
                TPickInfo pick;
                CBaseElement* element = Pick(x, y, pick) ? PickElement(0, pick, false, 0) : nullptr;
                const std::string help = element ? element->GetClientExtraInfo(0) : std::string();
                // An element counts as having help only when its extra info is exactly one
                // character with the value 1; longer or empty text keeps the no-help cursor.
                if (help.size() == 1 && help[0] == 1)
                    cursor = c_HelpCursor;
            }
            m_View->Unlock();
        }
    }
    SetCursorIndex(cursor, false);
}

// Starts a possible click or rubber band when the press reaches the world. In help mode the press
// does nothing, because OnLButtonUp acts on the release.
void DMMIHandler::OnLButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    // Cleared before routing, so that a window which calls StartDrag while handling this press
    // keeps its drag: when it takes the press, the return below leaves m_Pressed and m_DragObject
    // alone.
    m_Pressed = false;
    if (GetClickMode() == cmHelp)
        return;
    const TRouted routed = RouteMouse([=](DWnd& window) { return window.OnLButtonDown(keys, x, y); }, x, y, false);
    if (routed != rtWorld || m_State.load() != msGame)
        return;
    EdgeScroll(true);
    m_Pressed = true;
    m_PressX = x;
    m_PressY = y;
    // A press on the world carries no object, and dkNone is what later makes OnMouseMove draw the
    // frame and OnLButtonUp select by rubber band.
    m_DragObject.m_Kind = dkNone;
    m_DragObject.m_Element = NullElementID;
    if (m_DragWindow)
        (void)m_DragWindow->Hide();
    DrawSelectionFrame(x, y);
    for (DWnd* edge : m_SelectWindows)
        if (edge)
            (void)edge->Show();
}

// Arms the same press state as OnLButtonDown but with an object attached. Nothing is dropped until
// the release lies beyond the move threshold from this point.
void DMMIHandler::StartDrag(const TDragObject& object, int32_t x, int32_t y)
{
    m_DragObject = object;
    m_Pressed = true;
    m_PressX = x;
    m_PressY = y;
}

// Ends the press in one of three ways: help for a control, the end of a drag or rubber band, or a
// click on the world. The windows see the release first, and only a focus window that takes it
// stops the rest.
void DMMIHandler::OnLButtonUp(uint32_t keys, int32_t x, int32_t y)
{
    // 1
    const TRouted routed = RouteMouse([=](DWnd& window) { return window.OnLButtonUp(keys, x, y); }, x, y, false);
    if (routed == rtFocus)
        return;
    // Read after routing, since a window may change the hover window while it handles the release.
    // The desktop becomes null here and so stands for the world.
    DWnd* hover = m_HoverWindow && m_HoverWindow != m_CurrentDesktop ? m_HoverWindow : nullptr;
    if (GetClickMode() == cmHelp && hover && hover->HitTest(x, y))
    {
        if (hover->HasEvent(x, y) && m_HelpWindow)
            m_HelpWindow->ShowHelp(hover->GetEventString(x, y), 1);
        // Help mode ends after one click on a control, whether or not that control had any help to
        // show.
        ResetAction();
        CancelAction();
        return;
    }
    // 2
    if (m_Pressed && MovedBeyond(m_PressX, m_PressY, x, y))
    {
        if (m_DragObject.m_Kind == dkNone)
        {
            if (!IsInfoDialogShown())
                RubberBandSelect(keys, x, y);
        }
        else if (hover)
        {
            // While the info dialog is open, a drop is accepted only inside it. The loop climbs
            // from the hover window through its parents until it meets the dialog or the desktop.
            bool allowed = true;
            if (DWnd* dialog = IsInfoDialogShown() ? GetTopWindow(u"Info Dialog") : nullptr)
            {
                allowed = false;
                for (DWnd* w = hover; w && w != m_CurrentDesktop && !allowed; w = w->GetParent())
                    allowed = w == dialog;
            }
            // The drop target reads the dragged object from the controller (EditDragObject).
            if (allowed)
                (void)hover->OnDrop(keys, x, y, m_DragWindow);
        }
        else if (!IsInfoDialogShown())
            DropOnWorld();
        // The drag ends with its frame.
        HideSelectionFrame();
        m_DragObject = TDragObject{};
        return;
    }
    // 3
    HideSelectionFrame();
    if (routed == rtWorld && m_State.load() == msGame && !IsInfoDialogShown())
    {
        TPickInfo pick;
        (void)Pick(x, y, pick);
        // Runs even when the pick found nothing, so the click handler must cope with an empty
        // pick.
        OnWorldLeftClick(keys, pick);
    }
}

// Carries out a drag released over the world, by the kind of object dragged. The timer's lock,
// when there is a timer, covers the lookup and the order, and the element is found again by its
// id.
void DMMIHandler::DropOnWorld()
{
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    std::optional<CTickLockScope> tick;
    if (timer)
        tick.emplace(*timer, tlhNone);
    // The dragged element may have gone since the drag started.
    CBaseElement* element = dynamic_cast<CBaseElement*>(FindElement(m_DragObject.m_Element));
    if (!element)
        return;
    switch (m_DragObject.m_Kind)
    {
    case dkItem:
    {
        // The item's parent acts as the one who hands it over. The item must be in focus before
        // the verb becomes pending, so a refused focus leaves no verb behind.
        auto* carrier = dynamic_cast<CBaseElement*>(element->GetParent());
        // Ordinary play can refuse the order (the item went meanwhile): the drop is cancelled.
        if (!carrier || !SendItemInFocus(CVariant(static_cast<CMapLocatedElement*>(element))))
        {
            GLog(lmMMI, lsMinor, "The dragged item %I64X could not be put in focus; the drop is cancelled\n",
                 element->GetUniqueID());
            return;
        }
        SetPendingVerb(c_TransferItemVerb, carrier);
        break;
    }
    case dkResource:
    {
        QV_ASSERT_TEXT(element->IsElementOfType(CTraderUnit::c_ElementType),
                       "m_DragObject.Data.Element->IsElementOfType(cetTraderUnit)", lmMMI);
        // The slot is an offset into two rows of attributes, one for amounts and one for
        // resources: slot 2 reads the first amount attribute plus 2 and the first resource
        // attribute plus 2. The range check keeps both reads inside their rows.
        const int32_t slot = m_DragObject.m_Extra[1];
        if (slot < 0 || slot >= CTraderUnit::c_Cells)
        {
            GLog(lmMMI, lsMinor, "Dropped cargo slot %d is not a cargo slot; the drop is cancelled\n", slot);
            return;
        }
        auto* trader = static_cast<CTraderUnit*>(element);
        (void)trader->SendDropResourcesMsg(trader->GetCharAttribute(CTraderUnit::c_FirstAmountAttribute + slot),
                                           trader->GetCharAttribute(CTraderUnit::c_FirstResourceAttribute + slot));
        break;
    }
    case dkUnit:
    {
        StartTakeCommandOf(element, element);
        CBTreeElement* first = element->GetFirstChild();
        for (CBTreeElement* sibling = first ? first->GetNextSibling() : nullptr; sibling;
             sibling = sibling->GetNextSibling())
            if (auto* unit = dynamic_cast<CBaseElement*>(sibling))
                StartTakeCommandOf(unit, unit);
        break;
    }
    default: break;
    }
}

// Opens the info dialog for the element under the cursor, or clears the selection when there is
// none. An element without a page of its own leaves the selection as it is.
void DMMIHandler::OnLButtonDblClk(uint32_t keys, int32_t x, int32_t y)
{
    const TRouted routed =
        RouteMouse([=](DWnd& window) { return window.OnLButtonDblClk(keys, x, y); }, x, y, false);
    if (routed != rtWorld || m_State.load() != msGame || IsInfoDialogShown())
        return;
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    if (!m_View || !timer)
        return;
    bool found = false;
    TUniqueID opened = NullElementID;
    int32_t page = 0;
    m_View->Lock();
    {
        CTickLockScope tick(*timer, tlhNone);
        TPickInfo pick;
        CBaseElement* element = Pick(x, y, pick) ? PickElement(keys, pick, false, c_DoubleClickRating) : nullptr;
        found = element != nullptr;
        page = element ? DInfoDialog::PageForDoubleClick(*element) : DInfoDialog::c_NoPage;
        // Only the id leaves the locked block. The pointer could be stale once the locks are gone,
        // so the element is looked up again under a new tick lock before the dialog opens.
        if (page != DInfoDialog::c_NoPage)
            opened = element->GetUniqueID();
    }
    m_View->Unlock();
    if (!found)
    {
        ClearSelection();
        RefreshSelectionInfo(true);
        return;
    }
    // The dialog opens without the view's lock: its pages may draw an element of their own.
    if (opened == NullElementID || !m_InfoDialog)
        return;
    CTickLockScope tick(*timer, tlhNone);
    if (auto* element = dynamic_cast<CBaseElement*>(FindElement(opened)))
        (void)m_InfoDialog->OpenFor(element, element, page, 0, 0, 0);
}

void DMMIHandler::OnRButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    (void)RouteMouse([=](DWnd& window) { return window.OnRButtonDown(keys, x, y); }, x, y, false);
}

void DMMIHandler::OnRButtonUp(uint32_t keys, int32_t x, int32_t y)
{
    const TRouted routed = RouteMouse([=](DWnd& window) { return window.OnRButtonUp(keys, x, y); }, x, y, false);
    if (routed != rtWorld || m_State.load() != msGame || IsInfoDialogShown())
        return;
    if (IsGodModePlacement())
    {
        PlaceGodModeElement();
        return;
    }
    TPickInfo pick;
    (void)Pick(x, y, pick);
    OnWorldRightClick(keys, pick);
}

// The god-mode window's placement mode comes with that window; until then it is never on.
void DMMIHandler::PlaceGodModeElement() {}

bool DMMIHandler::IsInfoDialogShown() const
{
    return m_InfoDialog && m_InfoDialog->IsVisible();
}

bool DMMIHandler::Pick(int32_t x, int32_t y, TPickInfo& pick)
{
    return m_View && m_View->GetPickInfo(x, y, pick);
}

// Returns the element with the highest rating of at least minimumRating, or null. On a tie the
// earlier one in the pick stays, and with a minimum of 0 even an element rated 0 is returned if
// nothing beats it. The result is only good for as long as the caller keeps the elements alive.
CBaseElement* DMMIHandler::PickElement(uint32_t keys, const TPickInfo& pick, bool mineOnly, int32_t minimumRating)
{
    CBaseElement* best = nullptr;
    int32_t bestRating = -1;
    for (CBaseElement* element : pick.m_Elements)
    {
        const int32_t rating = element ? GetPickPriority(keys, element, mineOnly) : 0;
        if (rating >= minimumRating && rating > bestRating)
        {
            best = element;
            bestRating = rating;
        }
    }
    return best;
}

// Collects what the rating depends on as plain values, so that RatePick can decide without
// touching an element. The element must not be null; PickElement and RubberBandSelect test that
// first.
int32_t DMMIHandler::GetPickPriority(uint32_t keys, CBaseElement* element, bool mineOnly)
{
    TPickFacts facts;
    facts.m_MineOnly = mineOnly;
    facts.m_Mine = IsElementMine(element);
    facts.m_AdminWithCtrl = m_AdminMode.load() != 0 && (keys & MK_CONTROL) != 0;
    facts.m_State = int32_t(element->GetElementState());
    facts.m_Hero = element->IsElementOfType(cetHeroUnit);
    facts.m_Item = element->IsElementOfType(cetItem);
    facts.m_Unit = element->IsElementOfType(cetUnitElement);
    facts.m_Place = element->IsElementOfType(cetControlPoint) || element->IsElementOfType(cetPlaceElement) ||
                    element->IsElementOfType(cetAIMarkerElement);
    return RatePick(facts);
}

// The first matching rule wins, so the order is part of the result. In state 15 the player's own
// hero rates 10 and a foreign one 0, because the hero rule stands before the state test.
int32_t DMMIHandler::RatePick(const TPickFacts& facts)
{
    // Comes before the admin rule, so holding Ctrl as admin does not bring foreign elements into a
    // pick limited to one's own.
    if (facts.m_MineOnly && !facts.m_Mine)
        return 0;
    if (facts.m_AdminWithCtrl)
        return c_PickRatingUnit;
    if (facts.m_Mine && facts.m_Hero && facts.m_State == c_DeadHeroState)
        return c_PickRatingUnit;
    // Placed ahead of the state test, so an item can be picked in any state.
    if (facts.m_Item)
        return c_PickRatingItem;
    if (facts.m_State < c_FirstLiveState)
        return 0;
    if (facts.m_Unit)
        return c_PickRatingUnit;
    if (facts.m_Place)
        return c_PickRatingPlace;
    return 0;
}

// Selects the player's own live units inside the frame, adding to the selection with Shift and
// replacing it otherwise.
void DMMIHandler::RubberBandSelect(uint32_t keys, int32_t x, int32_t y)
{
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    if (!m_View)
        return;
    // The drag may run in any direction, so the corners are sorted: a press at (200, 50) released
    // at (120, 90) gives 120, 50, 200, 90.
    const TViewRect rect{std::min(m_PressX, x), std::min(m_PressY, y), std::max(m_PressX, x), std::max(m_PressY, y)};
    bool caught = false;
    // The view's order: its render lock, then the timer's; the elements stay while both are held.
    m_View->Lock();
    {
        std::vector<CBaseElement*>& elements = m_BandElements;
        elements.clear();
        m_View->GetElementsInRect(rect, elements);
        std::optional<CTickLockScope> tick;
        if (timer)
            tick.emplace(*timer, tlhNone);
        // A band that catches nothing keeps the selection.
        caught = !elements.empty();
        // Catching anything at all counts here, so a band over foreign elements alone still clears
        // the selection unless Shift is held.
        if (caught)
        {
            if (!(keys & MK_SHIFT))
                ClearSelection();
            bool added = false;
            for (CBaseElement* element : elements)
            {
                // A full selection takes no more: the rest of a large band need not be rated.
                if (m_SelectionCount >= c_SelectionSize)
                    break;
                // The rating alone would let in the player's own hero in state 15, which rates 10;
                // the separate state test keeps it out of a band.
                if (element && GetPickPriority(keys, element, true) >= 1 &&
                    int32_t(element->GetElementState()) >= c_FirstLiveState &&
                    element->IsElementOfType(cetUnitElement))
                {
                    m_LastGroup = -1;
                    if (!GetSelectionIndex(element).first)
                    {
                        AppendToSelection(element);
                        added = true;
                    }
                }
            }
            // Once for the band, not once per unit it caught: each cancel looks up three windows.
            if (added)
                CancelAction();
        }
        // The pointers are only good while the view is locked.
        elements.clear();
    }
    m_View->Unlock();
    if (caught)
        RefreshSelectionInfo(true);
}

// Scrolls the view while the cursor is near an edge or an arrow key is down. Each axis is decided
// separately, so a corner scrolls both ways. With stopAfter the scrolling is stopped again before
// returning.
void DMMIHandler::EdgeScroll(bool stopAfter)
{
    // The view's flags lock: never with the MMI lock held.
    if (!m_View)
        return;
    if (m_State.load() != msGame)
    {
        if (stopAfter)
            m_View->StopScrolling();
        return;
    }
    // Clears the directions of the previous call, so that an axis which no longer applies does not
    // go on scrolling.
    m_View->StopScrolling();
    const int32_t margin = GetEdgeMargin();
    const TGfxRect desktop = m_CurrentDesktop ? m_CurrentDesktop->GetRect() : TGfxRect{};
    const int32_t width = desktop.m_Right - desktop.m_Left;
    const int32_t height = desktop.m_Bottom - desktop.m_Top;
    // A negative key state has its top bit set, which is how Windows reports a key that is down.
    const auto down = [this](int key) { return m_WindowSystem && m_WindowSystem->GetQueue().GetKeyState(key) < 0; };
    bool horizontal = true;
    // The extra 1 makes both edges equally wide: with a width of 1024 and a margin of 3, the
    // columns 1021 to 1023 scroll right and 0 to 2 scroll left.
    if (width - m_MouseX - 1 < margin || down(VK_RIGHT))
        m_View->ScrollRight();
    else if (m_MouseX < margin || down(VK_LEFT))
        m_View->ScrollLeft();
    else
        horizontal = false;
    if (height - m_MouseY - 1 < margin || down(VK_DOWN))
        m_View->ScrollDown();
    else if (m_MouseY < margin || down(VK_UP))
        m_View->ScrollUp();
    else if (!horizontal)
    {
        m_View->StopScrolling();
        return;
    }
    if (stopAfter)
        m_View->StopScrolling();
}

// Null stands for the desktop. The old window and its parents lose their mouse-over state before
// the new window gains it.
void DMMIHandler::SetHoverWnd(DWnd* window)
{
    if (!window)
        window = m_CurrentDesktop;
    DWnd* old = m_HoverWindow;
    if (old && old != window && old->IsVisible() && old->GetParent())
    {
        // Up the chain to the window whose mouse move is dispatching to the new one.
        for (DWnd* w = old; w && !w->IsInsideMouseMove(); w = w->GetParent())
        {
            (void)w->SetMouseOver(false);
            // Stops at a direct child of the root, so the root itself is not told that the mouse
            // has left.
            if (!w->GetParent() || !w->GetParent()->GetParent())
                break;
        }
    }
    m_HoverWindow = window;
    if (window)
        (void)window->SetMouseOver(true);
}

// Moves the keyboard focus; null takes it away. The member changes before either window is told,
// so a handler that asks sees the new focus, and a repeated call for the same window ends at the
// first test.
void DMMIHandler::SetFocusWnd(DWnd* window)
{
    if (window == m_FocusWindow)
        return;
    DWnd* old = m_FocusWindow;
    m_FocusWindow = window;
    if (old)
        (void)old->SetHasFocus(false);
    if (window)
        (void)window->SetHasFocus(true);
}

// Makes the window the last child of its parent. A window without a parent has nothing to be
// ordered against and is returned unchanged. m_Reordering is set only during the move.
DWnd* DMMIHandler::BringToFront(DWnd* window)
{
    if (!window)
        return nullptr;
    DWnd* parent = window->GetParent();
    if (!parent)
        return window;
    m_Reordering = true;
    parent->MoveToEnd(window);
    m_Reordering = false;
    return window;
}
