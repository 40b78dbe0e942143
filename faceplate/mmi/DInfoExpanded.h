#pragma once
#include <array>
#include <cstdint>
#include <string>
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/controls/DWnd.h"

class CAIMarkerElement;
class CBaseElement;
class CHeroUnit;
class CUnitElement;
class DScrollBar;
class DStatusBar;
class CRaceUnit;
class DButton;
class DInfoExpanded;
class DInfoMultiSelect;
class DValueLabel;

// A page of the expanded info screen: shows one element that the screen hands it and
// forgets it when the screen closes. Interface thread only.
class FACEPLATE_API DInfoSubPanel : public DWnd
{
public:
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    virtual void SetElement(CBaseElement* element) = 0;                                                          // 72
    virtual void ClearElement();                                                                                 // 73

    DInfoExpanded* GetScreen() const { return m_Screen; }

protected:
    DInfoExpanded* m_Screen = nullptr;  // the parent
};

// The AI page: what it shows is its section's alone.
class FACEPLATE_API DInfoAI final : public DInfoSubPanel
{
public:
    void OnNotify(DWnd*, int32_t, int32_t) override {}  // 26
    void SetElement(CBaseElement*) override {}          // 72
    void ClearElement() override {}                     // 73
};

// A race unit's rank, experience, race attributes (the command bonus beside the attribute
// of its colour affinity), speed, line of sight and glory points.
class FACEPLATE_API DInfoRacePanel final : public DInfoSubPanel
{
public:
    static constexpr int32_t c_Attributes = 7;
    static constexpr uint32_t c_RankColour = 0xFF00FF00;
    static constexpr uint32_t c_BonusColour = 0xFF00FFFF;

    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void SetElement(CBaseElement* element) override;                                                             // 72

    DValueLabel* GetRankLabel() const { return m_Rank; }
    DValueLabel* GetExperienceLabel() const { return m_Experience; }
    DValueLabel* GetAttributeLabel(int32_t i) const { return m_Attributes[size_t(i)]; }
    DValueLabel* GetBonusLabel(int32_t i) const { return m_Bonuses[size_t(i)]; }
    DValueLabel* GetSpeedLabel() const { return m_Speed; }
    DValueLabel* GetSightLabel() const { return m_Sight; }
    DValueLabel* GetGloryLabel() const { return m_Glory; }

private:
    CRaceUnit* m_Unit = nullptr;  // not owned
    DValueLabel* m_Rank = nullptr;
    DValueLabel* m_Experience = nullptr;
    std::array<DValueLabel*, c_Attributes> m_Attributes{};
    std::array<DValueLabel*, c_Attributes> m_Bonuses{};
    DValueLabel* m_Speed = nullptr;
    DValueLabel* m_Sight = nullptr;
    DValueLabel* m_Glory = nullptr;
};

// A hero's glory points spent on its seven race attributes, its banner and its name: the
// changes stay pending until Apply sends them, Cancel drops them, or the hero's glory points
// change under them.
class FACEPLATE_API DInfoManagePanel final : public DInfoSubPanel
{
public:
    static constexpr int32_t c_Attributes = 7;
    static constexpr int32_t c_BannerSheet = 11;
    static constexpr uint32_t c_PendingColour = 0xFF00FF00;
    static constexpr uint32_t c_BelowBaseColour = 0xFFFF0000;
    static constexpr uint32_t c_AboveBaseColour = 0xFF00FFFF;
    static constexpr uint32_t c_PlainColour = 0xFFFEFEFE;
    static constexpr uint32_t c_GloryColour = 0xFF00F2FF;
    static constexpr uint32_t c_EvenRow = 0xFF000000;
    static constexpr uint32_t c_OddRow = 0xFF5A5A5A;

    DInfoManagePanel();

    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    void SetElement(CBaseElement* element) override;                                                             // 72
    void ClearElement() override;                                                                                // 73

    // The glory points one step of attribute `i` costs and the attribute gain it buys.
    static std::pair<int32_t, int32_t> StepOf(CHeroUnit& hero, int32_t i);
    bool AddPoint(int32_t i);
    bool RemovePoint(int32_t i);
    void Apply();

    DValueLabel* GetAttributeLabel(int32_t i) const { return m_Values[size_t(i)]; }
    DButton* GetAddButton(int32_t i) const { return m_Add[size_t(i)]; }
    DButton* GetSubtractButton(int32_t i) const { return m_Subtract[size_t(i)]; }
    DWnd* GetRow(int32_t i) const { return m_Rows[size_t(i)]; }
    DValueLabel* GetGloryLabel() const { return m_Glory; }
    DButton* GetApplyButton() const { return m_Apply; }
    DButton* GetCancelButton() const { return m_Cancel; }
    DButton* GetBannerNext() const { return m_BannerNext; }
    DButton* GetBannerPrev() const { return m_BannerPrev; }
    DWnd* GetBannerWindow() const { return m_BannerWindow; }
    int32_t GetBannerIndex() const { return m_Banner; }
    int32_t GetBannerCount() const { return m_BannerCount; }
    int32_t GetPendingPoints(int32_t i) const { return m_PendingPoints[size_t(i)]; }
    int32_t GetPendingGain(int32_t i) const { return m_PendingGain[size_t(i)]; }
    int32_t GetTotalPending() const { return m_TotalPending; }
    CHeroUnit* GetHero() const { return m_Hero; }

private:
    void ClearPending();
    void ShowRawAttributes();
    void EnableControls(bool enable);

    std::array<DValueLabel*, c_Attributes> m_Values{};
    std::array<DButton*, c_Attributes> m_Subtract{};
    std::array<DButton*, c_Attributes> m_Add{};
    DValueLabel* m_Glory = nullptr;
    DButton* m_Apply = nullptr;
    DButton* m_Cancel = nullptr;
    DButton* m_BannerNext = nullptr;
    DButton* m_BannerPrev = nullptr;
    DWnd* m_BannerWindow = nullptr;
    DWnd* m_BannerLabel = nullptr;
    std::array<DWnd*, c_Attributes> m_Rows{};
    CHeroUnit* m_Hero = nullptr;  // not owned
    int32_t m_Banner = 0;
    std::array<int32_t, c_Attributes> m_PendingPoints{};
    std::array<int32_t, c_Attributes> m_PendingGain{};
    int32_t m_TotalPending = 0;
    int32_t m_GlorySnapshot = 0;
    int32_t m_BannerCount = 16;
};

// The player's units inside a sanctuary, six by six with a scroll bar past 36, and the
// buttons that release the chosen unit or all of them.
class FACEPLATE_API DInfoSanctuaryPanel final : public DInfoSubPanel
{
public:
    static constexpr size_t c_MaxUnits = 200;
    static constexpr int32_t c_Columns = 6;
    static constexpr int32_t c_Cells = 36;

    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    void SetElement(CBaseElement* element) override;                                                             // 72

    // The row of the scroll bar's range end; 0 or less: no scroll bar.
    static int32_t ExtraRows(size_t count) { return (int32_t(count) - 1) / c_Columns - 5; }

    size_t GetUnitCount() const { return m_Count; }
    CUnitElement* GetUnit(size_t i) const { return i < m_Count ? m_Units[i] : nullptr; }
    CUnitElement* GetSelected() const { return m_Selected; }
    int32_t GetFirstRow() const { return m_FirstRow; }
    DScrollBar* GetScrollBar() const { return m_ScrollBar; }
    DButton* GetCell(int32_t k) const { return m_Cells[size_t(k)].m_Row; }
    DButton* GetExitSelected() const { return m_ExitSelected; }
    DButton* GetExitAll() const { return m_ExitAll; }
    DWnd* GetSelector() const { return m_Selector; }

private:
    struct TCell
    {
        DButton* m_Row = nullptr;
        DButton* m_Icon = nullptr;
        DStatusBar* m_Life = nullptr;
        DStatusBar* m_Sunpower = nullptr;
    };
    void RefreshGrid();
    void Release(const CUnitElement* unit);

    DButton* m_ExitSelected = nullptr;
    DButton* m_ExitAll = nullptr;
    DWnd* m_Selector = nullptr;
    DScrollBar* m_ScrollBar = nullptr;
    CUnitElement* m_Selected = nullptr;  // not owned
    int32_t m_FirstRow = 0;
    size_t m_Count = 0;
    std::array<CUnitElement*, c_MaxUnits> m_Units{};
    std::array<TCell, c_Cells> m_Cells{};
    CBaseElement* m_Sanctuary = nullptr;  // not owned
};

// "%02d:%02d" of hours and minutes, one tick a second; with days the hours run to 24 and a
// day count leads ("%d, %02d:%02d") once there is one.
FACEPLATE_API std::u16string FormatTicksAsTime(int32_t ticks, bool withDays);

class DInfoAIStartPanel;
class DInfoAIEndPanel;

// What the units bound to an AI marker are told to do: attack, defend, patrol (kept for
// markers that carry it, not offered) or nothing. With the start and end panels it edits the
// marker's two conditions; Apply on any of the three writes both.
class FACEPLATE_API DInfoAICommandPanel final : public DInfoSubPanel
{
public:
    static constexpr int32_t c_Modes = 4;
    static constexpr int32_t c_Inactive = 3;
    static constexpr int32_t c_TimeLimit = 9000;
    static constexpr int32_t c_NoStart = 1000000;

    DInfoAICommandPanel();

    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    void SetElement(CBaseElement* element) override;                                                             // 72
    void ClearElement() override;                                                                                // 73

    void Update(CBaseElement* marker);
    // The marker's first and second condition from the three panels; the second is sent.
    void ApplyMarker();
    // Every panel of the three with the shown marker again.
    void RefreshAll();

    int32_t GetMode() const { return m_Mode; }
    DButton* GetModeButton(int32_t i) const { return m_Buttons[size_t(i)]; }
    DWnd* GetHighlight(int32_t i) const { return m_Highlights[size_t(i)]; }
    DButton* GetApplyButton() const { return m_Apply; }
    DInfoAIStartPanel* GetStartPanel() const;
    DInfoAIEndPanel* GetEndPanel() const;

private:
    DWnd* m_Header = nullptr;
    std::array<DButton*, c_Modes> m_Buttons{};
    std::array<DWnd*, c_Modes> m_Highlights{};
    std::array<DWnd*, c_Modes> m_Names{};
    std::array<DWnd*, c_Modes> m_Descriptions{};
    DButton* m_Apply = nullptr;
    int32_t m_Mode = c_Inactive;
    CAIMarkerElement* m_Marker = nullptr;  // not owned
    std::array<std::u16string, c_Modes> m_NameTexts;
    std::array<std::u16string, c_Modes> m_DescriptionTexts;
    std::u16string m_HeaderText;
};

// What the start and end panels share: a header that follows the command panel's mode, the
// mode buttons with their texts, Apply, and the marker shown, which the command panel hands
// them (SetElement goes through it). Interface thread only.
class FACEPLATE_API DInfoAIConditionPanel : public DInfoSubPanel
{
public:
    static constexpr int32_t c_MaxModes = 4;

    void SetElement(CBaseElement* element) override;  // 72
    void ClearElement() override;                     // 73

    int32_t GetMode() const { return m_Mode; }
    DButton* GetModeButton(int32_t i) const { return m_Buttons[size_t(i)]; }
    DButton* GetApplyButton() const { return m_Apply; }

protected:
    // `section` names the data's windows and texts ("Info AiStart", "Info AiEnd").
    DInfoAIConditionPanel(const char* section, int32_t modes);

    DInfoAICommandPanel* GetCommandPanel() const;
    // The header and the mode rows, created before the panel's own windows.
    void CreateModes();
    // The header text for the command panel's mode, which it returns (inactive without one).
    int32_t ShowHeader(const DInfoAICommandPanel* command);
    // The mode buttons take clicks while the command acts; then the chosen one is down.
    void ShowModes(bool editable);
    // Apply writes the marker; for any other click, the command panel that refreshes after it.
    DInfoAICommandPanel* TakeClick(DWnd* sender);
    // A click on a mode button other than the chosen one chooses it.
    bool PickMode(DWnd* sender);

    DWnd* m_Header = nullptr;
    std::array<DButton*, c_MaxModes> m_Buttons{};
    std::array<DWnd*, c_MaxModes> m_Texts{};
    DButton* m_Apply = nullptr;
    int32_t m_Mode = 0;
    CAIMarkerElement* m_Marker = nullptr;  // not owned
    std::array<std::u16string, 4> m_Headers;

private:
    const char* m_Section;
    int32_t m_Modes;
};

// When the marker's order starts: at once, at a time, after a delay or on an element.
class FACEPLATE_API DInfoAIStartPanel final : public DInfoAIConditionPanel
{
public:
    static constexpr int32_t c_Modes = 3;
    static constexpr int32_t c_MinDelay = 320;
    static constexpr int32_t c_MaxDelay = 86400;
    static constexpr uint32_t c_ActiveColour = 0xFFFFFFFF;
    static constexpr uint32_t c_InactiveColour = 0xFF969696;

    DInfoAIStartPanel();

    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26

    void Update(CBaseElement* marker);
    // The start time in mode 1, the delay in mode 2, else 0.
    int32_t GetStartValue() const;

    int32_t GetStartTime() const { return m_StartTime; }
    int32_t GetDelay() const { return m_Delay; }
    DButton* GetTimeLess() const { return m_Less1; }
    DButton* GetTimeMore() const { return m_More1; }
    DButton* GetDelayLess() const { return m_Less2; }
    DButton* GetDelayMore() const { return m_More2; }
    DWnd* GetTimeLabel() const { return m_Time1; }
    DWnd* GetDelayLabel() const { return m_Time2; }

private:
    DButton* m_Less1 = nullptr;
    DButton* m_More1 = nullptr;
    DButton* m_Less2 = nullptr;
    DButton* m_More2 = nullptr;
    DWnd* m_Time1 = nullptr;
    DWnd* m_Time2 = nullptr;
    int32_t m_StartTime = 0;
    int32_t m_Delay = 3600;
    CBaseElement* m_Target = nullptr;  // not owned
};

// When the marker's order ends: never, after a duration, or on the two marker events.
class FACEPLATE_API DInfoAIEndPanel final : public DInfoAIConditionPanel
{
public:
    static constexpr int32_t c_Modes = 4;
    static constexpr int32_t c_MinDuration = 60;

    DInfoAIEndPanel();

    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26

    void Update(CBaseElement* marker);

    int32_t GetDuration() const { return m_Duration; }
    DButton* GetLess() const { return m_Less; }
    DButton* GetMore() const { return m_More; }
    DWnd* GetTimeLabel() const { return m_Time; }

private:
    DButton* m_Less = nullptr;
    DButton* m_More = nullptr;
    DWnd* m_Time = nullptr;
    int32_t m_Duration = 3600;
};

// The tabbed side screen of the unit info window: up to four of its panels at a time, in the
// tab positions the caller chooses, showing the owner's current element. Interface thread.
class FACEPLATE_API DInfoExpanded final : public DWnd
{
public:
    static constexpr int32_t c_Panels = 11;  // numbers 1 to 10
    static constexpr int32_t c_Positions = 4;
    static constexpr int32_t c_AIPanel = 2;
    static constexpr int32_t c_RacePanel = 4;
    static constexpr int32_t c_ManagePanel = 5;
    static constexpr int32_t c_SanctuaryPanel = 7;
    static constexpr int32_t c_AICommandPanel = 8;
    static constexpr int32_t c_AIStartPanel = 9;
    static constexpr int32_t c_AIEndPanel = 10;
    static constexpr uint32_t c_PanelFlags = 0x51;

    bool Hide() override;                                                                                        // 2
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    virtual void SetElement(CBaseElement* element);                                                              // 72
    virtual void SetTabs(int32_t t0, int32_t t1, int32_t t2, int32_t t3, int32_t unused);                        // 73

    void SetOwner(DInfoMultiSelect* owner) { m_Owner = owner; }
    DInfoMultiSelect* GetOwner() const { return m_Owner; }
    DButton* GetTabButton(int32_t panel) const;
    DInfoSubPanel* GetPanel(int32_t panel) const;
    int32_t GetTab(int32_t position) const { return m_Tabs[size_t(position)]; }
    int32_t GetCurrentPosition() const { return m_Current; }
    bool IsExpanded() const { return m_IsExpanded; }
    DButton* GetExpandButton() const { return m_ExpandButton; }

private:
    std::array<DButton*, c_Panels> m_TabButtons{};
    std::array<DInfoSubPanel*, c_Panels> m_PanelWindows{};
    DButton* m_ExpandButton = nullptr;
    bool m_IsExpanded = true;
    std::pair<int32_t, int32_t> m_ExpandedAt{0, 0};
    std::pair<int32_t, int32_t> m_CollapsedAt{0, 0};
    std::array<int32_t, c_Positions> m_Tabs{};
    int32_t m_Current = -1;
    DInfoMultiSelect* m_Owner = nullptr;  // not owned
    DWnd* m_NameLabel = nullptr;
};
