/*
 * Checks how a drawable element queues animation actions and effects, and what a renderer gets
 * when it reads them. Two clocks are involved: the timer's tick, which stamps added actions, and
 * s_GraphicsTick, which the tests set by hand to play the renderer. An action goes into the
 * element's queue, or that of its container, and comes back through GetAnimationActions, which
 * lends the pointers, or GetAnimationActionsAndClear, which hands them over.
 */
#include <gtest/gtest.h>
#include "bedrock/elements/tests/THighLevelFixture.h"

namespace
{
uint32_t s_GraphicsTick = 0;
uint32_t GraphicsTick() { return s_GraphicsTick; }

// SetDrawableServices is static, so the callback is shared beyond a single element. TearDown puts
// empty services back so that later tests do not read this file's tick.
class CDrawableElementTest : public THighLevelFixture
{
protected:
    void SetUp() override
    {
        THighLevelFixture::SetUp();
        s_GraphicsTick = 0;
        CDrawableElement::SetDrawableServices(TDrawableServices{&GraphicsTick, nullptr});
    }
    void TearDown() override
    {
        CDrawableElement::SetDrawableServices(TDrawableServices{});
        THighLevelFixture::TearDown();
    }
    // Leaves m_Tick alone, since AddAnimationAction stamps it. The pointer passes to the element's
    // queue with that call.
    CAnimationAction* Action(int32_t kind, int32_t value = 0)
    {
        CAnimationAction* action = new CAnimationAction;
        action->m_Type = kind;
        action->m_Value = value;
        return action;
    }
    static std::vector<int32_t> Ticks(const std::list<CAnimationAction*>& actions)
    {
        std::vector<int32_t> ticks;
        for (const CAnimationAction* action : actions)
            ticks.push_back(action->m_Tick);
        return ticks;
    }
};
}  // namespace

TEST_F(CDrawableElementTest, ActionsAreQueuedInOrderStampedAndKeptForSixTicks)
{
    CBaseElement* unit = Make(c_UnitType, 0x2001, nullptr);
    m_Timer->SetCurrentTimeTick(100);
    unit->AddAnimationAction(Action(aaeMove, 11));
    unit->AddAnimationAction(Action(aaeUpdateGraphicType, 12));
    EXPECT_EQ(unit->GetLastActionValue(), 12);
    struct TCase
    {
        uint32_t m_Tick;
        std::vector<int32_t> m_Queued;
    };
    // At tick t the flush removes what is older than t - 6; a kind-12 action always stays.
    const TCase cases[] = {{106, {100, 100, 106}}, {107, {100, 106, 107}}, {120, {100, 120}}};
    // At tick 106 the limit is 100, so both old actions stay. At 107 it is 101: the move goes and
    // the graphic type action stays. At 120 it is 114, which removes 106 and 107.
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Tick);
        m_Timer->SetCurrentTimeTick(c.m_Tick);
        unit->AddAnimationAction(Action(aaeMove));
        std::list<CAnimationAction*> queued;
        unit->GetAnimationActions(queued, false);
        EXPECT_EQ(Ticks(queued), c.m_Queued);
    }
}

TEST_F(CDrawableElementTest, TheRendererReadsTheLastTicksActionsOrTakesThemAll)
{
    CBaseElement* unit = Make(c_UnitType, 0x2001, nullptr);
    for (uint32_t tick : {48u, 49u, 49u, 50u})
    {
        m_Timer->SetCurrentTimeTick(tick);
        unit->AddAnimationAction(Action(aaeMove, static_cast<int32_t>(tick)));
    }
    // A graphics tick of 50 selects the actions stamped 49, one tick behind, and leaves the queue
    // as it was.
    s_GraphicsTick = 50;
    std::list<CAnimationAction*> taken;
    unit->GetAnimationActions(taken, true);
    EXPECT_EQ(Ticks(taken), (std::vector<int32_t>{49, 49}));
    unit->GetAnimationActionsAndClear(taken);
    // The list is appended to, not replaced: two borrowed entries, then the four queued ones. The
    // borrowed pointers are the same as two of those four, so deleting without the erase below
    // would free them twice.
    EXPECT_EQ(Ticks(taken), (std::vector<int32_t>{49, 49, 48, 49, 49, 50}));
    EXPECT_EQ(unit->GetQueuedActionCount(), 0u);
    taken.erase(taken.begin(), std::next(taken.begin(), 2));  // the first two were borrowed
    for (CAnimationAction* action : taken)
        delete action;  // the caller owns what it took
}

TEST_F(CDrawableElementTest, EffectsGoToTheirListsOnceAndKindZeroOnlyFlagsPending)
{
    CBaseElement* unit = Make(c_UnitType, 0x2001, nullptr);
    // Can live on the stack: it does not enter the persistent list, and it is removed again before
    // the test ends.
    CAnimationEffect pendingOnly;
    unit->AddAnimationEffect(&pendingOnly);
    EXPECT_TRUE(unit->IsEffectPending());
    EXPECT_TRUE(unit->GetPersistentEffects().empty());
    unit->RemoveAnimationEffect(&pendingOnly);
    EXPECT_FALSE(unit->IsEffectPending());

    CAnimationEffect* aura = new CAnimationEffect{3, 0, 0, 0};
    unit->AddAnimationEffect(aura);
    unit->AddAnimationEffect(aura);
    EXPECT_EQ(unit->GetPersistentEffects().size(), 1u);
    CAnimationEffect* flash = new CAnimationEffect{4, 1, 0, 0};
    m_Timer->SetCurrentTimeTick(10);
    unit->AddAnimationEffect(flash);
    // The flash was added at tick 10, and graphics tick 11 shows it, again one tick behind.
    s_GraphicsTick = 11;
    std::list<CAnimationEffect*> shown;
    unit->GetAnimationEffects(shown);
    EXPECT_EQ(shown, (std::list<CAnimationEffect*>{aura, flash}));
    // Removal moves the aura to the removed list instead of freeing it, so the same pointer can be
    // added again below. The persistent list ends up empty although the flash was added, so the
    // flash is held elsewhere.
    unit->RemoveAnimationEffect(aura);
    EXPECT_TRUE(unit->GetPersistentEffects().empty());
    EXPECT_EQ(unit->GetRemovedEffects().size(), 1u);  // fading out until flushed
    unit->AddAnimationEffect(aura);                   // shown again: one owner list
    EXPECT_TRUE(unit->GetRemovedEffects().empty());
    EXPECT_EQ(unit->GetPersistentEffects().size(), 1u);
}

// The element named away has no position, so a shout at it queues nothing. With no target the
// speaker addresses itself, which works although it has no position either.
TEST_F(CDrawableElementTest, GraphicShoutNeedsATargetInTheSpatialHashAndCopiesTheText)
{
    CBaseElement* stranger = Make(eetPlayer, 0x4000, nullptr);
    CBaseElement* speaker = Make(c_UnitType, 0x2001, nullptr);
    CBaseElement* placed = Make(c_UnitType, 0x2002, nullptr);
    CBaseElement* away = Make(c_UnitType, 0x2003, nullptr);
    placed->ChangeController(*stranger, false, false);
    placed->SetPosition(At(40, 40));
    ASSERT_TRUE(placed->IsInRevPos());
    std::u16string text = u"Hail";
    speaker->GraphicShout(away, text, true, false, 1500, 3);
    EXPECT_EQ(speaker->GetQueuedActionCount(), 0u);
    speaker->GraphicShout(placed, text, true, false, 1500, 3);
    speaker->GraphicShout(nullptr, text, false, true, 500, 4);
    // Changed after the calls, so a queue that merely referred to the string would show the new
    // text.
    text = u"changed";
    std::list<CAnimationAction*> queued;
    speaker->GetAnimationActions(queued, false);
    ASSERT_EQ(queued.size(), 2u);
    const CAnimationAction* toPlaced = queued.front();
    const CAnimationAction* toSelf = queued.back();
    EXPECT_EQ(toPlaced->m_Type, aaeTextBubble);
    EXPECT_EQ(toPlaced->m_Element, placed->GetUniqueID());
    EXPECT_EQ(*toPlaced->m_Text, u"Hail");
    EXPECT_EQ(toPlaced->m_Shout->m_DurationMs, 1500u);
    EXPECT_EQ(toSelf->m_Element, speaker->GetUniqueID());
    EXPECT_EQ(toSelf->m_Shout->m_Value, 4);
    placed->SetPosition(NULLPOINT);
}

TEST_F(CDrawableElementTest, AContainedElementsActionsLandInItsContainersList)
{
    CBaseElement* carrier = Make(c_UnitType, 0x2001, nullptr);
    CBaseElement* cargo = Make(c_UnitType, 0x2002, nullptr);
    carrier->SetPosition(At(20, 20));
    carrier->InsertChild(*cargo, false);
    carrier->ContainElement(*cargo);
    ASSERT_TRUE(cargo->IsContained());
    cargo->AddTemporaryGraphicEffect(7);
    EXPECT_EQ(cargo->GetQueuedActionCount(), 0u);
    std::list<CAnimationAction*> queued;
    carrier->GetAnimationActions(queued, false);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front()->m_Type, aaeTemporaryEffect);
    EXPECT_EQ(queued.front()->m_Parameters[1], 7);
    // This is the carrier's position; the test gives the cargo none of its own.
    EXPECT_EQ(queued.front()->m_From, At(20, 20));
    carrier->SetPosition(NULLPOINT);
}

TEST_F(CDrawableElementTest, TreeAndStateNoticesNameTheElementByID)
{
    CBaseElement* unit = Make(c_UnitType, 0x2001, nullptr);
    unit->TreeChangeNotify();  // interface not started: nothing
    EXPECT_TRUE(m_MMI.GetFlagPosts().empty());
    m_MMI.SetState(4);
    unit->TreeChangeNotify();
    unit->StateChangeNotify();
    // The notice sent before the state was set to 4 is dropped, not kept for later: two tree calls
    // leave one post.
    EXPECT_EQ(m_MMI.GetFlagPosts(), std::vector<TUniqueID>{unit->GetUniqueID()});
    EXPECT_EQ(m_MMI.GetStateNotices(), std::vector<TUniqueID>{unit->GetUniqueID()});
    m_Core.m_MMIController = nullptr;  // no interface: no notice, no crash
    unit->TreeChangeNotify();
    unit->StateChangeNotify();
}

// An effect display shares the kind aaeTextBubble with a shout. What tells them apart is that
// m_Effect is set while m_Shout and m_Text stay empty, so a reader must test those before using
// them.
TEST_F(CDrawableElementTest, AnEffectDisplayCarriesTheEffectAndItsSlotWithoutText)
{
    CBaseElement* unit = Make(c_UnitType, 0x2001, nullptr);
    CAnimationEffect* glow = new CAnimationEffect{5, 0, 0, 0};
    unit->AddAnimationEffect(glow);
    unit->AddEffectDisplayAction(glow, 3);
    std::list<CAnimationAction*> queued;
    unit->GetAnimationActions(queued, false);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front()->m_Type, aaeTextBubble);
    EXPECT_EQ(queued.front()->m_Effect, glow);
    EXPECT_EQ(queued.front()->m_EffectSlot, 3u);
    EXPECT_FALSE(queued.front()->m_Shout);
    EXPECT_FALSE(queued.front()->m_Text);
}

// The element's own type and the subtype 3 set on it travel in the action itself, which names no
// element.
TEST_F(CDrawableElementTest, UpdateGraphicTypeQueuesTheModelTheElementDecides)
{
    CBaseElement* unit = Make(c_UnitType, 0x2001, nullptr);
    unit->SetSubType(3);
    unit->AddUpdateGraphicTypeAction();
    std::list<CAnimationAction*> queued;
    unit->GetAnimationActions(queued, false);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front()->m_GraphicType, c_UnitType);
    EXPECT_EQ(queued.front()->m_GraphicSubtype, 3);
    EXPECT_EQ(queued.front()->m_Word1, 255u);
    EXPECT_EQ(queued.front()->m_Element, NullElementID);
}
