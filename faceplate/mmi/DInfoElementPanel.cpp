/*
 * Builds the child windows of the element info panel once, then fills them for whatever is
 * selected. Create makes the windows, loads the texts and lays out rows and cells. SetElement
 * takes an element, or null for a multiple selection, and hands it to the section methods that
 * match its type. A row number passes through those sections by reference, so one section normally
 * continues after another, and SetElement pads and hides what is left. The sections share bars,
 * slots and labels, so a later one overrides an earlier one. Create must come first, because the
 * sections use the windows and texts it stores.
 */
#include "faceplate/mmi/DInfoElementPanel.h"
#include <algorithm>
#include "bedrock/elements/CBaseElement.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DDragButton.h"
#include "faceplate/mmi/controls/DStatusBar.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "groundwork/logger/Assert.h"
#include "rulebook/city/CBastilium.h"
#include "rulebook/city/CCityBuilding.h"
#include "rulebook/city/CControlPoint.h"
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/place/CMineralElement.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CContentPlayer.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/CTraderUnit.h"
#include "rulebook/unit/CTransportUnit.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/world/CAIMarkerElement.h"

namespace
{
// Element type number that SetElement tests directly, where the other kinds use the c_ElementType
// of their class.
constexpr uint8_t c_WildernessBuilding = 49;
// Index of the controller's texture slot used for icons; the plain windows take slot 0.
constexpr size_t c_IconTexture = 1;
constexpr uint32_t c_SlotTextColour = 0xFFF0FF00;
constexpr uint32_t c_SkillDisabledColour = 0xFFB4C800;
constexpr uint32_t c_ShadowColour = 0x96000000;
constexpr uint32_t c_RowFlags = 0x2168;
constexpr uint32_t c_LevelFlags = 0x62;
// Lines of value rows alternate between these two backgrounds, and both rows of one line share the
// same one.
constexpr uint32_t c_EvenRowBack = 0xFF323232;
constexpr uint32_t c_OddRowBack = 0xFF000000;
constexpr uint32_t c_EffectFlags = 0x101;
constexpr uint32_t c_CellRowFlags = 0x119;
constexpr uint32_t c_CellButtonFlags = 0x12;
constexpr uint32_t c_CellIconFlags = 0x103;
// Two columns of this width start at x 2, so they span 2 to 53 and 53 to 104.
constexpr int32_t c_ColumnWidth = 51;
// Lines are placed 13 apart, one more than this height, which leaves a gap of one pixel between
// them.
constexpr int32_t c_RowHeight = 12;

// Create loads each of these into m_Texts. Text returns an empty string for a key that is not
// listed, so a section that needs a new caption must have its key added here or the caption comes
// out blank.
constexpr const char* c_TextKeys[] = {
    "Info Militia",
    "Info Commodities",
    "Info Contribution",
    "Info Resident",
    "Info Merchandise",
    "Info Defense",
    "Info Damage",
    "Info Attack",
    "Info Range",
    "Info Attack Speed",
    "Info Attack Radius",
    "Info Race XP",
    "Info Next Level",
    "Info Life",
    "Info Actions",
    "Info Drop",
    "Info Drop Hint",
    "Info Units",
    "Info Action Points",
    "Info Sunpower",
    "Info Inventory",
    "Info Skills",
    "Info Weapon",
    "Info Flux",
    "Info Karma",
    "Info Fuzz",
    "Info Glory",
    "Info Powers",
    "Info Population Short",
    "Info Contract",
    "Info Yes",
    "Info None",
    "Info Level",
    "Info Population",
    "Info Population Percent",
    "Info Player",
    "Info Commanders",
    "Info Controller",
    "Info Successor",
    "Info Time Left",
    "Info Mineral Total Left",
    "Info Mineral Current",
    "Info Mineral Power",
    "Info Mineral Free Slots",
    "Info Mineral Special",
    "Info Mineral Building",
    "Info Mineral Special Percent",
    "Info Mineral Level",
};

// The result is null both for a null window and for a window of another class, so callers test it
// before use.
template <class T>
T* Made(DWnd* window)
{
    return dynamic_cast<T*>(window);
}

// A null window is ignored, which lets callers pass members that Create could not fill. The
// results of Show and Hide are dropped on purpose.
void SetShown(DWnd* window, bool shown)
{
    if (window)
        (void)(shown ? window->Show() : window->Hide());
}
}  // namespace

DInfoElementPanel::DInfoElementPanel() = default;

DInfoElementPanel::~DInfoElementPanel() = default;

// Yields -1 when there is no controller to ask for the texture.
int32_t DInfoElementPanel::IconTexture() const
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    return controller ? controller->GetTextureSlot(c_IconTexture) : -1;
}

// The base window is created first because the later windows use it as their parent. The result is
// that of the base call alone: a child that fails to appear does not change it, and its member
// then stays null.
bool DInfoElementPanel::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool created = DInfoMultiSelect::Create(name, flags, rect, parent, id);
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // Texts, fonts and textures all come from the controller, so without one only the base window
    // exists and the child pointers keep their null defaults.
    if (!controller)
        return created;
    for (const char* key : c_TextKeys)
        m_Texts[key] = controller->GetText(key);
    const int32_t windowTexture = controller->GetTextureSlot(0);
    const int32_t icons = IconTexture();
    const int32_t bold = controller->GetFont(DMMIHandler::mfBold);
    const int32_t small = controller->GetFont(DMMIHandler::mfSmall);
    // Both windows are created under the panel's parent and not under the panel. Hiding or
    // redrawing the panel therefore does not reach them by itself, which is why Hide and
    // Invalidate handle them one by one.
    m_SkillsWindow = controller->CreateWndFromDat(u"Info Skills Window", parent, windowTexture);
    m_InventoryWindow = controller->CreateWndFromDat(u"Info Inventory Window", parent, windowTexture);
    for (DWnd* holder : {m_SkillsWindow, m_InventoryWindow})
    {
        holder->SetNotifyTarget(this);
        holder->SetNotifyParent(true);
    }
    for (int32_t i = 0; i < c_Slots; ++i)
    {
        // The section name ends in a single digit, here A0 to A5. Adding i to the character '0'
        // works only up to nine, so more than ten slots would need another way to build the name.
        const std::u16string section = u"Unit Screen A" + std::u16string(1, char16_t(u'0' + i));
        DDragButton* slot = Made<DDragButton>(controller->CreateWndFromDat(section, m_InventoryWindow, icons));
        m_ItemSlots[size_t(i)] = slot;
        // A slot that could not be made stays null in the array, and the loops over the slots skip
        // it.
        if (!slot)
            continue;
        slot->SetNotifyTarget(this);
        slot->SetTextColors(c_SlotTextColour, c_SlotTextColour, c_SlotTextColour, c_SlotTextColour);
        slot->SetTextShadow(true, c_ShadowColour);
        slot->SetTextFormat(10);
        (void)slot->SetFont(bold);
    }
    for (int32_t i = 0; i < c_SkillButtons; ++i)
    {
        const std::u16string section = u"Unit Screen Skill Button" + std::u16string(1, char16_t(u'0' + i));
        DButton* button = Made<DButton>(controller->CreateWndFromDat(section, m_SkillsWindow, icons));
        m_SkillButtons[size_t(i)] = button;
        if (!button)
            continue;
        button->SetNotifyTarget(this);
        button->SetTextColors(c_SlotTextColour, c_SlotTextColour, c_SlotTextColour, c_SkillDisabledColour);
        button->SetTextShadow(true, c_ShadowColour);
        button->SetTextFormat(10);
        (void)button->SetFont(small);
        // A disabled skill button keeps taking hits. FillSkillButtons turns this off again for a
        // button that has no skill.
        button->SetHitWhenDisabled(true);
        button->SetRightClickNotify(true);
        // The mark is a child of its button, so it moves and hides with it. When the button is
        // missing this line is not reached and the mark stays null.
        m_SkillAuto[size_t(i)] = controller->CreateWndFromDat(u"Unit Screen Skill Auto", button, windowTexture);
    }
    m_MainHighlight = controller->CreateWndFromDat(u"Unit Screen Highlight", this, windowTexture);
    for (DWnd*& highlight : m_SlotHighlights)
        highlight = controller->CreateWndFromDat(u"Unit Screen Highlight", this, windowTexture);
    for (int32_t i = 0; i < c_EffectIcons; ++i)
    {
        auto* icon = new DEffectIcon();
        // The icons are 15 pixels wide and stand side by side from x 2, so icon 3 spans 47 to 62.
        // They sit on the portrait if there is one, otherwise on the panel itself.
        const TGfxRect where{2 + 15 * i, 2, 17 + 15 * i, 17};
        (void)icon->Create(u"Unit Effect", c_EffectFlags, &where, m_Portrait ? m_Portrait : this, 0);
        m_EffectIcons[size_t(i)] = icon;
    }
    m_Promote = Made<DButton>(controller->CreateWndFromDat(u"Unit Screen Promote", m_Portrait, windowTexture));
    m_Add = Made<DButton>(controller->CreateWndFromDat(u"Info Screen Add Button", this, windowTexture));
    m_Remove = Made<DButton>(controller->CreateWndFromDat(u"Info Screen Remove Button", this, windowTexture));
    m_InventoryExpand =
        Made<DButton>(controller->CreateWndFromDat(u"Info Inventory Expand Button", m_InventoryWindow, windowTexture));
    // The name label is a child of the expand button, so it can only be made when the button
    // exists.
    if (m_InventoryExpand)
    {
        m_InventoryExpand->SetNotifyTarget(this);
        m_InventoryName = controller->CreateWndFromDat(u"Info Inventory Name", m_InventoryExpand, windowTexture);
    }
    m_InventoryExpanded = true;
    const TGfxRect inventory = m_InventoryWindow->GetRect();
    // The position from the window data counts as the expanded one and is kept before anything
    // moves the window.
    m_InventoryExpandedAt = {inventory.m_Left, inventory.m_Top};
    if (m_InventoryExpand)
    {
        const TGfxRect expand = m_InventoryExpand->GetRect();
        const int32_t screenWidth = int32_t(controller->GetScreenSize().first);
        // The sum is the screen width less the width of the button. On a screen 1024 wide, a
        // button from 100 to 112 gives 100 + 1024 - 112 = 1012. The height stays that of the
        // expanded window.
        m_InventoryCollapsedAt = {expand.m_Left + screenWidth - expand.m_Right, inventory.m_Top};
    }
    for (int32_t j = 0; j < c_Cells; ++j)
    {
        TCell& cell = m_Cells[size_t(j)];
        const int32_t column = j % 3, line = j / 3;
        const TGfxRect where{884 + 46 * column, 390 + 60 * line, 926 + 46 * column, 446 + 60 * line};
        // The row window is the container of the cell: button, bars and icon are its children, so
        // showing or hiding the row is enough for the whole cell.
        cell.m_Row = new DWnd();
        (void)cell.m_Row->Create(u"LineParent", c_CellRowFlags, &where, parent, 0);
        cell.m_Row->SetNotifyTarget(this);
        cell.m_Row->SetBackColors(0, 0, 0, 0);
        cell.m_Button = new DButton();
        // Child coordinates start at the row's own corner, so the button covers 0, 0 to 42, 56.
        const TGfxRect inside{0, 0, where.m_Right - where.m_Left, where.m_Bottom - where.m_Top};
        (void)cell.m_Button->CreateButton(u"LineParent", c_CellButtonFlags, &inside, cell.m_Row, 0, true, false, false,
                                          false);
        cell.m_Button->SetNotifyTarget(this);
        cell.m_Life = Made<DStatusBar>(controller->CreateWndFromDat(u"Info Multiple Life Bar", cell.m_Row, windowTexture));
        cell.m_Sunpower =
            Made<DStatusBar>(controller->CreateWndFromDat(u"Info Multiple Sunpower Bar", cell.m_Row, windowTexture));
        cell.m_Icon = new DWnd();
        const TGfxRect icon{2, 2, 40, 45};
        (void)cell.m_Icon->Create(u"ItemIcon", c_CellIconFlags, &icon, cell.m_Row, 0);
        (void)cell.m_Row->Hide();
    }
    for (int32_t i = 0; i < c_Bars; ++i)
    {
        // The section names count from 1 while the arrays count from 0, so m_Bars[0] is "Unit
        // Screen Bar1".
        const std::u16string number(1, char16_t(u'1' + i));
        m_Bars[size_t(i)] = Made<DStatusBar>(controller->CreateWndFromDat(u"Unit Screen Bar" + number, this, windowTexture));
        DValueLabel* label =
            Made<DValueLabel>(controller->CreateWndFromDat(u"Unit Screen Label Bar" + number, this, windowTexture));
        m_BarLabels[size_t(i)] = label;
        if (label)
        {
            label->SetTextFormat(4);
            (void)label->SetFont(small);
        }
    }
    // The rows begin right below the second bar. Without that bar, 94 stands in for its lower
    // edge.
    const int32_t base = m_Bars[1] ? m_Bars[1]->GetRect().m_Bottom : 94;
    for (int32_t r = 0; r < c_Rows; ++r)
    {
        const int32_t column = r % 2, line = r / 2;
        const int32_t top = base + 13 * line + 1;
        const TGfxRect where{2 + c_ColumnWidth * column, top, 53 + c_ColumnWidth * column, top + c_RowHeight};
        auto* row = new DValueLabel();
        (void)row->CreateValueLabel(nullptr, c_RowFlags, &where, column == 0 ? 30 : 36, this, 0);
        row->SetColors(c_NoColour, c_ValueColour);
        const uint32_t back = line % 2 == 0 ? c_EvenRowBack : c_OddRowBack;
        row->SetBackColors(back, back, back, back);
        (void)row->SetFont(small);
        (void)row->Hide();
        m_Rows[size_t(r)] = row;
    }
    m_LevelLabel = new DValueLabel();
    const TGfxRect level{2, 199, 47, 211};
    (void)m_LevelLabel->CreateValueLabel(nullptr, c_LevelFlags, &level, 20, this, 0);
    m_LevelLabel->SetColors(c_NoColour, c_ValueColour);
    (void)m_LevelLabel->SetFont(small);
    if (m_LevelLabel->GetValueLabel())
        m_LevelLabel->GetValueLabel()->SetTextFormat(10);
    m_ItemCaption = controller->CreateWndFromDat(u"Unit Screen Label ButtonA", this, windowTexture);
    if (m_ItemCaption)
        (void)m_ItemCaption->SetFont(bold);
    return created;
}

// The lookup never adds an entry. The shared empty string keeps the returned reference valid for a
// missing key.
const std::u16string& DInfoElementPanel::Text(const char* key) const
{
    static const std::u16string c_Empty;
    const auto found = m_Texts.find(key);
    return found == m_Texts.end() ? c_Empty : found->second;
}

// The two side windows and the cells belong to the panel's parent, so they would stay on screen if
// only the base were hidden.
bool DInfoElementPanel::Hide()
{
    for (DWnd* window : {m_SkillsWindow, m_InventoryWindow})
        SetShown(window, false);
    for (TCell& cell : m_Cells)
        SetShown(cell.m_Row, false);
    return DInfoMultiSelect::Hide();
}

// The side windows are not children of the panel and need their own redraw. The selection cells
// are not included here.
void DInfoElementPanel::Invalidate()
{
    for (DWnd* window : {m_SkillsWindow, m_InventoryWindow})
        if (window)
            window->Invalidate();
    DInfoMultiSelect::Invalidate();
}

void DInfoElementPanel::EnableItemSlots(bool enable)
{
    for (DDragButton* slot : m_ItemSlots)
        if (slot)
            slot->Enable(enable, true);
}

// Shows the first `count` slots, hides the others and gives one drag setting to all the shown
// ones. A section that needs different settings per slot has to set them after this call. Without
// `texts` the slot texts are cleared, while with it they are left as they were.
void DInfoElementPanel::ShowItemSlots(int32_t count, bool draggable, bool texts, bool)
{
    count = std::clamp(count, 0, c_Slots);
    for (int32_t i = 0; i < c_Slots; ++i)
    {
        DDragButton* slot = m_ItemSlots[size_t(i)];
        if (!slot)
            continue;
        if (i >= count)
        {
            (void)slot->Hide();
            continue;
        }
        (void)slot->Show();
        slot->SetDraggable(draggable);
        slot->Invalidate();
        if (!texts)
            slot->SetText(u"");
    }
    // The caption goes with the slots: a count of 0 hides it too.
    SetShown(m_ItemCaption, count != 0);
}

// Sets all four bars at once, so each call replaces the choice of the section before it. The level
// label follows the third bar, and a section that wants the label without that bar shows it after
// this call.
void DInfoElementPanel::ShowBars(bool bar1, bool bar2, bool bar3, bool bar4)
{
    SetShown(m_Bars[0], bar1);
    SetShown(m_BarLabels[0], bar1);
    SetShown(m_Bars[1], bar2);
    SetShown(m_BarLabels[1], bar2);
    SetShown(m_Bars[2], bar3);
    SetShown(m_BarLabels[2], bar3);
    SetShown(m_LevelLabel, bar3);
    // The fourth bar gives way to the second: when both are asked for, only the second is shown.
    SetShown(m_Bars[3], bar4 && !bar2);
    SetShown(m_BarLabels[3], bar4 && !bar2);
}

void DInfoElementPanel::HideAllBars()
{
    ShowBars(false, false, false, false);
}

// Clears the pressed and highlighted look only. Whether a button is enabled or visible does not
// change.
void DInfoElementPanel::ResetButtons()
{
    SetShown(m_MainHighlight, false);
    for (DWnd* highlight : m_SlotHighlights)
        SetShown(highlight, false);
    for (DButton* button : {m_Add, m_Remove})
        if (button)
            button->SetPressed(false);
    for (DButton* button : m_SkillButtons)
        if (button)
            button->SetPressed(false);
}

// An index outside 0 to 3 gives null, and so does a button that was not created.
DButton* DInfoElementPanel::GetSkillButton(int32_t n) const
{
    return n >= 0 && n < c_SkillButtons ? m_SkillButtons[size_t(n)] : nullptr;
}

void DInfoElementPanel::AddRow(int32_t& row, const std::u16string& caption, const std::u16string& value,
                               uint32_t captionColour)
{
    if (row < 0 || row >= c_Rows)
    {
        // The number still advances past the last row, so a section with too much to show simply
        // loses its last entries. SetElement brings the number back into range at the end.
        ++row;
        return;
    }
    DValueLabel* label = m_Rows[size_t(row)];
    label->SetCaptionAndText(caption.c_str(), value.c_str(), c_NoColour);
    // With c_NoColour the caption keeps the colour it has.
    if (captionColour != c_NoColour)
        label->SetTextColors(captionColour, captionColour, captionColour, captionColour);
    (void)label->Show();
    ++row;
}

void DInfoElementPanel::AddNumberRow(int32_t& row, const std::u16string& caption, int32_t value)
{
    AddRow(row, caption, std::u16string(), c_NoColour);
    // AddRow has already advanced the number, so the row just written is row - 1. For a call at
    // row 10 that is 10 again, which has no label, and the number is dropped.
    if (row - 1 < c_Rows)
        m_Rows[size_t(row - 1)]->SetNumber(value);
}

// An odd number means the next row would land in the right column. A blank row moves it on: 3
// becomes 4, while 4 stays 4.
void DInfoElementPanel::Pad(int32_t& row)
{
    if (row % 2 == 1)
        AddRow(row, u"", u"", c_NoColour);
}

// The order is fixed: choose the element, reset if it changed, run its sections, then hide what
// they did not use. A null element means a multiple selection, and then the sections describe the
// one element in focus within it.
void DInfoElementPanel::SetElement(CBaseElement* element)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    int32_t row = 0;
    // 1
    const bool multiple = !element;
    if (!multiple)
    {
        // Cells of an earlier multiple selection would otherwise stay beside the single element.
        for (TCell& cell : m_Cells)
            SetShown(cell.m_Row, false);
    }
    else
    {
        // Leaves before anything is touched, so the panel keeps its last contents when nothing is
        // selected.
        if (SelectedCount() == 0)
            return;
        FillMultiSelection(row, nullptr, false);
        // FillMultiSelection has just settled which element has the focus. The lookup can still
        // fail, and then only the title and the cells are updated.
        element = Lookup(m_MultiElement);
    }
    // 2: a multiple selection shows its title above the focus element's sections.
    DInfoMultiSelect::SetElement(multiple ? nullptr : element);
    if (!element || !controller)
        return;
    m_CurrentElement = element;
    m_CurrentID = element->GetUniqueID();
    // 3
    if (!(m_CurrentID == m_PreviousID))
    {
        // This happens only when another element is shown. A refresh of the same one must not
        // release a button that is currently pressed.
        ResetButtons();
        ShowItemSlots(0, true, false, false);
        HideAllBars();
        for (DValueLabel* label : m_Rows)
            label->SetColors(c_NoColour, c_ResetValueColour);
    }
    // 4
    const bool mine = controller->IsElementMine(element);
    // The sections start at the top row, whatever the multiple selection did with the number.
    row = 0;
    bool effects = false, rank = false;
    const auto is = [&](uint8_t type) { return element->IsElementOfType(type); };
    // An element can answer to several types and the first match wins, so special kinds stand
    // before general ones such as CUnitElement. A kind moved below its general type would lose its
    // own section. FillFighting runs first where it is used, because the sections after it adjust
    // the bars it shows.
    if (is(CControlPoint::c_ElementType))
        FillControlPoint(row, element, mine);
    else if (is(CFightingElement::c_ElementType) && is(CRaceUnit::c_ElementType))
    {
        FillFighting(row, element, mine);
        FillUnit(row, element, mine);
        FillRaceUnit(row, element, mine);
        effects = rank = true;
    }
    else if (is(CFightingElement::c_ElementType) && is(CTraderUnit::c_ElementType))
    {
        FillFighting(row, element, mine);
        FillUnit(row, element, mine);
        FillTrader(row, element, mine);
        effects = true;
    }
    else if (is(CFightingElement::c_ElementType) && is(CTransportUnit::c_ElementType))
    {
        FillFighting(row, element, mine);
        FillUnit(row, element, mine);
        FillTransport(row, element, mine);
        effects = true;
    }
    else if (is(CUnitElement::c_ElementType))
    {
        FillFighting(row, element, mine);
        FillUnit(row, element, mine);
        effects = true;
    }
    else if (is(c_WildernessBuilding))
    {
        FillFighting(row, element, mine);
        FillWildernessBuilding(row, element, mine);
    }
    else if (is(CTownHall::c_ElementType))
    {
        FillFighting(row, element, mine);
        FillTownHall(row, element, mine);
    }
    else if (is(CMarketPlace::c_ElementType))
    {
        FillFighting(row, element, mine);
        FillMarketPlace(row, element, mine);
    }
    else if (is(CBastilium::c_ElementType))
    {
        FillFighting(row, element, mine);
        FillBastillium(row, element, mine);
    }
    else if (is(CCityBuilding::c_ElementType))
    {
        FillFighting(row, element, mine);
        FillCityBuilding(row, element, mine);
    }
    else if (is(CMineralElement::c_ElementType))
    {
        FillFighting(row, element, mine);
        FillMineral(row, element, mine);
    }
    else if (is(CPlaceElement::c_ElementType) || is(CFightingElement::c_ElementType))
        FillFighting(row, element, mine);
    else if (is(CAvatarPlayer::c_ElementType))
        FillAvatar(row, element, mine);
    else if (is(CContentPlayer::c_ElementType))
    {
    }
    else if (is(CItemElement::c_ElementType))
        FillItem(row, element, mine);
    else if (is(CAIMarkerElement::c_ElementType))
        FillAIMarker(row, element, mine);
    // 5
    const bool loads = is(CAIMarkerElement::c_ElementType) || is(CTransportUnit::c_ElementType);
    // These two buttons belong to elements that hold others in their slots, which are AI markers
    // and transports.
    SetShown(m_Add, loads);
    SetShown(m_Remove, loads);
    // 6
    if (!rank)
    {
        // Only the race unit section sets the rank images and the promote button, so other kinds
        // must clear what an earlier unit left.
        for (DWnd* image : m_RankImages)
            SetShown(image, false);
        SetShown(m_Promote, false);
    }
    if (!effects)
        for (DWnd* icon : m_EffectIcons)
            SetShown(icon, false);
    // 7
    row = std::min(row, c_Rows);
    if (row % 2 == 1)
        AddRow(row, u"", u"", c_NoColour);
    // The count is even after the padding, so a line is either used whole or hidden whole.
    m_RowCount = row;
    for (int32_t r = row; r < c_Rows; ++r)
        (void)m_Rows[size_t(r)]->Hide();
    Invalidate();
}

// Fills the cells from the controller's selection and decides which element has the focus. The
// result is left in m_MultiElement, where SetElement reads it. The parameters are not used.
void DInfoElementPanel::FillMultiSelection(int32_t&, CBaseElement*, bool)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (!controller)
        return;
    int32_t count = 0;
    const std::array<TUniqueID, DMMIHandler::c_SelectionSize>& selection = controller->EditSelection(count);
    // 1
    if (count == 0)
    {
        m_MultiElement = NullElementID;
        return;
    }
    QV_ASSERT_TEXT(count > 0, "selectedCount>0", lmMMI);
    // The selection array has a fixed size, and a larger count would put the end iterator behind
    // it.
    count = std::min(count, DMMIHandler::c_SelectionSize);
    // 2
    const auto begin = selection.begin(), end = selection.begin() + count;
    // The focus stays where it was as long as that element is still selected. Otherwise the first
    // one takes over.
    if (std::find(begin, end, m_MultiElement) == end)
        m_MultiElement = selection[0];
    // 3
    HideAllBars();
    if (m_ItemCaption)
        m_ItemCaption->SetText(Text("Info Units"));
    // 4
    int32_t shown = 0;
    // Entries whose element can't be found are skipped without using up a cell, so the cells stay
    // packed. If entry 1 of three is gone, entries 0 and 2 take cells 0 and 1. Elements beyond the
    // twelfth found are not shown.
    for (int32_t i = 0; i < count && shown < c_Cells; ++i)
    {
        CBaseElement* element = Lookup(selection[size_t(i)]);
        if (!element)
            continue;
        TCell& cell = m_Cells[size_t(shown++)];
        cell.m_Element = element->GetUniqueID();
        const TGfxRect icon =
            controller->GetResources().GetTypeIconRect(element->GetType(), element->GetSubType(), 0);
        cell.m_Icon->SetTexture(IconTexture(), &icon);
        (void)cell.m_Button->SetHelpText(controller->GetElementName(element));
        auto* fighting = dynamic_cast<CFightingElement*>(element);
        // An element that is not a fighting element gets an empty bar of 0 out of 0, which also
        // wipes the value of the cell's last user.
        if (cell.m_Life)
            cell.m_Life->SetValue(fighting ? fighting->GetLife() : 0, fighting ? fighting->GetMaxLife() : 0);
        auto* unit = dynamic_cast<CUnitElement*>(element);
        if (cell.m_Sunpower)
            cell.m_Sunpower->SetValue(unit ? unit->GetSunpower() : 0, unit ? unit->GetMaxSunpower() : 0);
        const uint32_t back = cell.m_Element == m_MultiElement ? c_FocusCellColour : 0;
        cell.m_Row->SetBackColors(back, back, back, back);
        (void)cell.m_Row->Show();
    }
    // 5
    for (int32_t j = shown; j < c_Cells; ++j)
    {
        // Unused cells also lose their id, so none of them still points to an element of an
        // earlier selection.
        m_Cells[size_t(j)].m_Element = NullElementID;
        (void)m_Cells[size_t(j)].m_Row->Hide();
    }
}
