/*
 * Checks the three panels that together edit the two conditional sentences of an AI marker: what
 * it does, when it starts and when it ends. SetElement reads the sentences into modes, times and
 * labels, clicks sent to OnNotify change them, and an Apply button writes both sentences back. The
 * panels depend on each other: the command panel's mode enables the other two, and the delay
 * limits the duration. The first sentence carries the command with its start, the second the end.
 */
#include <gtest/gtest.h>
#include <string>
#include "bedrock/ai/CALSentence.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/mmi/DInfoExpanded.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/tests/TInfoPanelFixture.h"
#include "rulebook/world/CAIMarkerElement.h"

namespace
{
// The three marker panels of a screen made from the sample section, showing the tabs 8, 9, 10.
class DInfoAIMarkerPanelsTest : public TInfoPanelFixture
{
protected:
    void SetUp() override
    {
        TInfoPanelFixture::SetUp();
        ASSERT_TRUE(Start());
        // The dynamic casts give null for a window of another class, so the asserts catch a wrong
        // window as well as an absent one.
        m_Screen = dynamic_cast<DInfoExpanded*>(m_Controller->CreateWndFromDat(u"Info Expanded Window", nullptr, 0));
        ASSERT_NE(m_Screen, nullptr);
        m_Screen->SetTabs(8, 9, 10, 0, 0);
        m_Command = dynamic_cast<DInfoAICommandPanel*>(m_Screen->GetPanel(DInfoExpanded::c_AICommandPanel));
        m_Start = dynamic_cast<DInfoAIStartPanel*>(m_Screen->GetPanel(DInfoExpanded::c_AIStartPanel));
        m_End = dynamic_cast<DInfoAIEndPanel*>(m_Screen->GetPanel(DInfoExpanded::c_AIEndPanel));
        ASSERT_TRUE(m_Command && m_Start && m_End);
        // Read once. Comparisons such as start == m_Now + 3600 hold only while the timer stands
        // still during the test.
        m_Now = int32_t(m_Core.GetTimer()->GetCurrentTimeTick());
    }
    CAIMarkerElement* Marker(uint32_t low, const CALSentence& first, const CALSentence& second)
    {
        // The position is set because Apply copies it into the first sentence's Var2, where a test
        // looks for it.
        auto* marker = Element<CAIMarkerElement>(low, CAIMarkerElement::c_ElementType, m_Client);
        marker->SetPosition(CMapLocation(nullptr, 11, 22));
        (void)marker->SetFirstCondition(first, false);
        (void)marker->SetSecondCondition(second, false);
        return marker;
    }
    // Fills only the fields the tests vary and leaves the rest at their defaults. The time goes
    // into Var1's first auxiliary value, the one read back with GetAuxData1.
    static CALSentence Condition(int32_t kind, int32_t time, int32_t verb)
    {
        CALSentence sentence;
        sentence.ConditionKind = kind;
        sentence.Var1.SetAuxData(time, 0);
        sentence.Verb = verb;
        return sentence;
    }

    DInfoExpanded* m_Screen = nullptr;
    DInfoAICommandPanel* m_Command = nullptr;
    DInfoAIStartPanel* m_Start = nullptr;
    DInfoAIEndPanel* m_End = nullptr;
    int32_t m_Now = 0;
};
}  // namespace

TEST_F(DInfoAIMarkerPanelsTest, TicksShowAsHoursAndMinutesWithTheirDays)
{
    // 90061 is 86400 + 3600 + 61: one day, one hour, one minute and a second that is dropped,
    // hence "1, 01:01". Without days the hours run on past 24 and give "25:01". Remainders are cut
    // off, not rounded, so 3599 is "00:59", and a day count of 0 is left out even when days are
    // asked for.
    const struct
    {
        int32_t m_Ticks;
        bool m_Days;
        const char16_t* m_Text;
    } cases[] = {
        {90061, true, u"1, 01:01"},
        {3599, true, u"00:59"},
        {86400, false, u"24:00"},
        {90061, false, u"25:01"},
        {0, true, u"00:00"},
        {320, false, u"00:05"},
        {86399, true, u"23:59"},
        {864000, true, u"10, 00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatTicksAsTime(c.m_Ticks, c.m_Days), c.m_Text) << c.m_Ticks;
}

TEST_F(DInfoAIMarkerPanelsTest, AFreshMarkerIsInactiveWithNothingToSet)
{
    // Two default sentences stand for a marker that was never given an order; the panels must read
    // them as inactive and not as an error.
    CAIMarkerElement* marker = Marker(0x6600, CALSentence(), CALSentence());
    m_Screen->SetElement(marker);
    EXPECT_EQ(m_Command->GetMode(), DInfoAICommandPanel::c_Inactive);
    EXPECT_TRUE(m_Command->GetModeButton(3)->IsDown());
    EXPECT_FALSE(m_Command->GetModeButton(2)->IsVisible()) << "patrol is not offered";
    // While the command is inactive there is nothing to time, so the modes and step buttons of
    // both other panels are locked.
    for (int32_t i = 0; i < DInfoAIStartPanel::c_Modes; ++i)
        EXPECT_FALSE(m_Start->GetModeButton(i)->IsEnabled()) << i;
    for (int32_t i = 0; i < DInfoAIEndPanel::c_Modes; ++i)
        EXPECT_FALSE(m_End->GetModeButton(i)->IsEnabled()) << i;
    for (DButton* button : {m_Start->GetTimeLess(), m_Start->GetTimeMore(), m_Start->GetDelayLess(),
                            m_Start->GetDelayMore(), m_End->GetLess(), m_End->GetMore()})
        EXPECT_FALSE(button->IsEnabled());
    EXPECT_EQ(m_Start->GetTimeLabel()->GetTextColor(), DInfoAIStartPanel::c_InactiveColour);
    // Choosing a command opens the start and end choices.
    m_Command->OnNotify(m_Command->GetModeButton(0), DButton::c_ClickEvent, 1);
    EXPECT_EQ(m_Command->GetMode(), 0);
    EXPECT_TRUE(m_Start->GetModeButton(1)->IsEnabled());
    EXPECT_TRUE(m_End->GetModeButton(1)->IsEnabled());
    EXPECT_TRUE(m_Command->GetHighlight(0)->IsVisible());
    EXPECT_FALSE(m_Command->GetHighlight(3)->IsVisible());
}

TEST_F(DInfoAIMarkerPanelsTest, ReadBackValuesAreClampedAndShown)
{
    // The start mode follows the first sentence's kind: alcAlways gives 0, alcFromTick 1 and
    // alcEveryTicks 2. The delay is held between 320 and 86400, so 100000 becomes 86400 and 300
    // becomes 320. The duration is at least 60 and at most the delay: the default of 3600 shrinks
    // to 320 in the second row, and the third is cut to its delay of 1200. A sentence without a
    // delay or duration of its own leaves 3600.
    const struct
    {
        const char* m_Name;
        CALSentence m_First, m_Second;
        int32_t m_StartMode, m_EndMode;
        int32_t m_Delay, m_Duration;
        const char16_t* m_DelayText;
        const char16_t* m_DurationText;
    } cases[] = {
        {"a long delay", Condition(alcEveryTicks, 100000, 273), CALSentence(), 2, 0, 86400, 3600, u"24:00",
         u"01:00"},
        {"a short delay", Condition(alcEveryTicks, 300, 273), CALSentence(), 2, 0, 320, 320, u"00:05", u"00:05"},
        {"a duration past the delay", Condition(alcEveryTicks, 1200, 272), Condition(alcFromTick, 6200, 10), 2, 1,
         1200, 1200, u"00:20", u"00:20"},
        {"a duration too short", Condition(alcAlways, 0, 272), Condition(alcFromTick, 30, 10), 0, 1, 3600, 60,
         u"01:00", u"00:01"},
        {"the end events", Condition(alcAlways, 0, 272), Condition(24, 0, 10), 0, 3, 3600, 3600, u"01:00", u"01:00"},
    };
    uint32_t low = 0x6600;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // A new marker with its own number for each row, so that nothing written for one row can
        // colour the next.
        m_Screen->SetElement(Marker(low++, c.m_First, c.m_Second));
        EXPECT_EQ(m_Start->GetMode(), c.m_StartMode);
        EXPECT_EQ(m_End->GetMode(), c.m_EndMode);
        EXPECT_EQ(m_Start->GetDelay(), c.m_Delay);
        EXPECT_EQ(m_End->GetDuration(), c.m_Duration);
        EXPECT_EQ(m_Start->GetDelayLabel()->GetText(), c.m_DelayText);
        EXPECT_EQ(m_End->GetTimeLabel()->GetText(), c.m_DurationText);
    }
    // A start time in the past is shown as now.
    m_Screen->SetElement(Marker(low++, Condition(alcFromTick, m_Now - 500, 273), CALSentence()));
    EXPECT_EQ(m_Start->GetMode(), 1);
    EXPECT_EQ(m_Start->GetStartTime(), m_Now);
    // The steps of Less and More: a minute a click.
    const int32_t delay = m_Start->GetDelay();
    m_Start->OnNotify(m_Start->GetModeButton(2), DButton::c_ClickEvent, 1);
    m_Start->OnNotify(m_Start->GetDelayMore(), DButton::c_ClickEvent, 1);
    EXPECT_EQ(m_Start->GetDelay(), delay + 60 * DMMIHandler::GetAmountStep(1));
}

TEST_F(DInfoAIMarkerPanelsTest, ApplyWritesBothConditionsFromTheThreePanels)
{
    CAIMarkerElement* marker = Marker(0x6600, CALSentence(), CALSentence());
    m_Screen->SetElement(marker);
    // The command comes first, because the start and end choices are disabled as long as the
    // marker is inactive.
    m_Command->OnNotify(m_Command->GetModeButton(1), DButton::c_ClickEvent, 1);
    m_Start->OnNotify(m_Start->GetModeButton(1), DButton::c_ClickEvent, 1);
    m_End->OnNotify(m_End->GetModeButton(1), DButton::c_ClickEvent, 1);
    const int32_t start = m_Start->GetStartTime();
    const int32_t duration = m_End->GetDuration();
    // A start time not set before is offered as one hour from now, and the duration as one hour
    // too.
    EXPECT_EQ(start, m_Now + 3600);
    EXPECT_EQ(duration, 3600);
    // Apply is pressed on the end panel alone, but the command and start values are collected from
    // the other panels.
    m_End->OnNotify(m_End->GetApplyButton(), DButton::c_ClickEvent, 1);
    const CALSentence& first = marker->GetFirstSentence();
    EXPECT_EQ(first.ConditionKind, alcFromTick);
    EXPECT_EQ(first.Var1.GetAuxData1(), start);
    EXPECT_EQ(first.Verb, 273);
    EXPECT_EQ(first.Var2, CVariant(marker->GetPosition()));
    EXPECT_EQ(first.Importance, DInfoAICommandPanel::c_TimeLimit);
    const CALSentence& second = marker->GetSecondSentence();
    EXPECT_EQ(second.ConditionKind, alcFromTick);
    // The end is stored as an absolute tick and not as a length: here m_Now + 3600 + 3600.
    EXPECT_EQ(second.Var1.GetAuxData1(), start + duration);
    EXPECT_EQ(second.Verb, 10);
    EXPECT_EQ(second.Var2, CVariant());
    EXPECT_EQ(second.Importance, DInfoAICommandPanel::c_TimeLimit);

    // Inactive at once: kind 2 without a target; the end that never comes keeps kind 1 and the
    // first sentence's operand.
    m_Command->OnNotify(m_Command->GetModeButton(3), DButton::c_ClickEvent, 1);
    m_Command->OnNotify(m_Command->GetModeButton(0), DButton::c_ClickEvent, 1);
    m_Start->OnNotify(m_Start->GetModeButton(0), DButton::c_ClickEvent, 1);
    m_End->OnNotify(m_End->GetModeButton(0), DButton::c_ClickEvent, 1);
    m_Command->OnNotify(m_Command->GetModeButton(3), DButton::c_ClickEvent, 1);
    // This time the command panel's own Apply button is used; it too must write both sentences.
    m_Command->OnNotify(m_Command->GetApplyButton(), DButton::c_ClickEvent, 1);
    EXPECT_EQ(marker->GetFirstSentence().ConditionKind, alcAlways);
    EXPECT_EQ(marker->GetFirstSentence().Verb, 0);
    EXPECT_EQ(marker->GetFirstSentence().Var2, CVariant());
    EXPECT_EQ(marker->GetSecondSentence().ConditionKind, 1);
    EXPECT_EQ(marker->GetSecondSentence().Verb, 10);

    // A start value of 0 stands for a start that does not come: now + 1,000,000.
    m_Command->OnNotify(m_Command->GetModeButton(1), DButton::c_ClickEvent, 1);
    m_Start->OnNotify(m_Start->GetModeButton(1), DButton::c_ClickEvent, 1);
    // The start can be stepped down to 0 only when the clock itself stands at 0, so this part
    // depends on m_Now. At a minute a click, 80 clicks are 4800, more than the 3600 a fresh start
    // begins with, so the value has to stop at 0 instead of going negative.
    if (m_Now == 0)
    {
        for (int32_t i = 0; i < 80; ++i)
            m_Start->OnNotify(m_Start->GetTimeLess(), DButton::c_ClickEvent, 1);
        ASSERT_EQ(m_Start->GetStartValue(), 0);
        m_Start->OnNotify(m_Start->GetApplyButton(), DButton::c_ClickEvent, 1);
        EXPECT_EQ(marker->GetFirstSentence().Var1.GetAuxData1(), DInfoAICommandPanel::c_NoStart);
    }
}
