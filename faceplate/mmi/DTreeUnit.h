#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>
#include "faceplate/mmi/DTreeLine.h"
#include "faceplate/mmi/controls/DWnd.h"

class CBaseElement;
class CPlayerElement;
class DScrollBar;

// The strip of unit cards: the client player's fighting units, heroes and AI markers with
// their subordinates, sorted by a key and laid out left to right in 50 row slots, the
// subordinates of a collapsed unit folded into double rows; in the super admin mode every
// element the current element owns. Interface thread; Rebuild reads the element tree and
// its caller holds the tick lock.
class FACEPLATE_API DTreeUnit final : public DWnd
{
public:
    static constexpr int32_t c_RowSlots = 50;
    static constexpr int32_t c_RecordStep = 400;
    static constexpr int32_t c_LineTop = 10;
    static constexpr int32_t c_EdgeWidth = 20;
    enum TSortKey : int32_t
    {
        skLeadership = 0,
        skRace = 1,
        skLife = 2,
    };

    DTreeUnit() = default;
    ~DTreeUnit() override;
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;              // 26
    bool OnMouseMove(uint32_t keys, int32_t x, int32_t y) override;                  // 54
    bool OnMouseWheel(uint32_t keys, int32_t delta, int32_t x, int32_t y) override;  // 55
    virtual bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id,
                        int32_t maxLines, int32_t lineHeight);  // 72
    using DWnd::Create;
    virtual void Layout();                            // 73
    virtual bool SetSearchText(std::u16string_view);  // 74

    // `current` is the controller's current element (the super admin mode lists what it
    // owns); `key` one of TSortKey.
    void Rebuild(CBaseElement* current, int32_t value, int32_t key);
    void ScrollTo(int32_t row);
    // A mouse move at screen x while an element is dragged: at the edges the tree scrolls one
    // row every second move (the lines pass their moves on too).
    void DragScroll(int32_t x);

    // The sort key of `element` (record `index`) for `key`, within 0..0xFFFF.
    static uint32_t SortKey(CBaseElement* element, int32_t key, int32_t index);

    // The icon rectangles its lines draw from.
    const TTreeLineIcons& GetIcons() const { return m_Icons; }

    void SetLineMode(int32_t mode) { m_LineMode = mode; }
    int32_t GetLineMode() const { return m_LineMode; }
    const std::vector<TTreeLineData>& GetRecords() const { return m_Records; }
    int32_t GetFirstRow() const { return m_FirstRow; }
    int32_t GetLargestFirstRow() const { return m_LargestFirstRow; }
    int32_t GetTotalWidth() const { return m_TotalWidth; }
    DTreeLineSingle* GetFullLine(int32_t slot) const { return m_Lines[size_t(slot)]; }
    DTreeLineMulti* GetDoubleRow(int32_t slot) const { return m_Multis[size_t(slot)]; }
    DScrollBar* GetScrollBar() const { return m_Scroller; }

private:
    void AddRecord(const TTreeLineData& record);
    void BuildPlayerTree(CPlayerElement& player);
    void BuildOwnedList(CBaseElement& owner);
    // The injured or under-attack alert of a listed fighting element, with its notice.
    bool RaiseAlert(CBaseElement& element, CPlayerElement& player);
    void SortRecords(int32_t key);
    // Offsets, row numbers and T; false when no record is collapsed and nothing changes.
    void PlaceRows(int32_t fullWidth, int32_t doubleWidth);
    void FillSlots(int32_t fullWidth, int32_t doubleWidth);
    void ScrollBy(int32_t rows);

    int32_t m_MaxLines = 0;
    int32_t m_LineHeight = 0;
    int32_t m_FirstRow = 0;
    int32_t m_LargestFirstRow = 0;
    int32_t m_TotalWidth = 0;
    std::vector<TTreeLineData> m_Records;
    std::vector<bool> m_Collapsed;                       // per record: folded into a double row
    std::array<DTreeLineSingle*, c_RowSlots> m_Lines{};  // children
    std::array<DTreeLineMulti*, c_RowSlots> m_Multis{};  // children
    TTreeLineIcons m_Icons;
    DScrollBar* m_Scroller = nullptr;  // child
    int32_t m_LineMode = 0;
    bool m_DragToggle = false;
};
