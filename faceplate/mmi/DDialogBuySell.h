#pragma once
#include <array>
#include <cstdint>
#include <string>
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/DDialogPage.h"

class CBaseElement;
class CEngineElement;
class CTraderUnit;

// The trade of a trader with a market place or a store: every resource either side holds,
// amounts moved with arrows (positive: the trader sells), each step checked with the trader
// at once, the money of both sides after the deal, and one transaction message on OK. While
// the server answers, the page is disabled and the shop locked for the reply.
class FACEPLATE_API DDialogBuySell : public DDialogPage
{
public:
    static constexpr int32_t c_MaxRows = 255;
    static constexpr int32_t c_Lines = 8;
    static constexpr int32_t c_DealLines = 6;
    static constexpr int32_t c_LineTop = 23;
    static constexpr int32_t c_LineHeight = 39;
    static constexpr int32_t c_ControlStep = 1000;
    static constexpr int32_t c_AmountLimit = 32767;
    static constexpr uint32_t c_EvenLine = 0xFF000000;
    static constexpr uint32_t c_OddLine = 0xFF5A5A5A;
    static constexpr uint32_t c_ShopChanged = 0xFF91F087;
    static constexpr uint32_t c_TraderChanged = 0xFFA5FFFF;
    static constexpr uint32_t c_ShopUnchanged = 0xFF69C85F;
    static constexpr uint32_t c_TraderUnchanged = 0xFF64F0FA;
    static constexpr uint32_t c_Minus = 0xFFFF3232;

    struct TRow
    {
        TGfxRect m_Icon{};
        int32_t m_SellPrice = -1;  // what the trader pays per unit (-1: not shown)
        int32_t m_BuyPrice = -1;   // what the trader gets per unit (-1: not shown)
        int32_t m_ShopQuantity = 0;
        int32_t m_TraderQuantity = 0;
        int32_t m_Resource = 0;
        uint8_t m_IconType = 95;
        uint8_t m_IconSubtype = 0;
        std::u16string m_Name;
    };
    struct TLine
    {
        DWnd* m_Back = nullptr;
        DWnd* m_Icon = nullptr;
        DWnd* m_Name = nullptr;
        DWnd* m_ClientPrice = nullptr;
        DWnd* m_ServerPrice = nullptr;
        DWnd* m_ShopQuantity = nullptr;
        DWnd* m_TraderQuantity = nullptr;
        DWnd* m_Right = nullptr;
        DWnd* m_Left = nullptr;
        int32_t m_Row = -1;
    };

    DDialogBuySell();
    ~DDialogBuySell() override;                                                                                  // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    bool OnMouseWheel(uint32_t keys, int32_t delta, int32_t x, int32_t y) override;                              // 55
    void Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
              int32_t extra2) override;                                                // 72
    void Refresh() override;                                                           // 73
    void OnContentReply(CBaseElement* element, int32_t kind, int32_t value) override;  // 75

    void Fill(bool fresh);
    void FillLine(int32_t line);
    void UpdateHighlightAndMoney();
    // check: whether the trader and the shop take the deal, with its total (positive: the
    // trader's owner pays); otherwise the deal is sent.
    bool BuildTransaction(bool check, int* total);
    void StepBuy(int32_t line, int32_t step);
    void StepSell(int32_t line, int32_t step);
    // Ctrl moves a thousand at a time, else the held arrow's repeat count sets the step.
    static int32_t ArrowStep(bool control, int32_t repeat);

    int32_t GetRowCount() const { return m_RowCount; }
    const TRow& GetRow(int32_t row) const { return m_Rows[size_t(row)]; }
    const TLine& GetLine(int32_t line) const { return m_Lines[size_t(line)]; }
    int16_t GetAmount(int32_t resource) const { return m_Amounts[size_t(resource)]; }
    int32_t GetMoneyDelta() const { return m_MoneyDelta; }
    int32_t GetScrollMax() const { return m_ScrollMax; }
    int32_t GetScrollPosition() const { return m_ScrollPosition; }
    bool IsScrollEnabled() const { return m_ScrollEnabled; }
    // The two money labels' values: the trader owner's and the shop's.
    int32_t GetMoneyShown(int32_t label) const { return m_MoneyShown[size_t(label)]; }
    DWnd* GetMoneyLabel(int32_t label) const { return m_MoneyLabels[size_t(label)]; }
    DWnd* GetOkButton() const { return m_Ok; }
    DWnd* GetCancelButton() const { return m_Cancel; }
    DWnd* GetScrollBar() const { return m_ScrollBar; }
    DWnd* GetHighlight() const { return m_Highlight; }
    int32_t GetHighlighted() const { return m_Highlighted; }

private:
    CTraderUnit* Trader() const;
    // The shop's kind: 1 market place, 2 store, 0 other.
    int32_t ShopKind(CBaseElement* shop) const;
    int32_t ShopMoney(CBaseElement* shop) const;
    // The row's prices for its current amount.
    void PriceRow(TRow& row, CBaseElement* shop, CTraderUnit& trader) const;
    // Lines from the scroll position on.
    void ShowRowsFrom(int32_t position);
    void SetScroll(int32_t max, int32_t position, bool enabled);
    void EnableControls(bool enable);
    int32_t LineOf(DWnd* sender, DWnd* TLine::*part) const;
    void SetLabel(DWnd* window, const std::u16string& text, uint32_t colour);
    // A step of `d` on the line's row; `sale` tests the shop's money. The step halves while
    // the deal is refused.
    void ApplyStep(int32_t line, int32_t d, bool sale);

    DWnd* m_Ok = nullptr;
    DWnd* m_Cancel = nullptr;
    std::array<DWnd*, 4> m_Headers{};
    DWnd* m_Highlight = nullptr;
    DWnd* m_ScrollBar = nullptr;
    std::array<DWnd*, 2> m_MoneyLabels{};
    std::array<int16_t, c_MaxRows> m_Amounts{};
    std::array<TRow, c_MaxRows> m_Rows{};
    std::array<TLine, c_Lines> m_Lines{};
    int32_t m_MoneyDelta = 0;
    int32_t m_Highlighted = -1;
    std::u16string m_ResourceText;
    std::u16string m_InvalidText;
    std::u16string m_MoneyText;
    std::u16string m_CityMoneyText;
    std::u16string m_MinusText;
    int32_t m_RowCount = 0;
    // The scroll bar's range and position as the page set them.
    int32_t m_ScrollMax = 0;
    int32_t m_ScrollPosition = 0;
    bool m_ScrollEnabled = false;
    std::array<int32_t, 2> m_MoneyShown{};
};
