#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/DDialogPage.h"

class CStoreElement;
class DDragButton;

// The owner's page of a store: which resource each cell trades, the price the store asks and
// the price it pays, and money moved between the owner's avatar and the store. Everything is
// edited on a working copy; OK sends the changes in one store update and waits, disabled,
// for the store's reply. A resource is put into a cell by dragging it from the strip above.
class FACEPLATE_API DDialogStorePrice : public DDialogPage
{
public:
    static constexpr int32_t c_MaxLines = 8;
    static constexpr int32_t c_LineHeight = 37;
    static constexpr int32_t c_MaxSellPrice = 20000;
    static constexpr int32_t c_ControlStep = 1000;
    // A cell whose prices are these was never priced: a dropped resource may replace it.
    static constexpr int32_t c_UnpricedSell = 2;
    static constexpr int32_t c_UnpricedBuy = 1;
    static constexpr uint32_t c_EvenLine = 0xFF000000;
    static constexpr uint32_t c_OddLine = 0xFF5A5A5A;

    // One stock cell as the owner edits it.
    struct TEntry
    {
        int32_t m_Cell = 0;
        int32_t m_Type = 0;  // 0: no resource
        int32_t m_Buy = 0;   // what the store pays
        int32_t m_Sell = 0;  // what the store asks
    };
    struct TLine
    {
        DWnd* m_Back = nullptr;
        DDragButton* m_Icon = nullptr;
        DWnd* m_Name = nullptr;
        DWnd* m_Sell = nullptr;
        DWnd* m_SellLower = nullptr;
        DWnd* m_SellRaise = nullptr;
        DWnd* m_Buy = nullptr;
        DWnd* m_BuyLower = nullptr;
        DWnd* m_BuyRaise = nullptr;
        int32_t m_Entry = -1;
    };
    struct TStripIcon
    {
        DDragButton* m_Button = nullptr;
        int32_t m_Resource = 0;
    };

    DDialogStorePrice();
    ~DDialogStorePrice() override;                                                                               // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    // Reads the drag from the controller.
    bool OnDrop(uint32_t keys, int32_t x, int32_t y, DWnd* dragged) override;  // 66
    void Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
              int32_t extra2) override;                                                // 72
    void Refresh() override;                                                           // 73
    void OnContentReply(CBaseElement* element, int32_t kind, int32_t value) override;  // 75

    // False when nothing was sent: no change, no actor, or more cells than one message holds
    // (then the player is told and the edits stay).
    bool SendChanges();
    void MoveMfuToStore(int32_t step);
    void MoveMfuToPlayer(int32_t step);
    void ChangeSellPrice(int32_t line, int32_t delta);
    void ChangeBuyPrice(int32_t line, int32_t delta);
    // Ctrl moves a thousand at a time, else the held button's repeat count sets the step.
    static int32_t ButtonStep(bool control, int32_t repeat);

    int32_t GetEntryCount() const { return int32_t(m_Entries.size()); }
    const TEntry& GetEntry(int32_t entry) const { return m_Entries[size_t(entry)]; }
    int32_t GetLineCount() const { return m_LineCount; }
    const TLine& GetLine(int32_t line) const { return m_Lines[size_t(line)]; }
    const std::vector<TStripIcon>& GetStrip() const { return m_Strip; }
    DWnd* GetStripWindow() const { return m_StripWindow; }
    int32_t GetFirst() const { return m_First; }
    int32_t GetTransfer() const { return m_Transfer; }
    int32_t GetStoreMoney() const { return m_StoreMoney; }
    int32_t GetPlayerMoney() const { return m_PlayerMoney; }
    DWnd* GetOkButton() const { return m_Ok; }
    DWnd* GetCancelButton() const { return m_Cancel; }
    DWnd* GetScroller() const { return m_Scroller; }
    DWnd* GetMfuLower() const { return m_MfuLower; }
    DWnd* GetMfuRaise() const { return m_MfuRaise; }
    DWnd* GetPlayerQuantity() const { return m_PlayerQuantity; }
    DWnd* GetStoreQuantity() const { return m_StoreQuantity; }
    DWnd* GetAmount() const { return m_Amount; }

private:
    // The shown store; null when it is gone. A live element that is no store stops the client.
    CStoreElement* Store() const;
    // The most money the acting element's owner may hold: 0 unless it is an avatar.
    int32_t PlayerMaxMoney() const;
    TEntry* LineEntry(int32_t line);
    void EnableControls(bool enable);
    void Redraw();
    // The drop rules of a resource on the cell entry `target`.
    void DropResource(int32_t target, int32_t type);

    DWnd* m_Ok = nullptr;
    DWnd* m_Cancel = nullptr;
    DWnd* m_Scroller = nullptr;
    std::array<DWnd*, 3> m_Headers{};
    int32_t m_First = 0;
    std::vector<TStripIcon> m_Strip;  // the buttons are owned through the window tree
    DWnd* m_StripWindow = nullptr;
    int32_t m_LineCount = 0;
    std::array<TLine, c_MaxLines> m_Lines{};
    std::vector<TEntry> m_Entries;
    DWnd* m_MfuParent = nullptr;
    DWnd* m_MfuLower = nullptr;
    DWnd* m_MfuRaise = nullptr;
    DWnd* m_PlayerQuantity = nullptr;
    DWnd* m_StoreQuantity = nullptr;
    DWnd* m_Amount = nullptr;
    int32_t m_Transfer = 0;  // positive: from the store to the player
    int32_t m_StoreMoney = 0;
    int32_t m_PlayerMoney = 0;
    std::u16string m_TooManyText;
};
