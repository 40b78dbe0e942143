#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "rulebook/players/tests/TAvatarFixture.h"

// Built into the threads binary, labelled for the thread sanitizer.
namespace
{
class CAvatarUnitSlotsThreadsTest : public TAvatarFixture
{
};

// The interface asks for the used unit slots while the tick changes the units below the
// avatar (their states under their locks, the tree under the avatar's) and asks too.
TEST_F(CAvatarUnitSlotsThreadsTest, TheInterfaceCountsWhileTheTickChangesTheSubTree)
{
    std::vector<CFightingElement*> units;
    for (uint32_t i = 0; i < 8; ++i)
        units.push_back(Fighter(0x2020 + i, *m_Avatar, 50 + static_cast<int32_t>(i), 50));
    m_Timer->SetCurrentTimeTick(10);
    std::atomic<bool> done{false};
    std::atomic<int32_t> highest{0};
    std::thread mmi([&] {
        // At least some calls however the threads are scheduled.
        for (int calls = 0; !done.load() || calls < 100; ++calls)
        {
            const int32_t used = m_Avatar->GetUsedUnitSlots();
            if (used > highest.load())
                highest.store(used);
            std::this_thread::yield();
        }
    });
    for (uint32_t tick = 11; tick < 400; ++tick)
    {
        m_Avatar->Lock();
        CFightingElement* unit = units[tick % units.size()];
        unit->Lock();
        unit->SetElementState(static_cast<TElementState>(tick % 3 == 0 ? esDead : 32));
        unit->Unlock();
        if (tick % 50 == 0)
            static_cast<CBTreeElement*>(unit)->ChangeParent(tick % 100 == 0 ? static_cast<CBTreeElement&>(*m_Avatar) : static_cast<CBTreeElement&>(*m_A));
        m_Avatar->Unlock();
        m_Timer->SetCurrentTimeTick(tick);
        (void)m_Avatar->GetUsedUnitSlots();
        std::this_thread::yield();
    }
    done.store(true);
    mmi.join();
    // Eight units and A at most, one slot each.
    EXPECT_LE(highest.load(), 9);
    EXPECT_GT(highest.load(), 0);
}
}  // namespace
