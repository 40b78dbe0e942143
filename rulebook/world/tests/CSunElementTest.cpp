/*
 * Exercises the sun element from outside: how it formats ticks as time, loads its constants, reads
 * its part of a Create Instance message, steps its clock and reacts to being killed. Most tests
 * call Start, put a sun under the global root with MakeSun, then feed it a message whose last
 * bytes InstanceMsg has rewritten. Results are read back through the sun's getters, the recorded
 * front-end posts and the client's log. Files that Start loads have to be written before it, and
 * each message built here is released with CMsg_delete.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/world/CSunElement.h"
#include "wirebus/CMsg.h"

class CSunElementTest : public TContentFixture
{
protected:
    // The recording handler in the clock test is a local of the test body and is gone by the time
    // this runs, so the core's pointer to it is cleared before the base teardown can use the core.
    void TearDown() override
    {
        m_Core.m_MMIController = nullptr;
        TContentFixture::TearDown();
    }

    // The low part becomes the id that later shows up in hexadecimal in the log, so 0x5000 is "sun
    // 5000" there. Suns that exist side by side in one test take different low parts.
    CSunElement* MakeSun(uint32_t low)
    {
        auto* sun = CreateElementInChunk<CSunElement>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(low, 0),
                                                      false);
        EXPECT_NE(sun, nullptr);
        static_cast<CBTreeElement*>(m_Core.GetGlobalRoot())->InsertChild(*sun);
        return sun;
    }

    // A Create Instance of `sun` whose sun part says colour and ticks left; `cut` bytes
    // shorter when asked.
    CMsg* InstanceMsg(CSunElement& sun, int32_t color, int16_t ticksLeft, size_t cut = 0)
    {
        // Starting from a message the sun built itself keeps everything ahead of the sun's part
        // valid, so a refusal can only come from the bytes changed below. The caller owns the
        // result and must delete it.
        CMsg* msg = sun.BuildCreateInstanceMsg();
        EXPECT_NE(msg, nullptr);
        // The sun's part is the tail of the message, so its offset is counted back from the end.
        // The four writes fill 4 + 2 + 2 + 2 = 10 bytes in the order the reader expects.
        const size_t at = msg->GetDataLen() - CSunElement::c_InstancePartBytes;
        CByteWriter writer(msg->GetBody() + at, CSunElement::c_InstancePartBytes);
        writer.WriteI32(color);
        writer.WriteI16(ticksLeft);
        // These two fixed numbers come back as GetValueOne and GetValueTwo; the negative one shows
        // whether 16 bits are widened with their sign.
        writer.WriteI16(-2);
        writer.WriteI16(700);
        // Only the stated length shrinks, and only after the offset was taken from the full
        // length. With a cut of 1 the fields stay at their places and the last one lacks a byte.
        msg->SetDataLen(static_cast<uint16_t>(msg->GetDataLen() - cut));
        return msg;
    }

    // A sun whose Create Instance gave it colour and ticks left.
    CSunElement* InitialisedSun(uint32_t low, int32_t color, int16_t ticksLeft)
    {
        // EXPECT rather than ASSERT is used in the helpers that return a value, because a fatal
        // gtest assertion needs a function returning void.
        CSunElement* sun = MakeSun(low);
        CMsg* msg = InstanceMsg(*sun, color, ticksLeft);
        EXPECT_TRUE(sun->InitInstance(*msg));
        CMsg_delete(msg);
        return sun;
    }

    // Counts matching log lines, not matches: a line holding the text twice still adds one.
    size_t CountLines(const std::string& text)
    {
        size_t count = 0;
        for (const auto& line : LogTexts(prNoCommClient))
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
};

TEST_F(CSunElementTest, TimeNamesCountMinutesHoursAndDays)
{
    // The texts hold for 60 ticks a minute and 60 minutes an hour. 930 ticks are 15 minutes and 30
    // ticks over, and the rest is dropped; with m_Ceil a rest rounds up, so 61 ticks read 00:02
    // instead of 00:01.
    const struct
    {
        int32_t m_Ticks;
        bool m_ShowTicks, m_ShowDay, m_Ceil;
        const char16_t* m_Text;
    } cases[] = {
        {930, false, true, false, u"Day 0, 00:15"},
        {930, false, false, false, u"00:15"},
        {930, true, true, false, u"Day 0, 00:15 (930)"},
        {61, false, false, false, u"00:01"},
        {61, false, false, true, u"00:02"},
        {61, true, false, true, u"00:02 (61)"},
        // 26 hours: the day wraps the hours, the plain text does not.
        {26 * 3600 + 59, false, true, false, u"Day 1, 02:00"},
        {26 * 3600 + 59, false, false, false, u"26:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSunElement::GetTimeName(c.m_Ticks, c.m_ShowTicks, c.m_ShowDay, c.m_Ceil), c.m_Text) << c.m_Ticks;
}

TEST_F(CSunElementTest, ConstantsComeFromTheSampleFile)
{
    // Unusual sizes for every unit, so that a built-in 60 or 24 left anywhere in the calculation
    // would show.
    WriteDataFile("Content/World/Sun/Constants.dat",
                  "[SUN CONSTANTS]\nSun Minute=10\nSun Hour=6\nSun Day=4\nSun Phase=25\n");
    Start(prNoCommClient);
    EXPECT_EQ(CSunElement::s_SunMinute, 10);
    EXPECT_EQ(CSunElement::s_SunHour, 6);
    EXPECT_EQ(CSunElement::s_SunDay, 4);
    EXPECT_EQ(CSunElement::s_SunPhase, 25);
    // 250 ticks / 10 = 25 minutes; 25 / 6 = 4 hours and 1 minute; 4 hours / 4 = day 1, hour 0.
    EXPECT_EQ(CSunElement::GetTimeName(250, false, true, false), u"Day 1, 00:01");
    // A sun that has had no message yet starts with one full phase to go.
    EXPECT_EQ(MakeSun(0x5000)->GetTicksLeft(), 25);
}

TEST_F(CSunElementTest, AConstantMissingOrNotAboveZeroStopsTheLoad)
{
    // In this style gtest runs the test program anew for each death check, so the failing Start
    // happens in a child process and the parent can go on to the next case.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One case each for a missing key, a text that is no number, zero and a negative number. The
    // second string is the part of the assertion text the dying process must print.
    const struct
    {
        const char* m_File;
        const char* m_Assertion;
    } cases[] = {
        {"[SUN CONSTANTS]\nSun Minute=60\nSun Hour=60\nSun Day=24\n", "the value is not empty"},
        {"[SUN CONSTANTS]\nSun Minute=x\nSun Hour=60\nSun Day=24\nSun Phase=600\n", "rc==1"},
        {"[SUN CONSTANTS]\nSun Minute=60\nSun Hour=0\nSun Day=24\nSun Phase=600\n", "value > 0"},
        {"[SUN CONSTANTS]\nSun Minute=60\nSun Hour=60\nSun Day=24\nSun Phase=-1\n", "value > 0"},
    };
    for (const auto& c : cases)
    {
        WriteDataFile("Content/World/Sun/Constants.dat", c.m_File);
        EXPECT_DEATH(Start(prNoCommClient), c.m_Assertion) << c.m_File;
    }
}

TEST_F(CSunElementTest, CreateInstanceSetsTheColourAndTheNextOne)
{
    Start(prNoCommClient);
    CSunElement* sun = MakeSun(0x5000);
    // The state of a sun before its message: colour 0, followed by 1, with 1 and 9997 as its two
    // other values. The message below replaces them all.
    EXPECT_EQ(sun->GetColor(), 0);
    EXPECT_EQ(sun->GetNextColor(), 1);
    EXPECT_EQ(sun->GetValueOne(), 1);
    EXPECT_EQ(sun->GetValueTwo(), 9997);
    CMsg* msg = InstanceMsg(*sun, 5, 40);
    ASSERT_TRUE(sun->InitInstance(*msg));
    EXPECT_EQ(sun->GetColor(), 5);
    // The colours run from 0 to 5, so the one after 5 is 0 again.
    EXPECT_EQ(sun->GetNextColor(), 0);
    EXPECT_EQ(sun->GetTicksLeft(), 40);
    EXPECT_EQ(sun->GetValueOne(), -2) << "sign-extended";
    EXPECT_EQ(sun->GetValueTwo(), 700);
    EXPECT_EQ(m_Content->GetSunElement(), sun);
    CMsg_delete(msg);

    // Built again, the part reads back the same.
    CSunElement* copy = MakeSun(0x5001);
    // This message comes unpatched from the first sun, which proves that writing and reading agree
    // on the layout.
    msg = sun->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    ASSERT_TRUE(copy->InitInstance(*msg));
    EXPECT_EQ(copy->GetColor(), 5);
    EXPECT_EQ(copy->GetTicksLeft(), 40);
    EXPECT_EQ(copy->GetValueOne(), -2);
    CMsg_delete(msg);
}

TEST_F(CSunElementTest, BadCreateInstancesAreRefusedAndChangeNothing)
{
    Start(prNoCommClient);
    CSunElement* sun = MakeSun(0x5000);
    // A good message first gives the sun a known state, colour 2 with 30 ticks, that differs from
    // a new sun's. Each refusal below is measured against it.
    CMsg* good = InstanceMsg(*sun, 2, 30);
    EXPECT_TRUE(sun->AcceptsInstanceMsg(*good));
    ASSERT_TRUE(sun->InitInstance(*good));
    CMsg_delete(good);
    // Colour 6 is the first value past the range and -1 the last before it. The short part carries
    // the valid colour 3, so its length alone must cause the refusal.
    const struct
    {
        const char* m_Name;
        int32_t m_Color;
        size_t m_Cut;
        const char* m_Line;
    } cases[] = {{"colour 9", 9, 0, "names colour 9; colour 2 kept"},
                 {"colour -1", -1, 0, "names colour -1; colour 2 kept"},
                 {"colour 6", 6, 0, "names colour 6; colour 2 kept"},
                 {"short part", 3, 1, "lacks the sun's part"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The 99 ticks differ from the 30 held, so a reader that stored some fields before
        // refusing would be caught.
        CMsg* msg = InstanceMsg(*sun, c.m_Color, 99, c.m_Cut);
        // The World root asks first for a sun it holds; a new sun refuses in InitInstance.
        EXPECT_FALSE(sun->AcceptsInstanceMsg(*msg));
        EXPECT_FALSE(sun->InitInstance(*msg));
        CMsg_delete(msg);
        EXPECT_EQ(sun->GetColor(), 2);
        EXPECT_EQ(sun->GetNextColor(), 3);
        EXPECT_EQ(sun->GetTicksLeft(), 30);
    }
    Stop();
    // Two lines are expected for each case, matching the two calls that refuse the message in the
    // loop.
    for (const auto& c : cases)
        EXPECT_EQ(CountLines(std::string("Recoverable error. Create Instance of sun 5000 ") + c.m_Line), 2u)
            << c.m_Name;
}

TEST_F(CSunElementTest, TheClockStepChangesColourAndTellsTheFrontEnd)
{
    Start(prNoCommClient);
    CRecordingMMIHandler mmi;
    m_Core.m_MMIController = &mmi;
    CSunElement* sun = MakeSun(0x5000);
    CMsg* msg = InstanceMsg(*sun, 5, 2);
    ASSERT_TRUE(sun->InitInstance(*msg));
    CMsg_delete(msg);
    // The count goes from 2 to 1: no change of colour and nothing posted. The next step brings it
    // to 0, which moves the colour on and starts a new phase.
    sun->AdvanceClock();
    EXPECT_EQ(sun->GetColor(), 5);
    EXPECT_TRUE(mmi.GetPosts().empty());
    sun->AdvanceClock();
    EXPECT_EQ(sun->GetColor(), 0);
    EXPECT_EQ(sun->GetNextColor(), 1);
    EXPECT_EQ(sun->GetTicksLeft(), CSunElement::s_SunPhase);
    const auto posts = mmi.GetPosts();
    // The sound goes out before the notice. The notice's first value is 9 plus the new colour,
    // hence 9 for colour 0 here and 10 for colour 1 further down.
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].m_Code, static_cast<uint32_t>(mmcElementSound));
    EXPECT_EQ(posts[0].m_First, 28u);
    EXPECT_EQ(posts[1].m_Code, static_cast<uint32_t>(mmcGameNotice));
    EXPECT_EQ(posts[1].m_First, 9u) << "colour 0 is game event 9";
    EXPECT_EQ(posts[1].m_Second, 0u);
    for (int32_t tick = 0; tick < CSunElement::s_SunPhase; ++tick)
        sun->AdvanceClock();
    EXPECT_EQ(sun->GetColor(), 1);
    EXPECT_EQ(mmi.GetPosts().back().m_First, 10u);

    // A count that starts at 0 runs below it and never changes the colour again.
    msg = InstanceMsg(*sun, 3, 0);
    ASSERT_TRUE(sun->InitInstance(*msg));
    CMsg_delete(msg);
    // The change happens when a step lands exactly on 0. From 0 the first step already gives -1,
    // so the count just keeps falling, to -2000 here.
    for (int tick = 0; tick < 2000; ++tick)
        sun->AdvanceClock();
    EXPECT_EQ(sun->GetColor(), 3);
    EXPECT_EQ(sun->GetTicksLeft(), -2000);
}

TEST_F(CSunElementTest, KillingTheSunAsksTheHostToEndTheClient)
{
    Start(prNoCommClient);
    CSunElement* sun = InitialisedSun(0x5001, 2, 30);
    const TElementState state = sun->GetElementState();
    ASSERT_FALSE(m_Core.IsProcessEndRequested());
    // The sun is held locked around KillSelf. The call only files the request with the core and
    // returns, which is why the sun can still be unlocked and examined afterwards.
    sun->Lock();
    sun->KillSelf();
    sun->Unlock();
    // The process goes on until the host shuts down; the sun is left as it was.
    ASSERT_TRUE(m_Core.IsProcessEndRequested());
    EXPECT_EQ(m_Core.GetRequestedExitCode(), -1);
    EXPECT_STREQ(m_Core.GetProcessEndReason(), "the sun element was killed");
    EXPECT_EQ(CountLines("Process end requested (exit code -1): the sun element was killed"), 1u);
    EXPECT_EQ(sun->GetElementState(), state);
    EXPECT_EQ(sun->GetColor(), 2);
}
