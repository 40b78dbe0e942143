#pragma once
#include <array>
#include <cstdint>
#include <vector>
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/DDialogPage.h"

// Page 2: the resources a town hall, a market place or a store holds, eight lines at a time
// with a scroller; a market place also shows what it pays and asks for one unit. Refilled on
// every refresh from the element; the page keeps only the first shown entry. Interface
// thread, under the timer's tick lock.
class FACEPLATE_API DDialogCityStock : public DDialogPage
{
public:
    static constexpr int32_t c_Lines = 8;
    static constexpr int32_t c_LineTop = 23;
    static constexpr int32_t c_LineHeight = 37;
    static constexpr int32_t c_MaxResources = 100;
    static constexpr int32_t c_DefaultMaterialism = 10;
    static constexpr uint32_t c_EvenLine = 0xFF000000;
    static constexpr uint32_t c_OddLine = 0xFF5A5A5A;

    // What the page lists: a resource and its amount.
    struct TEntry
    {
        int32_t m_Resource = 0;
        int32_t m_Amount = 0;
    };
    struct TLine
    {
        DWnd* m_Back = nullptr;
        DWnd* m_Icon = nullptr;
        DWnd* m_Name = nullptr;
        DWnd* m_SellPrice = nullptr;
        DWnd* m_BuyPrice = nullptr;
        DWnd* m_Amount = nullptr;
    };

    DDialogCityStock();
    ~DDialogCityStock() override;                                                                                // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    void Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
              int32_t extra2) override;  // 72
    void Refresh() override;             // 73

    const std::vector<TEntry>& GetEntries() const { return m_Entries; }
    int32_t GetFirst() const { return m_First; }
    int32_t GetScrollMax() const { return m_ScrollMax; }
    const TLine& GetLine(int32_t n) const { return m_Lines[size_t(n)]; }
    DWnd* GetScroller() const { return m_Scroller; }
    DWnd* GetCancelButton() const { return m_Cancel; }

private:
    // The shown element's stock in list order; false when it is no kind the page lists.
    bool Collect(CBaseElement& shown);

    DWnd* m_Cancel = nullptr;
    DWnd* m_Scroller = nullptr;
    std::array<DWnd*, 4> m_Headers{};
    int32_t m_First = 0;
    std::array<TLine, c_Lines> m_Lines{};
    std::vector<TEntry> m_Entries;
    int32_t m_ScrollMax = 0;
    bool m_Refused = false;      // the wrong element kind, named once
    bool m_TableLogged = false;  // a table entry skipped, named once
};
