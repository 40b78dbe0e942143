#include <gtest/gtest.h>
#include "bedrock/ai/FormationService.h"
#include "bedrock/elements/tests/THighLevelFixture.h"

namespace
{
class FormationServiceTest : public THighLevelFixture
{
protected:
    static CALSentence Move(int32_t importance)
    {
        return CALSentence(alcAlways, CVariant(), CVariant::MakeWord(alvtInteger, 3), AI_VERB_MOVE, importance);
    }
};
}  // namespace

TEST_F(FormationServiceTest, FollowersTakeTheLeadersOrderQueuedOrAtOnce)
{
    CBaseElement* leader = Thinking(0x2001);
    CBaseElement* first = Thinking(0x2002);
    CBaseElement* second = Thinking(0x2003);
    CBaseElement* idle = Make(c_UnitType, 0x2004, nullptr);
    idle->SetThinkingState(1);

    // Queued: each follower's queue gets the sentence; the leader, null and a follower
    // that does not think take nothing.
    std::vector<CHighLevelElement*> group{leader, first, nullptr, second, idle};
    EXPECT_EQ(FormationService::MoveGroup(Move(2), group, leader, true), 2);
    EXPECT_TRUE(leader->GetOrderQueueCopy().IsEmpty());
    EXPECT_EQ(first->GetOrderQueueCopy().GetNumOfOrders(), 1);
    EXPECT_EQ(second->GetOrderQueueCopy().GetNumOfOrders(), 1);
    EXPECT_TRUE(idle->GetOrderQueueCopy().IsEmpty());
    EXPECT_TRUE(Machine(*first, 0)->m_Orders.empty());

    // Not queued: the machines decide on it at once.
    EXPECT_EQ(FormationService::MoveGroup(Move(2), group, leader, false), 2);
    ASSERT_EQ(Machine(*first, 0)->m_Orders.size(), 1u);
    EXPECT_EQ(Machine(*first, 0)->m_Orders[0].Verb, AI_VERB_MOVE);
    EXPECT_EQ(Machine(*second, 0)->m_Orders.size(), 1u);
    EXPECT_TRUE(Machine(*leader, 0)->m_Orders.empty());
}
