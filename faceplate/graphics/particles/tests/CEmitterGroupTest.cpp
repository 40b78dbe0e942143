#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "faceplate/graphics/motion/C3DViewServices.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/graphics/particles/C3DParticleStore.h"
#include "faceplate/graphics/particles/CEmitterGroup.h"
#include "platform/threads/CCriticalSection.h"

namespace
{
TEST(CEmitterGroupTest, AddingAndInsertingRefuseFullGroupsBadPositionsAndIndices)
{
    CEmitterGroup group(u"g");
    struct TCase
    {
        int32_t m_Index, m_Position;
        bool m_Added;
    };
    const TCase refused[] = {{-1, -1, false}, {256, -1, false}, {1, 1, false}, {1, -2, false}};
    for (const TCase& c : refused)
        EXPECT_EQ(group.AddEmitter(c.m_Index, c.m_Position), c.m_Added) << c.m_Index << "@" << c.m_Position;
    EXPECT_FALSE(group.InsertEmitter(nullptr, -1));
    ASSERT_TRUE(group.AddEmitter(255, 0));
    ASSERT_TRUE(group.AddEmitter(7, -1));
    ASSERT_TRUE(group.AddEmitter(9, 1));
    EXPECT_EQ(group.GetEmitterIndex(0), 255);
    EXPECT_EQ(group.GetEmitterIndex(1), 9);
    EXPECT_EQ(group.GetEmitterIndex(2), 7);
    EXPECT_EQ(group.GetEmitterIndex(3), -1);
    const TEmitterSlot& made = *group.GetSlot(1);
    EXPECT_EQ(made.m_Enabled, 0);
    EXPECT_EQ(made.m_Restart, 1);
    EXPECT_EQ(made.m_InitialScale, (std::array<float, 3>{1.f, 1.f, 1.f}));
    EXPECT_EQ(made.m_Scale, (std::array<float, 3>{}));
    while (group.GetSlotCount() < CEmitterGroup::c_MaxSlots)
        ASSERT_TRUE(group.InsertEmitter(std::make_unique<TEmitterSlot>(), 0));
    EXPECT_FALSE(group.AddEmitter(1, -1));
    EXPECT_FALSE(group.InsertEmitter(std::make_unique<TEmitterSlot>(), -1));
    EXPECT_EQ(group.GetSlotCount(), CEmitterGroup::c_MaxSlots);
}

// A current view whose render lock the test can hold.
class TLockView final : public C3DViewServices
{
public:
    TLockView() : m_Previous(GetCurrent()) { SetCurrent(this); }
    ~TLockView() override { SetCurrent(m_Previous); }
    float GetGroundHeight(const AccurateLocation&) const override { return 0.f; }
    uint32_t GetTickLength() const override { return 100; }
    void GetElementLocation(const CMapLocatedElement&, AccurateLocation&, float*) const override {}
    CCriticalSection* GetRenderLock() override { return &m_Lock; }

    CCriticalSection m_Lock;

private:
    C3DViewServices* m_Previous;
};

TEST(CEmitterGroupTest, RemovingWaitsForTheRenderLockAndRestartsEverySlot_TwoThreads)
{
    TLockView view;
    CEmitterGroup group(u"g");
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(group.AddEmitter(i, -1));
    for (int32_t i = 0; i < 3; ++i)
        group.GetSlot(i)->m_Restart = 0;
    EXPECT_EQ(group.RemoveEmitter(3), nullptr);
    EXPECT_EQ(group.RemoveEmitter(-1), nullptr);

    std::atomic<bool> removed{false};
    std::unique_ptr<TEmitterSlot> taken;
    view.m_Lock.Enter();
    std::thread editor([&] {
        taken = group.RemoveEmitter(1);
        removed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed.load());
    view.m_Lock.Leave();
    editor.join();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->m_EmitterIndex, 1);
    ASSERT_EQ(group.GetSlotCount(), 2);
    EXPECT_EQ(group.GetEmitterIndex(1), 2);
    EXPECT_EQ(group.GetSlot(0)->m_Restart, 1);
    EXPECT_EQ(group.GetSlot(1)->m_Restart, 1);
    // The caller may put it back.
    EXPECT_TRUE(group.InsertEmitter(std::move(taken), 1));
    EXPECT_EQ(group.GetEmitterIndex(1), 1);
}
}  // namespace
