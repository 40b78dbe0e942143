#pragma once
#include <array>
#include <cstdint>
#include <string>
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/DDialogPage.h"

class CTownHall;

// Page 4 of a town hall: the city's defence level and its six upgrades, each with what the
// next level costs against the stock, and a button for the one a controlling player can
// buy now. After a purchase the page waits, disabled, for the town hall's reply. Interface
// thread, under the timer's tick lock.
class FACEPLATE_API DDialogCityDefense : public DDialogPage
{
public:
    static constexpr int32_t c_Lines = 7;
    static constexpr int32_t c_LineTop = 23;
    static constexpr int32_t c_LineHeight = 45;
    static constexpr uint32_t c_EvenLine = 0xFF000000;
    static constexpr uint32_t c_OddLine = 0xFF5A5A5A;
    static constexpr uint32_t c_Affordable = 0xFF00FF00;
    static constexpr uint32_t c_Maxed = 0xFFFEFEFE;
    static constexpr uint32_t c_TooDear = 0xFFFF0000;

    struct TLine
    {
        DWnd* m_Back = nullptr;
        DWnd* m_Name = nullptr;
        DWnd* m_Level = nullptr;
        DWnd* m_State = nullptr;
        DWnd* m_Upgrade = nullptr;  // lines 1 to 6
    };

    DDialogCityDefense();
    ~DDialogCityDefense() override;                                                                              // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    void Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
              int32_t extra2) override;                                                // 72
    void Refresh() override;                                                           // 73
    void OnContentReply(CBaseElement* element, int32_t kind, int32_t value) override;  // 75

    void FillPage(bool reload);
    void EnableLines(bool enable);

    const TLine& GetLine(int32_t n) const { return m_Lines[size_t(n)]; }
    DWnd* GetCancelButton() const { return m_Cancel; }
    const std::u16string& GetMaxedText() const { return m_MaxedText; }

private:
    CTownHall* Hall();

    std::u16string m_MaxedText;
    DWnd* m_Cancel = nullptr;
    std::array<DWnd*, 3> m_Headers{};
    std::array<TLine, c_Lines> m_Lines{};
    bool m_Refused = false;            // the wrong element kind, named once
    bool m_BadResourceLogged = false;  // an upgrade paid from no stock cell, named once
};
