/*
 * Checks a county player's search for a near sanctuary, its claim to a block of the map, its bad
 * lands state, its name and its end. The search looks through the county's children and depends on
 * the county size, which is read from a data file at the start. The claim is made in the regional
 * system when a Create Instance message is read, and a county that fails to get a block still
 * exists without an entry. Log lines are counted after the client has stopped.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/place/CSanctuary.h"
#include "rulebook/players/CCountyPlayer.h"
#include "rulebook/players/tests/TPlayerMessages.h"
#include "rulebook/world/CRegionalSystem.h"
#include "rulebook/world/CWorldMap.h"
#include "wirebus/CMsg.h"

class CCountyPlayerTest : public TContentElementFixture
{
protected:
    void SetUp() override
    {
        TContentFixture::SetUp();
        LogEverything();
        Start(prNoCommClient);
        m_Map = Make<CWorldMap>(4);
    }
    size_t CountLines(const std::string& text)
    {
        size_t count = 0;
        for (const auto& line : LogTexts(prNoCommClient))
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    // Makes the sanctuary a child of the county, since the search covers the county's own
    // children. The order of the calls is the order of the children, which settles ties.
    CSanctuary* SanctuaryAt(CCountyPlayer* county, uint32_t low, int32_t x, int32_t y)
    {
        CSanctuary* sanctuary = Make<CSanctuary>(low, esThinking, county);
        sanctuary->SetPosition(CMapLocation(m_Map, x, y));
        return sanctuary;
    }
    CMapLocation At(int32_t x, int32_t y) const { return CMapLocation(m_Map, x, y); }

    // Belongs to the running client, so a test that stops and starts it has to make the map again.
    CWorldMap* m_Map = nullptr;
};

TEST_F(CCountyPlayerTest, TheNearSanctuaryLiesWithinTenCountySides)
{
    // Distances from (1000, 1000); a position with a zero coordinate is not taken.
    CCountyPlayer* county = Make<CCountyPlayer>(0x2000);
    EXPECT_EQ(county->GetNearSanctuary(At(1000, 1000)), nullptr);
    CSanctuary* far = SanctuaryAt(county, 0x2010, 6120, 1000);
    EXPECT_EQ(county->GetNearSanctuary(At(1000, 1000)), nullptr) << "5120 squared is not below 512 squared x 100";
    // One cell inside the limit: 5119 squared is 26204161, below the 26214400 that the sanctuary
    // at 5120 cells just reaches.
    CSanctuary* edge = SanctuaryAt(county, 0x2011, 1000, 1000 - 5119);
    Make<CCountyPlayer>(0x4000, esThinking, county);  // not a sanctuary
    EXPECT_EQ(county->GetNearSanctuary(At(1000, 1000)), edge);
    // Equally near (500 cells): the first child wins; a nearer one wins wherever it stands.
    CSanctuary* first = SanctuaryAt(county, 0x2012, 1300, 1400);
    // Also 500 cells away, like the one before it at 300 and 400, but a later child, so it does
    // not replace the first.
    SanctuaryAt(county, 0x2013, 500, 1000);
    EXPECT_EQ(county->GetNearSanctuary(At(1000, 1000)), first);
    // Only 5 cells away, at 3 and 4. It is the last child so far, which shows that the search does
    // not stop at the first match.
    CSanctuary* nearer = SanctuaryAt(county, 0x2014, 1003, 1004);
    EXPECT_EQ(county->GetNearSanctuary(At(1000, 1000)), nearer);
    EXPECT_EQ(county->GetNearSanctuary(At(6120, 1001)), far);
    // Distances far beyond 32 bits do not wrap into "near".
    EXPECT_EQ(county->GetNearSanctuary(At(2000000000, 2000000000)), nullptr);
    EXPECT_EQ(county->GetNearSanctuary(At(-2000000000, 2000000000)), nullptr);
    // The two corners of the 32-bit range. The difference on each axis is 4294967295, which in 32
    // bits would wrap to -1 and look like a neighbouring cell; its square does not fit into a
    // signed 64-bit number either.
    SanctuaryAt(county, 0x2015, 2147483647, 2147483647);
    EXPECT_EQ(county->GetNearSanctuary(At(-2147483647 - 1, -2147483647 - 1)), nullptr);
}

TEST_F(CCountyPlayerTest, ASmallerCountyLogSizeNarrowsTheSearchForEveryCaller)
{
    Stop();
    // The file has to be written while the client is stopped, because the constants are read as it
    // starts.
    WriteDataFile("Content/Players/CountyPlayers/Constants.dat", "[COUNTYPLAYER CLASS CONSTANTS]\nCountyLogSize=8\n");
    Start(prNoCommClient);
    m_Map = Make<CWorldMap>(4);
    EXPECT_EQ(CCountyPlayer::s_CountySize, 256);
    CCountyPlayer* county = Make<CCountyPlayer>(0x2000);
    // A log size of 8 gives a side of 256 cells and a reach of 2560. From x = 1000 the distance is
    // exactly 2560 and does not count; from 1001 it is 2559 and does.
    CSanctuary* sanctuary = SanctuaryAt(county, 0x2010, 3560, 1000);
    EXPECT_EQ(county->GetNearSanctuary(At(1000, 1000)), nullptr);
    EXPECT_EQ(county->GetNearSanctuary(At(1001, 1000)), sanctuary);
    county->SetPlayerLocation(At(300, 10));  // block (1, 0) at 256 cells
    ASSERT_NE(m_Content->GetRegionalSystem()->RegisterCounty(*county, county->GetPlayerLocation()), nullptr);
    // Block (1, 0) covers x from 256 to 511 and y from 0 to 255, so this is its last cell, and x =
    // 512 already belongs to the next block.
    EXPECT_EQ(m_Content->GetRegionalSystem()->GetCountyIdAt(At(511, 255)), county->GetUniqueID());
    EXPECT_EQ(m_Content->GetRegionalSystem()->GetCountyIdAt(At(512, 0)), NullElementID);
}

TEST_F(CCountyPlayerTest, OnlyState24IsBadLands)
{
    CCountyPlayer* county = Make<CCountyPlayer>(0x2000);
    // The neighbours 23 and 25 show that the state is compared for equality, not as a range.
    const struct
    {
        int32_t m_State;
        bool m_BadLands;
    } cases[] = {{24, true}, {25, false}, {23, false}, {32, false}, {1, false}};
    for (const auto& c : cases)
    {
        county->SetElementState(static_cast<TElementState>(c.m_State));
        EXPECT_EQ(county->IsBadLands(), c.m_BadLands) << c.m_State;
    }
}

TEST_F(CCountyPlayerTest, CreateInstanceRegistersTheCountyAndKeepsItsEntry)
{
    CCountyPlayer* source = Make<CCountyPlayer>(0x2000);
    source->SetPlayerLocation(At(1000, 300));  // block (1, 0)
    CCountyPlayer* county = Make<CCountyPlayer>(0x4000);
    CMsg* msg = InstanceMsgFor(*source, county->GetUniqueID());
    ASSERT_TRUE(county->InitInstance(*msg));
    CMsg_delete(msg);
    ASSERT_NE(county->GetCountyEntry(), nullptr);
    CRegionalSystem& regions = *m_Content->GetRegionalSystem();
    // With sides of 512 cells, 1000 lies in block 1 and 300 in block 0. The block reaches from 512
    // to 1023 and from 0 to 511, so its far corner must belong to the county too.
    EXPECT_EQ(regions.GetCountyIdAt(At(1023, 511)), county->GetUniqueID());
    EXPECT_EQ(regions.GetCountyPlayerAt(At(1023, 511)), county);
    EXPECT_FALSE(county->HasDiplomacy());

    // A rival in the same block is made but owns nothing.
    CCountyPlayer* rival = Make<CCountyPlayer>(0x6000);
    msg = InstanceMsgFor(*source, rival->GetUniqueID());
    ASSERT_TRUE(rival->InitInstance(*msg));
    CMsg_delete(msg);
    // InitInstance succeeds although the block is taken; the null entry is how a caller can tell
    // that the claim failed.
    EXPECT_EQ(rival->GetCountyEntry(), nullptr);
    EXPECT_EQ(regions.GetCountyIdAt(At(1000, 300)), county->GetUniqueID());

    // Sent again with a home map nobody knows: refused by the World root, entry and home kept.
    source->SetPlayerLocation(At(5000, 5000));
    msg = InstanceMsgFor(*source, county->GetUniqueID());
    TCreateInstanceBase part;
    ASSERT_TRUE(LoadElementMsg(*msg, part));
    // The home starts after a part of varying length, so the message is parsed to find its place.
    // The first byte there is the lowest of the map id, and changing it turns map 4 into 0x77.
    const size_t at = CCountyPlayer::HomeLocationAt(part.GetElementSpecificData());
    msg->GetBody()[at] = 0x77;  // map id 0x77
    EXPECT_FALSE(county->AcceptsInstanceMsg(*msg));
    m_Core.GetGlobalRoot()->CreateElementFromMessage(*msg);
    CMsg_delete(msg);
    // Refused before anything was touched: the county keeps its live state, its old home at (1000,
    // 300) and the block that goes with it.
    EXPECT_EQ(county->GetElementState(), 32);
    EXPECT_EQ(county->GetPlayerLocation(), At(1000, 300));
    EXPECT_NE(county->GetCountyEntry(), nullptr);
    EXPECT_EQ(regions.GetCountyIdAt(At(1000, 300)), county->GetUniqueID());
    Stop();
    EXPECT_EQ(CountLines("RS: Setting County ID 4000 for Entry at 1,0"), 1u);
    EXPECT_EQ(CountLines("claims block 1,0 of county 4000"), 1u);
    // Once for the direct AcceptsInstanceMsg call and once for the root. Together with the rival's
    // claim this makes the three errors counted next.
    EXPECT_EQ(CountLines("names home map 77, which is no known map"), 2u);
    EXPECT_EQ(CountLines("Recoverable error."), 3u);
}

TEST_F(CCountyPlayerTest, ANewCountyOnAnUnknownMapOwnsNothing)
{
    CCountyPlayer* source = Make<CCountyPlayer>(0x2000);
    source->SetPlayerLocation(CMapLocation(nullptr, 700, 20));
    CCountyPlayer* county = Make<CCountyPlayer>(0x4000);
    CMsg* msg = InstanceMsgFor(*source, county->GetUniqueID());
    // Unlike the county above, which was refused an unknown home map, this one has no entry to
    // lose, so the message is accepted and the county stays unregistered.
    ASSERT_TRUE(county->AcceptsInstanceMsg(*msg)) << "holds no block yet";
    ASSERT_TRUE(county->InitInstance(*msg));
    CMsg_delete(msg);
    EXPECT_EQ(county->GetCountyEntry(), nullptr);
    Stop();
    EXPECT_EQ(CountLines("lies on no known map; not registered"), 1u);
}

TEST_F(CCountyPlayerTest, TheNameTakesTheClassPrefixAndKillSelfTakesTheChildren)
{
    CCountyPlayer* prototype = Make<CCountyPlayer>(0x7000);
    ASSERT_TRUE(prototype->ReadFromFile("../DataFiles/Content/Players/CountyPlayers/County.dat"));
    // Reading the file may bring children along; the prototype is registered without them.
    prototype->RemoveSubTree();
    Types().RegisterPrototype(CCountyPlayer::c_ElementType, 0, prototype, "County");
    // Player numbers 10 and 3: prefixes 0 and 1 of two.
    CCountyPlayer* ash = Make<CCountyPlayer>(10u << 13);
    // The player number modulo the number of prefixes picks the prefix: 10 modulo 2 is 0, "County
    // of", and 3 modulo 2 is 1, "March of". GetName returns the name with the prefix already in
    // front.
    ash->SetElementName(u"Ashford");
    EXPECT_EQ(ash->GetName(), u"County of Ashford");
    CCountyPlayer* fen = Make<CCountyPlayer>(3u << 13);
    fen->SetElementName(u"Fenmoor");
    EXPECT_EQ(fen->GetName(), u"March of Fenmoor");

    CSanctuary* sanctuary = SanctuaryAt(ash, (10u << 13) + 5, 10, 10);
    ash->KillSelf();
    // Compared with "at most", since states at or below esDead count as dead. The sanctuary must
    // get there without a call of its own.
    EXPECT_LE(ash->GetElementState(), esDead);
    EXPECT_LE(sanctuary->GetElementState(), esDead);
    Stop();
    // The log gives the id in hexadecimal: 10 shifted left by 13 bits is 0x14000.
    EXPECT_EQ(CountLines("County Player 14000 has been destroyed"), 1u);
}
