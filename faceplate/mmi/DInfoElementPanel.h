/*
 * Declares the info panel with its child windows and the section methods that fill them.
 * SetElement drives a refresh: it picks the sections for the element's type and passes a row
 * number by reference from one to the next, and the protected helpers write rows and slots. The
 * window pointers are null until Create has run. Getters give a derived window access to the
 * children, and the virtual sections let it extend what is shown.
 */
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include "faceplate/mmi/DInfoMultiSelect.h"

class CUnitElement;
class DButton;
class DDragButton;
class DStatusBar;
class DValueLabel;

// An effect icon of the portrait, blinking while its effect runs out.
class FACEPLATE_API DEffectIcon : public DWnd
{
public:
    // Changes only the blinking bit and keeps the other window flags. The redraw makes the change
    // visible at once.
    void SetBlinking(bool on)
    {
        m_Flags = on ? (m_Flags | DS_BLINKING) : (m_Flags & ~DS_BLINKING);
        Invalidate();
    }
};

// The element info panel: bars, paired value rows, item slots, skill buttons, effect icons and
// rank images under the name and portrait, filled by one section per element kind, or the
// cells of a multiple selection. It reads only the shown elements, their children and owners.
// Its buttons report to the unit info window that derives from it. MMI thread.
class FACEPLATE_API DInfoElementPanel : public DInfoMultiSelect
{
public:
    // Slot indices run from 0 to 5. SetSlot does not check its index, so callers stop at this
    // limit.
    static constexpr int32_t c_Slots = 6;
    static constexpr int32_t c_SkillButtons = 4;
    static constexpr int32_t c_Bars = 4;
    // Ten rows make five lines of two.
    static constexpr int32_t c_Rows = 10;
    // The cells form four lines of three.
    static constexpr int32_t c_Cells = 12;
    static constexpr int32_t c_EffectIcons = 4;
    static constexpr int32_t c_RankImages = 3;
    static constexpr uint32_t c_ValueColour = 0xFF00FFFF;
    // Value colour the rows receive when a different element is shown; until then they have
    // c_ValueColour from Create.
    static constexpr uint32_t c_ResetValueColour = 0xFEFFFFFF;
    static constexpr uint32_t c_FocusCellColour = 0xFF0000FF;
    // FillUnit lets an effect icon blink once the effect's timer is at this value or below.
    static constexpr int32_t c_BlinkTimer = 4;

    // One cell of a multiple selection.
    struct TCell
    {
        DWnd* m_Row = nullptr;  // child of the panel's parent
        DButton* m_Button = nullptr;
        DStatusBar* m_Life = nullptr;
        DStatusBar* m_Sunpower = nullptr;
        DWnd* m_Icon = nullptr;
        // NullElementID while the cell is unused.
        TUniqueID m_Element = NullElementID;
    };

    DInfoElementPanel();
    ~DInfoElementPanel() override;

    bool Hide() override;                                                                                        // 2
    void Invalidate() override;                                                                                  // 5
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void SetElement(CBaseElement* element) override;                                                             // 72
    // SetElement calls this when the shown element changes, and FillAvatar does so as well.
    virtual void ResetButtons();                                                                                 // 73
    virtual void FillAIMarker(int32_t& row, CBaseElement* element, bool mine);                                   // 74
    virtual void FillControlPoint(int32_t& row, CBaseElement* element, bool mine);                               // 75
    // Called by FillUnit after the inventory, and only for units that show one.
    virtual void FillSkillButtons(int32_t& row, CBaseElement* element, bool mine);                               // 76
    // The sections take the next free row in `row` and leave it advanced by what they added.
    // `mine` tells whether the element belongs to the local player. Sections cast the element
    // themselves and return without effect if it does not fit. This one runs before the more
    // special sections and shows the life bar they build on.
    virtual void FillFighting(int32_t& row, CBaseElement* element, bool mine);                                   // 77
    virtual void FillUnit(int32_t& row, CBaseElement* element, bool mine);                                       // 78
    virtual void FillRaceUnit(int32_t& row, CBaseElement* element, bool mine);                                   // 79
    virtual void FillAvatar(int32_t& row, CBaseElement* element, bool mine);                                     // 80
    virtual void FillTownHall(int32_t& row, CBaseElement* element, bool mine);                                   // 81
    virtual void FillBastillium(int32_t& row, CBaseElement* element, bool mine);                                 // 82
    virtual void FillTransport(int32_t& row, CBaseElement* element, bool mine);                                  // 83
    virtual void FillTrader(int32_t& row, CBaseElement* element, bool mine);                                     // 84
    virtual void FillMarketPlace(int32_t& row, CBaseElement* element, bool mine);                                // 85
    virtual void FillCityBuilding(int32_t& row, CBaseElement* element, bool mine);                               // 86
    virtual void FillItem(int32_t& row, CBaseElement* element, bool mine);                                       // 87
    virtual void FillMineral(int32_t& row, CBaseElement* element, bool mine);                                    // 88
    virtual void FillWildernessBuilding(int32_t& row, CBaseElement* element, bool mine);                         // 89
    // Runs before the sections of the focus element, so these may replace the caption it sets.
    virtual void FillMultiSelection(int32_t& row, CBaseElement* element, bool mine);                             // 90

    void EnableItemSlots(bool enable);
    // The last parameter has no effect.
    void ShowItemSlots(int32_t count, bool draggable, bool texts, bool drag);
    // The fourth bar shows only if the second is not requested, and the level label follows the
    // third.
    void ShowBars(bool bar1, bool bar2, bool bar3, bool bar4);
    // The only child getter here that checks its index; the others need one within the size of
    // their array.
    DButton* GetSkillButton(int32_t n) const;

    // The progress to the next rank in percent, 0 to 100, for rank byte `rank`.
    static int32_t RankProgress(int32_t experience, int32_t rank);
    // The tier and the number of the rank images of `rank` (0 images for rank 0).
    static std::pair<int32_t, int32_t> RankImages(int32_t rank);

    DDragButton* GetItemSlot(int32_t i) const { return m_ItemSlots[size_t(i)]; }
    DWnd* GetSkillAuto(int32_t i) const { return m_SkillAuto[size_t(i)]; }
    DWnd* GetSkillsWindow() const { return m_SkillsWindow; }
    DWnd* GetInventoryWindow() const { return m_InventoryWindow; }
    DWnd* GetMainHighlight() const { return m_MainHighlight; }
    DWnd* GetSlotHighlight(int32_t i) const { return m_SlotHighlights[size_t(i)]; }
    DWnd* GetRankImage(int32_t i) const { return m_RankImages[size_t(i)]; }
    DWnd* GetEffectIcon(int32_t i) const { return m_EffectIcons[size_t(i)]; }
    DButton* GetPromoteButton() const { return m_Promote; }
    DButton* GetAddButton() const { return m_Add; }
    DButton* GetRemoveButton() const { return m_Remove; }
    DButton* GetInventoryExpand() const { return m_InventoryExpand; }
    const TCell& GetCell(int32_t j) const { return m_Cells[size_t(j)]; }
    DStatusBar* GetBar(int32_t i) const { return m_Bars[size_t(i)]; }
    DValueLabel* GetBarLabel(int32_t i) const { return m_BarLabels[size_t(i)]; }
    DValueLabel* GetRow(int32_t i) const { return m_Rows[size_t(i)]; }
    DValueLabel* GetLevelLabel() const { return m_LevelLabel; }
    DWnd* GetItemCaption() const { return m_ItemCaption; }
    // Rows in use after the last completed SetElement, blank padding included, so it is even.
    int32_t GetRowCount() const { return m_RowCount; }
    const TUniqueID& GetMultiElement() const { return m_MultiElement; }
    // The id behind a slot, or NullElementID for an empty slot, a weapon or a trader's cargo.
    const TUniqueID& GetSlotElement(int32_t i) const { return m_SlotElements[size_t(i)]; }
    bool IsInventoryExpanded() const { return m_InventoryExpanded; }

protected:
    const std::u16string& Text(const char* key) const;
    // Fills row `row` and advances it; beyond the tenth row nothing is shown.
    void AddRow(int32_t& row, const std::u16string& caption, const std::u16string& value, uint32_t captionColour);
    // The value is set as a number after the row is added. Past the last row it is dropped.
    void AddNumberRow(int32_t& row, const std::u16string& caption, int32_t value);
    // Adds a blank row if the next one would start in the right column.
    void Pad(int32_t& row);
    void HideAllBars();
    // Also clears the slot's drag data and id, so both must be set after this call.
    void SetSlot(int32_t slot, const TGfxRect& icon, const std::u16string& text, const std::u16string& help,
                 bool draggable);
    void SetBuildBar(CBaseElement* element);
    // Empties the slots from `from` to the last, using icon 0 of the given sheet.
    void FillLeftSlots(int32_t from, int32_t sheet);
    int32_t IconTexture() const;

    std::array<DDragButton*, c_Slots> m_ItemSlots{};
    std::array<DButton*, c_SkillButtons> m_SkillButtons{};
    std::array<DWnd*, c_SkillButtons> m_SkillAuto{};
    // Rewritten by SetSlot; sections that list elements put the id in afterwards.
    std::array<TUniqueID, c_Slots> m_SlotElements{};
    DWnd* m_SkillsWindow = nullptr;     // child of the panel's parent
    DWnd* m_InventoryWindow = nullptr;  // child of the panel's parent
    DWnd* m_MainHighlight = nullptr;
    std::array<DWnd*, c_Slots> m_SlotHighlights{};
    // Create leaves these null, so the sections test them before use.
    std::array<DWnd*, c_RankImages> m_RankImages{};
    std::array<DWnd*, c_EffectIcons> m_EffectIcons{};
    DButton* m_Promote = nullptr;
    DButton* m_Add = nullptr;
    DButton* m_Remove = nullptr;
    DButton* m_InventoryExpand = nullptr;
    DWnd* m_InventoryName = nullptr;
    bool m_InventoryExpanded = true;
    // Both positions are worked out once in Create: the first is the window's own place, the
    // second leaves the width of the expand button at the right screen edge.
    std::pair<int32_t, int32_t> m_InventoryExpandedAt{0, 0};
    std::pair<int32_t, int32_t> m_InventoryCollapsedAt{0, 0};
    std::array<TCell, c_Cells> m_Cells{};
    std::array<DStatusBar*, c_Bars> m_Bars{};
    std::array<DValueLabel*, c_Bars> m_BarLabels{};
    std::array<DValueLabel*, c_Rows> m_Rows{};
    DValueLabel* m_LevelLabel = nullptr;
    DWnd* m_ItemCaption = nullptr;
    int32_t m_RowCount = 0;
    // The element in focus within a multiple selection. It survives refreshes for as long as it
    // stays selected.
    TUniqueID m_MultiElement = NullElementID;
    // The texture rectangles of the four rank tiers, set by the unit info window.
    std::array<TGfxRect, 4> m_RankTiers{};
    int32_t m_RankTexture = -1;
    // Filled by Create and only read afterwards, through Text.
    std::map<std::string, std::u16string> m_Texts;
};
