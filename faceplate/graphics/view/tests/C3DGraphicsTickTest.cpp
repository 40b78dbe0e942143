#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CGraphicElement.h"
#include "bedrock/graphics/CAnimPU.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/graphics/animation/C3DAnimation.h"
#include "faceplate/graphics/view/tests/C3DGraphicsTestSupport.h"

namespace
{
// A view started and active over a map whose visible cells are (32, 32) to (64, 64).
class C3DGraphicsTickTest : public TViewFixture
{
protected:
    void SetUp() override
    {
        TViewFixture::SetUp();
        m_Core.GetTimer()->SetTickPeriod(1000);
        ASSERT_TRUE(StartView());
        m_Map = Make<CBaseElement>(0x4000);
        m_Map->SetType(1);
        m_Map->SetStateAndTicking(esPresent);
        // The client's player controls the elements, so their squares are active.
        m_Player = Make<CBaseElement>(0x3000);
        m_Player->SetType(2);
        m_Player->SetStateAndTicking(esPresent);
        m_Core.GetRevPosHT()->m_HTController = m_Player;
        m_View->SetActive(true);
        m_View->SetVisibleCellRect(Cell(32, 32), Cell(64, 64));
    }
    void TearDown() override
    {
        m_View.reset();
        // The hash checks that no square stays active without the player's elements.
        for (CGraphicElement* element : m_Placed)
            element->SetPosition(NULLPOINT);
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        m_Core.GetRevPosHT()->m_HTController = nullptr;
        TViewFixture::TearDown();
    }
    CMapLocation Cell(int32_t x, int32_t y) const { return CMapLocation(m_Map, x, y); }
    // An element of the engine at a cell, in a placed square, alive.
    CGraphicElement* Element(uint32_t low, int32_t x, int32_t y, uint8_t type = CGraphicElement::c_ElementType,
                             TElementState state = esPresent)
    {
        CGraphicElement* element = Make<CGraphicElement>(low);
        element->SetType(type);
        element->SetStateAndTicking(state);
        element->ChangeController(*m_Player, false, false);
        element->SetPosition(Cell(x, y));
        m_Placed.push_back(element);
        return element;
    }
    void Tick(int32_t coreTick)
    {
        Core()->m_LastTick.store(coreTick);
        m_View->OnTick();
    }

    CBaseElement* m_Map = nullptr;
    CBaseElement* m_Player = nullptr;
    std::vector<CGraphicElement*> m_Placed;
};
}  // namespace

TEST_F(C3DGraphicsTickTest, TheTickClockPredictsTheEndOfTheServerTick)
{
    // First tick: the clock starts at now and ends one tick length on.
    m_Clock.Advance(0);
    const uint32_t start = m_Clock.GetTickCount();
    Tick(10);
    EXPECT_EQ(m_View->GetExpectedTick(), 10u);
    EXPECT_EQ(m_View->GetTickTime(), start);
    EXPECT_EQ(m_View->GetActionsEndTime(), start + 1000);

    // 10 ms before the predicted end: the end moves one tick length further.
    m_Clock.Advance(990);
    Tick(10);
    EXPECT_EQ(m_View->GetActionsEndTime(), start + 2000);
    EXPECT_EQ(m_Clock.GetTickCount() + 1010, m_View->GetActionsEndTime());

    // Past the tick: one step per tick.
    m_Clock.Advance(20);
    Tick(11);
    EXPECT_EQ(m_View->GetExpectedTick(), 11u);
    EXPECT_EQ(m_View->GetTickTime(), start + 1000);

    // Three or more ahead: lagged, the clock restarts at now.
    m_Clock.Advance(5);
    Tick(14);
    EXPECT_TRUE(m_Log.Contains("**GFX TICK** ExpectedTick lagged"));
    EXPECT_EQ(m_View->GetExpectedTick(), 14u);
    EXPECT_EQ(m_View->GetTickTime(), m_Clock.GetTickCount());

    // Behind the expected tick: reset.
    m_Log.m_Lines.clear();
    Tick(12);
    EXPECT_TRUE(m_Log.Contains("**GFX TICK** Reset ExpectedTick and TickTime"));
    EXPECT_EQ(m_View->GetExpectedTick(), 12u);

    // The clock steps one tick length per tick: an end already past is left where it is.
    const uint32_t reset = m_Clock.GetTickCount();
    m_Clock.Advance(2500);
    Tick(13);
    EXPECT_EQ(m_View->GetExpectedTick(), 13u);
    EXPECT_EQ(m_View->GetTickTime(), reset + 1000);
    EXPECT_EQ(m_View->GetActionsEndTime(), reset + 2000);
}

TEST_F(C3DGraphicsTickTest, AnInactiveViewDoesNotTick)
{
    m_View->SetActive(false);
    Tick(5);
    EXPECT_EQ(m_View->GetExpectedTick(), 0u);
}

TEST_F(C3DGraphicsTickTest, OnlyEffectActionsBecomeEffectRecordsAndTheEffectElementIsFlushed)
{
    CDrawableElement* effects = dynamic_cast<CDrawableElement*>(Core()->m_EffectElement);
    ASSERT_NE(effects, nullptr);
    for (int32_t kind : {11, 2, 11, 12})
    {
        auto* action = new CAnimationAction;
        action->m_Type = kind;
        action->m_Value = 40 + kind;
        action->m_To = Cell(40, 40);
        effects->AddAnimationAction(action);
    }
    Tick(3);
    EXPECT_EQ(m_View->m_EffectObjects, (std::vector<uint8_t>{51, 51}));
    ASSERT_EQ(m_View->GetEffectRecords().size(), 2u);
    const CAnimPU* unit = m_View->GetEffectRecords()[0]->GetAP();
    ASSERT_NE(unit, nullptr);
    ASSERT_GE(unit->GetCommandCount(), 1u);
    EXPECT_EQ(unit->GetCommands()[0].command, 4);
    EXPECT_EQ(unit->GetCommands()[0].argument, 51);
    EXPECT_EQ(effects->GetQueuedActionCount(), 0u);
    EXPECT_FALSE(m_Log.Contains("could not start its sequence"));
    EXPECT_NE(dynamic_cast<C3DAnimation*>(m_View->GetEffectRecords()[0]), nullptr) << "a graphic record";
}

TEST_F(C3DGraphicsTickTest, VisibleElementsGetRecordsCoversComeLastAndTheyAreStamped)
{
    CGraphicElement* inside = Element(0x5001, 40, 40);
    CGraphicElement* lowType = Element(0x5002, 41, 40, 13);
    CGraphicElement* garbage = Element(0x5003, 42, 40, CGraphicElement::c_ElementType, esGarbage);
    CGraphicElement* margin = Element(0x5004, 20, 20);  // inside the 16-cell margin
    CGraphicElement* far = Element(0x5005, 200, 200);
    ASSERT_TRUE(inside->IsInActiveSquare());
    m_Core.GetTimer()->SetCurrentTimeTick(77);
    Tick(9);
    const auto& taken = m_View->m_RecordsTaken;
    auto has = [&](CDrawableElement* e) { return std::find(taken.begin(), taken.end(), e) != taken.end(); };
    EXPECT_TRUE(has(inside));
    EXPECT_TRUE(has(margin));
    EXPECT_FALSE(has(lowType));
    EXPECT_FALSE(has(garbage));
    EXPECT_FALSE(has(far));
    ASSERT_NE(dynamic_cast<C3DAnimation*>(inside->GetAnimations()), nullptr) << "a graphic record";
    EXPECT_EQ(inside->GetAnimations()->m_RendererWord0, 9) << "stamped with the view tick";
    // A record stays with its element.
    CAnimation* record = inside->GetAnimations();
    Tick(10);
    EXPECT_EQ(inside->GetAnimations(), record);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), inside), 1);
    (void)margin;
}

TEST_F(C3DGraphicsTickTest, TerrainChangesRebuildOnlyBuiltSquares)
{
    m_View->OnTerrainChanged(Cell(100, 100));
    Tick(2);
    EXPECT_EQ(m_View->m_TerrainBuilds, 0) << "squares never built rebuild nothing";
    EXPECT_EQ(m_View->GetPendingTerrainChanges(), 0u);
    EXPECT_TRUE(m_Log.Contains("Updating terrain modifier at (96,96)")) << "queued as its square's corner";

    // A registration builds its square's terrain; a change beside it rebuilds it.
    CGraphicElement* tree = Element(0x5101, 120, 100);
    m_View->AddGraphicElement(tree);
    EXPECT_EQ(m_View->GetPendingRegistrations(), 1u) << "queued off the render lock";
    Tick(3);
    EXPECT_EQ(m_View->GetPendingRegistrations(), 0u);
    EXPECT_EQ(m_View->m_TerrainBuilds, 1);
    m_View->OnTerrainChanged(Cell(100, 100));
    Tick(4);
    EXPECT_EQ(m_View->m_TerrainBuilds, 2);
    EXPECT_TRUE(m_Log.Contains("Updating square at (112,96)"));
}

TEST_F(C3DGraphicsTickTest, QueuedRegistrationsApplyUnderTheRenderLock)
{
    CGraphicElement* a = Element(0x5201, 40, 40);
    CGraphicElement* b = Element(0x5202, 50, 50);
    m_View->AddGraphicElement(a);
    m_View->AddGraphicElement(b);
    m_View->RemoveGraphicElement(b);  // cancels its queued addition
    EXPECT_EQ(m_View->GetPendingRegistrations(), 1u);
    Tick(1);
    EXPECT_EQ(m_View->GetGraphicElements(), (std::vector<CMapLocatedElement*>{a}));

    // Inside the render lock (the terrain announcing decorations) it applies at once.
    m_View->Lock();
    m_View->AddGraphicElement(b);
    EXPECT_EQ(m_View->GetPendingRegistrations(), 0u);
    m_View->Unlock();
    m_View->RemoveGraphicElement(a);
    m_View->Render(0.f);
    m_View->CollectVisibleElements();
    EXPECT_EQ(m_View->GetGraphicElements(), (std::vector<CMapLocatedElement*>{b}));
}

// The distributor adds and removes graphic elements and changes terrain while the graphics
// thread ticks the view; the tick lock's holder reads 5 while the view holds it.
TEST_F(C3DGraphicsTickTest, TwoThreadsRegisterWhileTheViewTicks)
{
    std::vector<CGraphicElement*> elements;
    for (uint32_t i = 0; i < 16; ++i)
        elements.push_back(Element(0x5300 + i, 34 + int32_t(i), 40));
    std::atomic<bool> done{false};
    CHighLevelTimer& timer = *m_Core.GetTimer();
    std::thread distributor([&] {
        for (int round = 0; round < 200; ++round)
        {
            timer.EnterTickLock(tlhServerTick);
            for (CGraphicElement* e : elements)
                m_View->AddGraphicElement(e);
            m_View->OnTerrainChanged(Cell(40, 40));
            for (CGraphicElement* e : elements)
                m_View->RemoveGraphicElement(e);
            timer.SetLockHolder(tlhNone);
            timer.LeaveTickLock();
        }
        done = true;
    });
    int32_t tick = 1;
    while (!done)
    {
        Tick(++tick);
        m_View->Render(0.f);
    }
    distributor.join();
    Tick(++tick);
    m_View->CollectVisibleElements();
    EXPECT_TRUE(m_View->GetGraphicElements().empty());
    EXPECT_EQ(m_View->m_HolderInTick, uint32_t(tlhViewTick));
    EXPECT_EQ(timer.GetLockHolder(), uint32_t(tlhNone)) << "cleared when the view leaves the lock";
}
