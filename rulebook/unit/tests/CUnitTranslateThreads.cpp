#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "bedrock/ai/CVariant.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"

// Built into the threads binary, labelled for the thread sanitizer.
namespace
{
constexpr int32_t c_PickItemVerb = 40;

class CUnitTranslateThreadsTest : public TFightingWorldFixture
{
};

// An AI loop thread translates a unit's pick order while the tick thread hands the item under
// the unit to it and back to the map, under the unit's and the item's locks, and runs its step.
TEST_F(CUnitTranslateThreadsTest, APickOrderIsTranslatedWhileTheItemChangesHands)
{
    Begin();
    CUnitElement* unit = Unit<CUnitElement>(0x2101, *m_Avatar, 50, 50);
    auto* item = Make<CItemElement>(0x2201, esDead);
    item->SetType(72);
    item->SetOwner(m_Core.GetGlobalRoot());
    item->ChangeControllerOfSubTree(*m_Core.GetGlobalRoot(), false, false);
    item->SetValidUser(33);
    item->SetPosition(CMapLocation(m_World, 50, 50));
    m_Placed.push_back(item);
    TAIVariable& order = unit->GetAIVariable(CUnitElement::c_AIPickDropOrder);
    order.m_Verb = c_PickItemVerb;
    order.m_Value = CVariant(static_cast<CMapLocatedElement*>(item));
    m_Loopback->SetCapture(false);
    std::atomic<bool> done{false};
    std::atomic<int32_t> translated{0};
    std::thread ai([&] {
        while (!done.load())
        {
            unit->Lock();
            if (unit->TranslateToLowLevel())
                translated.fetch_add(1);
            unit->Unlock();
            std::this_thread::yield();
        }
    });
    // At least 200 ticks, and on until the AI thread had its turns.
    for (uint32_t tick = 1000; tick < 1200 || (translated.load() < 20 && tick < 100000); ++tick)
    {
        m_Timer->SetCurrentTimeTick(tick);
        // The server's hand-overs, applied under the item's lock as the tick does.
        unit->Lock();
        if (tick % 2 == 0)
            item->TakeLocked(*unit);
        else if (item->IsContained())
        {
            item->Lock();
            item->DroppedTo();
            item->Unlock();
        }
        (void)unit->ProcessTick();
        unit->Unlock();
        std::this_thread::yield();
    }
    done.store(true);
    ai.join();
    EXPECT_GT(translated.load(), 0);
}
}  // namespace
