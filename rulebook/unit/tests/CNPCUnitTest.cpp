/*
 * Checks the lines an NPC unit shouts or says, how often it shouts, and how its previous owner
 * travels in messages. Lines come from a string file that SetUp extends before the content starts;
 * a replaceable shortage source decides whether a shout is about the city's trouble. TShoutingNPC
 * records the shout instead of showing it, so the tests can read its text, duration and colour.
 * Shortage source and shouting frequency are static, which is why TearDown resets them, and random
 * choices are seeded first.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "rulebook/city/CMilitiaUnit.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/city/TownHallServices.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/players/CCityPlayer.h"
#include "rulebook/unit/CNPCUnit.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr const char* c_Lines = "Lang/English/Strings/Units/NPCUnits/Townsfolk.dat";

// Keeps what it would show over its head.
class TShoutingNPC : public CNPCUnit
{
public:
    using CNPCUnit::CNPCUnit;
    // Replaces the display call, so a test sees exactly what was handed to the interface. Texts
    // pile up in m_Shouts, while the other values hold only the latest call.
    void MMIShout(const std::u16string& text, bool first, bool second, uint32_t durationMs, int32_t value) override
    {
        m_Shouts.push_back(text);
        m_Flags = {first, second};
        m_DurationMs = durationMs;
        m_Colour = value;
    }
    std::vector<std::u16string> m_Shouts;
    std::pair<bool, bool> m_Flags;
    uint32_t m_DurationMs = 0;
    int32_t m_Colour = 0;
};

// The shortage source is a plain function that cannot carry state, so the value it returns lives
// here. Tests set it before a shout; -1 means no shortage.
int32_t s_Shortage = -1;
int32_t FixedShortage(CBaseElement&) { return s_Shortage; }

class CNPCUnitTest : public TContentElementFixture
{
protected:
    void SetUp() override
    {
        // String tables are read at start-up.
        TContentFixture::SetUp();
        // Adds the odd sections the random line test needs: a negative count, a count of zero, and
        // a count of two whose second entry is empty.
        AppendDataFile(c_Lines, "\n[DialogGossipNoInfo]\nnum=-2\n0=never\n\n[DialogTradeDefault]\nnum=0\n"
                                "0=never\n\n[DialogDefaultGreet]\nnum=2\n0=Hello.\n1=\n");
        Start(prNoCommClient);
        m_Core.m_MMIActive = true;
        // The fixture does not read the class's catalog.
        if (TPrototypeEntry* entry = Types().GetPrototypeEntry(CNPCUnit::c_ElementType, 0))
            entry->m_StringFile = "Strings/Units/NPCUnits/Townsfolk.dat";
        // Puts the source under the tests' control, so that shouts do not depend on the stock of a
        // town hall.
        CNPCUnit::SetShortageSource(FixedShortage);
        s_Shortage = -1;
    }
    void TearDown() override
    {
        // Puts back a source that reports no shortage and a frequency of 1, so that a later test
        // does not inherit the values of this one.
        CNPCUnit::SetShortageSource(+[](CBaseElement&) { return -1; });
        CNPCUnit::SetShoutingFrequency(1);
        TContentElementFixture::TearDown();
    }
    TShoutingNPC* Npc(uint32_t low, CBTreeElement* parent = nullptr)
    {
        auto* npc = Make<TShoutingNPC>(low, esThinking, parent);
        // Subtype 0 is the prototype entry that SetUp gave a string file; the NPC finds its lines
        // through it.
        npc->SetSubType(0);
        return npc;
    }
};

TEST_F(CNPCUnitTest, TheLineTableNamesFourteenKeysInOrder)
{
    // The order matters: a shortage n is spoken with line n + 1, so shortage 4 takes
    // ShoutCityInTroubleFood at index 5. Moving a name would make NPCs complain about the wrong
    // resource.
    const std::vector<std::string> names = {"Shout", "ShoutCityInTroubleMFU", "ShoutCityInTroubleConstrix",
                                            "ShoutCityInTroubleMetallix", "ShoutCityInTroubleTofi",
                                            "ShoutCityInTroubleFood", "ShoutCityInTroubleLabor",
                                            "ShoutCityInTroubleEnlightment", "ShoutCityInTroubleError",
                                            "DialogTradeDefault", "DialogDefaultGreet", "DialogGossipNoInfo",
                                            "NamePrefix", "NameSuffix"};
    ASSERT_EQ(names.size(), static_cast<size_t>(CNPCUnit::nlLineCount));
    for (int32_t k = 0; k < CNPCUnit::nlLineCount; ++k)
        EXPECT_EQ(CNPCUnit::GetLineName(k), names[static_cast<size_t>(k)]);
}

TEST_F(CNPCUnitTest, RandomLinesPickByChoiceModuloNumOrFallBackToThePlainLine)
{
    TShoutingNPC* npc = Npc(0x3601);
    ASSERT_FALSE(npc->GetContentStringFileName().empty());
    struct TCase
    {
        int32_t m_Line;
        int32_t m_Choice;
        bool m_AllowEmpty;
        std::u16string m_Want;
        size_t m_Logged;
    };
    // The entry is the choice modulo the section's count: Shout has three, so choice 4 gives 4 % 3
    // = 1, the second line. With the two greetings, choice 2 wraps to "Hello." and choice 1 meets
    // the empty entry.
    const TCase cases[] = {
        {CNPCUnit::nlShout, 0, false, u"Fine weather for the market.", 0},
        {CNPCUnit::nlShout, 1, false, u"Have you seen the new tower?", 0},
        {CNPCUnit::nlShout, 2, false, u"The militia drills again today.", 0},
        {CNPCUnit::nlShout, 4, false, u"Have you seen the new tower?", 0},
        {5, 1, false, u"Bread! Who has bread?", 0},
        // No section: the line of [STRINGS].
        {1, 7, false, u"The treasury is empty!", 0},
        // A count of zero or below never divides.
        {CNPCUnit::nlDialogGossipNoInfo, 5, false, u"I have heard nothing new.", 0},
        {CNPCUnit::nlDialogTradeDefault, 5, false, u"I have nothing to sell.", 0},
        // Empty entries: logged unless allowed; nothing stops.
        {CNPCUnit::nlDialogDefaultGreet, 1, false, u"", 1},
        {CNPCUnit::nlDialogDefaultGreet, 1, true, u"", 0},
        {CNPCUnit::nlDialogDefaultGreet, 2, false, u"Hello.", 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(CNPCUnit::GetLineName(c.m_Line)) + " " + std::to_string(c.m_Choice));
        // A new logger per case starts its count at zero.
        TRecordingLogger log;
        EXPECT_EQ(npc->GetRandomLine(c.m_Line, c.m_Choice, c.m_AllowEmpty), c.m_Want);
        EXPECT_EQ(log.Count("empty; skipped"), c.m_Logged);
    }
    // A random choice stays within the section.
    m_Content->SeedRandom(7);
    for (int i = 0; i < 20; ++i)
    {
        // A choice of -1 asks for a random entry; each of the 20 picks must be one of the three
        // lines.
        const std::u16string line = npc->GetRandomLine(CNPCUnit::nlShout, -1, false);
        EXPECT_TRUE(line == u"Fine weather for the market." || line == u"Have you seen the new tower?" ||
                    line == u"The militia drills again today.");
    }
}

TEST_F(CNPCUnitTest, TheShoutNamesTheTownHallsShortageOrAPlainLineOnlyWhileTheInterfaceRuns)
{
    auto* city = Make<CCityPlayer>(0x6000);
    auto* hall = Make<CTownHall>(0x6001, esThinking, city);
    // The dead hall is a child of the same city, so the cases owned by the city must still find
    // the living one.
    auto* deadHall = Make<CTownHall>(0x6101, esDead, city);
    struct TCase
    {
        const char* m_Name;
        CEngineElement* m_Owner;
        CBTreeElement* m_Parent;
        int32_t m_Shortage;
        bool m_Interface;
        std::vector<std::u16string> m_Want;  // any of these
    };
    const std::vector<std::u16string> plain = {u"Fine weather for the market.", u"Have you seen the new tower?",
                                               u"The militia drills again today."};
    const std::vector<std::u16string> food = {u"We are starving!", u"Bread! Who has bread?"};
    // The city is reached through the owner or through a parent town hall. Shortages 0 to 7 have a
    // line of their own; 8 would run into the dialogue lines behind them and so counts as none. A
    // shortage of 0 is real, and the cases with a dead hall or no city use it to show that the
    // source's answer is not used there.
    const TCase cases[] = {
        {"owned by the city, food short", city, nullptr, 4, true, food},
        {"owned by the city, metallix short", city, nullptr, 2, true, {u"The smiths have no metallix!"}},
        {"the last resource", city, nullptr, 7, true, {u"Something is wrong in the town hall."}},
        {"no shortage", city, nullptr, -1, true, plain},
        {"a shortage past the table", city, nullptr, 8, true, plain},
        {"the town hall's child", nullptr, hall, 0, true, {u"The treasury is empty!"}},
        {"a dead town hall's child", nullptr, deadHall, 0, true, plain},
        {"no city", nullptr, nullptr, 0, true, plain},
        {"no interface", city, nullptr, 4, false, {}},
    };
    uint32_t low = 0x3610;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Content->SeedRandom(11);
        m_Core.m_MMIActive = c.m_Interface;
        s_Shortage = c.m_Shortage;
        TShoutingNPC* npc = Npc(++low, c.m_Parent);
        npc->SetOwner(c.m_Owner);
        npc->Shout();
        // An empty m_Want stands for silence: without an interface there must be no shout at all,
        // and so nothing further to compare.
        ASSERT_EQ(npc->m_Shouts.size(), c.m_Want.empty() ? 0u : 1u);
        if (c.m_Want.empty())
            continue;
        EXPECT_NE(std::find(c.m_Want.begin(), c.m_Want.end(), npc->m_Shouts[0]), c.m_Want.end());
        EXPECT_EQ(npc->m_DurationMs, 5000u);
        // The colour has all bits set, which is -1 in the signed parameter.
        EXPECT_EQ(npc->m_Colour, static_cast<int32_t>(0xFFFFFFFFu));
        EXPECT_EQ(npc->m_Flags, std::make_pair(true, false));
    }
    // The same seed, the same line.
    m_Core.m_MMIActive = true;
    s_Shortage = -1;
    std::u16string first;
    for (int round = 0; round < 2; ++round)
    {
        // Seeding again before each round makes a different NPC pick the same line, so the choice
        // depends only on the seed.
        m_Content->SeedRandom(99);
        TShoutingNPC* npc = Npc(++low);
        npc->Shout();
        ASSERT_EQ(npc->m_Shouts.size(), 1u);
        if (round == 0)
            first = npc->m_Shouts[0];
        else
            EXPECT_EQ(npc->m_Shouts[0], first);
    }
}

TEST_F(CNPCUnitTest, TheShoutingFrequencySetsHowOftenTheTickShouts)
{
    struct TCase
    {
        int32_t m_Frequency;
        size_t m_Least;
        size_t m_Most;
    };
    // 200 ticks each.
    const TCase cases[] = {{1, 200, 200}, {4, 20, 90}, {1000000, 0, 3}};
    // A frequency of n means about one shout in n ticks. Over 200 ticks, 1 gives exactly 200, 4
    // about 50 and a million practically none. The bounds are wide because the ticks are random.
    uint32_t low = 0x3630;
    m_Content->SeedRandom(5);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Frequency);
        CNPCUnit::SetShoutingFrequency(c.m_Frequency);
        TShoutingNPC* npc = Npc(++low);
        for (int tick = 0; tick < 200; ++tick)
            npc->UpdateTickState();
        EXPECT_GE(npc->m_Shouts.size(), c.m_Least);
        EXPECT_LE(npc->m_Shouts.size(), c.m_Most);
    }
}

TEST_F(CNPCUnitTest, TheConstantsFileGivesThePositiveShoutingFrequency)
{
    TShoutingNPC* npc = Npc(0x3640);
    ASSERT_TRUE(npc->ReadConstantsFromFile("../DataFiles/Content/Units/NPCUnits/Constants.dat"));
    // The value read goes into the static frequency, so it applies to all NPC units until TearDown
    // sets it back to 1.
    EXPECT_EQ(CNPCUnit::GetShoutingFrequency(), 40);
    // Both bad files keep a valid moving class section, so the process ends on the shouting
    // frequency and not on an earlier value. Zero fails the check for a positive number, and an
    // absent key already fails the read.
    const std::string moving = "[MOVING CLASS CONSTANTS]\nMove Parallel Speed Factor=1\n";
    WriteDataFile("Content/Units/NPCUnits/Zero.dat", moving + "[NPC Unit Constants]\nShoutingFrequency=0\n");
    WriteDataFile("Content/Units/NPCUnits/None.dat", moving + "[NPC Unit Constants]\n");
    EXPECT_DEATH((void)npc->ReadConstantsFromFile("../DataFiles/Content/Units/NPCUnits/Zero.dat"),
                 "ShoutingFrequency > 0");
    EXPECT_DEATH((void)npc->ReadConstantsFromFile("../DataFiles/Content/Units/NPCUnits/None.dat"), "rc == 1");
}

TEST_F(CNPCUnitTest, ThePreviousOwnerTravelsInCreateInstanceAndACutPartIsRefused)
{
    const TUniqueID previous(0x12345678u, 0x0000A107u);
    TShoutingNPC* source = Npc(0x3650);
    source->SetPreviousOwnerID(previous);
    CUnitElement* plain = Make<CUnitElement>(0x3651);
    // The length of a plain unit's message is the base; the NPC adds the eight bytes of the ID at
    // the end.
    const size_t unitLength = TakeBody(plain->BuildCreateInstanceMsg()).size();
    const std::vector<uint8_t> body = TakeBody(source->BuildCreateInstanceMsg());
    ASSERT_EQ(body.size(), unitLength + 8);
    // Each half of the ID goes out low byte first, the first half in front: 0x12345678 as 78 56 34
    // 12, then 0x0000A107 as 07 A1 00 00.
    EXPECT_EQ(std::vector<uint8_t>(body.end() - 8, body.end()),
              (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0x07, 0xA1, 0, 0}));
    EXPECT_EQ(TakeBody(source->BuildUpdateInstanceMsg()).size(), 48u);
    EXPECT_EQ(TakeBody(source->BuildAdditionalDataMsg()).size(), 18u);

    CMsg* whole = Received(emCreateInstance, body);
    TShoutingNPC* target = Npc(0x3652);
    EXPECT_TRUE(target->InitInstance(*whole));
    EXPECT_EQ(target->GetPreviousOwnerID(), previous);
    CMsg_delete(whole);

    // One byte less and seven bytes less both leave a part of the eight-byte ID. Either way the
    // message is refused with one log entry and the NPC stays as it was.
    for (size_t cut : {size_t{1}, size_t{7}})
    {
        SCOPED_TRACE(cut);
        TRecordingLogger log;
        CMsg* shortMsg = Received(emCreateInstance, std::vector<uint8_t>(body.begin(), body.end() - cut));
        TShoutingNPC* untouched = Npc(static_cast<uint32_t>(0x3660 + cut));
        const int16_t sunpower = untouched->GetSunpower();
        EXPECT_FALSE(untouched->InitInstance(*shortMsg));
        EXPECT_EQ(untouched->GetPreviousOwnerID(), NullElementID);
        EXPECT_EQ(untouched->GetSunpower(), sunpower);
        EXPECT_EQ(log.Count("Recoverable error."), 1u);
        CMsg_delete(shortMsg);
    }

    // The instance copy keeps it; a new prototype forgets it.
    TShoutingNPC* copy = Npc(0x3670);
    copy->CopyInstanceFrom(*target);
    EXPECT_EQ(copy->GetPreviousOwnerID(), previous);
    const std::vector<uint8_t> prototype = TakeBody(source->BuildCreatePrototypeMsg());
    EXPECT_EQ(prototype.size(), TakeBody(plain->BuildCreatePrototypeMsg()).size() + 1);
    CMsg* protoMsg = Received(emCreatePrototype, prototype);
    EXPECT_TRUE(copy->InitPrototype(*protoMsg));
    // The copy held the previous owner until here; reading a prototype clears it to the null ID.
    EXPECT_EQ(copy->GetPreviousOwnerID(), NullElementID);
    CMsg_delete(protoMsg);
}
}  // namespace

namespace
{
TEST_F(CNPCUnitTest, TheSamplePrototypesReadCompleteWithTheirLines)
{
    struct TCase
    {
        CNPCUnit* m_Unit;
        const char* m_File;
    };
    auto* militia = Make<CMilitiaUnit>(0x3701);
    // Each unit must name exactly one prototype file, and that file must read completely and give
    // it some life. The militia unit goes through the same checks, since it is handled as an NPC
    // unit too.
    const TCase cases[] = {
        {Npc(0x3680), "../DataFiles/Content/Units/NPCUnits/Townsfolk.dat"},
        {militia, "../DataFiles/Content/Units/NPCUnits/MilitiaUnits/Watchman.dat"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_File);
        const TPrototypeFileList files = c.m_Unit->GetListOfPrototypeFiles();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].first, c.m_File);
        ASSERT_TRUE(c.m_Unit->ReadFromFile(c.m_File));
        EXPECT_GT(c.m_Unit->GetMaxLife(), 0);
    }
}
}  // namespace

TEST_F(CNPCUnitTest, TheTownHallsHooksNameItsOwnShortage)
{
    // Keeps the installed services for the end of the test, because the hooks below replace them
    // for the whole process.
    const TTownHallServices kept = TownHallServices();
    // From here the town hall answers for shortages instead of FixedShortage, which would still
    // return -1 and leave only plain lines.
    CTownHall::InstallNoticeHooks();
    auto* city = Make<CCityPlayer>(0x6200);
    auto* hall = Make<CTownHall>(0x6201, esThinking, city);
    ASSERT_NE(hall->GetCityData(), nullptr);
    // Every commodity at its balance point but constrix, one short of it: named 99 times in 100.
    for (int cell = 1; cell <= 4; ++cell)
        hall->Data().m_ResourceStock[cell] = 250;
    hall->Data().m_ResourceStock[1] = 249;
    m_Content->SeedRandom(5);
    int named = 0;
    // Each round makes a new NPC that shouts once. At 99 in 100, about 39 or 40 of them name
    // constrix, so a lower bound of 36 leaves room for a few plain lines.
    for (uint32_t i = 0; i < 40; ++i)
    {
        TShoutingNPC* npc = Npc(0x3700 + i);
        npc->SetOwner(city);
        npc->Shout();
        ASSERT_EQ(npc->m_Shouts.size(), 1u);
        named += npc->m_Shouts[0] == u"We have no constrix left!";
    }
    EXPECT_GE(named, 36);
    // Stocked up: only the plain lines.
    hall->Data().m_ResourceStock[1] = 250;
    TShoutingNPC* npc = Npc(0x3800);
    npc->SetOwner(city);
    npc->Shout();
    ASSERT_EQ(npc->m_Shouts.size(), 1u);
    EXPECT_NE(npc->m_Shouts[0], u"We have no constrix left!");
    TownHallServices() = kept;
}
