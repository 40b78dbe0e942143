#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/tests/TSkillFixture.h"
#include "wirebus/CMsg.h"

// Built as its own binary, labelled for the thread sanitizer.
namespace
{
class CSkillCostsThreadsTest : public TSkillFixture
{
};

// Costs change on the distributor thread while the interface thread reads costs and
// descriptions.
TEST_F(CSkillCostsThreadsTest, CostsAndDescriptionsReadWhileCostMessagesArrive)
{
    CSkillSystem& system = StartClient();
    CMsg* msg = CostMessage(static_cast<uint16_t>(system.GetNumOfSkills()));
    ASSERT_NE(msg, nullptr);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; round < 2000; ++round)
        {
            msg->GetBody()[1] = static_cast<uint8_t>(round);
            (void)system.UpdateSkillCosts(*msg);
        }
        done = true;
    });
    CSkill* skill = system.GetSkill(1);
    const std::u16string first = skill->GetDescription();
    uint32_t sum = 0;
    while (!done)
    {
        sum += skill->GetCost();
        EXPECT_EQ(skill->GetDescription(), first);
        EXPECT_FALSE(skill->GetDescriptionPart(0).empty());
    }
    writer.join();
    EXPECT_EQ(skill->GetCost(), static_cast<uint8_t>(1999));
    (void)sum;
    CMsg_delete(msg);
}
}  // namespace
