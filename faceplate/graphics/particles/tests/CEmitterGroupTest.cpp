/*
 * Checks a group of emitter slots first as an edited list, then as something a model runs. The
 * first two tests build groups by hand and cover refused additions, slot order and a removal that
 * waits for the view's render lock. The fixture writes settings files, a texture and a model, so
 * that an object instance gets its group through the content manager. Its test moves time forward
 * in steps and counts the new particles, so each expected count depends on the state left by the
 * run before.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "faceplate/graphics/motion/C3DViewServices.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/graphics/particles/C3DParticleStore.h"
#include "faceplate/graphics/particles/CEmitterGroup.h"
#include "bedrock/graphics/CAnimPU.h"
#include "faceplate/graphics/animation/C3DAnimation.h"
#include "faceplate/graphics/animation/C3DAnimationSequences.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/objects/C3DObject.h"
#include "faceplate/graphics/objects/tests/ObjectTestSupport.h"
#include "faceplate/graphics/view/tests/TViewEngineFixture.h"
#include "platform/files/CPathResolver.h"
#include "platform/image/PngWriter.h"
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
    // The group is still empty, so position 1 lies beyond its end, and 256 is one above the
    // highest index accepted below.
    const TCase refused[] = {{-1, -1, false}, {256, -1, false}, {1, 1, false}, {1, -2, false}};
    for (const TCase& c : refused)
        EXPECT_EQ(group.AddEmitter(c.m_Index, c.m_Position), c.m_Added) << c.m_Index << "@" << c.m_Position;
    EXPECT_FALSE(group.InsertEmitter(nullptr, -1));
    // Position -1 appends, and a position equal to the slot count is accepted too. 255 goes in
    // first, 7 is appended, then 9 at position 1 pushes 7 to position 2, which gives 255, 9, 7.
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
    // Position 0 is valid at any count. Once the group is full, even -1, which otherwise appends,
    // has to be refused.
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
    // The earlier view is saved before this one replaces it, so nested views have to be destroyed
    // in reverse order of creation.
    TLockView() : m_Previous(GetCurrent()) { SetCurrent(this); }
    ~TLockView() override { SetCurrent(m_Previous); }
    float GetGroundHeight(const AccurateLocation&) const override { return 0.f; }
    uint32_t GetTickLength() const override { return 100; }
    void GetElementLocation(const CMapLocatedElement&, AccurateLocation&, float*) const override {}
    CCriticalSection* GetRenderLock() override { return &m_Lock; }
    const C3DCamera* GetCamera() const override { return m_Camera; }

    CCriticalSection m_Lock;
    const C3DCamera* m_Camera = nullptr;

private:
    C3DViewServices* m_Previous;
};

TEST(CEmitterGroupTest, RemovingWaitsForTheRenderLockAndRestartsEverySlot_TwoThreads)
{
    TLockView view;
    CEmitterGroup group(u"g");
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(group.AddEmitter(i, -1));
    // New slots carry the restart mark. It is cleared here so that a 1 found later must come from
    // the removal.
    for (int32_t i = 0; i < 3; ++i)
        group.GetSlot(i)->m_Restart = 0;
    EXPECT_EQ(group.RemoveEmitter(3), nullptr);
    EXPECT_EQ(group.RemoveEmitter(-1), nullptr);

    std::atomic<bool> removed{false};
    std::unique_ptr<TEmitterSlot> taken;
    view.m_Lock.Enter();
    std::thread editor([&] {
        taken = group.RemoveEmitter(1);
        // Set after RemoveEmitter returns, so false means that the call has not finished.
        removed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // This is an EXPECT because an early return would destroy a joinable thread, which ends the
    // process, and would leave the lock held.
    EXPECT_FALSE(removed.load());
    view.m_Lock.Leave();
    // The pointer in taken is not atomic; joining first makes the thread's write visible before it
    // is read.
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
// A made-up address that serves as a map's identity. No object stands behind it, so it may be
// compared but not dereferenced.
CMapLocatedElement* const c_Map = reinterpret_cast<CMapLocatedElement*>(uintptr_t(0x1000));

// A model with one emitter point whose group and emitters come from the settings files.
class CEmitterGroupRunTest : public TViewEngineFixture
{
protected:
    void SetUp() override
    {
        TViewEngineFixture::SetUp();
        ASSERT_TRUE(RegisterAnimationSequences());
        WriteDataFile("Gfx.ini", "[Emitters]\n0x05=0,0,Particle_type=14; freq=100\n");
        // Four slots cover the cases: 0 runs without an end (Life=0), 1 is inactive, 2 names index
        // 0x30, which Gfx.ini does not define, and 3 ends 200 ms after its start. Emitter 0x05 has
        // an interval of 100 ms.
        WriteDataFile("particles.ini",
                      "[Smoke]\nsize=4\n0x00=0,0x05; Active=1 Delay=0 Life=0\n0x01=0,0x05; Active=0\n"
                      "0x02=0,0x30; Active=1\n0x03=0,0x05; Active=1 Delay=0 Life=200\n");
        ASSERT_TRUE(m_Device.Start());
        m_Media = (m_Root / "media").string();
        std::filesystem::create_directories(m_Media);
        const std::vector<uint32_t> grey(16, 0xff808080u);
        ASSERT_TRUE(WritePngFile(m_Media + "/marker.png", reinterpret_cast<const uint8_t*>(grey.data()), 4, 4, 16,
                                 true));
        TTestModel house;
        house.m_Tracks.push_back({otEmitter, "Smoke", {{1, 1}}});
        const std::vector<uint8_t> bytes = house.Bytes();
        std::ofstream(m_Media + "/house.k3o", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ForgetResolvedPaths();
        // The key holds the type from bit 16 up and the subtype from bit 8: type 30, subtype 1
        // gives 0x1E0100. These must match the Particle_type above and the SetType call below.
        m_Res.m_Lines[uint32_t(14) << 16] = "marker.d 1.0";
        m_Res.m_Lines[uint32_t(30) << 16 | uint32_t(1) << 8] = "house.k3o 1";
        m_Content = std::make_unique<C3DContentManager>(m_Device.M());
        m_Content->SetMediaDirectory(m_Media);
        m_Content->SetResManager(&m_Res);
        ASSERT_TRUE(m_Content->Init());
        m_Camera.SetProjection(640, 480);
        m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 10, 10), 0.5f, 0.5f));
        m_View.m_Camera = &m_Camera;
        m_Instance = std::make_unique<C3DObjectInstance>();
        m_Instance->SetType(30, 1, gaStand);
        CMovement* movement = m_Instance->GetMovement(mkStatic);
        movement->SetLocation(m_Camera.GetCenterLocation());
        movement->SetFacingDirection(TFacing{0.f, 1.f}, 0);
    }
    void TearDown() override
    {
        // The particle records go back to the caches while the content manager that holds the
        // caches still exists, hence before m_Content is reset.
        for (C3DAnimation* particle : m_Particles)
            m_Content->GetCaches().FreeRecord(particle);
        m_Instance.reset();
        m_Content.reset();
        CAnimPU::ClearSequenceDefinitions();
        TViewEngineFixture::TearDown();
    }
    // Particles pile up in m_Particles over all runs so that TearDown can free them; the result
    // counts those added by this call.
    size_t Run(uint32_t time)
    {
        const size_t before = m_Particles.size();
        m_Instance->RunEmitters(time, m_Particles);
        return m_Particles.size() - before;
    }

    // Declared ahead of the other members, so it becomes the current view before they are built
    // and stays so until they are gone.
    TLockView m_View;
    CRecordingManagerFixture m_Device;
    CLineResManager m_Res;
    std::unique_ptr<C3DContentManager> m_Content;
    std::string m_Media;
    C3DCamera m_Camera;
    std::unique_ptr<C3DObjectInstance> m_Instance;
    std::vector<C3DAnimation*> m_Particles;
};

TEST_F(CEmitterGroupRunTest, AnInstanceRunsItsModelsGroupSlotBySlot)
{
    const C3DObject* model = m_Instance->GetDefinition()->m_Model;
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->m_EmitterGroupCount, 1);
    EXPECT_EQ(m_Content->GetParticles().GetEmitterGroupName(model->m_EmitterGroups[0]), u"smoke");  // model names are lower case

    // Slot 0 and slot 3 start; slot 1 is disabled and slot 2 names no emitter.
    EXPECT_EQ(Run(1000), 2u);
    // Slot 3's life ended at 1200; slot 0 catches up 1100 to 1300.
    EXPECT_EQ(Run(1350), 3u);
    EXPECT_EQ(m_Instance->GetEmitterStates(0)[3].m_EndTime, 1200);
    // Changed groups restart every slot at once.
    CEmitterGroup* group = m_Content->GetParticles().GetEmitterGroup(model->m_EmitterGroups[0]);
    // Without the restart, slot 0 would catch up from 1400 to 2000 with seven particles. Two show
    // that slots 0 and 3 both began afresh at 2000, and slot 3 ends 200 ms later.
    group->MarkAllChanged();
    EXPECT_EQ(Run(2000), 2u);
    EXPECT_EQ(m_Instance->GetEmitterStates(0)[3].m_EndTime, 2200);
    // The run used up the restart mark, so a further run would continue the emission.
    EXPECT_EQ(group->GetSlot(0)->m_Restart, 0);
    for (C3DAnimation* particle : m_Particles)
        EXPECT_EQ(particle->GetInstance().GetCurrentMovement()->GetKind(), mkParticle);
}
}  // namespace
