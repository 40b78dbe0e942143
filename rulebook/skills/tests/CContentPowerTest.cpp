/*
 * Tests the avatar powers for markers, promotion, resurrection, dismissal and rank advance in a
 * small world. A test looks its power up by name, then asks CanPerform for an answer or sends a
 * message through Order or Perform. The outcome is read from the units, the log, the posts to the
 * interface and a recording economy, which SetUp puts in place before StartWorld. Several tests
 * set fields of a power or the static rank table directly, so that their limits do not depend on
 * the data file's numbers.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include "bedrock/ai/CVariant.h"
#include "bedrock/economy/CRecordingCityEconomy.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/skills/CContentSkills.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/skills/tests/TSkillWorldFixture.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/world/CAIMarkerElement.h"

namespace
{
// A race unit whose advance the test decides and counts.
class TTestRaceUnit : public CRaceUnit
{
public:
    using CRaceUnit::CRaceUnit;
    bool CanAdvanceRank() override { return m_CanAdvance; }
    // Counts without calling the base class, so the unit gains no rank and can be ordered to
    // advance again.
    void AdvanceRank() override { ++m_Advances; }
    bool m_CanAdvance = true;
    int32_t m_Advances = 0;
};

class CContentPowerTest : public TSkillWorldFixture
{
protected:
    void SetUp() override
    {
        TSkillWorldFixture::SetUp();
        auto economy = std::make_unique<CRecordingCityEconomy>();
        // The raw pointer is taken before the move, which leaves the local unique_ptr empty; the
        // tests use it to read the recorded calls.
        m_Economy = economy.get();
        m_StartEconomy = std::move(economy);
        StartWorld();
    }
    CAvatarPower& PowerNamed(const char* name) const
    {
        CSkillSystem& skills = *m_Content->GetSkillSystem();
        const uint8_t index = skills.GetAvatarPowerIndexByName(name);
        // Index 0 counts as "no such power"; the failure then carries the name that was looked up.
        EXPECT_NE(index, 0) << name;
        return *skills.GetAvatarPower(index);
    }
    // 278 or 281 naming `element` with the power at strength 1.
    bool Order(uint16_t id, const char* power, const CMapLocatedElement& element)
    {
        // The body holds the target's id, the power's index and the strength byte, in that order.
        // The avatar is the receiver, so its own handling runs as well as the power's.
        return Deliver(*m_Avatar, id, TBody().Id(element.GetUniqueID()).U8(PowerNamed(power).GetIndex()).U8(1));
    }
    // The power's 278 handling alone, without the avatar's flux and cooldown.
    bool Perform(CAvatarPower& power, const CMapLocatedElement& element)
    {
        CMsg* msg = m_Msgs.WithBody(smPerformPowerOnElement,
                                    TBody().Id(element.GetUniqueID()).U8(power.GetIndex()).U8(1), 0,
                                    m_Avatar->GetUniqueID());
        // The avatar is locked just for the call, and the message is deleted by hand afterwards
        // because it does not go through Deliver.
        m_Avatar->Lock();
        const bool result = power.PerformPower(*m_Avatar, *msg);
        m_Avatar->Unlock();
        CMsg_delete(msg);
        return result;
    }
    // The text bubbles posted to the interface, in order.
    std::vector<TMMIPayload> Shouts() const
    {
        std::vector<TMMIPayload> shouts;
        // Posts without a payload are skipped, since the payload is dereferenced. The payloads are
        // copied, so the result does not depend on the recorder afterwards.
        for (const CRecordingMMIHandler::TPost& post : m_MMI.GetPosts())
            if (post.m_Code == mmcTextBubble && post.m_Payload)
                shouts.push_back(*post.m_Payload);
        return shouts;
    }
    // The parameter type turns a pointer to a derived class into a CMapLocatedElement pointer
    // before CVariant sees it.
    static CVariant At(CMapLocatedElement* element) { return CVariant(element); }
    // Creates an element, hangs it below `parent` and then sets its state. The default state 32 is
    // one the marker limit counts; the marker test passes 15 for one that it does not count.
    template <class T>
    T* Child(CBTreeElement& parent, uint32_t low, int32_t state = 32)
    {
        T* element = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(low, 0), false);
        parent.InsertChild(*element);
        element->SetElementState(static_cast<TElementState>(state));
        return element;
    }

    CRecordingCityEconomy* m_Economy = nullptr;
};

TEST_F(CContentPowerTest, MarkersUpToTheMaximum)
{
    auto& marker = static_cast<CCreateAIMarkerPower&>(PowerNamed("CreateAIMarker"));
    // With a limit of 2, the child in state 15 is ignored and the one in state 32 makes one, so
    // another marker is allowed. The third child brings the count to two and the answer becomes
    // srTooManyMarkers.
    marker.m_MaxMarkers = 2;
    const CVariant anywhere(CMapLocation(m_World, 5, 5));
    (void)Child<CAIMarkerElement>(*m_Avatar, 0x2501, 15);  // not yet placed: not counted
    (void)Child<CAIMarkerElement>(*m_Avatar, 0x2502);
    EXPECT_EQ(marker.CanPerform(*m_Avatar, 1, anywhere), srAllowed);
    (void)Child<CAIMarkerElement>(*m_Avatar, 0x2503);
    EXPECT_EQ(marker.CanPerform(*m_Avatar, 1, anywhere), srTooManyMarkers);
    // A maximum of 0 means no limit: the same two counted markers are still there, yet the answer
    // is srAllowed.
    marker.m_MaxMarkers = 0;
    EXPECT_EQ(marker.CanPerform(*m_Avatar, 1, anywhere), srAllowed);
}

TEST_F(CContentPowerTest, PromotionCheck)
{
    auto& promote = static_cast<CPromotePower&>(PowerNamed("Promote"));
    const uint8_t rank = promote.m_RankForPromote;
    // The rank comes from the loaded power and is used as an index, so it is checked before the
    // table is written.
    ASSERT_LT(rank, std::size(CFightingElement::s_RankTable));
    // A threshold of 50 puts the cases right at the edge: 50 points are enough, 49 are one short.
    CFightingElement::s_RankTable[rank].m_Experience = 50;
    CRaceUnit* unit = Mine(0x2001, 40, 40);
    CMonsterUnit* foe = Monster(0x4001, 42, 40);
    // Each refused case differs from "ready" in one point, the experience, the rank, the owner or
    // the missing element, so it shows that this point alone is enough to refuse.
    const struct
    {
        const char* m_Name;
        CMapLocatedElement* m_Target;
        uint8_t m_Rank;
        int32_t m_Experience;
        int32_t m_Result;
    } cases[] = {
        {"ready", unit, rank, 50, srAllowed},
        {"too little experience", unit, rank, 49, srInvalidTarget},
        {"another rank", unit, static_cast<uint8_t>(rank + 1), 50, srInvalidTarget},
        {"not the avatar's", foe, rank, 50, srInvalidTarget},
        {"no element", nullptr, rank, 50, srInvalidTarget},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        if (auto* fighter = ElementCast<CFightingElement>(c.m_Target))
        {
            // Attribute 12 is where the promotion check finds the unit's rank, to be compared with
            // m_RankForPromote.
            fighter->SetCharAttributeUnchecked(12, c.m_Rank);
            fighter->SetExperience(c.m_Experience);
        }
        // The case without an element passes a map location instead, so the power has to cope with
        // a target that holds no element.
        const CVariant target = c.m_Target ? At(c.m_Target) : CVariant(CMapLocation(m_World, 5, 5));
        EXPECT_EQ(promote.CanPerform(*m_Avatar, 1, target), c.m_Result);
    }
    // A rank for promotion beyond the rank table (file data) promotes nobody.
    promote.m_RankForPromote = static_cast<uint8_t>(std::size(CFightingElement::s_RankTable));
    // The unit gets the same out-of-range rank, so comparing the two ranks alone would let it
    // pass. The table's size is one past its last index, and the power must refuse before looking
    // up the experience.
    unit->SetCharAttributeUnchecked(12, promote.m_RankForPromote);
    EXPECT_EQ(promote.CanPerform(*m_Avatar, 1, At(unit)), srInvalidTarget);
    promote.m_RankForPromote = rank;
    // Four unit slots and one hero per four: a living hero leaves no room.
    unit->SetCharAttributeUnchecked(12, rank);
    // Rank and experience fit again, as in the "ready" case, so the refusal below can only come
    // from the living hero.
    unit->SetExperience(50);
    (void)Child<CHeroUnit>(*m_Avatar, 0x2601);
    EXPECT_EQ(promote.CanPerform(*m_Avatar, 1, At(unit)), srKindRefuses);
}

TEST_F(CContentPowerTest, PromotionHandsItemsAndChildrenToTheNewHero)
{
    CRaceUnit* promotee = Mine(0x2001, 44, 40);
    auto* item = Child<CItemElement>(*promotee, 0x2701);
    auto* follower = Child<CRaceUnit>(*promotee, 0x2702);
    CHeroUnit* hero = Unit<CHeroUnit>(0x2801, *m_Avatar, 44, 40);
    // The server's new hero is not yet corporeal.
    hero->ChangeCorporealFlag(_NON_CORPOREAL_);

    // The order names the new hero, not the unit it replaces. Both stand on 44, 40, and the
    // promotee is found through that shared cell.
    EXPECT_TRUE(Order(smPowerEffect, "Promote", *hero));
    // The promotee ends in state 13, the same state a unit dismissed with the kill ends in.
    EXPECT_EQ(static_cast<int32_t>(promotee->GetElementState()), 13);
    EXPECT_EQ(item->GetParent(), hero);
    EXPECT_EQ(follower->GetParent(), hero);
    const std::vector<std::string> calls = m_Economy->GetCalls();
    // The item changes hands in the economy as a drop and a pickup: 2701 is the item's id, 2801
    // the hero's. The searches show that both calls were made, not which came first.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ItemDroppedTo 2701"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ItemTakenBy 2701 2801"), calls.end());
    const auto replaced = m_MMI.GetReplacements();
    // Stops the test unless there is exactly one replacement, since the lines below index the
    // first. The old id comes first in the pair, the new one second.
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].first, promotee->GetUniqueID());
    EXPECT_EQ(replaced[0].second, hero->GetUniqueID());
    EXPECT_EQ(Posts(mmcElementSound, 30), 1u);
}

TEST_F(CContentPowerTest, PromotionOnACrowdedCellOrOfAStrangerIsDropped)
{
    CRaceUnit* promotee = Mine(0x2001, 44, 40);
    auto* item = Child<CItemElement>(*promotee, 0x2701);
    CHeroUnit* hero = Unit<CHeroUnit>(0x2801, *m_Avatar, 44, 40);
    hero->ChangeCorporealFlag(_NON_CORPOREAL_);
    // With another unit on 44, 40 the cell no longer tells which one is promoted, so the order
    // must be dropped.
    CRaceUnit* other = Mine(0x2002, 44, 40);

    const size_t before = m_Log->Count("Recoverable error.");
    // True here means that the message was dealt with, not that anybody was promoted; the refusal
    // shows in the log count and in the unchanged units.
    EXPECT_TRUE(Order(smPowerEffect, "Promote", *hero));
    other->SetPosition(CMapLocation(m_World, 46, 40));
    CMonsterUnit* monster = Monster(0x4001, 48, 40);
    // The only element on the monster's cell is the monster itself.
    EXPECT_TRUE(Order(smPowerEffect, "Promote", *monster));
    // One line for the crowded cell and one for the monster that has no promotee beside it.
    EXPECT_EQ(m_Log->Count("Recoverable error."), before + 2);
    EXPECT_EQ(static_cast<int32_t>(promotee->GetElementState()), 32);
    EXPECT_EQ(item->GetParent(), promotee);
    EXPECT_TRUE(m_MMI.GetReplacements().empty());
}

TEST_F(CContentPowerTest, ChildrenMoveOnlyToACommanderOnTheSameCell)
{
    CRaceUnit* promotee = Mine(0x2001, 44, 40);
    auto* item = Child<CItemElement>(*promotee, 0x2701);
    CRaceUnit* elsewhere = Mine(0x2002, 45, 40);
    CRaceUnit* here = Mine(0x2003, 44, 40);
    auto* carried = Child<CRaceUnit>(*promotee, 0x2702);
    promotee->ContainElement(*carried);
    ASSERT_TRUE(carried->IsContained());
    const size_t before = m_Log->Count("Recoverable error.");
    // Refusals move nothing, the item included.
    EXPECT_FALSE(promotee->MoveChildrenToCommander(*elsewhere));
    EXPECT_FALSE(promotee->MoveChildrenToCommander(*here));
    EXPECT_EQ(m_Log->Count("Recoverable error."), before + 2);
    EXPECT_EQ(item->GetParent(), promotee);
    EXPECT_EQ(carried->GetParent(), promotee);
    const std::vector<std::string> calls = m_Economy->GetCalls();
    // A call that starts with "Item" would be a drop or a pickup. There is none, so the refusal
    // comes before the economy is told anything.
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                             [](const std::string& call) { return call.rfind("Item", 0) == 0; }));
}

TEST_F(CContentPowerTest, ResurrectionNeedsTheCellFreeForThePrototype)
{
    auto& resurrect = static_cast<CResurrectionPower&>(PowerNamed("Resurrect"));
    auto* prototype = CreateElementInChunk<CRaceUnit>(*m_Core.GetElementsAllocator(), NullElementID, false);
    prototype->SetSubType(7);
    // The prototype is registered under subtype 7, and the dead unit below gets the same subtype,
    // which is how the power finds what the unit will rise as.
    m_Core.GetEngineElementTypeMngr()->RegisterPrototype(CRaceUnit::c_ElementType, 7, prototype, "Risen");
    // The dead lie out of the way; risen, they stand as their prototype does.
    CRaceUnit* dead = Mine(0x2001, 44, 40);
    dead->SetSubType(7);
    dead->SetElementState(static_cast<TElementState>(14));
    dead->ChangeCorporealFlag(_NON_CORPOREAL_);
    CMonsterUnit* foe = Monster(0x4001, 42, 40);
    // The dead unit itself does not block the cell; only when another unit stands on 44, 40 does
    // the answer change to srPlaceTaken.
    EXPECT_EQ(resurrect.CanPerform(*m_Avatar, 1, At(dead)), srAllowed);
    EXPECT_EQ(resurrect.CanPerform(*m_Avatar, 1, At(foe)), srInvalidTarget);
    (void)Mine(0x2002, 44, 40);
    EXPECT_EQ(resurrect.CanPerform(*m_Avatar, 1, At(dead)), srPlaceTaken);
}

TEST_F(CContentPowerTest, ResurrectionClearsEffectsRestoresLifeAndParalyses)
{
    auto& resurrect = static_cast<CResurrectionPower&>(PowerNamed("Resurrect"));
    CRaceUnit* unit = Mine(0x2001, 40, 40);
    // An effect of type 2 gives the resurrection something to clear; the loop below looks for it
    // in each slot.
    ASSERT_TRUE(unit->SetEffect(nullptr, 2, 30, 0));
    // Life is lowered first, so that reaching the maximum afterwards proves it was restored.
    unit->SetLife(10);
    unit->SetElementState(static_cast<TElementState>(14));
    EXPECT_TRUE(Order(smPerformPowerOnElement, "Resurrect", *unit));
    EXPECT_EQ(unit->GetLife(), unit->GetMaxLife());
    EXPECT_EQ(static_cast<int32_t>(unit->GetElementState()), 32);
    // Paralysis shows as effect type 5. The slot it lands in is left open, but exactly one must
    // hold it, with the power's own m_ParalyzeTime.
    int32_t paralysed = 0;
    for (int32_t slot = 0; slot < CUnitElement::UE_MAX_EFFECTS; ++slot)
    {
        EXPECT_NE(unit->GetEffectType(slot), 2) << slot;
        if (unit->GetEffectType(slot) == 5)
        {
            ++paralysed;
            EXPECT_EQ(unit->GetEffectTimer(slot), resurrect.m_ParalyzeTime);
        }
    }
    EXPECT_EQ(paralysed, 1);
    // An unknown unit: dropped with a line, no flux taken.
    const int16_t flux = m_Avatar->GetFlux();
    const size_t before = m_Log->Count("Recoverable error.");
    EXPECT_TRUE(Deliver(*m_Avatar, smPerformPowerOnElement,
                        TBody().Id(TUniqueID::FromParts(0x9999, 0)).U8(resurrect.GetIndex()).U8(1)));
    EXPECT_EQ(m_Log->Count("Recoverable error."), before + 1);
    // The flux was read after the first resurrection had been paid for, so a difference here could
    // only come from the dropped order.
    EXPECT_EQ(m_Avatar->GetFlux(), flux);
}

TEST_F(CContentPowerTest, DismissalCostsKarmaAndGivesFlux)
{
    auto& dismiss = static_cast<CDismissalPower&>(PowerNamed("Dismiss"));
    // Where karma is charged, the cost is 8: 1000 becomes 992. The protected avatar keeps its 50.
    // The gain of 2 flux, from 10 to 12, is the same in all three cases.
    const struct
    {
        const char* m_Name;
        int32_t m_Karma;
        bool m_Kill;
        int32_t m_KarmaAfter;
    } cases[] = {
        {"unprotected", 1000, true, 992},
        {"karma-protected", 50, true, 50},
        {"without the kill", 1000, false, 992},
    };
    // Each pass makes two units, so ids run from 2001 to 2006 and the summoned unit gets 2007; no
    // id is used twice.
    uint32_t low = 0x2001;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // AddKarma adds to what is there, so the karma left by the previous case is cleared first.
        m_Avatar->SetShortAttributeLong(CAvatarPlayer::c_KarmaAttribute, 0);
        m_Avatar->AddKarma(c.m_Karma);
        m_Avatar->SetFlux(10);
        dismiss.m_DismissWithKill = c.m_Kill;
        CRaceUnit* unit = Mine(low++, 40, 40);
        unit->SetCharAttributeUnchecked(12, 4);
        // Whoever fought it last, the dismissed unit dies by its own hand.
        unit->SetAttackerID(m_Avatar->GetUniqueID());
        EXPECT_EQ(dismiss.CanPerform(*m_Avatar, 1, At(unit)), srAllowed);
        EXPECT_TRUE(Perform(dismiss, *unit));
        EXPECT_EQ(unit->GetAttackerID(), unit->GetUniqueID());
        EXPECT_EQ(m_Avatar->GetKarma(), c.m_KarmaAfter);
        // Perform leaves out the avatar's own flux charge, so 12 is the 10 set above plus the gain
        // and nothing else.
        EXPECT_EQ(m_Avatar->GetFlux(), 12);
        CRaceUnit* reference = Mine(low++, 30, 30);
        // A unit that simply kills itself shows which state to expect when m_DismissWithKill is
        // off, so the test need not name that state.
        reference->KillSelf();
        EXPECT_EQ(unit->GetElementState(), c.m_Kill ? static_cast<TElementState>(13) : reference->GetElementState());
    }
    // A summoned unit is not dismissed.
    CRaceUnit* summoned = Mine(low++, 40, 40);
    // This effect is what marks the unit as summoned, and CanPerform then refuses it as a target.
    ASSERT_TRUE(summoned->SetEffect(nullptr, 2, 30, 30));
    EXPECT_EQ(dismiss.CanPerform(*m_Avatar, 1, At(summoned)), srInvalidTarget);
}

TEST_F(CContentPowerTest, AdvanceGainsARankWhenTheUnitCan)
{
    CAvatarPower& advance = PowerNamed("Advance");
    auto* unit = Unit<TTestRaceUnit>(0x2001, *m_Avatar, 40, 40);
    // The refusal runs first. Advances, shouts and sounds add up over both passes, so 0 after the
    // first and 1 after the second show that only the allowed one had an effect.
    for (const bool can : {false, true})
    {
        SCOPED_TRACE(can);
        unit->m_CanAdvance = can;
        EXPECT_EQ(advance.CanPerform(*m_Avatar, 1, At(unit)), can ? srAllowed : srInvalidTarget);
        // True in both passes: an order for a unit that cannot advance is still dealt with, but
        // changes nothing.
        EXPECT_TRUE(Order(smPerformPowerOnElement, "Advance", *unit));
        EXPECT_EQ(unit->m_Advances, can ? 1 : 0);
        EXPECT_EQ(Shouts().size(), can ? 1u : 0u);
        EXPECT_EQ(Posts(mmcElementSound, 31), can ? 1u : 0u);
    }
    const std::vector<TMMIPayload> shouts = Shouts();
    ASSERT_EQ(shouts.size(), 1u);
    EXPECT_EQ(shouts[0].m_Text, u"Rank Gain");
    EXPECT_EQ(shouts[0].m_Shout.m_Target, unit->GetUniqueID());
    EXPECT_EQ(shouts[0].m_Shout.m_DurationMs, 1000u);
    // m_Value is cast so that the colour is compared as an unsigned number.
    EXPECT_EQ(static_cast<uint32_t>(shouts[0].m_Shout.m_Value), CFightingElement::s_WhiteTextColor);
    // A monster is no race unit: dropped.
    CMonsterUnit* foe = Monster(0x4001, 42, 40);
    const size_t before = m_Log->Count("Recoverable error.");
    EXPECT_TRUE(Order(smPerformPowerOnElement, "Advance", *foe));
    EXPECT_EQ(m_Log->Count("Recoverable error."), before + 1);
}
}  // namespace

TEST_F(CContentPowerTest, TheAvatarCanPromoteWithAPromotionPowerOffCooldownAndRoomForAHero)
{
    // The count is static and outlives this test, so it is saved here and put back at the end. At
    // 0, the general powers cannot affect the answers below.
    const int32_t generalCount = CAvatarPlayer::s_GeneralPowersCount;
    CAvatarPlayer::s_GeneralPowersCount = 0;
    const uint8_t promote = PowerNamed("Promote").GetIndex();
    const uint8_t other = PowerNamed("CreateAIMarker").GetIndex();
    // Only a promotion power, in a slot that counts, with no cooldown left, gives true; each other
    // case breaks one of these three conditions.
    const struct
    {
        const char* m_Name;
        uint8_t m_Powers;
        uint8_t m_Power;
        uint8_t m_Cooldown;
        bool m_Expected;
    } cases[] = {
        {"promotion power ready", 1, promote, 0, true},
        {"cooling down", 1, promote, 3, false},
        {"another power", 1, other, 0, false},
        {"the slot not in use", 0, promote, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // With a count of 0 the promotion power's index is still written into the first slot, but
        // the slot lies outside the count and must be ignored.
        m_Avatar->SetCharAttributeUnchecked(CAvatarPlayer::c_NumPowersAttribute, c.m_Powers);
        m_Avatar->SetCharAttributeUnchecked(CAvatarPlayer::c_FirstPowerAttribute, c.m_Power);
        m_Avatar->SetPowerCooldown(c.m_Cooldown);
        EXPECT_EQ(m_Avatar->CanPromote(), c.m_Expected);
    }
    // Goes back to the one combination that answered true, so that the hero added below is the
    // sole reason for the refusal.
    m_Avatar->SetCharAttributeUnchecked(CAvatarPlayer::c_NumPowersAttribute, 1);
    m_Avatar->SetCharAttributeUnchecked(CAvatarPlayer::c_FirstPowerAttribute, promote);
    m_Avatar->SetPowerCooldown(0);
    // Four unit slots and one hero per four: a living hero leaves no room for another.
    (void)Child<CHeroUnit>(*m_Avatar, 0x2601);
    EXPECT_FALSE(m_Avatar->CanPromote());
    CAvatarPlayer::s_GeneralPowersCount = generalCount;
}
