/*
 * Follows a mineral through its life: a player claims it, traders enter and leave, gathering loads
 * them, and taken score wears it down until it falls back or collapses. The fixture starts from a
 * working mineral with two traders beside it, and tests overwrite single attributes by index to
 * reach the state they need. Current score, maximum score and the threshold of 10 decide together
 * whether a gather loads cargo, resets the mineral or ends it. The last test pins the byte layout
 * that carries these fields.
 */
#include <gtest/gtest.h>
#include <vector>
#include "bedrock/math/CMathLib.h"
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/place/CMineralElement.h"
#include "rulebook/unit/tests/TTraderWorldFixture.h"
#include "wirebus/CMsg.h"

// A working mineral of the client's player at (44, 44): commodity 2, resource 3, gather time
// 5, with the default constants (5 units inside, score value 2: the threshold is 10).
class CMineralElementTest : public TTraderWorldFixture
{
protected:
    void SetUp() override
    {
        TTraderWorldFixture::SetUp();
        m_Mineral = Fighter<CMineralElement>(0x6801, *m_Avatar, 44, 44);
        m_Mineral->SetElementState(static_cast<TElementState>(26));
        // The indices used here are 22 for the commodity, 23 for the resource and 24 for the
        // percent; later tests also write 21 for the level, 25 for the miners, 26 for the owner's
        // miners and 27 for the build power.
        m_Mineral->SetCharAttributeUnchecked(22, 2);
        m_Mineral->SetCharAttributeUnchecked(23, 3);
        m_Mineral->SetCharAttributeUnchecked(24, 0);
        m_Mineral->SetMaxScore(200);
        m_Mineral->SetCurrentScore(100);
        m_Mineral->SetGatherTime(5);
        // Both traders need a nonzero short attribute 0 to be let in; the entry test sets it back
        // to 0 and expects a refusal.
        for (CTraderUnit* trader : {m_Mine, m_Other})
        {
            trader->SetCorporealState(1);
            trader->StoreShortAttribute(0, 1);
        }
    }
    // Builds the body of a score message: the mineral's id first, then the amount as four bytes,
    // lowest first. An amount of 50 gives 32 00 00 00 in hex after the id.
    std::vector<uint8_t> ScoreTaken(const CMineralElement& mineral, int32_t amount)
    {
        std::vector<uint8_t> body = Id(mineral.GetUniqueID());
        for (int s = 0; s < 32; s += 8)
            body.push_back(static_cast<uint8_t>(static_cast<uint32_t>(amount) >> s));
        return body;
    }
    CMineralElement* m_Mineral = nullptr;
};

TEST_F(CMineralElementTest, StartMiningClaimsAndSetsTheScore)
{
    struct TCase
    {
        uint8_t m_Percent;
        int32_t m_Strength;
        int16_t m_MaxScore;
        uint8_t m_ExpectedPercent;
        int16_t m_ExpectedScore;
    };
    // The scores fit (2 + strength / 4) x 5 x 2 in whole numbers: strength 10 gives 40, strength 2
    // gives 20 and strength 300 gives 770. The second case is cut to its maximum of 30. In the
    // last one the score comes from the full 300, although the build power is stored as 255.
    for (const TCase& c : {TCase{20, 10, 200, 25, 40}, TCase{20, 10, 30, 25, 30}, TCase{3, 2, 200, 1, 20},
                           TCase{99, 300, 32767, 100, 770}})
    {
        SCOPED_TRACE(c.m_Strength);
        // State, controller, percent and miners are set again for each case, because StartMining
        // changes them and the mineral is shared by the whole table.
        m_Mineral->SetElementState(static_cast<TElementState>(17));
        m_Mineral->ChangeControllerOfSubTree(*m_Monsters, false, false);
        m_Mineral->SetCharAttributeUnchecked(24, c.m_Percent);
        m_Mineral->SetCharAttributeUnchecked(25, 3);
        m_Mineral->SetMaxScore(c.m_MaxScore);
        m_Mineral->StartMining(m_Avatar, c.m_Strength);
        EXPECT_EQ(m_Mineral->GetController(), m_Avatar);
        EXPECT_EQ(m_Mineral->GetPreviousOwnerID(), m_Monsters->GetUniqueID());
        EXPECT_EQ(m_Mineral->GetResourcePercent(), c.m_ExpectedPercent);
        EXPECT_EQ(m_Mineral->GetCurrentScore(), c.m_ExpectedScore);
        EXPECT_EQ(m_Mineral->GetMiners(), 0);
        EXPECT_EQ(m_Mineral->GetBuildPower(), std::min(c.m_Strength, 255));
        EXPECT_EQ(m_Mineral->GetElementState(), esBuilding);
        EXPECT_EQ(m_Mineral->GetVulnerability(), 1);
    }
    // Power 10: (2 + 2) x 5 x 2.
    m_Mineral->SetCharAttributeUnchecked(27, 10);
    EXPECT_EQ(m_Mineral->GetCurrentMaxScore(), 40);
}

TEST_F(CMineralElementTest, EntryKeepsAPlaceForTheController)
{
    // Four of the five places are taken and none by the controller, so the last one is held for
    // it: another player sees no room, the controller sees one.
    m_Mineral->SetCharAttributeUnchecked(25, 4);
    m_Mineral->SetCharAttributeUnchecked(26, 0);
    EXPECT_EQ(m_Mineral->GetFreeRoom(m_Monsters), 0);
    EXPECT_EQ(m_Mineral->GetFreeRoom(m_Avatar), 1);
    EXPECT_FALSE(m_Mineral->CanUnitEnter(*m_Other));
    EXPECT_TRUE(m_Mineral->CanUnitEnter(*m_Mine));
    // Not traders, not working, not moving: refused.
    EXPECT_FALSE(m_Mineral->CanUnitEnter(*m_A));
    m_Mine->StoreShortAttribute(0, 0);
    EXPECT_FALSE(m_Mineral->CanUnitEnter(*m_Mine));
    m_Mine->StoreShortAttribute(0, 1);
    m_Mineral->SetElementState(esBuilding);
    EXPECT_FALSE(m_Mineral->CanUnitEnter(*m_Mine));
    // Back to the working state, without which the entry below would be refused like the one just
    // before.
    m_Mineral->SetElementState(static_cast<TElementState>(26));

    EXPECT_TRUE(m_Mineral->OnUnitEnter(*m_Mine, m_Mineral->GetPosition()));
    EXPECT_EQ(m_Mine->GetElementState(), static_cast<TElementState>(20));
    EXPECT_EQ(m_Mineral->GetMiners(), 5);
    EXPECT_EQ(m_Mineral->GetOwnerMiners(), 1);
    EXPECT_TRUE(m_Mineral->OnUnitLeave(*m_Mine, CMapLocation(m_World, 45, 45)));
    EXPECT_EQ(m_Mine->GetElementState(), esThinking);
    EXPECT_EQ(m_Mineral->GetMiners(), 4);
    EXPECT_EQ(m_Mineral->GetOwnerMiners(), 0);
    // This call takes the player's id, not the unit's, and a match with the controller is what
    // raises the owner's count.
    m_Mineral->OnUnitEntered(m_Avatar->GetUniqueID());
    EXPECT_EQ(m_Mineral->GetOwnerMiners(), 1);
    // Counts stay within 0..255.
    m_Mineral->SetCharAttributeUnchecked(25, 0);
    m_Mineral->SetCharAttributeUnchecked(26, 0);
    m_Mineral->OnUnitLeft(m_Avatar->GetUniqueID());
    EXPECT_EQ(m_Mineral->GetMiners(), 0);
    EXPECT_EQ(m_Mineral->GetOwnerMiners(), 0);
}

TEST_F(CMineralElementTest, GatherLoadsEveryTraderNear)
{
    m_Timer->SetCurrentTimeTick(10);
    m_Mineral->Gather();
    // Percent 0: always the commodity, never doubled.
    EXPECT_EQ(m_Mine->GetCargoAmount(2), 2);
    EXPECT_EQ(m_Other->GetCargoAmount(2), 2);
    EXPECT_EQ(m_Mineral->GetCurrentScore(), 100);

    // Resource equal to the commodity: doubled when the salt-1 roll is below the percent.
    m_Mineral->SetCharAttributeUnchecked(23, 2);
    m_Mineral->SetCharAttributeUnchecked(24, 100);
    int32_t expected = m_Mine->GetCargoAmount(2);
    // The expected cargo is built with the same roll that Gather uses, so tick, position and
    // masked id have to be read before the gather. The percent counts in thousandths: at 100 a
    // roll of 0 to 99 out of 1000 gives 4 units and the others give 2.
    for (uint32_t tick = 20; tick < 60; tick += 5)
    {
        m_Timer->SetCurrentTimeTick(tick);
        const CMapLocation at = m_Mine->GetPosition();
        const int32_t roll = m_Core.GetMathLib()->HashRandom(tick, static_cast<uint32_t>(at.x), static_cast<uint32_t>(at.y),
                                                             m_Mine->GetUniqueID().GetLowPart() & 0xFFFFFF, 1);
        expected += roll % 1000 < 100 ? 4 : 2;
        m_Mineral->Gather();
        // A full trader takes nothing; the rest keeps gathering.
        if (m_Mine->GetFreeCapacityFor(2) < 4)
            break;
    }
    EXPECT_EQ(m_Mine->GetCargoAmount(2), expected);
}

TEST_F(CMineralElementTest, TheTickGathersOnItsIntervalOnly)
{
    for (int16_t every : {int16_t{5}, int16_t{0}})
    {
        SCOPED_TRACE(every);
        m_Mineral->SetGatherTime(every);
        const int32_t before = m_Mine->GetCargoAmount(2);
        // With an interval of 5, tick 101 is no multiple and tick 105 is, so one gather adds 2. An
        // interval of 0 must gather nothing and must not be divided by.
        for (uint32_t tick : {101u, 105u})
            Tick(tick);
        EXPECT_EQ(m_Mine->GetCargoAmount(2), before + (every > 0 ? 2 : 0));
    }
}

TEST_F(CMineralElementTest, ScoreTakenAndFallBack)
{
    // The amount comes off both scores: 100 and 200 become 50 and 150. The second message takes 50
    // from a current score of 30, which stops at 0, while the maximum still drops by the full 50
    // to 100.
    EXPECT_TRUE(Deliver(*m_Mineral, CMineralElement::c_ScoreTakenMsg, ScoreTaken(*m_Mineral, 50)));
    EXPECT_EQ(m_Mineral->GetCurrentScore(), 50);
    EXPECT_EQ(m_Mineral->GetMaxScore(), 150);
    m_Mineral->SetCurrentScore(30);
    EXPECT_TRUE(Deliver(*m_Mineral, CMineralElement::c_ScoreTakenMsg, ScoreTaken(*m_Mineral, 50)));
    EXPECT_EQ(m_Mineral->GetCurrentScore(), 0);
    // Naming no mineral: refused, nothing changes.
    TRecordingLogger log;
    std::vector<uint8_t> body = ScoreTaken(*m_Mineral, 5);
    const std::vector<uint8_t> trader = Id(m_Mine->GetUniqueID());
    // The id fills the front of the body, so copying the trader's id over it leaves the amount as
    // it was.
    std::copy(trader.begin(), trader.end(), body.begin());
    EXPECT_FALSE(Deliver(*m_Mineral, CMineralElement::c_ScoreTakenMsg, body));
    EXPECT_EQ(m_Mineral->GetMaxScore(), 100);
    EXPECT_EQ(log.Count("Recoverable error."), 1u);

    // At the threshold a gather falls back to the county, which is the owning player.
    m_Mineral->ChangeControllerOfSubTree(*m_Monsters, false, false);
    // The current score is 0 here, below the threshold of 10, so this gather resets the mineral
    // instead of loading; the trader's cargo stays 0.
    m_Mineral->Gather();
    EXPECT_EQ(m_Mineral->GetElementState(), static_cast<TElementState>(17));
    EXPECT_EQ(m_Mineral->GetController(), m_Avatar);
    EXPECT_EQ(m_Mineral->GetVulnerability(), 0);
    EXPECT_EQ(m_Mine->GetCargoAmount(2), 0);

    // Garbage collection recreates it while its maximum is above the threshold ...
    EXPECT_FALSE(m_Mineral->CollectElement());
    EXPECT_EQ(m_Mineral->GetElementState(), static_cast<TElementState>(17));
    // ... and once the maximum is spent, a fall-back collapses it.
    TRecordingLogger deathLog;
    // A maximum of 10 only equals the threshold. It has to be above it for the mineral to be
    // recreated, so the next gather ends it.
    m_Mineral->SetMaxScore(10);
    m_Mineral->SetCurrentScore(0);
    m_Mineral->Gather();
    EXPECT_EQ(deathLog.Count("has been Destroyed"), 1u);
    EXPECT_LE(static_cast<int32_t>(m_Mineral->GetElementState()), static_cast<int32_t>(esDead));
}

TEST_F(CMineralElementTest, LayersCarryTheThirteenBytes)
{
    m_Mineral->SetCharAttributeUnchecked(21, 3);
    m_Mineral->SetCharAttributeUnchecked(27, 9);
    CMsg* msg = m_Mineral->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    TCreateInstanceBase part;
    ASSERT_TRUE(LoadElementMsg(*msg, part));
    const size_t at = part.GetElementSpecificData() + 19;
    ASSERT_EQ(msg->GetDataLen(), at + 13);
    // Seven one-byte attributes, 21 to 27, come first, then maximum score, current score and
    // gather time as 16-bit values with the low byte first: 200 0, 100 0, 5 0.
    EXPECT_EQ(std::vector<uint8_t>(msg->GetBody() + at, msg->GetBody() + at + 13),
              (std::vector<uint8_t>{3, 2, 3, 0, 0, 0, 9, 200, 0, 100, 0, 5, 0}));
    CMineralElement* copy = Fighter<CMineralElement>(0x6802, *m_Avatar, 60, 60);
    EXPECT_TRUE(copy->InitInstance(*msg));
    EXPECT_EQ(copy->GetMaxScore(), 200);
    EXPECT_EQ(copy->GetGatherTime(), 5);
    CMsg_delete(msg);
    CMsg* proto = m_Mineral->BuildCreatePrototypeMsg();
    ASSERT_NE(proto, nullptr);
    TCreatePrototypeBase protoPart;
    ASSERT_TRUE(LoadElementMsg(*proto, protoPart));
    // The fixed part of 97 is the 84 bytes that the plain place's prototype body has in
    // CPlaceElementTest plus the 13 above; the body grows by one for each AI machine counted.
    EXPECT_EQ(proto->GetDataLen(), 97 + protoPart.GetAIMachineCount());
    CMsg_delete(proto);
    CMineralElement* state = Fighter<CMineralElement>(0x6803, *m_Avatar, 62, 62);
    state->CopyStateFrom(*m_Mineral);
    EXPECT_EQ(state->GetLevel(), 3);
    EXPECT_EQ(state->GetCurrentScore(), 100);
    EXPECT_EQ(m_Mineral->ParseShortAttributeName("mineralgathertime"), 8);
}
