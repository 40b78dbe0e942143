/*
 * Runs the info panel for the current selection: it decides which neighbouring windows appear,
 * turns button clicks into selections, item actions and skill orders, and moves the panel between
 * its restored and expanded rectangles. SetElement takes the selection from the controller and
 * sets the flag that allows the expanded window. OnNotify looks elements up again by id, since
 * they may be gone by the time of a click. ShowSubPanel and Minimize start a transition by setting
 * a flag and resetting the step, and Update then places the panel according to that step.
 */
#include "faceplate/mmi/DInfoUnit.h"
#include "bedrock/ai/CALSentence.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "faceplate/graphics/view/TPickInfo.h"
#include "faceplate/mmi/DHiveUnit.h"
#include "faceplate/mmi/DInfoExpanded.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DDragButton.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CContentPlayer.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/SkillTypes.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/world/CAIMarkerElement.h"

namespace
{
// Indexed by the rank image loop and by the rank tier loop in Create, so neither may run past
// these four entries.
constexpr const char16_t* c_RankSections[4] = {u"Unit Screen BigRank0", u"Unit Screen BigRank1",
                                               u"Unit Screen BigRank2", u"Unit Screen BigRank3"};

constexpr int32_t c_UnloadVerb = 46;
constexpr int32_t c_TargetCursor = 9;
constexpr int32_t c_ManageTab = 5;

// A pick of `element` alone at its place on the map.
TPickInfo PickOf(CBaseElement& element)
{
    TPickInfo pick;
    pick.m_Elements.push_back(&element);
    // An element without a place on the map leaves the pick's location at its default.
    if (auto* located = dynamic_cast<CMapLocatedElement*>(&element))
        pick.m_Location = located->GetPosition();
    return pick;
}

// Accepts null, so the result of FindTopWindow can be passed in directly.
void SetShown(DWnd* window, bool shown)
{
    if (window)
        (void)(shown ? window->Show() : window->Hide());
}

// Multiplies before dividing, so that integer division loses less. With 8 steps, going from 100 to
// 40 at step 2 gives 100 + (-120 / 8) = 85. The caller handles the last step itself.
int32_t Between(int32_t from, int32_t to, int32_t step)
{
    return from + (to - from) * step / DInfoUnit::c_TransitionSteps;
}
}  // namespace

DInfoUnit::DInfoUnit() = default;

DInfoUnit::~DInfoUnit() = default;

// Stores the panel's initial rectangle as the place to restore to. Without a controller the extra
// windows stay null.
bool DInfoUnit::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    // 1
    const bool created = DInfoElementPanel::Create(name, flags, rect, parent, id);
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (!controller)
        return created;
    const int32_t texture = controller->GetTextureSlot(0);
    // 2
    m_Expanded = controller->CreateWndFromDat(u"Info Expanded Window", nullptr, texture);
    if (m_Expanded)
        (void)m_Expanded->Hide();
    // 3
    m_Restored = GetRect();
    // Both ends of the transition start out equal; as long as they are, each step yields the same
    // rectangle and the panel does not move.
    m_ExpandedRect = m_Restored;
    // 4, 5
    for (int32_t i = 0; i < c_RankImages; ++i)
        m_RankImages[size_t(i)] = controller->CreateWndFromDat(c_RankSections[i], this, texture);
    for (size_t tier = 0; tier < m_RankTiers.size(); ++tier)
        m_RankTiers[tier] = controller->GetRect(c_RankSections[tier], u"texNormal");
    m_RankTexture = texture;
    // 6
    m_Maximize = dynamic_cast<DButton*>(controller->CreateWndFromDat(u"Info Screen Maximize Button", this, texture));
    m_Minimize = dynamic_cast<DButton*>(controller->CreateWndFromDat(u"Info Screen Minimize Button", this, texture));
    return created;
}

// Searches the direct children of the game desktop and returns the first with that name, or null.
// It is called at each use, so no pointer to these windows is kept.
DWnd* DInfoUnit::FindTopWindow(const char16_t* name)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    DWnd* desktop = controller ? controller->GetGameDesktop() : nullptr;
    if (!desktop)
        return nullptr;
    for (DWnd* child : desktop->GetChildren())
        if (child->GetName() == name)
            return child;
    return nullptr;
}

// While this dialog is visible, OnNotify ignores everything but the inventory button, and
// ShowSubPanel does nothing.
bool DInfoUnit::IsInfoDialogShown() const
{
    DWnd* dialog = FindTopWindow(u"Info Dialog");
    return dialog && dialog->IsVisible();
}

// The expanded window was created without a parent and the unit window sits on the desktop, so
// neither would disappear with the panel by itself.
bool DInfoUnit::Hide()
{
    SetShown(m_Expanded, false);
    SetShown(FindTopWindow(u"Hive Unit Window"), false);
    return DInfoElementPanel::Hide();
}

// The argument is unused; the controller's selection decides what is shown. The base class
// receives the single selected element, or null when there are several.
void DInfoUnit::SetElement(CBaseElement*)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (!controller)
        return;
    // 1
    CBaseElement* single = controller->GetSingleSelected();
    const int32_t count = controller->GetSelectionCount();
    // 2
    if (!single && count == 0)
    {
        // With nothing selected the method ends here, before the stored id and count are touched.
        SetShown(FindTopWindow(u"Info Dialog"), false);
        return;
    }
    // 3
    if (!IsVisible())
        (void)Show();
    // 4
    bool commandBar = !single;
    // A group gets the command bar by default. A single element must be the player's own unit and
    // not a CContentPlayer, though step 8 can still grant the bar to an own race unit.
    if (single)
        commandBar = controller->IsElementMine(single) && single->IsElementOfType(CUnitElement::c_ElementType) &&
                     !single->IsElementOfType(CContentPlayer::c_ElementType);
    // 5
    const bool changed = !(single ? single->GetUniqueID() == m_CurrentID : false) || count != m_StoredCount;
    // 6
    DInfoElementPanel::SetElement(single);
    // Stored only now, because the test for a change above compares the new count with the old
    // one. A selection without a single element counts as changed at each call.
    m_StoredCount = count;
    // 7: the focus element may have died since the selection was made.
    CBaseElement* current = Lookup(m_CurrentID);
    if (!current)
    {
        GLog(lmMMI, lsMinor, "Recoverable error. The info screen has no element to show\n");
        return;
    }
    const bool mine = controller->IsElementMine(current);
    auto* unit = dynamic_cast<CUnitElement*>(current);
    // Own race units get the skills window even without skills; other own units need at least one.
    const bool skills = mine && (current->IsElementOfType(CRaceUnit::c_ElementType) || (unit && unit->GetNumSkills() != 0));
    // 8
    if (changed)
    {
        // Withdrawn at each change of selection and granted again only to a single own hero. A
        // refresh of the same selection skips this block and keeps the earlier answer.
        m_ExpandedAllowed = false;
        if (count == 1 && mine)
        {
            if (current->IsElementOfType(CHeroUnit::c_ElementType))
            {
                // The management panel alone.
                if (auto* expanded = dynamic_cast<DInfoExpanded*>(m_Expanded))
                    expanded->SetTabs(c_ManageTab, 0, 0, 0, 0);
                commandBar = true;
                m_ExpandedAllowed = true;
            }
            else if (current->IsElementOfType(CRaceUnit::c_ElementType))
                commandBar = true;
        }
    }
    // 9
    m_CommandBarBound = commandBar;
    // The unit window is bound to the element when the command bar applies and hidden otherwise;
    // if it does not exist, both cases do nothing.
    DWnd* bar = FindTopWindow(u"Hive Unit Window");
    if (auto* hive = dynamic_cast<DHiveUnit*>(bar); hive && commandBar)
        hive->SetUnit(current);
    else if (!commandBar)
        SetShown(bar, false);
    // 10
    if (unit && mine)
    {
        SetShown(m_InventoryWindow, true);
        EnableItemSlots(int32_t(current->GetElementState()) > 15);
    }
    else
        SetShown(m_InventoryWindow, false);
    // 11
    SetShown(m_SkillsWindow, skills);
    // 12
    SetShown(m_Expanded, m_ExpandedAllowed);
    // The flag is granted to heroes only, which matters because the management panel asserts that
    // its element is one.
    if (auto* expanded = dynamic_cast<DInfoExpanded*>(m_Expanded); expanded && m_ExpandedAllowed)
        expanded->SetElement(current);
}

// Finds the control by comparing the sender with the known buttons, group by group, and returns at
// the first match. The order matters: the inventory button comes before the dialog check and so
// still works while the dialog is open.
void DInfoUnit::OnNotify(DWnd* sender, int32_t event, int32_t)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (!controller || !sender)
        return;
    // 1
    if (sender == m_InventoryExpand)
    {
        m_InventoryExpanded = !m_InventoryExpanded;
        const auto [x, y] = m_InventoryExpanded ? m_InventoryExpandedAt : m_InventoryCollapsedAt;
        (void)m_InventoryWindow->Move(x, y, true);
        m_InventoryWindow->Invalidate();
        return;
    }
    // 2
    if (IsInfoDialogShown())
        return;
    // 3, 4
    if (sender == m_Minimize)
    {
        Minimize(false);
        return;
    }
    if (sender == m_Maximize)
    {
        ShowSubPanel();
        return;
    }
    // 5, 6
    if (sender == m_Add || sender == m_Remove)
    {
        if (sender == m_Add)
            controller->StartLoadUnitAction();
        else
            controller->StartUnloadUnitAction();
        static_cast<DButton*>(sender)->SetPressed(true);
        return;
    }
    // 7
    for (TCell& cell : m_Cells)
    {
        if (sender != cell.m_Button)
            continue;
        // The cell holds an id, not a pointer, so a click on an element that has since gone finds
        // null and is ignored.
        CBaseElement* element = Lookup(cell.m_Element);
        if (!element)
            return;
        // A double click replaces the selection with this element, and takes precedence over an
        // action waiting for a target.
        if (event == DButton::c_DoubleClickEvent)
        {
            (void)controller->CenterOnElement(element->GetUniqueID());
            (void)controller->SelectElement(element, false, true);
            return;
        }
        // While an action is waiting for its target, a click on the cell counts as a click on that
        // element in the world.
        if (controller->GetAction().Verb != AI_VERB_NONE)
        {
            controller->OnWorldLeftClick(1, PickOf(*element));
            return;
        }
        // Remembers which member of the group is meant; the skill buttons below act for it when
        // there is no single current element.
        m_MultiElement = cell.m_Element;
        controller->RefreshSelectionInfo(true);
        return;
    }
    // 8
    CBaseElement* current = Lookup(m_CurrentID);
    for (int32_t i = 0; i < c_Slots; ++i)
    {
        if (sender != m_ItemSlots[size_t(i)])
            continue;
        if (!current)
            return;
        // What a slot does depends on the element shown: for a marker it picks the unit to unload,
        // for an item the first slot drops it, and for the player's own avatar it is switched on
        // or off.
        if (current->IsElementOfType(CAIMarkerElement::c_ElementType))
        {
            CBaseElement* target = Lookup(m_SlotElements[size_t(i)]);
            if (target && controller->GetAction().Verb == c_UnloadVerb)
                controller->OnWorldLeftClick(0, PickOf(*target));
            ResetButtons();
        }
        else if (i == 0 && current->IsElementOfType(CItemElement::c_ElementType))
        {
            // If one of the player's own race units carries the item, it is selected before the
            // drop action starts.
            auto* carrier = dynamic_cast<CBaseElement*>(current->GetParent());
            if (carrier && carrier->IsElementOfType(CRaceUnit::c_ElementType) && controller->IsElementMine(carrier))
                (void)controller->SelectElement(carrier, false, true);
            controller->StartDropItemAction(current);
            (void)Hide();
        }
        else if (current->IsElementOfType(CAvatarPlayer::c_ElementType) && controller->IsElementMine(current))
        {
            DWnd* highlight = m_SlotHighlights[size_t(i)];
            // An occupied slot is emptied, and an empty one takes the avatar's id, so a second
            // click undoes the first.
            if (!(m_SlotElements[size_t(i)] == NullElementID))
            {
                SetShown(highlight, false);
                SetShown(m_MainHighlight, false);
                m_SlotElements[size_t(i)] = NullElementID;
            }
            else
            {
                m_SlotElements[size_t(i)] = current->GetUniqueID();
                if (highlight)
                {
                    // Both rectangles are in screen coordinates; subtracting the panel's corner
                    // gives a place inside the panel. A slot at 640 in a panel at 600 puts the
                    // highlight at 40.
                    const TGfxRect r = m_ItemSlots[size_t(i)]->GetScreenRect(false);
                    const TGfxRect panel = GetScreenRect(false);
                    (void)highlight->SetRect(r.m_Left - panel.m_Left, r.m_Top - panel.m_Top, r.m_Right - panel.m_Left,
                                             r.m_Bottom - panel.m_Top, true);
                    (void)highlight->Show();
                }
                SetShown(m_MainHighlight, false);
            }
            controller->RefreshSelectionInfo(true);
        }
        return;
    }
    // 9
    if (!current && SelectedCount() == 0)
        return;
    // 10: the element may have died between the refresh and the click.
    for (int32_t i = 0; i < c_SkillButtons; ++i)
    {
        DButton* button = m_SkillButtons[size_t(i)];
        if (sender != button)
            continue;
        // Falls back to the group member last clicked in the cells, since a multiple selection has
        // no current element.
        CBaseElement* acting = current ? current : Lookup(m_MultiElement);
        if (!acting)
        {
            GLog(lmMMI, lsMinor, "Recoverable error. A skill button without an element to act; ignored\n");
            return;
        }
        // A right press concerns automatic casting and is handled before the enabled check, so a
        // disabled button still accepts it. The order is sent only if the unit has a skill at this
        // index and its flags include sfAutoCast.
        if (event == DButton::c_RightPressEvent)
        {
            if (!acting->IsElementOfType(CUnitElement::c_ElementType))
            {
                GLog(lmMMI, lsMinor, "Recoverable error. A skill button of an element that is no unit; ignored\n");
                return;
            }
            auto* unit = static_cast<CUnitElement*>(acting);
            CSkill* skill = i < unit->GetNumSkills() ? unit->GetSkill(i) : nullptr;
            if (skill && (skill->GetFlags() & sfAutoCast))
                controller->SendOrder(unit, AI_VERB_AUTO_CAST_SKILL, i);
            controller->RefreshSelectionInfo(true);
            return;
        }
        if (!button->IsEnabled())
            return;
        auto* unit = dynamic_cast<CUnitElement*>(acting);
        // An element that is neither a race unit nor has skills cannot act, so an action still
        // waiting is dropped as well.
        if (current && !(current->IsElementOfType(CRaceUnit::c_ElementType) || (unit && unit->GetNumSkills() != 0)))
        {
            controller->ResetAction();
            controller->CancelAction();
            return;
        }
        // 1, 2
        controller->ResetAction();
        controller->CancelAction();
        button->SetPressed(true);
        // The verb is the first skill verb plus the button index, so button 3 gives
        // AI_VERB_ACTIVATE_SKILL + 3. The skill verbs must therefore stay consecutive and in
        // button order.
        controller->SetPendingVerb(AI_VERB_ACTIVATE_SKILL + i, acting);
        // 3: a skill without range acts on the unit at once.
        CSkill* skill = unit && i < unit->GetNumSkills() ? unit->GetSkill(i) : nullptr;
        // A button without a matching skill takes this path too. The acting element becomes its
        // own target, the action is applied, and then action, target and pressed buttons are
        // cleared so that the next world click does not repeat it.
        if (!skill || !skill->IsRanged())
        {
            CVariant self;
            self.SetElement(dynamic_cast<CMapLocatedElement*>(acting));
            controller->SetActionTarget(self);
            (void)controller->ApplyAction(0);
            controller->CancelAction();
            controller->ClearActionTarget();
            ResetButtons();
            return;
        }
        // 4: the next world click picks the target.
        if (auto* hive = dynamic_cast<DHiveUnit*>(FindTopWindow(u"Hive Unit Window")))
            hive->ReleaseAllButtons();
        controller->SetCursor(c_TargetCursor);
        return;
    }
}

// The button is disabled for the length of the transition, which keeps a second click from
// starting it over; Update enables it again at the end.
void DInfoUnit::ShowSubPanel()
{
    if (IsInfoDialogShown() || !m_Maximize || !m_Maximize->IsEnabled())
        return;
    m_Maximize->Enable(false, true);
    {
        // Step and flag change under one lock, so that code holding the same lock does not meet
        // the new flag with an old step.
        CCriticalSectionLock hold(GetLock());
        m_EffectStep = 0;
        m_Expanding = true;
    }
    SetShown(m_Expanded, true);
}

void DInfoUnit::Minimize(bool atOnce)
{
    // The animated way is taken only from the expanded position. Anywhere else, such as halfway
    // through a transition, or when atOnce is set, the panel jumps straight to its restored
    // rectangle.
    if (!atOnce && GetRect().m_Top == m_ExpandedRect.m_Top)
    {
        // 1
        {
            CCriticalSectionLock hold(GetLock());
            m_EffectStep = 0;
            m_Restoring = true;
        }
        SetShown(m_Minimize, false);
        if (m_ExpandedAllowed && m_Maximize)
        {
            // Visible but disabled while the panel moves; Update enables it when the restored
            // rectangle is reached.
            m_Maximize->Enable(false, true);
            (void)m_Maximize->Show();
        }
    }
    else
    {
        // 2
        {
            CCriticalSectionLock hold(GetLock());
            // Both flags are cleared before the rectangle is set, otherwise the next Update would
            // carry on with the transition and move the panel again.
            m_Expanding = false;
            m_Restoring = false;
        }
        SetShown(m_Minimize, false);
        if (m_ExpandedAllowed && m_Maximize)
        {
            m_Maximize->Enable(true, true);
            (void)m_Maximize->Show();
        }
        (void)SetRect(m_Restored.m_Left, m_Restored.m_Top, m_Restored.m_Right, m_Restored.m_Bottom, true);
        if (m_Expanded)
            m_Expanded->Invalidate();
        Invalidate();
    }
    // 3
    SetShown(m_Expanded, false);
}

// Interpolates all four edges separately, so the panel can change both place and size.
void DInfoUnit::StepTransition(const TGfxRect& from, const TGfxRect& to, int32_t step)
{
    (void)SetRect(Between(from.m_Left, to.m_Left, step), Between(from.m_Top, to.m_Top, step),
                  Between(from.m_Right, to.m_Right, step), Between(from.m_Bottom, to.m_Bottom, step), true);
}

// Places the panel for the current step and finishes the transition once c_TransitionSteps is
// reached. One call handles at most one of the two directions, and the base class update runs in
// either case.
bool DInfoUnit::Update()
{
    const int32_t step = m_EffectStep;
    // 1
    if (m_Restoring)
    {
        if (step < c_TransitionSteps)
            StepTransition(m_ExpandedRect, m_Restored, step);
        else
        {
            // The button becomes usable again in any case, but appears only if there is a current
            // element for which the expanded window is allowed.
            if (m_Maximize)
            {
                m_Maximize->Enable(true, true);
                if (!(m_CurrentID == NullElementID) && m_ExpandedAllowed)
                    (void)m_Maximize->Show();
            }
            // Steps below the limit stop short of the target, so the end sets the exact rectangle
            // and clears the flag; without that the panel would be placed again at each update.
            m_Restoring = false;
            (void)SetRect(m_Restored.m_Left, m_Restored.m_Top, m_Restored.m_Right, m_Restored.m_Bottom, true);
        }
        Invalidate();
        if (m_Expanded)
            m_Expanded->Invalidate();
    }
    // 2
    else if (m_Expanding)
    {
        if (step < c_TransitionSteps)
            StepTransition(m_Restored, m_ExpandedRect, step);
        else
        {
            // Once expanded, the minimize button takes the place of the maximize button, which is
            // enabled while hidden so that it works when it returns.
            if (m_Maximize)
            {
                m_Maximize->Enable(true, true);
                (void)m_Maximize->Hide();
            }
            SetShown(m_Minimize, true);
            m_Expanding = false;
            (void)SetRect(m_ExpandedRect.m_Left, m_ExpandedRect.m_Top, m_ExpandedRect.m_Right,
                          m_ExpandedRect.m_Bottom, true);
        }
        Invalidate();
        if (m_Expanded)
            m_Expanded->Invalidate();
    }
    // 3
    return DInfoElementPanel::Update();
}

// The preparation comes before the base class call because it depends on the panel still being
// hidden. It tests the present state, not the argument, so hiding an already hidden panel runs it
// too.
bool DInfoUnit::SetVisible(bool visible)
{
    if (!IsVisible())
    {
        SetShown(m_Minimize, false);
        m_Restoring = true;
        m_EffectStep = 7;
        (void)Update();
    }
    return DInfoElementPanel::SetVisible(visible);
}
