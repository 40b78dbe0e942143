#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include "bedrock/identity/TUniqueID.h"
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/controls/DWnd.h"

class CBaseElement;
class DButton;
class DStatusBar;

// One row of the unit tree or the player list as the tree builds it: the element by id (looked
// up again whenever a line draws or takes a click), its place in the tree and the sort keys.
struct TTreeLineData
{
    std::u16string m_Text;
    std::u16string m_FullName;
    TUniqueID m_Element = NullElementID;
    int32_t m_SelectionValue = 0;
    int32_t m_Depth = 0;  // 0, 1 or 2
    uint8_t m_Alert = 0;  // injured or under attack
    uint8_t m_HasChildren = 0;
    uint32_t m_GroupKey = 0;
    uint32_t m_OrderKey = 0;
    int32_t m_InTree = 0;  // 1 for the unit tree's records
    int32_t m_YOffset = 0;
    int32_t m_Row = 0;
};

// The icon rectangles the lines show for formations, duties, ranks and diplomacy, read from
// the window file's "texNormal" of the sections the unit tree names.
struct TTreeLineIcons
{
    std::array<TGfxRect, 4> m_Rank{};
    TGfxRect m_TradeDialog{};
    std::array<TGfxRect, 10> m_Diplomacy{};
    std::array<TGfxRect, 4> m_Formation{};
    std::array<TGfxRect, 4> m_GroupDuty{};
    bool m_Read = false;

    // Missing sections give empty rectangles.
    static TTreeLineIcons Read();
    // Read once for the lines whose owner gives none.
    static const TTreeLineIcons& Shared();
};

// A line of the unit tree: one element's icon, bars and state signs, with the mouse actions
// on it (select, drag, centre, trade, take command). Elements are read when the line is
// invalidated and when it takes input, on the interface thread under the timer's tick lock;
// an invalidation without the tick lock keeps what the last fill showed.
class FACEPLATE_API DTreeLine : public DWnd
{
public:
    static constexpr int32_t c_DefaultMaxNameLength = 5;
    static constexpr int32_t c_LongestNameLength = 15;
    static constexpr int32_t c_DefaultBannerCount = 16;
    static constexpr int32_t c_BannerWidth = 36;
    static constexpr int32_t c_BannerTop = 661;
    static constexpr int32_t c_BannerBottom = 697;
    static constexpr int32_t c_DeadIcon = 51;
    static constexpr int32_t c_DragIconSize = 3;
    static constexpr int32_t c_AllyHostilityMax = 31;
    static constexpr int32_t c_PromoteRank = 3;
    static constexpr int32_t c_PromoteRankEntry = 4;
    enum TIconSize : int32_t
    {
        isNormal = 0,
        isSubordinate = 1,
        isSmall = 2,
    };

    DTreeLine();
    ~DTreeLine() override;                                                                                       // 3
    void Invalidate() override;                                                                                  // 5
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    bool OnMouseMove(uint32_t keys, int32_t x, int32_t y) override;                                              // 54
    bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y) override;                                            // 59
    bool OnRButtonDown(uint32_t keys, int32_t x, int32_t y) override;                                            // 61
    bool OnLButtonDblClk(uint32_t keys, int32_t x, int32_t y) override;                                          // 62
    bool OnDrop(uint32_t keys, int32_t x, int32_t y, DWnd* dragged) override;                                    // 66
    virtual void FillOther(CBaseElement* element);                                                               // 72
    virtual void FillUnit(CBaseElement* element);                                                                // 73
    virtual void FillPlace(CBaseElement* element);                                                               // 74
    virtual void FillPlayer(CBaseElement* element);                                                              // 75

    // Copies the record and the mode; the names come from the element's display name.
    void SetText(const TTreeLineData& record, int32_t mode);

    const TTreeLineData& GetRecord() const { return m_Record; }
    int32_t GetMode() const { return m_Mode; }
    int32_t GetIconSize() const { return m_IconSize; }
    int32_t GetMaxNameLength() const { return m_MaxNameLength; }
    int32_t GetBannerCount() const { return m_BannerCount; }
    // The record's element, null when it is gone.
    CBaseElement* GetElement() const;
    // The line counts as selected by the controller.
    bool IsSelected() const;
    // The owner's icon rectangles (null: read from the window file once).
    void SetIcons(const TTreeLineIcons* icons) { m_Icons = icons; }
    const TTreeLineIcons& Icons() const;

    DWnd* GetHighlight() const { return m_Highlight; }
    DStatusBar* GetLifeBar() const { return m_LifeBar; }
    DStatusBar* GetSunpowerBar() const { return m_SunpowerBar; }
    DWnd* GetIcon() const { return m_Icon; }
    DWnd* GetBannerIcon() const { return m_BannerIcon; }
    DWnd* GetUnderAttackWindow() const { return m_UnderAttack; }
    DWnd* GetAllyWindow() const { return m_Ally; }
    DWnd* GetTradeWantedWindow() const { return m_TradeWanted; }
    DWnd* GetInjuredSign() const { return m_InjuredSign; }
    DWnd* GetSanctuarySign() const { return m_SanctuarySign; }
    DWnd* GetLevelSign() const { return m_LevelSign; }
    DWnd* GetPromoteSign() const { return m_PromoteSign; }
    // The texture cell the banner icon shows last.
    const TGfxRect& GetBannerCell() const { return m_BannerCell; }

    // What the lines do to the tree window after a click; set by the window that shows them.
    static void SetTreeRefresh(std::function<void()> refresh);
    static void RefreshTreeWindow();
    // The blink phase of the player lines: set on odd core ticks.
    static bool IsBlinkTick();
    // The formation and duty values the buttons step to.
    static int32_t NextFormation(int32_t formation);
    static int32_t NextDuty(uint32_t duty);
    // The icons that show them.
    static int32_t FormationIcon(int32_t formation);
    static int32_t DutyIcon(uint32_t duty);
    // The element may be read now (the tick lock held, or no timer).
    static bool CanReadElements();
    // The settings as the lines take them: names of 16 or more cut at 15, at least one banner.
    static int32_t NameLengthFromSetting(int32_t setting);
    static int32_t BannerCountFromSetting(int32_t setting);

protected:
    // The window texture the sections' pictures come from (-1 without a controller).
    static int32_t WindowTexture();
    void ShowIf(DWnd* window, bool shown);
    // The element's type/subtype icon (icon `icon` of the sheet when not -1) at the line's size.
    void ShowTypeIcon(CBaseElement* element, int32_t icon = -1);
    void HideSigns();
    // The fill by the element's type.
    void Fill(CBaseElement* element);

    DWnd* m_Highlight = nullptr;
    DStatusBar* m_LifeBar = nullptr;
    DStatusBar* m_SunpowerBar = nullptr;
    DWnd* m_Icon = nullptr;
    DWnd* m_BannerIcon = nullptr;
    DWnd* m_UnderAttack = nullptr;
    DWnd* m_UnderAttackNormal = nullptr;
    DWnd* m_UnderAttackMedium = nullptr;
    DWnd* m_Ally = nullptr;
    DWnd* m_TradeWanted = nullptr;
    DWnd* m_TradeWantedMedium = nullptr;
    DWnd* m_TradeWantedNormal = nullptr;
    DWnd* m_InjuredSign = nullptr;
    DWnd* m_SanctuarySign = nullptr;
    DWnd* m_LevelSign = nullptr;
    DWnd* m_PromoteSign = nullptr;
    TTreeLineData m_Record;
    int32_t m_Mode = 0;
    int32_t m_IconSize = isNormal;
    int32_t m_MaxNameLength = c_DefaultMaxNameLength;
    int32_t m_BannerCount = c_DefaultBannerCount;
    const TTreeLineIcons* m_Icons = nullptr;  // not owned
    TGfxRect m_BannerCell{};

private:
    // A child's invalidation reaches the line again while it fills.
    bool m_Filling = false;
};

// The full line of the unit tree: the base's signs plus a guide line, collapse and expand,
// formation and duty buttons, three rank icons and the name label.
class FACEPLATE_API DTreeLineSingle : public DTreeLine
{
public:
    static constexpr uint32_t c_GuideFlags = 0x14A;
    static constexpr uint32_t c_GuideColour = 0xFFAAAAAA;
    static constexpr int32_t c_RankIcons = 3;
    static constexpr int32_t c_PlayerNameHeight = 2;

    DTreeLineSingle();
    bool Hide() override;                                                                                        // 2
    ~DTreeLineSingle() override;                                                                                 // 3
    void Invalidate() override;                                                                                  // 5
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    void FillOther(CBaseElement* element) override;                                                              // 72
    void FillUnit(CBaseElement* element) override;                                                               // 73
    void FillPlace(CBaseElement* element) override;                                                              // 74
    void FillPlayer(CBaseElement* element) override;                                                             // 75

    DWnd* GetGuideLine() const { return m_GuideLine; }
    DButton* GetCollapseButton() const { return m_Collapse; }
    DButton* GetExpandButton() const { return m_Expand; }
    DButton* GetFormationButton() const { return m_Formation; }
    DButton* GetGroupDutyButton() const { return m_GroupDuty; }
    DWnd* GetRankIcon(int32_t i) const { return m_Ranks[size_t(i)]; }
    DWnd* GetNameLabel() const { return m_NameLabel; }
    DWnd* GetCommanderIcon() const { return m_CommanderIcon; }
    DWnd* GetSubordinateIcon() const { return m_SubordinateIcon; }
    const std::u16string& GetFormationHint(int32_t i) const { return m_FormationHints[size_t(i)]; }
    const std::u16string& GetDutyHint(int32_t i) const { return m_DutyHints[size_t(i)]; }
    // What the buttons and rank icons show last: icon numbers and the rank tier.
    int32_t GetShownFormationIcon() const { return m_ShownFormation; }
    int32_t GetShownDutyIcon() const { return m_ShownDuty; }
    int32_t GetShownRankTier() const { return m_ShownRankTier; }

private:
    void HideButtons();
    void HideRanks();
    void ShowButtonIcon(DButton* button, const TGfxRect& rect, const std::u16string& hint);

    DWnd* m_GuideLine = nullptr;
    DButton* m_Collapse = nullptr;
    DButton* m_Expand = nullptr;
    DButton* m_Formation = nullptr;
    DButton* m_GroupDuty = nullptr;
    std::array<DWnd*, c_RankIcons> m_Ranks{};
    DWnd* m_NameLabel = nullptr;
    DWnd* m_CommanderIcon = nullptr;
    DWnd* m_SubordinateIcon = nullptr;
    std::array<std::u16string, 4> m_FormationHints;
    std::array<std::u16string, 4> m_DutyHints;
    TGfxRect m_NameRect{};
    int32_t m_ShownFormation = -1;
    int32_t m_ShownDuty = -1;
    int32_t m_ShownRankTier = -1;
};

// A compact line: icon, bars and signs at the small size, two of them to a row.
class FACEPLATE_API DTreeLineSmall : public DTreeLine
{
public:
    DTreeLineSmall();
    ~DTreeLineSmall() override;                                                                                  // 3
    void Invalidate() override;                                                                                  // 5
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
};

// One row of the unit tree holding up to two compact lines, one below the other.
class FACEPLATE_API DTreeLineMulti : public DWnd
{
public:
    static constexpr int32_t MAX_MULTI_UNITS = 2;

    DTreeLineMulti();
    ~DTreeLineMulti() override;                                                                                  // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9

    // Shows the first `count` lines (0 to 2) and hides the others.
    void ShowCount(int32_t count);
    void SetLine(int32_t index, const TTreeLineData& record, int32_t mode);
    DTreeLineSmall* GetLine(int32_t index) const { return m_Lines[size_t(index)]; }

private:
    std::array<DTreeLineSmall*, MAX_MULTI_UNITS> m_Lines{};
};

// A line of the player list: the diplomacy button (blinking while the two sides' values are
// far apart) and the player's name.
class FACEPLATE_API DTreeLinePlayer : public DWnd
{
public:
    static constexpr int32_t c_BlinkDifference = 32;

    // What the player list hands a line.
    struct TPlayerRecord
    {
        TUniqueID m_Player = NullElementID;
        std::u16string m_Name;
        uint32_t m_Key = 0;
        int32_t m_Value = 0;
    };

    DTreeLinePlayer();
    ~DTreeLinePlayer() override;                                                                                 // 3
    void Invalidate() override;                                                                                  // 5
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y) override;                                            // 59
    bool OnLButtonDblClk(uint32_t keys, int32_t x, int32_t y) override;                                          // 62

    void SetPlayer(const TPlayerRecord& record);
    CBaseElement* GetPlayer() const;
    const TUniqueID& GetPlayerID() const { return m_Player; }
    DButton* GetDiplomacyButton() const { return m_Diplomacy; }
    DWnd* GetNameLabel() const { return m_NameLabel; }
    DWnd* GetHighlight() const { return m_Highlight; }
    // The diplomacy level shown last (0 to 4).
    int32_t GetShownLevel() const { return m_ShownLevel; }
    void SetIcons(const TTreeLineIcons* icons) { m_Icons = icons; }
    // The diplomatic state 0 (war) to 4 (alliance) of a hostility; -1 (no relation) is 2.
    static int32_t DiplomacyValueToLevel(int32_t value);

private:
    DWnd* m_NameLabel = nullptr;
    DButton* m_Diplomacy = nullptr;
    DWnd* m_Highlight = nullptr;
    TUniqueID m_Player = NullElementID;
    std::u16string m_Name;
    uint32_t m_Key = 0;
    int32_t m_Value = 0;
    int32_t m_ShownLevel = -1;
    const TTreeLineIcons* m_Icons = nullptr;  // not owned
    bool m_Filling = false;
};

// The item lines of the sanctuary and mineral pages: full lines with no background whose
// click only tells the page, and whose right click and double click are a plain window's.
class FACEPLATE_API DTreeLineItem : public DTreeLineSingle
{
public:
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y) override;                                            // 59
    bool OnRButtonDown(uint32_t keys, int32_t x, int32_t y) override;                                            // 61
    bool OnLButtonDblClk(uint32_t keys, int32_t x, int32_t y) override;                                          // 62
};

class FACEPLATE_API DSanctuaryItem : public DTreeLineItem
{
};

class FACEPLATE_API DMineralItem : public DTreeLineItem
{
};
