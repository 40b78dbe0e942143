#pragma once
#include <array>
#include <cstdint>
#include <string>
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/DDialogPage.h"

class CTownHall;
class DValueLabel;

// What the development and population pages of a town hall share: a working copy of the
// city's seven shares stepped one percent at a time under the town hall's rule, and the
// update button that sends a complete, changed copy and waits for the town hall's reply.
// Interface thread, under the timer's tick lock.
class FACEPLATE_API DDialogCityShares : public DDialogPage
{
public:
    static constexpr int32_t c_Lines = 7;
    static constexpr int32_t c_LineTop = 23;
    static constexpr int32_t c_LineHeight = 45;
    static constexpr uint32_t c_EvenLine = 0xFF000000;
    static constexpr uint32_t c_OddLine = 0xFF5A5A5A;
    static constexpr uint32_t c_Changed = 0xFF00FF00;
    static constexpr uint32_t c_Unchanged = 0xFFFEFEFE;

    enum TGrade : int32_t
    {
        grExcellent = 0,
        grGood,
        grNormal,
        grBad,
        grTerrible,
        grCount
    };

    struct TLine
    {
        DWnd* m_Back = nullptr;
        DValueLabel* m_Value = nullptr;
        DWnd* m_Share = nullptr;
        DWnd* m_Raise = nullptr;
        DWnd* m_Lower = nullptr;
        DWnd* m_Modifier = nullptr;  // development page only
    };

    ~DDialogCityShares() override;                                                                               // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    void Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
              int32_t extra2) override;                                                // 72
    void Refresh() override;                                                           // 73
    void OnContentReply(CBaseElement* element, int32_t kind, int32_t value) override;  // 75

    void FillPage(bool reload);
    void EnableLines(bool enable);

    // The grade of a modifier byte against the largest modifier: the first band that holds.
    static TGrade ModifierGrade(int32_t modifier, uint32_t maxModifier);

    bool IsPopulationPage() const { return m_Population; }
    const TLine& GetLine(int32_t n) const { return m_Lines[size_t(n)]; }
    const std::array<uint8_t, c_Lines>& GetShares() const { return m_Shares; }
    DWnd* GetUpdateButton() const { return m_Update; }
    DWnd* GetCancelButton() const { return m_Cancel; }
    const std::u16string& GetGradeText(TGrade grade) const { return m_GradeTexts[size_t(grade)]; }

protected:
    explicit DDialogCityShares(bool population);

private:
    // The shown town hall; null when it went or the page was opened on something else.
    CTownHall* Hall();
    // The city's own shares for this page.
    std::array<uint8_t, c_Lines> CityShares(CTownHall& hall) const;
    bool IsValid(CTownHall& hall, bool partial) const;
    void Step(int32_t line, int32_t delta);
    int32_t LineOf(DWnd* sender, DWnd* TLine::*part) const;

    const bool m_Population;
    DWnd* m_Update = nullptr;
    DWnd* m_Cancel = nullptr;
    std::array<DWnd*, 4> m_Headers{};
    std::array<TLine, c_Lines> m_Lines{};
    std::array<uint8_t, c_Lines> m_Shares{};
    std::array<std::u16string, grCount> m_GradeTexts;
    bool m_Refused = false;  // the wrong element kind, named once
};
