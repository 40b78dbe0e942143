/*
 * Drives skill messages through a loopback transport and the distributor thread while the AI loop
 * threads run, then compares the target's life with the exact damage sent. A fence message queued
 * behind the others signals an event, so the test thread knows how far the distributor has come
 * before it reads anything.
 */
#include <gtest/gtest.h>
#include <memory>
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/distributor/CDistributor.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "platform/threads/CEvent.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/skills/tests/TSkillWorldFixture.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsgRegistry.h"
#include "wirebus/transport/CLoopbackTransport.h"

// Built as its own binary, labelled for the thread sanitizer.
namespace
{
constexpr uint16_t c_FenceMsg = 1020;  // a test message: the distributor got this far
constexpr uint16_t c_ServerTickMsg = 16;
// At file scope because the fence handler captures nothing. It must be set before the distributor
// starts.
CEvent* s_Fence = nullptr;

class CSkillMessageThreadsTest : public TSkillWorldFixture
{
protected:
    void TearDown() override
    {
        // Both threads' owners stop before the pointer is cleared: a fence handled later would
        // call Set through null.
        if (m_Core.GetDistributor())
            m_Core.GetDistributor()->Stop();
        if (m_Core.GetTimer())
            m_Core.GetTimer()->Stop();
        s_Fence = nullptr;
        TSkillWorldFixture::TearDown();
    }
    void Inject(uint16_t id, TUniqueID target, const std::vector<uint8_t>& body)
    {
        // A failed assertion returns from this helper only, so the test body goes on and may then
        // wait for a fence that was not sent.
        ASSERT_TRUE(m_Loopback->Inject(0, 0, target.Get64(), id, body.data(), body.size()));
    }

    CLoopbackTransport* m_Loopback = nullptr;  // owned by the comm
    CEvent m_Fenced{false, false};
};

// The server's skill messages and ticks come through the distributor thread into the units'
// queues and tick steps while the AI loop threads decide and translate.
TEST_F(CSkillMessageThreadsTest, SkillMessagesArriveWhileTheAIThreadsRun)
{
    WriteSkills(Section("Bolt", "TargetedDamageSkill", "Polemics", "Damage Factors=-10, -2.0\n"));
    m_Core.m_AIActive = true;
    StartWorld();
    CComm& comm = *m_Core.GetComm();
    comm.Stop();
    auto loopback = std::make_unique<CLoopbackTransport>();
    // Taken before the move below empties the unique_ptr.
    m_Loopback = loopback.get();
    ASSERT_TRUE(comm.SetTransport(std::move(loopback)));
    ASSERT_TRUE(comm.GetRegistry().RegisterMsg(c_FenceMsg, 4, 0, 0, false, false, 0, 0, 0, "Fence"));
    ASSERT_TRUE(comm.Start());
    s_Fence = &m_Fenced;
    (void)m_Core.GetDistributor()->RegisterHandler(c_FenceMsg, [](CMsg*) {
        s_Fence->Set();
        return true;
    });

    CRaceUnit* caster = Mine(0x2001, 40, 40);
    CMonsterUnit* target = Monster(0x4001, 41, 40);
    target->SetMaxLife(30000);
    target->SetLife(30000);
    CRaceUnit* healer = Mine(0x2002, 40, 41);
    const uint8_t bolt = SkillIndex("Bolt");
    m_Engine->OnClientPlayerSet(m_Avatar);
    // Without running AI threads the messages would have nothing to race with.
    ASSERT_TRUE(m_Core.GetTimer()->AreAIThreadsRunning());
    ASSERT_TRUE(m_Core.GetDistributor()->Start());

    constexpr int c_Rounds = 200;
    for (int round = 0; round < c_Rounds; ++round)
    {
        Inject(smSkillActionOnElement, caster->GetUniqueID(), TBody().Id(target->GetUniqueID()).U32(Word(bolt, 3)));
        Inject(smSkillEffect, healer->GetUniqueID(), TBody().Id(target->GetUniqueID()).U32(Word(bolt, 0)));
        Inject(c_ServerTickMsg, NullElementID, TBody().U32(0));
    }
    Inject(c_FenceMsg, NullElementID, TBody().U32(0));
    ASSERT_EQ(m_Fenced.Wait(60000), wrSignalled);
    // The last tick's queue is drained by the tick that follows it.
    Inject(c_ServerTickMsg, NullElementID, TBody().U32(0));
    Inject(c_FenceMsg, NullElementID, TBody().U32(0));
    ASSERT_EQ(m_Fenced.Wait(60000), wrSignalled);
    m_Core.GetTimer()->EnterTickLock(tlhServerTick);
    // Strength 3 gives -10 + 3 x -2 = -16 and strength 0 gives -10, so 200 rounds take 5200 and
    // leave 24800. These checks don't return on failure, so the tick lock is still released.
    EXPECT_EQ(target->GetLife(), 30000 - c_Rounds * (16 + 10));
    EXPECT_EQ(caster->GetSunpower(), 0);
    m_Core.GetTimer()->LeaveTickLock();
}
}  // namespace
