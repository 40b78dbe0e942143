#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "bedrock/ai/CBaseAIMachine.h"
#include "bedrock/ai/CVariant.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"

// Built into the threads binary, labelled for the thread sanitizer.
namespace
{
constexpr int32_t c_AttackVerb = 16;

class CFightingTranslateThreadsTest : public TFightingWorldFixture
{
};

// An AI loop thread translates A's attack order on B while the tick thread's steps change
// B's life and another thread queues server messages for A under A's lock.
TEST_F(CFightingTranslateThreadsTest, TheAttackOrderIsTranslatedWhileTheTickChangesTheTarget)
{
    Begin();
    m_B->SetMaxLife(30000);
    m_B->SetLife(30000);
    TAIVariable& order = m_A->GetAIVariable(0);
    order.m_Verb = c_AttackVerb;
    order.m_Value = CVariant(static_cast<CMapLocatedElement*>(m_B));
    m_Loopback->SetCapture(false);
    std::atomic<bool> done{false};
    std::atomic<int32_t> translated{0};
    std::thread ai([&] {
        while (!done.load())
        {
            m_A->Lock();
            if (m_A->TranslateToLowLevel())
                translated.fetch_add(1);
            m_A->Unlock();
            std::this_thread::yield();
        }
    });
    std::thread distributor([&] {
        for (int i = 0; i < 300 && !done.load(); ++i)
        {
            m_A->Lock();
            Queue(*m_A, fmGainEXPEffect, [&] {
                std::vector<uint8_t> body = Id(m_A->GetUniqueID());
                body.insert(body.end(), {static_cast<uint8_t>(i), 0, 0, 0});
                return body;
            }());
            m_A->Unlock();
            std::this_thread::yield();
        }
    });
    for (uint32_t tick = 1000; tick < 1300; ++tick)
    {
        // A server blow on B, applied in B's step under B's lock.
        m_B->Lock();
        Queue(*m_B, fmAttackElementBSEffect, [&] {
            std::vector<uint8_t> body = Id(m_B->GetUniqueID());
            body.insert(body.end(), {1, 0});
            return body;
        }());
        m_B->Unlock();
        Tick(tick);
    }
    distributor.join();
    done.store(true);
    ai.join();
    // Each queued message was handled: 300 blows of 1 on B, some still queued at most.
    EXPECT_LE(m_B->GetLife(), 30000 - 299);
    EXPECT_GT(translated.load(), 0);
    m_A->Lock();
    (void)m_A->DeleteQueuedMessages();
    m_A->Unlock();
}
}  // namespace
