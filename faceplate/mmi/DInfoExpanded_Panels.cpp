/*
 * Shows a unit's attributes in two panels: a read-only one for race units, and one where the
 * player spends a hero's glory points and picks a banner. In the second, clicks on the add and
 * subtract buttons change pending counters, and SetElement redraws the numbers from the hero's
 * live attributes plus those counters. The hero is sent nothing until Apply builds a request from
 * them. The counters survive a refresh of the same hero, while another hero or a changed glory
 * total discards them. Create has to run before SetElement, which writes into the labels made
 * there.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "faceplate/mmi/DInfoExpanded.h"
#include "faceplate/mmi/DInfoMultiSelect.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/unit/CRaceUnit.h"

namespace
{
constexpr uint32_t c_LabelFlags = 0x62;
constexpr uint32_t c_RowFlags = 0x215A;
constexpr int32_t c_SpeedByte = 0;
constexpr int32_t c_RankByte = 12;
constexpr int32_t c_AffinityByte = 13;
constexpr int32_t c_CommandBonusByte = 17;
constexpr int32_t c_FirstRaceByte = 32;
constexpr int32_t c_BannerByte = 52;
constexpr int32_t c_ExperienceShort = 4;
constexpr int32_t c_GloryShort = 8;
constexpr uint32_t c_Keep = DWnd::c_NoColour;

DMMIHandler* Controller()
{
    return DMMIHandler::GetInstance();
}

// Without a controller the key itself is widened character by character and returned, so the label
// shows its key instead of staying blank.
std::u16string Text(const char* key)
{
    DMMIHandler* controller = Controller();
    return controller ? controller->GetText(key) : std::u16string(key, key + std::char_traits<char>::length(key));
}

std::u16string AttributeName(int32_t i)
{
    CContentGlobals* content = CoreGlobals ? CoreGlobals->GetContentGlobals() : nullptr;
    return content ? content->GetAttributeName(unsigned(i)) : std::u16string();
}

DValueLabel* MakeLabel(DWnd* parent, const TGfxRect& rect, int32_t column, const std::u16string& caption,
                       uint32_t valueColour = c_Keep)
{
    auto* label = new DValueLabel();
    (void)label->CreateValueLabel(u"", c_LabelFlags, &rect, column, parent, 0);
    label->SetCaptionAndText(caption.c_str(), u"", valueColour);
    return label;
}

// The cast reads the attribute as a signed 16-bit number, so a raw 0xFFFF counts as -1.
int32_t GloryOf(CHeroUnit& hero)
{
    return int16_t(hero.GetShortAttribute(c_GloryShort));
}

// Gives null when there is no controller or when the created window is not a T, so callers test
// the result before using it.
template <class T>
T* FromDat(DWnd* parent, const char16_t* section)
{
    DMMIHandler* controller = Controller();
    return controller ? dynamic_cast<T*>(controller->CreateWndFromDat(section, parent, controller->GetTextureSlot(0)))
                      : nullptr;
}
}  // namespace

// Race info panel.

bool DInfoRacePanel::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool created = DInfoSubPanel::Create(name, flags, rect, parent, id);
    m_Rank = MakeLabel(this, {5, 5, 155, 25}, 130, Text("Info Race Rank"), c_RankColour);
    m_Experience = MakeLabel(this, {5, 25, 155, 45}, 130, Text("Info Race XP"));
    for (int32_t i = 0; i < c_Attributes; ++i)
    {
        // Row i spans y from 45 + 20i to 65 + 20i, so row 2 lies between 85 and 105. The speed
        // label starts at 185, which leaves room for seven rows.
        m_Attributes[size_t(i)] = MakeLabel(this, {5, 45 + 20 * i, 155, 65 + 20 * i}, 130, AttributeName(i));
        m_Bonuses[size_t(i)] = MakeLabel(this, {160, 45 + 20 * i, 210, 65 + 20 * i}, 20, u"");
    }
    m_Speed = MakeLabel(this, {5, 185, 205, 205}, 130, Text("Info Race Speed"));
    m_Sight = MakeLabel(this, {5, 205, 205, 225}, 130, Text("Info Race LineOfSight"));
    m_Glory = MakeLabel(this, {210, 5, 410, 25}, 160, Text("Info Race Glory Points"));
    return created;
}

// Precondition: the element is a race unit, because the cast result is dereferenced right after
// the assertion.
void DInfoRacePanel::SetElement(CBaseElement* element)
{
    auto* unit = dynamic_cast<CRaceUnit*>(element);
    QV_ASSERT_TEXT(unit && element->IsElementOfType(CRaceUnit::c_ElementType), "Expanded info element is not a race unit",
                   lmMMI);
    // 1
    m_Unit = unit;
    // 2, 3
    m_Rank->SetPair(unit->GetCharAttribute(c_RankByte), 0);
    m_Experience->SetNumber(unit->GetShortAttributeLong(c_ExperienceShort));
    // 4
    for (int32_t i = 0; i < c_Attributes; ++i)
    {
        m_Attributes[size_t(i)]->SetNumber(unit->GetCharAttribute(c_FirstRaceByte + i));
        // Cleared for each row first, since the bonus may have belonged to another attribute, or
        // to another unit, at the last refresh.
        m_Bonuses[size_t(i)]->SetCaptionAndText(u"", u"", c_Keep);
    }
    // 5
    const int32_t bonus = unit->GetCharAttribute(c_CommandBonusByte);
    const int32_t affinity = unit->GetCharAttribute(c_AffinityByte);
    // The stored attribute already includes the command bonus, so the two are shown apart. With a
    // stored value of 18 and a bonus of 3, the row reads 15 and +3. An affinity at or beyond
    // c_Attributes has no row and is skipped.
    if (bonus != 0 && affinity < c_Attributes)
    {
        m_Attributes[size_t(affinity)]->SetNumber(unit->GetCharAttribute(c_FirstRaceByte + affinity) - bonus);
        m_Bonuses[size_t(affinity)]->SetCaptionAndNumber(u"+", bonus, c_BonusColour);
    }
    // 6
    m_Speed->SetNumber(unit->GetCharAttribute(c_SpeedByte));
    m_Sight->SetNumber(unit->GetLOSRange());
    // Glory is read from heroes only; any other race unit shows 0.
    auto* hero = dynamic_cast<CHeroUnit*>(unit);
    m_Glory->SetNumber(hero && unit->IsElementOfType(CHeroUnit::c_ElementType) ? GloryOf(*hero) : 0);
}

// Management panel.

DInfoManagePanel::DInfoManagePanel()
    : m_BannerCount(CoreGlobals ? CoreGlobals->GetIntFromStringTable("MMI", "BannerCount", 16, "MMI/MMI.dat") : 16)
{
}

// Builds one striped row per attribute with its label and two buttons as children of the row, then
// the controls below. Windows made by FromDat may be null, which is why the other methods check
// them.
bool DInfoManagePanel::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool created = DInfoSubPanel::Create(name, flags, rect, parent, id);
    CContentGlobals* content = CoreGlobals ? CoreGlobals->GetContentGlobals() : nullptr;
    (void)FromDat<DWnd>(this, u"Info Manage Seperator Upper");
    for (int32_t i = 0; i < c_Attributes; ++i)
    {
        auto* row = new DWnd();
        // Row i starts at y = 2 + 18i and is 18 high, so row 3 spans 56 to 74 and the rows touch
        // without a gap.
        const TGfxRect place{0, 2 + 18 * i, 148, 20 + 18 * i};
        (void)row->Create(u"Info Manage Row", c_RowFlags, &place, this, 0);
        if (content)
            (void)row->SetHelpText(content->GetAttributeTooltip(unsigned(i)));
        const uint32_t back = i % 2 ? c_OddRow : c_EvenRow;
        row->SetBackColors(back, back, back, back);
        m_Rows[size_t(i)] = row;
        m_Values[size_t(i)] = MakeLabel(row, {2, 0, 120, 18}, 96, AttributeName(i), c_PendingColour);
        m_Subtract[size_t(i)] = FromDat<DButton>(row, u"Info Manage Sub Trait");
        m_Add[size_t(i)] = FromDat<DButton>(row, u"Info Manage Add Trait");
        if (m_Subtract[size_t(i)])
            (void)m_Subtract[size_t(i)]->Move(120, 3, true);
        if (m_Add[size_t(i)])
            (void)m_Add[size_t(i)]->Move(132, 3, true);
    }
    m_Glory = MakeLabel(this, {2, 132, 97, 152}, 72, Text("Info Manage Glory Points"), c_GloryColour);
    m_Apply = FromDat<DButton>(this, u"Info Manage Apply");
    m_Cancel = FromDat<DButton>(this, u"Info Manage Cancel");
    m_BannerNext = FromDat<DButton>(this, u"Info Manage Banner Next");
    m_BannerPrev = FromDat<DButton>(this, u"Info Manage Banner Prev");
    m_BannerWindow = FromDat<DWnd>(this, u"Info Manage Banner Window");
    m_BannerLabel = FromDat<DWnd>(this, u"Info Manage Banner Label");
    (void)FromDat<DWnd>(this, u"Info Manage Seperator Lower");
    return created;
}

// Keeps the rule that m_TotalPending equals the sum of m_PendingPoints; AddPoint and RemovePoint
// change both by the same cost.
void DInfoManagePanel::ClearPending()
{
    m_PendingPoints.fill(0);
    m_PendingGain.fill(0);
    m_TotalPending = 0;
}

// Needs m_Hero to be set, so SetElement stores the hero before calling this. Pending gains are
// left out because the counters have just been cleared.
void DInfoManagePanel::ShowRawAttributes()
{
    for (int32_t i = 0; i < c_Attributes; ++i)
        if (m_Values[size_t(i)])
            m_Values[size_t(i)]->SetNumber(m_Hero->GetCharAttribute(c_FirstRaceByte + i));
}

void DInfoManagePanel::EnableControls(bool enable)
{
    for (DButton* button : {m_Apply, m_Cancel, m_BannerNext, m_BannerPrev})
        if (button)
            button->Enable(enable, true);
    for (int32_t i = 0; i < c_Attributes; ++i)
        for (DButton* button : {m_Add[size_t(i)], m_Subtract[size_t(i)]})
            if (button)
                button->Enable(enable, true);
}

// Serves both for a newly chosen hero and for repeated refreshes of the same one. A refresh with
// an unchanged glory total keeps the pending points and the chosen banner, so the player's unsent
// choices are not lost.
void DInfoManagePanel::SetElement(CBaseElement* element)
{
    auto* hero = dynamic_cast<CHeroUnit*>(element);
    QV_ASSERT_TEXT(hero && element->IsElementOfType(CHeroUnit::c_ElementType), "Expanded info element is not a hero",
                   lmMMI);
    // 1
    if (hero != m_Hero)
    {
        m_Hero = hero;
        ClearPending();
        m_Banner = hero->GetCharAttribute(c_BannerByte);
        ShowRawAttributes();
        m_GlorySnapshot = GloryOf(*hero);
    }
    // 2
    if (GloryOf(*hero) != m_GlorySnapshot)
    {
        // The hero's glory moved since the snapshot, so the pending points were planned against an
        // outdated budget and are dropped. With a snapshot of 40 and a hero now at 25, the
        // counters go to zero and 25 becomes the new budget. The chosen banner stays.
        ClearPending();
        ShowRawAttributes();
        m_GlorySnapshot = GloryOf(*hero);
    }
    // 3
    if (m_Glory)
        m_Glory->SetNumber(m_GlorySnapshot - m_TotalPending);
    // 4
    for (int32_t i = 0; i < c_Attributes; ++i)
    {
        const int32_t value = hero->GetCharAttribute(c_FirstRaceByte + i);
        // A pending gain takes precedence over the comparison with the base score. Without one, a
        // base of 12 and a value of 10 give c_BelowBaseColour, and equal numbers keep the plain
        // colour.
        uint32_t colour = c_PlainColour;
        if (m_PendingGain[size_t(i)] != 0)
            colour = c_PendingColour;
        else if (const int32_t base = hero->GetBaseTraitScore(i); base > value)
            colour = c_BelowBaseColour;
        else if (base < value)
            colour = c_AboveBaseColour;
        if (m_Values[size_t(i)])
            m_Values[size_t(i)]->SetNumber(value + m_PendingGain[size_t(i)], colour);
    }
    // 5
    DMMIHandler* controller = Controller();
    if (m_BannerWindow)
    {
        if (m_Banner == 0 || !controller)
            (void)m_BannerWindow->Hide();
        else
        {
            // Banner 0 means none and hides the window, so icons are counted from banner 1: banner
            // 3 uses icon 2.
            const TGfxRect icon = controller->GetResources().GetIconRect(m_Banner - 1, c_BannerSheet);
            m_BannerWindow->SetTexture(controller->GetIconTexture(), &icon);
            (void)m_BannerWindow->Show();
        }
    }
    // 6
    const bool alive = hero->GetElementState() >= esPresent;
    // The Apply button stands for the state of all the controls, so they are switched only when
    // that state differs from the hero's. If Apply is missing, a present hero switches the others
    // on at each refresh.
    const bool enabled = m_Apply && m_Apply->IsEnabled();
    if (alive != enabled)
        EnableControls(alive);
}

// Forgetting the hero makes the next SetElement treat even the same hero as new and discard the
// pending points.
void DInfoManagePanel::ClearElement()
{
    m_Hero = nullptr;
}

// Returns the points one click costs and the whole attribute gain they bring. A result of {0, 0}
// means no step is possible, and both callers refuse it.
std::pair<int32_t, int32_t> DInfoManagePanel::StepOf(CHeroUnit& hero, int32_t i)
{
    const int32_t step = hero.GetBaseRacialTraitCost();
    // Single precision, as the server counts: adding and removing a point mirror each other.
    const float perStep = hero.GetTraitGain(step, i);
    // The added 0.1 keeps truncation from losing a point when the quotient falls just under a
    // whole number. With a step of 10 and a gain of 2.5 for it, 10.1 / 2.5 = 4.04, so one click
    // costs 4 points.
    const float cost = (float(step) + 0.1f) / perStep;
    // A gain of zero makes the quotient infinite and a negative gain puts it below 1; both must be
    // caught before the conversion to an integer.
    if (!std::isfinite(cost) || cost < 1.f || cost > float(INT32_MAX))
        return {0, 0};
    const int32_t points = int32_t(cost);
    return {points, int32_t(hero.GetTraitGain(points, i))};
}

// Refuses a step that the unspent glory cannot pay: with a snapshot of 12 and 8 points pending, 4
// are left and a cost of 5 fails. A refusal changes no counter.
bool DInfoManagePanel::AddPoint(int32_t i)
{
    if (!m_Hero || i < 0 || i >= c_Attributes)
        return false;
    const auto [cost, gain] = StepOf(*m_Hero, i);
    if (cost <= 0 || m_GlorySnapshot - m_TotalPending < cost)
        return false;
    // The limit is checked against the base score plus pending gains, not the current value. A
    // base of 14, a pending gain of 2 and a step of 1 reach 17, which a maximum of 16 refuses;
    // reaching the maximum exactly is allowed.
    const int32_t reached = int32_t(m_Hero->GetTraitGain(m_PendingPoints[size_t(i)], i)) +
                            m_Hero->GetBaseTraitScore(i) + gain;
    if (reached > m_Hero->GetMaxAttribute(i))
        return false;
    m_TotalPending += cost;
    m_PendingPoints[size_t(i)] += cost;
    m_PendingGain[size_t(i)] += gain;
    return true;
}

// Takes back pending points only, so an attribute cannot be lowered below what the hero already
// has.
bool DInfoManagePanel::RemovePoint(int32_t i)
{
    if (!m_Hero || i < 0 || i >= c_Attributes)
        return false;
    const auto [cost, gain] = StepOf(*m_Hero, i);
    if (cost <= 0 || m_PendingPoints[size_t(i)] - cost < 0)
        return false;
    m_TotalPending -= cost;
    m_PendingPoints[size_t(i)] -= cost;
    m_PendingGain[size_t(i)] -= gain;
    return true;
}

// Sends the pending points, the name if it was changed, and the banner. The counters are not
// cleared here; SetElement does that once the hero's glory total differs from the snapshot.
void DInfoManagePanel::Apply()
{
    if (!m_Hero)
        return;
    CHeroUnit::TGloryRequest request;
    for (int32_t i = 0; i < c_Attributes; ++i)
        request.m_TraitPoints[i] = m_PendingPoints[size_t(i)];
    request.m_Skill = 0;
    DInfoMultiSelect* owner = m_Screen ? m_Screen->GetOwner() : nullptr;
    DInputBox* field = owner ? owner->GetNameField() : nullptr;
    if (field)
    {
        // The name is cut to the allowed length before the comparison, and an empty or unchanged
        // name is left out of the request.
        const std::u16string name = field->GetText().substr(0, size_t(CHeroUnit::c_MaxNameLength));
        if (!name.empty() && name != m_Hero->GetName())
            request.m_Name = name;
    }
    (void)m_Hero->SendSpendGloryPointsMsg(request);
    (void)m_Hero->SendChangeBannerIndexMsg(uint8_t(m_Banner));
}

void DInfoManagePanel::OnNotify(DWnd* sender, int32_t, int32_t)
{
    // A button that could not be created is null, so a null sender would match it in the
    // comparisons below.
    if (!sender || !m_Hero)
        return;
    for (int32_t i = 0; i < c_Attributes; ++i)
    {
        const bool add = sender == m_Add[size_t(i)];
        if (!add && sender != m_Subtract[size_t(i)])
            continue;
        if (!(add ? AddPoint(i) : RemovePoint(i)))
            return;
        if (m_Values[size_t(i)])
            m_Values[size_t(i)]->SetNumber(m_Hero->GetCharAttribute(c_FirstRaceByte + i) + m_PendingGain[size_t(i)]);
        if (m_Glory)
            m_Glory->SetNumber(m_GlorySnapshot - m_TotalPending);
        // Same hero, so the counters stay; this call recolours the row that was just changed.
        SetElement(m_Hero);
        if (GetParent())
            GetParent()->Invalidate();
        return;
    }
    if (sender == m_BannerPrev || sender == m_BannerNext)
    {
        // At least 1, because a count of 0 would wrap the index to -1. With 16 banners the index
        // wraps from 15 to 0 and from 0 to 15.
        const int32_t count = std::max(m_BannerCount, 1);
        m_Banner = sender == m_BannerPrev ? (m_Banner + 1 >= count ? 0 : m_Banner + 1)
                                          : (m_Banner - 1 < 0 ? count - 1 : m_Banner - 1);
        SetElement(m_Hero);
    }
    else if (sender == m_Cancel)
    {
        // With m_Hero cleared first, SetElement takes the hero as new and reads banner, attributes
        // and glory afresh, which undoes the unsent choices.
        CHeroUnit* hero = m_Hero;
        m_Hero = nullptr;
        SetElement(hero);
    }
    else if (sender == m_Apply)
        Apply();
    else
        return;
    if (GetParent())
        GetParent()->Invalidate();
}
