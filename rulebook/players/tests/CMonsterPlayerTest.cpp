/*
 * Exercises CMonsterPlayer from the data file to its death: parsing of the class parameters,
 * default hostility, the prototype message, copying, joining a county, and killing. The fixture
 * starts one client, and its helpers write small prototype files, register the sample prototype
 * and set the three KPocket bytes. Tests that name a KPocket prototype must first rename the
 * shared type entry, because the parser looks the name up while it reads. Tests that count log
 * lines call Stop() before they read the log.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/players/CCountyPlayer.h"
#include "rulebook/players/CMonsterPlayer.h"
#include "rulebook/players/tests/TPlayerMessages.h"
#include "rulebook/world/CRegionalSystem.h"
#include "rulebook/world/CWorldMap.h"
#include "wirebus/CMsg.h"

class CMonsterPlayerTest : public TContentElementFixture
{
protected:
    void SetUp() override
    {
        TContentFixture::SetUp();
        LogEverything();
        Start(prNoCommClient);
    }
    // The sample prototype, as the server's Create Prototype would make it.
    CMonsterPlayer* RegisterHorde()
    {
        CMonsterPlayer* horde = Make<CMonsterPlayer>(0x7000);
        EXPECT_TRUE(horde->ReadFromFile("../DataFiles/Content/Players/MonsterPlayers/Horde.dat"));
        horde->RemoveSubTree();
        Types().RegisterPrototype(CMonsterPlayer::c_ElementType, 0, horde, "Horde");
        return horde;
    }
    // Counts lines, not occurrences: a line that holds the text twice adds one. The match is a
    // plain case-sensitive substring, so a short text also picks up longer lines around it.
    size_t CountLines(const std::string& text)
    {
        size_t count = 0;
        for (const auto& line : LogTexts(prNoCommClient))
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    // A prototype file of its own name with the class parameters given; its path.
    std::string WriteParameters(const std::string& name, const std::string& parameters)
    {
        // The two paths name the same file: WriteDataFile takes it relative to the data directory,
        // while ReadFromFile needs the "../DataFiles/" prefix. `parameters` is appended as it
        // stands, so it brings its own line ends.
        WriteDataFile("Content/Players/MonsterPlayers/" + name,
                      "[BASE CLASS PARAMETERS]\nCorporeal=NonCorporeal\nName=Test\n"
                      "[MONSTERPLAYER CLASS PARAMETERS]\n" +
                          parameters);
        return "../DataFiles/Content/Players/MonsterPlayers/" + name;
    }
    // The third KPocket prototype is named "Lair".
    void NameKPocketPrototype()
    {
        // Index 3 is the value that the name has to resolve to in the parameter tests. A failed
        // assertion leaves only this helper; the calling test goes on.
        TPrototypeEntry* entry = Types().GetPrototypeEntry(CMonsterPlayer::c_KPocketType, 3);
        ASSERT_NE(entry, nullptr);
        entry->m_Name = "Lair";
    }
    CMonsterPlayer* SetKPockets(CMonsterPlayer* monster, uint8_t count, uint8_t low, uint8_t high)
    {
        // Attributes 0, 1 and 2 hold the required count, the lowest subtype and the highest
        // subtype, in the same order as the message bytes 62 to 64 tested below.
        monster->SetCharAttributeUnchecked(0, count);
        monster->SetCharAttributeUnchecked(1, low);
        monster->SetCharAttributeUnchecked(2, high);
        return monster;
    }
};

TEST_F(CMonsterPlayerTest, ClassParametersAreNumbersOrKPocketNames)
{
    NameKPocketPrototype();
    // Row one is plain numbers. Row two shows a negative count raised to 0, and "Lair" and "lair"
    // both resolving to 3, so case does not matter. Row three takes 254, the highest count that
    // loads, and clamps the subtypes: -5 becomes 0 and 300 becomes 255.
    const struct
    {
        const char* m_Parameters;
        uint8_t m_Count, m_Low, m_High;
    } cases[] = {
        {"MinReqKpockets=2\nMinKPocketSubType=0\nMaxKPocketSubType=1\n", 2, 0, 1},
        {"MinReqKpockets=-3\nMinKPocketSubType=Lair\nMaxKPocketSubType=lair\n", 0, 3, 3},
        {"MinReqKpockets=254\nMinKPocketSubType=-5\nMaxKPocketSubType=300\n", 254, 0, 255},
    };
    int file = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Parameters);
        // The id uses `file` before the next statement increments it, so the monsters get 0x4000,
        // 0x4001 and 0x4002 and do not collide.
        CMonsterPlayer* monster = Make<CMonsterPlayer>(0x4000 + static_cast<uint32_t>(file));
        ASSERT_TRUE(monster->ReadFromFile(WriteParameters("Case" + std::to_string(file++) + ".dat", c.m_Parameters).c_str()));
        EXPECT_EQ(monster->GetMinReqKPockets(), c.m_Count);
        EXPECT_EQ(monster->GetMinKPocketSubType(), c.m_Low);
        EXPECT_EQ(monster->GetMaxKPocketSubType(), c.m_High);
    }
    CMonsterPlayer* horde = RegisterHorde();
    EXPECT_EQ(horde->GetMinReqKPockets(), 2);
    EXPECT_EQ(horde->GetMaxKPocketSubType(), 1);
}

TEST_F(CMonsterPlayerTest, BadClassParametersStopTheLoad)
{
    // In this style the child process runs the test again from its start up to the death
    // statement, instead of going on from a bare fork, so the fixture and the files are set up
    // anew there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NameKPocketPrototype();
    // The second column is a regular expression searched for in the dying process's error output.
    // A count of 255 is refused, although a too large subtype is clamped; an unknown name, an
    // empty value and text that is no number each stop the load, and a missing key fails with the
    // same words as an empty one.
    const struct
    {
        const char* m_Parameters;
        const char* m_Assertion;
    } cases[] = {
        {"MinReqKpockets=255\nMinKPocketSubType=0\nMaxKPocketSubType=1\n", "value < 255"},
        {"MinReqKpockets=2\nMinKPocketSubType=Den\nMaxKPocketSubType=1\n", "value != -1"},
        {"MinReqKpockets=\nMinKPocketSubType=0\nMaxKPocketSubType=1\n", "the value is not empty"},
        {"MinReqKpockets=2\nMinKPocketSubType=0\n", "the value is not empty"},
        {"MinReqKpockets=two\nMinKPocketSubType=0\nMaxKPocketSubType=1\n", "rc == 1"},
    };
    int file = 0;
    for (const auto& c : cases)
    {
        const std::string path = WriteParameters("Bad" + std::to_string(file++) + ".dat", c.m_Parameters);
        CMonsterPlayer* monster = Make<CMonsterPlayer>(0x4000 + static_cast<uint32_t>(file));
        EXPECT_DEATH((void)monster->ReadFromFile(path.c_str()), c.m_Assertion) << c.m_Parameters;
    }
}

TEST_F(CMonsterPlayerTest, MonstersAreHostileToEveryPlayerButMonstersAndCounties)
{
    // Type 23 is in every row, and 28 is the only other type that gives 96. Pairs are tried in
    // both orders because the result must not depend on which player comes first.
    const struct
    {
        uint8_t m_A, m_B;
        int32_t m_Hostility;
    } cases[] = {
        {23, 0, 191},
        {0, 23, 191},
        {23, 30, 191},
        {30, 23, 191},
        {22, 23, 191},
        {23, 95, 191},
        {95, 23, 191},
        {23, 23, 96},
        {23, 28, 96},
        {28, 23, 96},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPlayerElement::GetDefaultHostility(c.m_A, c.m_B), c.m_Hostility) << int(c.m_A) << "," << int(c.m_B);
    EXPECT_FALSE(Make<CMonsterPlayer>(0x4000)->HasDiplomacy());
}

TEST_F(CMonsterPlayerTest, PrototypeMessagesAndCopiesCarryTheKPocketBytes)
{
    CWorldMap* map = Make<CWorldMap>(4);
    CMonsterPlayer* source = SetKPockets(Make<CMonsterPlayer>(0x4000), 4, 2, 7);
    source->SetPlayerLocation(CMapLocation(map, 40, 50));
    CMsg* msg = source->BuildCreatePrototypeMsg();
    ASSERT_NE(msg, nullptr);
    // The three KPocket bytes are the tail of the body: offsets 62, 63 and 64 of 65.
    ASSERT_EQ(msg->GetDataLen(), 65);
    EXPECT_EQ(msg->GetBody()[62], 4);
    EXPECT_EQ(msg->GetBody()[63], 2);
    EXPECT_EQ(msg->GetBody()[64], 7);
    CMonsterPlayer* read = Make<CMonsterPlayer>(0x6000);
    ASSERT_TRUE(read->InitPrototype(*msg));
    EXPECT_EQ(read->GetMinReqKPockets(), 4);
    EXPECT_EQ(read->GetMinKPocketSubType(), 2);
    EXPECT_EQ(read->GetMaxKPocketSubType(), 7);
    // Cut inside its part: refused, nothing read.
    CMonsterPlayer* cut = Make<CMonsterPlayer>(0x8000);
    // One byte short: count and low subtype are still complete, only the high subtype is gone. The
    // count must nevertheless stay 0, so the part is taken whole or not at all.
    msg->SetDataLen(64);
    EXPECT_FALSE(cut->InitPrototype(*msg));
    EXPECT_EQ(cut->GetMinReqKPockets(), 0);
    CMsg_delete(msg);

    // Both copy routes have to carry the same bytes and the location; the ids differ so that the
    // two copies can live side by side.
    for (bool instance : {false, true})
    {
        SCOPED_TRACE(instance ? "instance" : "state");
        CMonsterPlayer* copy = Make<CMonsterPlayer>(instance ? 0xA000 : 0xC000);
        if (instance)
            copy->CopyInstanceFrom(*source);
        else
            copy->CopyStateFrom(*source);
        EXPECT_EQ(copy->GetMinReqKPockets(), 4);
        EXPECT_EQ(copy->GetMinKPocketSubType(), 2);
        EXPECT_EQ(copy->GetMaxKPocketSubType(), 7);
        EXPECT_EQ(copy->GetPlayerLocation(), CMapLocation(map, 40, 50));
    }
    // Not from a player of another class.
    CMonsterPlayer* other = Make<CMonsterPlayer>(0xE000);
    // The call itself is harmless with a county as the source, but the KPocket bytes stay at their
    // initial 0.
    other->CopyStateFrom(*Make<CCountyPlayer>(0x10000));
    EXPECT_EQ(other->GetMinReqKPockets(), 0);
}

TEST_F(CMonsterPlayerTest, CreateInstanceJoinsTheHomeBlockAndTheNameIsWrapped)
{
    RegisterHorde();
    CWorldMap* map = Make<CWorldMap>(4);
    CCountyPlayer* county = Make<CCountyPlayer>(0x2000);
    county->SetPlayerLocation(CMapLocation(map, 600, 100));
    // The county has to be registered before InitInstance runs, since the monster looks for the
    // county of its block at that moment.
    ASSERT_NE(m_Content->GetRegionalSystem()->RegisterCounty(*county, county->GetPlayerLocation()), nullptr);
    CMonsterPlayer* source = Make<CMonsterPlayer>(0x4000);
    source->SetPlayerLocation(CMapLocation(map, 1000, 300));  // block (1, 0), the county's
    source->SetElementName(u"Grim");
    CMonsterPlayer* monster = Make<CMonsterPlayer>(0x8000);  // player number 4
    // The message is built from `source` but readdressed to the new monster's id, so location and
    // name come from one element and identity from the other.
    CMsg* msg = InstanceMsgFor(*source, monster->GetUniqueID());
    ASSERT_NE(msg, nullptr);
    ASSERT_TRUE(monster->InitInstance(*msg));
    CMsg_delete(msg);
    std::vector<CEngineElement*> monsters;
    m_Content->GetRegionalSystem()->GetCountyMonsters(county->GetUniqueID(), monsters);
    EXPECT_EQ(monsters, std::vector<CEngineElement*>{monster});
    // The sample texts: prefix 4 mod 2, suffix 4 mod 1.
    EXPECT_EQ(monster->GetName(), u"Wild Grim of the Wastes");
    // The wrapping affects GetName() alone. 4 mod 2 and 4 mod 1 are both 0, so the first prefix
    // and the first suffix surround the base name, which itself stays "Grim".
    EXPECT_EQ(monster->GetBaseName(), u"Grim");
    Stop();
    EXPECT_EQ(CountLines("RS: Adding Monster 8000 to County 2000"), 1u);
}

TEST_F(CMonsterPlayerTest, KillSelfKillsEveryChildThenTheMonster)
{
    CMonsterPlayer* monster = Make<CMonsterPlayer>(0x4000);
    std::vector<CMonsterPlayer*> children;
    // Ids 0x6000, 0x8000 and 0xA000, with the monster as parent, so that its KillSelf finds them
    // as children.
    for (uint32_t i = 0; i < 3; ++i)
        children.push_back(Make<CMonsterPlayer>(0x6000 + 0x2000 * i, esThinking, monster));
    monster->KillSelf();
    // Compared with "at most" because a state below esDead is accepted as dead too.
    EXPECT_LE(monster->GetElementState(), esDead);
    for (CMonsterPlayer* child : children)
        EXPECT_LE(child->GetElementState(), esDead);
    Stop();
    // The spelling is part of the match: it has to equal the logged text letter by letter.
    EXPECT_EQ(CountLines("Mosnter Player 4000 has been destroyed"), 1u);
    // The shorter text matches the lines of the monster and its three children: 1 + 3 = 4.
    EXPECT_EQ(CountLines("has been destroyed"), 4u) << "each child is a monster player too";
}
