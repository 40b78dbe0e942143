/*
 * Checks when a wandering effect sends itself a go command and how long its messages are. The
 * wandering test builds two neighbouring counties, places one effect at a time and compares the
 * number of go commands sent before and after TranslateToLowLevel. The length test sets the
 * effect's messages against those of a plain moving element or against fixed sizes. Both need
 * Begin before they make elements.
 */
#include <gtest/gtest.h>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/players/CCountyPlayer.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"
#include "rulebook/world/CRegionalSystem.h"
#include "rulebook/world/CWanderingEffect.h"
#include "wirebus/CMsg.h"

namespace
{
// County blocks are 512 cells: one county to the west, one to the east.
class CWanderingEffectTest : public TFightingWorldFixture
{
protected:
    // 100 / 512 is column 0 and 612 / 512 is column 1, so the players land in adjacent blocks of
    // the same row. The ASSERTs leave only this helper, not the calling test.
    void TwoCounties()
    {
        m_West = Make<CCountyPlayer>(0x7601);
        m_West->SetPlayerLocation(CMapLocation(m_World, 100, 100));
        m_East = Make<CCountyPlayer>(0x7602);
        m_East->SetPlayerLocation(CMapLocation(m_World, 612, 100));
        CRegionalSystem& regions = *m_Content->GetRegionalSystem();
        ASSERT_NE(regions.RegisterCounty(*m_West, m_West->GetPlayerLocation()), nullptr);
        ASSERT_NE(regions.RegisterCounty(*m_East, m_East->GetPlayerLocation()), nullptr);
    }
    // An effect counts as at home when its owner's county holds the place, so owner and position
    // are given separately and can be made to disagree.
    CWanderingEffect* Effect(uint32_t low, CCountyPlayer& owner, int32_t x, int32_t y)
    {
        auto* effect = Make<CWanderingEffect>(low);
        effect->SetOwner(&owner);
        effect->SetPosition(CMapLocation(m_World, x, y));
        m_Placed.push_back(effect);
        return effect;
    }
    // The total since the start, so callers compare two readings.
    size_t GoCommands() const { return SentOfType(mmGoPosition).size(); }
    CCountyPlayer* m_West = nullptr;
    CCountyPlayer* m_East = nullptr;
};

TEST_F(CWanderingEffectTest, WandersOnlyWithinItsOwnersCountyAndOnlyWhenIdle)
{
    Begin();
    TwoCounties();
    struct TCase
    {
        const char* m_Name;
        bool m_East;
        // The last command received: 0 stands for idle, a go command for one still under way.
        uint16_t m_Command;
        size_t m_Sent;
    };
    // The effect stands in the west county, far from its border.
    const TCase cases[] = {
        {"idle in its own county", false, 0, 1},
        {"its random place lies in the neighbouring county", true, 0, 0},
        {"a command still runs", false, mmGoPosition, 0},
    };
    uint32_t low = 0x7700;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The place stays at 200, 200 in every case; only the owner changes. With the east player
        // as owner, a place picked around it lies outside the owner's county and nothing is sent.
        CWanderingEffect* effect = Effect(++low, c.m_East ? *m_East : *m_West, 200, 200);
        effect->SetLastRecv(c.m_Command);
        const size_t before = GoCommands();
        effect->Lock();
        // True is expected even when no command goes out: staying put is not a failure.
        EXPECT_TRUE(effect->TranslateToLowLevel());
        effect->Unlock();
        EXPECT_EQ(GoCommands(), before + c.m_Sent);
        // Takes the effect off the map, so it cannot influence the next case.
        effect->SetPosition(NULLPOINT);
    }
}

TEST_F(CWanderingEffectTest, EachMessageCountsOneByteMoreThanTheMovingElements)
{
    Begin();
    auto* moving = Make<CMovingElement>(0x7801);
    auto* effect = Make<CWanderingEffect>(0x7802);
    // Takes over the message and deletes it after reading its length. A null message fails the
    // test and counts as 0 instead of crashing.
    auto length = [](CMsg* msg) {
        EXPECT_NE(msg, nullptr);
        const size_t n = msg ? msg->GetDataLen() : 0;
        CMsg_delete(msg);
        return n;
    };
    // Compared with the moving element instead of a number, so the check still holds if the shared
    // part grows.
    EXPECT_EQ(length(effect->BuildCreatePrototypeMsg()), length(moving->BuildCreatePrototypeMsg()) + 1);
    EXPECT_EQ(length(effect->BuildCreateInstanceMsg()), length(moving->BuildCreateInstanceMsg()) + 1);
    // These two are pinned to whole lengths, so any change to the layout shows up here.
    EXPECT_EQ(length(effect->BuildUpdateInstanceMsg()), 29u);
    EXPECT_EQ(length(effect->BuildAdditionalDataMsg()), 13u);
}
}  // namespace
