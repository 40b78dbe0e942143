#pragma once
#include <array>
#include <cstdint>
#include <string>
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/DDialogPage.h"

class CBaseElement;
class DElementView;

// A city building's shop list for a visiting unit: better equipment at a smithium, artificial
// units at a workshop, race units at a parnassium, skills for a hero at an academium. The
// chosen row shows its details (a picture or the model); a purchase locks OK for a second,
// and a smithium purchase waits for the server's answer with the building locked.
class FACEPLATE_API DDialogEquip : public DDialogPage
{
public:
    static constexpr int32_t c_MaxRows = 255;
    static constexpr int32_t c_Lines = 8;
    static constexpr int32_t c_LineTop = 25;
    static constexpr int32_t c_LineHeight = 38;
    static constexpr int32_t c_LineWidth = 278;
    static constexpr uint32_t c_EvenLine = 0xFF000000;
    static constexpr uint32_t c_OddLine = 0xFF5A5A5A;
    static constexpr uint32_t c_FrameColour = 0xFF0000FF;
    static constexpr uint32_t c_TooDear = 0xFFFA6969;
    static constexpr uint32_t c_PurchaseLockMs = 1000;
    static constexpr int32_t c_DefaultMaterialism = 10;
    static constexpr int32_t c_MaxSkillLevel = 4;
    static constexpr int32_t c_BusyCursor = 1;

    // The four buildings the page serves.
    enum TShop : int32_t
    {
        shNone = 0,
        shSmithium,
        shWorkShop,
        shParnassium,
        shAcademium,
    };

    struct TRow
    {
        TGfxRect m_Icon{};
        std::u16string m_Level;
        int32_t m_Price = -1;  // -1: not available
        int32_t m_ListIndex = 0;
        uint8_t m_Kind = 0;
        uint8_t m_Subtype = 0;
        std::u16string m_Name;
    };
    struct TLine
    {
        DWnd* m_Back = nullptr;
        DWnd* m_Frame = nullptr;
        DWnd* m_Icon = nullptr;
        DWnd* m_Name = nullptr;
        DWnd* m_Price = nullptr;
        int32_t m_Row = -1;
    };

    DDialogEquip();
    ~DDialogEquip() override;                                                                                    // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    bool OnMouseWheel(uint32_t keys, int32_t delta, int32_t x, int32_t y) override;                              // 55
    void Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
              int32_t extra2) override;                                                // 72
    void Refresh() override;                                                           // 73
    void OnContentReply(CBaseElement* element, int32_t kind, int32_t value) override;  // 75

    void Fill(bool fresh);
    void FillLine(int32_t line);
    void ShowSelected();
    // True when a purchase went out.
    bool Buy();

    // The building's kind, shNone for anything else (or none).
    static TShop ShopOf(CBaseElement* building);

    TShop GetShop() const { return m_Shop; }
    int32_t GetRowCount() const { return m_RowCount; }
    const TRow& GetRow(int32_t row) const { return m_Rows[size_t(row)]; }
    const TLine& GetLine(int32_t line) const { return m_Lines[size_t(line)]; }
    int32_t GetSelected() const { return m_Selected; }
    int32_t GetMoney() const { return m_Money; }
    int32_t GetDescriptionPage() const { return m_DescriptionPage; }
    bool IsWaiting() const { return m_Waiting; }
    bool IsOkEnabled() const;
    int32_t GetScrollMax() const { return m_ScrollMax; }
    int32_t GetScrollPosition() const { return m_ScrollPosition; }
    DWnd* GetOkButton() const { return m_Ok; }
    DWnd* GetCancelButton() const { return m_Cancel; }
    DWnd* GetPrevButton() const { return m_Prev; }
    DWnd* GetNextButton() const { return m_Next; }
    DWnd* GetScrollBar() const { return m_ScrollBar; }
    DWnd* GetMoneyLabel() const { return m_MoneyLabel; }
    DWnd* GetHeader(int32_t i) const { return m_Headers[size_t(i)]; }
    DWnd* GetDetailIcon() const { return m_DetailIcon; }
    DWnd* GetDetailText(int32_t i) const { return i == 0 ? m_DetailText : m_DetailText2; }
    DWnd* GetDetailName() const { return m_DetailName; }
    DElementView* GetElementView() const { return m_View; }

private:
    // Rows of each building; false when the acting unit is not the kind the building serves.
    bool ListSmithium(CBaseElement* building, int32_t materialism);
    void ListWorkShop(CBaseElement* building, int32_t materialism);
    void ListParnassium(CBaseElement* building, int32_t materialism);
    bool ListAcademium(CBaseElement* building);
    TRow& AddRow();
    // The page choice sent a building or unit the page does not serve: it closes.
    void Refuse(const char* why);
    void ShowRowsFrom(int32_t position);
    void SetScroll(int32_t max, int32_t position, bool enabled);
    void EnablePage(bool enable);
    int32_t LineOf(DWnd* sender) const;
    bool InLockOut() const;
    void InvalidateDialog();

    DWnd* m_Ok = nullptr;
    DWnd* m_Cancel = nullptr;
    DWnd* m_Prev = nullptr;
    DWnd* m_Next = nullptr;
    DWnd* m_ScrollBar = nullptr;
    DWnd* m_MoneyLabel = nullptr;
    DElementView* m_View = nullptr;
    DWnd* m_DetailIcon = nullptr;
    DWnd* m_DetailText = nullptr;
    DWnd* m_DetailText2 = nullptr;
    DWnd* m_DetailName = nullptr;
    std::array<DWnd*, 2> m_Headers{};
    std::array<TRow, c_MaxRows> m_Rows{};
    std::array<TLine, c_Lines> m_Lines{};
    int32_t m_RowCount = 0;
    int32_t m_Selected = -1;
    int32_t m_Money = 0;
    int32_t m_DescriptionPage = 1;
    TGfxRect m_DetailIconRect{};
    TGfxRect m_SkillIconRect{};
    uint32_t m_PurchaseTime = 0;
    // The purchase time means nothing before the first purchase.
    bool m_Purchased = false;
    bool m_Waiting = false;
    bool m_CanPurchase = true;
    TShop m_Shop = shNone;
    uint32_t m_DefaultTextColour = 0;
    int32_t m_ScrollMax = 0;
    int32_t m_ScrollPosition = 0;
    std::u16string m_ItemText;
    std::u16string m_MFUText;
    std::u16string m_BuyText;
    std::u16string m_CloseText;
    std::u16string m_RaceText;
    std::u16string m_SkillText;
    std::u16string m_LearnText;
    std::u16string m_GloryText;
    std::u16string m_NotAvailableText;
    std::u16string m_TotalMFUText;
    std::u16string m_TotalGPText;
};
