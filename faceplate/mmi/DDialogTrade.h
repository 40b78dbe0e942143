#pragma once
#include <array>
#include <cstdint>
#include <string>
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/DDialogPage.h"

class CTraderUnit;

// The exchange between the player's trader and another trader: per resource what each side
// holds and the amount that changes hands (positive: the player's trader receives), plus
// the owners' money. Offers, counter-offers and acceptances go through the trader's
// messages; each step locks the player's trader until the server's answer.
class FACEPLATE_API DDialogTrade : public DDialogPage
{
public:
    static constexpr int32_t c_Cells = 6;
    static constexpr int32_t c_MoneyRow = 12;
    static constexpr int32_t c_Rows = 13;
    static constexpr int32_t c_Lines = 7;
    static constexpr int32_t c_ResourceLines = 6;
    static constexpr int32_t c_MoneyLine = 6;

    // Where the exchange stands.
    enum TState : int32_t
    {
        tsInitialOffer = 0,
        tsOwnTraders = 1,
        tsAnswering = 2,
        tsOfferSent = 3,
        tsOfferAcknowledged = 4,
        tsCounterOffer = 5,
        tsFinalOffer = 6,
        tsAcceptSent = 7,
        tsAcceptAcknowledged = 8,
    };
    struct TRow
    {
        int32_t m_Own = 0;
        int32_t m_Other = 0;
        int32_t m_Offer = 0;
        int32_t m_Type = 0;
    };
    struct TLine
    {
        DWnd* m_Back = nullptr;
        DWnd* m_OwnIcon = nullptr;
        DWnd* m_OwnName = nullptr;
        DWnd* m_OwnQuantity = nullptr;
        DWnd* m_Increase = nullptr;
        DWnd* m_Amount = nullptr;
        DWnd* m_Decrease = nullptr;
        DWnd* m_OtherQuantity = nullptr;
        DWnd* m_OtherName = nullptr;
        DWnd* m_OtherIcon = nullptr;
        int32_t m_Row = -1;
    };

    DDialogTrade();
    ~DDialogTrade() override;                                                                                    // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    void Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
              int32_t extra2) override;                                                // 72
    void OnContentReply(CBaseElement* element, int32_t kind, int32_t value) override;  // 75
    void Close() override;                                                             // 76

    void BuildRows();
    void ShowLines();
    void FillLine(int32_t line);
    // The offer as cell amounts; false (logged) when a row's offer is not covered by cells.
    bool UpdateTradeAmounts();
    void EnableInterface(bool enable);
    void LoadReceivedOffer();
    void StepIncrease(int32_t line, int32_t step);
    void StepDecrease(int32_t line, int32_t step);

    void SetTradeState(int32_t state) { m_State = state; }
    int32_t GetTradeState() const { return m_State; }
    int32_t GetRowCount() const { return m_RowCount; }
    const TRow& GetRow(int32_t row) const { return m_Rows[size_t(row)]; }
    const TLine& GetLine(int32_t line) const { return m_Lines[size_t(line)]; }
    const std::array<uint8_t, c_Cells>& GetGiven() const { return m_Given; }
    const std::array<uint8_t, c_Cells>& GetTaken() const { return m_Taken; }
    DWnd* GetOfferButton() const { return m_Offer; }
    DWnd* GetAcceptButton() const { return m_Accept; }
    DWnd* GetCancelButton() const { return m_Cancel; }
    DWnd* GetScrollBar(int32_t side) const { return m_ScrollBars[size_t(side)]; }
    int32_t GetScrollMax() const { return m_ScrollMax; }
    int32_t GetScrollPosition() const { return m_ScrollPosition; }

private:
    CTraderUnit* Own() const;
    CTraderUnit* Other() const;
    // Cancel on, Offer and Accept as given.
    void SetButtons(bool offer, bool accept);
    // The wait after a step: the interface off, Cancel alone on, the trader locked.
    void Wait(int32_t state);
    void LockOwn();
    // A step of the exchange the page did not expect: back to the state before the wait.
    void Resume();
    bool SendOffer(CTraderUnit& own, CTraderUnit& other);
    void ShowAndClose(const std::u16string& text);
    int32_t LineRow(int32_t line) const;
    int32_t FindLine(DWnd* sender, DWnd* TLine::*part) const;

    DWnd* m_Offer = nullptr;
    DWnd* m_Accept = nullptr;
    DWnd* m_Cancel = nullptr;
    DWnd* m_MyName = nullptr;
    DWnd* m_OtherName = nullptr;
    DWnd* m_AmountLabel = nullptr;
    std::array<DWnd*, 2> m_ScrollBars{};
    std::array<TRow, c_Rows> m_Rows{};
    std::array<TLine, c_Lines> m_Lines{};
    int32_t m_RowCount = 0;
    int32_t m_State = tsInitialOffer;
    int32_t m_StateBeforeWait = tsInitialOffer;
    std::array<uint8_t, c_Cells> m_Given{};
    std::array<uint8_t, c_Cells> m_Taken{};
    std::u16string m_SuccessText;
    std::u16string m_CanceledText;
    std::u16string m_MoneyText;
    // The scroll bars' range and position as the page set them.
    int32_t m_ScrollMax = 0;
    int32_t m_ScrollPosition = 0;
};
