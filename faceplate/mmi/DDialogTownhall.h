#pragma once
#include <array>
#include <cstdint>
#include <string>
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/DDialogPage.h"

class CTownHall;

// A city's general state on its town hall: patronship, the five attributes with their
// commodity stocks, tax revenue and the labour day, the patron, money and account, the next
// pulse; and the patronship actions, sent through the town hall. Every refresh recomputes
// everything from the town hall: the page keeps no state of its own.
class FACEPLATE_API DDialogTownhall : public DDialogPage
{
public:
    static constexpr int32_t c_Blocks = 8;
    static constexpr int32_t c_BarBlocks = 6;
    static constexpr int32_t c_IconSheet = 12;
    static constexpr uint32_t c_Green = 0xFF00FF00;
    static constexpr uint32_t c_Red = 0xFFFF0000;

    struct TBlock
    {
        DWnd* m_Back = nullptr;
        DWnd* m_Icon = nullptr;
        DWnd* m_Main = nullptr;
        DWnd* m_Second = nullptr;
        DWnd* m_BarBack = nullptr;
        DWnd* m_BarLocator = nullptr;
        // The bar's range and position as the page set them.
        int32_t m_BarMin = 0;
        int32_t m_BarMax = 0;
        int32_t m_BarPosition = 0;
        std::u16string m_MainText;
        std::u16string m_SecondText;
    };

    DDialogTownhall();
    ~DDialogTownhall() override;                                                                                 // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    void Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
              int32_t extra2) override;                                                // 72
    void Refresh() override;                                                           // 73
    void OnContentReply(CBaseElement* element, int32_t kind, int32_t value) override;  // 75

    // Where a stock sits on a bar from `min` to `max` balanced at `balance`: the balance
    // point at the middle; a stock outside the range at its end.
    static int32_t BarPosition(int32_t min, int32_t balance, int32_t max, int32_t stock);

    const TBlock& GetBlock(int32_t i) const { return m_Blocks[size_t(i)]; }
    DWnd* GetStatusLabel() const { return m_Status; }
    DWnd* GetPatronButton() const { return m_Patron; }
    DWnd* GetWithdrawButton() const { return m_Withdraw; }
    DWnd* GetLevelButton() const { return m_Level; }
    DWnd* GetSharedButton() const { return m_Shared; }
    DWnd* GetCloseButton() const { return m_Close; }
    int32_t GetNextPulse() const { return m_NextPulse; }

private:
    CTownHall* Hall() const;
    void SetValue(TBlock& block, const std::u16string& main, const std::u16string& second);
    // The locator at the block's bar position.
    static void PlaceBar(TBlock& block);

    DWnd* m_Shared = nullptr;
    DWnd* m_Patron = nullptr;
    DWnd* m_Withdraw = nullptr;
    DWnd* m_Level = nullptr;
    DWnd* m_Close = nullptr;
    DWnd* m_Status = nullptr;
    DWnd* m_SharedLabel = nullptr;
    DWnd* m_NextPulseLabel = nullptr;
    std::array<TBlock, c_Blocks> m_Blocks{};
    std::u16string m_PatronText;
    std::u16string m_NoControlText;
    std::u16string m_NormalText;
    std::u16string m_TooWeakText;
    std::u16string m_NoPatronText;
    std::u16string m_NextPulseText;
    int32_t m_NextPulse = 0;
};
