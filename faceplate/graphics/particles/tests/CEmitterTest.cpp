/*
 * Checks how an emitter is read from a settings line and how it turns elapsed time into particles.
 * The parsing tests compare fields after Parse, and the offset test samples the random spawn box
 * and sphere. The emission tests share a fixture that puts one object at the camera's centre; they
 * preset m_State, call Emit for a chosen time and inspect the flight of each new particle. Emit
 * reads and updates m_State, so the next emission time and the last positions carry over from one
 * call to the next unless a test resets them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bedrock/graphics/CAnimPU.h"
#include "faceplate/graphics/animation/AnimationRandom.h"
#include "faceplate/graphics/animation/C3DAnimation.h"
#include "faceplate/graphics/animation/C3DAnimationSequences.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/motion/CMoveParticle.h"
#include "faceplate/graphics/motion/CMoveToPoint.h"
#include "faceplate/graphics/motion/tests/CMovementTestSupport.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/graphics/objects/tests/ObjectTestSupport.h"
#include "faceplate/graphics/particles/CEmitter.h"

namespace
{
// One settings line with the fields expected after parsing it. The rows fill the members by
// position, so their order matters.
struct TParseCase
{
    const char* m_Line;
    int32_t m_Interval;
    float m_Speed;
    std::array<uint32_t, 4> m_Colors;
    int32_t m_RandomSphere;
    const char16_t* m_Description;
};

// Without colour keys the parsed line carries colour 0 into the others.
constexpr std::array<uint32_t, 4> c_White{0xffffffu, 0xffffffu, 0xffffffu, 0xffffffu};

// Rules shown by the rows: an interval below 20 is raised to 20, keys ignore case, and of two
// equal keys the later one wins (50, then 70, gives 70). A missing colour takes the one before it,
// so 1, none, 2, none becomes 1, 1, 2, 2. The description runs to the end of the line in lower
// case, yet a key inside it still counts: freq=10 there gives the interval 20.
const TParseCase c_ParseCases[] = {
    {"freq=5", 20, 0.f, c_White, 0, u"Emitter_bla_bla_bla"},
    {"Speed=2 FREQ=50 freq=70", 70, 2.f, c_White, 0, u"Emitter_bla_bla_bla"},
    {"color0=0xff0000", 1000, 0.f, {0xff0000u, 0xff0000u, 0xff0000u, 0xff0000u}, 0, u"Emitter_bla_bla_bla"},
    {"color0=0x1 color2=0x2", 1000, 0.f, {1u, 1u, 2u, 2u}, 0, u"Emitter_bla_bla_bla"},
    {"speed=1 description=Smoke freq=10 Puffs", 20, 1.f, c_White, 0,
     u"smoke freq=10 puffs"},
    // Keys count only at the start and after a space.
    {"xfreq=300 parentspeed=4 RandSphere", 1000, 0.f, c_White, 1,
     u"Emitter_bla_bla_bla"},
    {"freq=0", 20, 0.f, c_White, 0, u"Emitter_bla_bla_bla"},
    {"freq=20 loc=(1,2)", 20, 0.f, c_White, 0, u"Emitter_bla_bla_bla"},
};

TEST(CEmitterTest, DescriptionLinesReadAsATable)
{
    for (const TParseCase& c : c_ParseCases)
    {
        SCOPED_TRACE(c.m_Line);
        // A fresh emitter for each row, so fields without a key show their defaults and not values
        // from the row before.
        CEmitter emitter;
        emitter.Parse(c.m_Line);
        EXPECT_EQ(emitter.m_Interval, c.m_Interval);
        EXPECT_FLOAT_EQ(emitter.m_Speed, c.m_Speed);
        EXPECT_EQ(emitter.m_Colors, c.m_Colors);
        EXPECT_EQ(emitter.m_RandomSphere, c.m_RandomSphere);
        EXPECT_EQ(emitter.m_Description, c.m_Description);
        // A partial location is no location.
        EXPECT_EQ(emitter.m_Location, (std::array<float, 3>{}));
    }
    // A null line leaves the defaults in place.
    CEmitter untouched;
    untouched.Parse(nullptr);
    EXPECT_EQ(untouched.m_Interval, 1000);
}

TEST(CEmitterTest, TheEditorsLineReadsBackWhatWasWritten)
{
    char line[1000];
    // Several keys end in another key's name: ParentSpeed and Speed, RandLoc and Loc, InitScale
    // and Scale. They get different values here, so a match inside a longer key would show up.
    // Description comes last because it takes the rest of the line, and Spread has four decimals
    // because 0.1234 would not survive two.
    std::snprintf(line, sizeof line,
                  "Freq=%d Speed=%.2f Accel=%.2f Grav=%.2f ParentSpeed=%.2f Spread=%.4f Loc=(%.2f,%.2f,%.2f) "
                  "RandLoc=(%.2f,%.2f,%.2f) Life=%d Scale=(%.2f,%.2f,%.2f) InitScale=(%.2f,%.2f,%.2f) Fade=(%d,%d) "
                  "color0=0x%08x color1=0x%08x color2=0x%08x color3=0x%08x Rot=%.2f RandSphere Description=%s",
                  150, 0.25, -0.5, -1.5, 0.75, 0.1234, 1.0, 2.0, 3.0, 0.5, 0.5, 0.25, 2500, 3.0, 3.0, 1.0, 0.5, 0.5,
                  0.5, 300, 400, 0x80ff0000u, 0x40ff8000u, 0x20808080u, 0x00404040u, 1.5, "Chimney Smoke");
    CEmitter e;
    e.Parse(line);
    EXPECT_EQ(e.m_Interval, 150);
    EXPECT_FLOAT_EQ(e.m_Speed, 0.25f);
    EXPECT_FLOAT_EQ(e.m_Acceleration, -0.5f);
    EXPECT_FLOAT_EQ(e.m_Gravity, -1.5f);
    EXPECT_FLOAT_EQ(e.m_ParentSpeed, 0.75f);
    EXPECT_FLOAT_EQ(e.m_Spread, 0.1234f);
    EXPECT_EQ(e.m_Location, (std::array<float, 3>{1.f, 2.f, 3.f}));
    EXPECT_EQ(e.m_RandomLocation, (std::array<float, 3>{0.5f, 0.5f, 0.25f}));
    EXPECT_EQ(e.m_Life, 2500);
    EXPECT_EQ(e.m_FinalScale, (std::array<float, 3>{3.f, 3.f, 1.f}));
    EXPECT_EQ(e.m_InitialScale, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(e.m_FadeIn, 300);
    EXPECT_EQ(e.m_FadeOut, 400);
    EXPECT_EQ(e.m_Colors, (std::array<uint32_t, 4>{0x80ff0000u, 0x40ff8000u, 0x20808080u, 0x00404040u}));
    EXPECT_FLOAT_EQ(e.m_Rotation, 1.5f);
    EXPECT_EQ(e.m_RandomSphere, 1);
    EXPECT_EQ(e.m_Description, u"chimney smoke");
}

TEST(CEmitterTest, RandomOffsetsStayWithinTheirRadiiAndTheSphere)
{
    SeedAnimationRandom(7);
    CEmitter box, sphere;
    // The third radius is 0, so that axis must not move at all; it is also left out of the sphere
    // sum below, where it would divide by zero.
    box.m_RandomLocation = sphere.m_RandomLocation = {1.f, 2.f, 0.f};
    sphere.m_RandomSphere = 1;
    bool outsideSphere = false;
    for (int i = 0; i < 2000; ++i)
    {
        const std::array<float, 3> b = box.RandomOffset();
        const std::array<float, 3> s = sphere.RandomOffset();
        for (size_t a = 0; a < 3; ++a)
        {
            EXPECT_LE(std::fabs(b[a]), box.m_RandomLocation[a] + 1e-5f);
            EXPECT_LE(std::fabs(s[a]), sphere.m_RandomLocation[a] + 1e-5f);
        }
        // Each axis is scaled by its own radius, so the sphere is really an ellipsoid: x squared
        // plus y squared over 4 may not exceed 1.
        EXPECT_LE(s[0] * s[0] + s[1] * s[1] / 4.f, 1.f + 1e-4f);
        // The box must reach its corners: an offset of (0.9, 1.8) gives 0.81 + 0.81 = 1.62 and
        // lies outside the sphere. One such draw in 2000 is enough.
        outsideSphere |= b[0] * b[0] + b[1] * b[1] / 4.f > 1.f;
    }
    EXPECT_TRUE(outsideSphere);
    EXPECT_EQ(ColorBlue(0x80402010u), 0x10);
    EXPECT_EQ(ColorGreen(0x80402010u), 0x20);
    EXPECT_EQ(ColorRed(0x80402010u), 0x40);
    EXPECT_EQ(ColorAlpha(0x80402010u), 0x80);
}

// Two different made-up addresses stand for two maps. They serve for comparison and must not be
// dereferenced.
CMapLocatedElement* const c_Map = reinterpret_cast<CMapLocatedElement*>(uintptr_t(0x1000));
CMapLocatedElement* const c_OtherMap = reinterpret_cast<CMapLocatedElement*>(uintptr_t(0x2000));

// The current view's camera for emission.
class TEmitView final : public TMotionViewFixture
{
public:
    // Keeps a reference, so the camera has to outlive the view; the fixture declares m_Camera
    // before m_View for that order.
    explicit TEmitView(const C3DCamera& camera) : m_Camera(camera) {}
    const C3DCamera* GetCamera() const override { return &m_Camera; }

private:
    const C3DCamera& m_Camera;
};

class CEmitterEmitTest : public CObjectFixture
{
protected:
    // The object stands at the camera's centre, at height 0 and facing (0, 1), a facing that
    // leaves x and y unturned. Offsets measured from the centre are therefore offsets from the
    // object.
    void SetUp() override
    {
        CObjectFixture::SetUp();
        ASSERT_TRUE(RegisterAnimationSequences());
        m_Camera.SetProjection(640, 480);
        m_Camera.SetCenter(AccurateLocation(CMapLocation(c_Map, 10, 10), 0.5f, 0.5f));
        m_View = std::make_unique<TEmitView>(m_Camera);
        ASSERT_TRUE(m_Content->Init());
        m_Instance.SetType(14, 0, gaStand);
        m_Object = m_Instance.GetMovement(mkStatic);
        m_Object->SetLocation(m_Camera.GetCenterLocation());
        m_Object->SetHeight(0);
        m_Object->SetFacingDirection(TFacing{0.f, 1.f}, 0);
        m_Emitter.m_Index = 3;
        m_Emitter.m_Interval = 100;
        m_Emitter.m_Spread = 1.f;  // no facing jitter draws
        SeedAnimationRandom(1);
    }
    // Particle records are freed while the content manager still exists. The instance is a plain
    // member and outlives this method, so it drops its movement before the base fixture is torn
    // down.
    void TearDown() override
    {
        for (C3DAnimation* particle : m_Particles)
            m_Content->GetCaches().FreeRecord(particle);
        m_Instance.SetMovement(nullptr);
        m_View.reset();
        CAnimPU::ClearSequenceDefinitions();
        CObjectFixture::TearDown();
    }
    // Returns the number of particles this call added. A null matrix is passed on as it is, to
    // test an object that has none.
    size_t Emit(uint32_t time, const TGfxMatrix* matrix = &c_Identity)
    {
        const size_t before = m_Particles.size();
        m_Emitter.Emit(TEmitContext{&m_Camera, &m_Content->GetCaches()}, m_Instance, m_State, time, m_Particles,
                       matrix, m_Slot);
        return m_Particles.size() - before;
    }
    // The cast relies on the particles' current movement being a CMoveParticle; at() throws for an
    // index that was not emitted.
    CMoveParticle& Flight(size_t i)
    {
        return *static_cast<CMoveParticle*>(m_Particles.at(i)->GetInstance().GetCurrentMovement());
    }
    // The particle's offset from the camera's centre.
    std::pair<float, float> Offset(size_t i)
    {
        float dx = 0, dy = 0;
        Flight(i).GetLocation().DifferenceTo(m_Camera.GetCenterLocation(), dx, dy);
        return {dx, dy};
    }

    // Static because a default argument, as in Emit, cannot use a non-static member.
    static inline const TGfxMatrix c_Identity = MatrixIdentity();
    C3DCamera m_Camera;
    std::unique_ptr<TEmitView> m_View;
    C3DObjectInstance m_Instance;
    // Not owned: it points to a movement of m_Instance, and a test may point it at another one.
    CMovement* m_Object = nullptr;
    CEmitter m_Emitter;
    TEmitterSlot m_Slot;
    TEmitterState m_State;
    std::vector<C3DAnimation*> m_Particles;
};

TEST_F(CEmitterEmitTest, RunsEmitAtMostEightAndSlowEmittersOneAtTheTime)
{
    struct TCase
    {
        int32_t m_Interval;
        int32_t m_Next;
        uint32_t m_Time;
        size_t m_Emitted;
        int32_t m_NextAfter;
    };
    // In the long pause 101 emissions are due from 1000 to 11000, but eight are made and the rest
    // dropped: the next time is counted from the run, 11000 + 100, and not from the old schedule.
    const TCase cases[] = {
        {100, 1000, 1350, 4, 1400},    // 1000, 1100, 1200, 1300
        {100, 1000, 11000, 8, 11100},  // a long pause: the 8th is at the time
        {100, 1000, 999, 0, 1000},     // not yet
        {600, 1000, 5000, 1, 5600},    // one, at the time
        {100, 0, 4000, 1, 4100},       // not started: the delay of 0 starts it now
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Time);
        m_Emitter.m_Interval = c.m_Interval;
        // Clears the last positions and times too, so no row interpolates from the row before.
        m_State = TEmitterState{};
        m_State.m_NextEmission = c.m_Next;
        EXPECT_EQ(Emit(c.m_Time), c.m_Emitted);
        EXPECT_EQ(m_State.m_NextEmission, c.m_NextAfter);
        // The run time is recorded even when nothing was due, as in the row for 999.
        EXPECT_EQ(m_State.m_LastRun, int32_t(c.m_Time));
    }
    // Each particle carries its emitter and runs the particle sequence.
    const std::deque<TAnimCommand>& commands = m_Particles.front()->GetAP()->GetCommands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front().command, gacSetObject);
    // The argument and the subtype below are both the m_Index of 3 given in SetUp.
    EXPECT_EQ(commands.front().argument, 3);
    EXPECT_EQ(m_Particles.front()->GetInstance().GetType(), 14);
    EXPECT_EQ(m_Particles.front()->GetInstance().GetSubtype(), 3);
}

TEST_F(CEmitterEmitTest, NothingWithoutAMatrixOrOffTheCamerasMap)
{
    // At 2000 emissions are long due, so a count of 0 comes from the missing matrix or the foreign
    // map. The next time stays at 1000: a refused run does not use up the schedule.
    m_State.m_NextEmission = 1000;
    EXPECT_EQ(Emit(2000, nullptr), 0u);
    m_Object->SetLocation(AccurateLocation(CMapLocation(c_OtherMap, 10, 10)));
    EXPECT_EQ(Emit(2000), 0u);
    EXPECT_EQ(m_State.m_NextEmission, 1000);
}

TEST_F(CEmitterEmitTest, OriginsAndHeightsAreInterpolatedBetweenRuns)
{
    // Last emitted at 900 from seven cells west, 0 high; now at the centre, 7 high.
    m_State.m_NextEmission = 1000;
    m_State.m_LastRun = 950;
    m_State.m_LastLocation = AccurateLocation(CMapLocation(c_Map, 3, 10), 0.5f, 0.5f);
    m_State.m_ObjectLocation = m_Camera.GetCenterLocation();
    m_State.m_LastHeight = 0.f;
    m_Object->SetHeight(7.f);
    ASSERT_EQ(Emit(1600), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        // J = (B - 900) / 700: a seventh further for each particle.
        EXPECT_NEAR(Offset(i).first, float(i) - 6.f, 1e-4f);
        EXPECT_NEAR(Offset(i).second, 0.f, 1e-4f);
        EXPECT_NEAR(Flight(i).GetHeight(), float(i + 1), 1e-4f);
    }
    // A last position on another map is not interpolated from.
    m_State.m_LastLocation = AccurateLocation(CMapLocation(c_OtherMap, 3, 10), 0.5f, 0.5f);
    ASSERT_EQ(Emit(1700), 1u);
    EXPECT_NEAR(Offset(7).first, 0.f, 1e-4f);
}

TEST_F(CEmitterEmitTest, SpawnPointsAndDirectionsTurnWithTheObjectsFacing)
{
    // The facing (0.6, 0.8) turns the point (1, 0) into (0.8, -0.6), and the speed of 2 makes the
    // drift (1.6, -1.2). The height of 0.5 shows that m_Location is not put through the matrix,
    // which would have flattened it to 0.
    m_Emitter.m_Location = {1.f, 0.f, 0.5f};
    m_Emitter.m_Speed = 2.f;
    m_Object->SetFacingDirection(TFacing{0.6f, 0.8f}, 0);
    // (0, 0, 1, 1) lands on (1, 0, 0): a sideways stream.
    TGfxMatrix sideways{};
    sideways(2, 0) = 1.f;
    sideways(3, 3) = 1.f;
    m_State.m_NextEmission = 1000;
    ASSERT_EQ(Emit(1000, &sideways), 1u);
    // x' = f1 y + f2 x, y' = f2 y - f1 x
    EXPECT_NEAR(Offset(0).first, 0.8f, 1e-4f);
    EXPECT_NEAR(Offset(0).second, -0.6f, 1e-4f);
    EXPECT_NEAR(Flight(0).GetHeight(), 0.5f, 1e-4f);
    EXPECT_NEAR(Flight(0).GetDriftX(), 1.6f, 1e-4f);
    EXPECT_NEAR(Flight(0).GetDriftY(), -1.2f, 1e-4f);
    EXPECT_NEAR(Flight(0).GetVerticalSpeed(), 0.f, 1e-4f);
    EXPECT_FLOAT_EQ(Flight(0).GetSpread(), 1.f);
    EXPECT_FALSE(Flight(0).IsDone());
}

TEST_F(CEmitterEmitTest, ParentMotionOfAnArcAndOfAMovingObject)
{
    m_Emitter.m_ParentSpeed = 0.5f;
    // Moving: one cell east in 500 ms is two cells a second.
    m_State.m_NextEmission = 1000;
    m_State.m_LastRun = 500;
    m_State.m_ObjectLocation = AccurateLocation(CMapLocation(c_Map, 9, 10), 0.5f, 0.5f);
    // The last emission was already at the centre, so the spawn point does not move; the parent's
    // speed comes from m_ObjectLocation and m_LastRun instead. Two cells a second times the share
    // of 0.5 gives a drift of 1.
    m_State.m_LastLocation = m_Camera.GetCenterLocation();
    ASSERT_EQ(Emit(1000), 1u);
    EXPECT_NEAR(Flight(0).GetDriftX(), 1.f, 1e-4f);
    EXPECT_NEAR(Flight(0).GetDriftY(), 0.f, 1e-4f);
    EXPECT_NEAR(Flight(0).GetVerticalSpeed(), 0.f, 1e-4f);

    // An arc: its speed (cells per ms) along its facing.
    CMoveToPoint* arc = static_cast<CMoveToPoint*>(m_Instance.GetMovement(mkToPoint));
    arc->SetLocation(m_Camera.GetCenterLocation());
    // 0.004 cells per ms are 4 cells a second, and half of that is 2 along the facing (0, 1). The
    // state is reset below, so the speed cannot come from an earlier position.
    arc->Launch(0.004f, 0.f, 0.f);
    arc->SetFacingDirection(TFacing{0.f, 1.f}, 0);
    m_Object = arc;
    m_State = TEmitterState{};
    m_State.m_NextEmission = 2000;
    ASSERT_EQ(Emit(2000), 1u);
    EXPECT_NEAR(Flight(1).GetDriftX(), 0.f, 1e-4f);
    EXPECT_NEAR(Flight(1).GetDriftY(), 2.f, 1e-4f);
}

TEST_F(CEmitterEmitTest, SlotColoursAndScalesOverrideTheEmittersWhereSet)
{
    m_Emitter.m_Colors = {0x11u, 0x22u, 0x33u, 0x44u};
    m_Emitter.m_FinalScale = {3.f, 3.f, 3.f};
    m_Emitter.m_InitialScale = {0.5f, 0.5f, 0.5f};
    // A zero colour means not set and falls back to the emitter's colour at the same place, so the
    // two lists mix entry by entry.
    m_Slot.m_Colors = {0, 0xaau, 0, 0xbbu};
    m_State.m_NextEmission = 1000;
    ASSERT_EQ(Emit(1000), 1u);
    const uint32_t* colors = Flight(0).GetColors();
    EXPECT_EQ(std::vector<uint32_t>(colors, colors + 4), (std::vector<uint32_t>{0x11u, 0xaau, 0x33u, 0xbbu}));
    EXPECT_FLOAT_EQ(Flight(0).GetLaunchScale()[0], 0.5f);
    // One second of a one-second life grows to the final scale.
    Flight(0).Update(5000);
    Flight(0).Update(6000);
    EXPECT_NEAR(Flight(0).GetScaleX(), 3.f, 1e-4f);

    m_Slot.m_InitialScale = {2.f, 2.f, 2.f};
    // Scales are not mixed like colours: one non-zero component makes the whole vector count, so y
    // ends at 0 and not at the emitter's 3.
    m_Slot.m_Scale = {1.f, 0.f, 0.f};
    m_State.m_NextEmission = 2000;
    ASSERT_EQ(Emit(2000), 1u);
    EXPECT_FLOAT_EQ(Flight(1).GetLaunchScale()[0], 2.f);
    Flight(1).Update(5000);
    Flight(1).Update(6000);
    EXPECT_NEAR(Flight(1).GetScaleX(), 1.f, 1e-4f);
    EXPECT_NEAR(Flight(1).GetScaleY(), 0.f, 1e-4f);
}
}  // namespace
