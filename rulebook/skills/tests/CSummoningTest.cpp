/*
 * Runs the summoning powers and skills against a small live world, which each test gets from
 * SetUp. A test looks up its power or skill by section name in the content's skill system, then
 * delivers a smPowerEffect message to the avatar, asks CanPerform about a target, or calls Perform
 * inside a timer tick. Unit prototypes have to be registered first wherever the code under test
 * looks for them. Results are read back from the unit's system slot, the returned code, the
 * skill's rank lists or the recorded log.
 */
#include <gtest/gtest.h>
#include "bedrock/ai/CVariant.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "rulebook/framework/tests/TTickHookElement.h"
#include "rulebook/skills/CSummoningSkills.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/skills/tests/TSkillWorldFixture.h"

namespace
{
class CSummoningTest : public TSkillWorldFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because StartWorld starts the client and creates the
        // map, the players and the logger on top of it.
        TSkillWorldFixture::SetUp();
        StartWorld();
    }
    template <class TPower>
    TPower& PowerNamed(const char* name) const
    {
        CSkillSystem& skills = *m_Content->GetSkillSystem();
        const uint8_t index = skills.GetAvatarPowerIndexByName(name);
        EXPECT_NE(index, 0) << name;
        // The cast is unchecked, so the caller must name the class that the section's kind builds.
        // A zero index is recorded as a failure above but does not stop the test.
        return static_cast<TPower&>(*skills.GetAvatarPower(index));
    }
    // A prototype of class `type` and `subType` with `rank`, owned by the registry.
    template <class T>
    T* Prototype(uint8_t subType, uint8_t rank = 0)
    {
        auto* prototype = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), NullElementID, false);
        prototype->SetSubType(subType);
        // Attribute 12 carries the rank by which the "Wild Call" skill sorts prototypes into its
        // lists.
        prototype->SetCharAttributeUnchecked(12, rank);
        m_Core.GetEngineElementTypeMngr()->RegisterPrototype(T::c_ElementType, subType, prototype, "Summoned");
        return prototype;
    }
    bool PowerEffect(CAvatarPower& power, TUniqueID unit)
    {
        return Deliver(*m_Avatar, smPowerEffect, TBody().Id(unit).U8(power.GetIndex()).U8(1));
    }
};

TEST_F(CSummoningTest, ASummonedUnitGetsItsLifeTimer)
{
    auto& guardian = PowerNamed<CSummoningPower>("Summon Guardian");
    // The expected timer depends on this duration, so other data stops the test here: 300 - 256 =
    // 44.
    ASSERT_EQ(guardian.m_LivingDuration, 300);
    CRaceUnit* unit = Mine(0x2001, 40, 40);
    EXPECT_TRUE(PowerEffect(guardian, unit->GetUniqueID()));
    // The timer is a byte: 300 keeps 44, and so does the parameter.
    EXPECT_EQ(unit->GetEffectType(CUnitElement::c_SystemSlot), 2);
    EXPECT_EQ(unit->GetEffectTimer(CUnitElement::c_SystemSlot), 44);
    EXPECT_EQ(unit->GetEffectParameter(CUnitElement::c_SystemSlot), 44);
    EXPECT_TRUE(unit->IsSummoned());

    // A unit the client does not hold: dropped with a line.
    const size_t before = m_Log->Count("Recoverable error.");
    // No element was made with this id. The message still counts as handled, so the result is true
    // and only the log shows the drop.
    EXPECT_TRUE(PowerEffect(guardian, TUniqueID::FromParts(0x9999, 0)));
    EXPECT_EQ(m_Log->Count("Recoverable error."), before + 1);
}

TEST_F(CSummoningTest, ThePlaceCheckNeedsAPositionAndRoomForThePrototype)
{
    auto& guardian = PowerNamed<CSummoningPower>("Summon Guardian");
    auto& shadow = PowerNamed<CSummonShadowPower>("Shadow");
    CRaceUnit* unit = Mine(0x2001, 40, 40);
    const CVariant there(CMapLocation(m_World, 44, 44));
    const CVariant nowhere(NULLPOINT);

    // No prototype yet: no room, except at the null location.
    EXPECT_EQ(guardian.CanPerform(*m_Avatar, 1, there), srPlaceTaken);
    EXPECT_EQ(guardian.CanPerform(*m_Avatar, 1, nowhere), srAllowed);
    // A variant holding an element is refused even though that unit stands on the map: the power
    // wants a location.
    EXPECT_EQ(guardian.CanPerform(*m_Avatar, 1, CVariant(static_cast<CMapLocatedElement*>(unit))),
              srPositionRequired);
    (void)Prototype<CRaceUnit>(static_cast<uint8_t>(guardian.m_UnitSubType));
    EXPECT_EQ(guardian.CanPerform(*m_Avatar, 1, there), srAllowed);

    // The shadow is the race unit of the avatar's own race.
    (void)Prototype<CRaceUnit>(3);
    m_Avatar->SetCharAttributeUnchecked(CAvatarPlayer::c_RaceAffiliationAttribute, 3);
    EXPECT_EQ(shadow.CanPerform(*m_Avatar, 1, there), srAllowed);
    // Race 4 has no prototype, so the place that was allowed for race 3 is refused again.
    m_Avatar->SetCharAttributeUnchecked(CAvatarPlayer::c_RaceAffiliationAttribute, 4);
    EXPECT_EQ(shadow.CanPerform(*m_Avatar, 1, there), srPlaceTaken);
}

TEST_F(CSummoningTest, SummoningSkillsAreUsedBeforeBattle)
{
    for (const char* name : {"Call Beasts", "Wild Call"})
        EXPECT_NE(SkillNamed(name).GetFlags() & sfBeforeBattle, 0u) << name;
}

TEST_F(CSummoningTest, RankListsAreBuiltOnceInPrototypeOrder)
{
    auto& wild = static_cast<CSummonRandomUnitByTypeSkill&>(SkillNamed("Wild Call"));
    // The prototypes below are registered under this element type, so the skill would not find
    // them if the data named another.
    ASSERT_EQ(wild.m_UnitType, CMonsterUnit::c_ElementType);
    CMonsterUnit* rank2a = Prototype<CMonsterUnit>(0, 2);
    CMonsterUnit* rank0 = Prototype<CMonsterUnit>(1, 0);
    CMonsterUnit* rank2b = Prototype<CMonsterUnit>(2, 2);
    (void)Prototype<CMonsterUnit>(3, 70);  // beyond the lists
    CRaceUnit* caster = Mine(0x2001, 40, 40);

    CIDToPointerConverter table;
    // The converter is declared before the element that is given its address, so it is destroyed
    // after it.
    TTickHookElement ticking(TUniqueID(0x3456, 0), &table);
    ticking.SetPosition(CMapLocation(nullptr, 10, 20));
    const auto perform = [&](uint8_t strength) {
        ticking.TickAt(*m_Core.GetTimer(), 100, [&] {
            // Perform runs under the caster's lock, as Deliver does for messages.
            caster->Lock();
            EXPECT_TRUE(wild.Perform(*caster, strength, true));
            caster->Unlock();
        });
    };
    const size_t draws = m_Log->Count("RANDOM");
    perform(2);
    // Loading leaves the lists unbuilt; the first Perform fills them.
    ASSERT_TRUE(wild.m_ListsBuilt);
    EXPECT_EQ(wild.m_RankLists[2], (std::vector<CEngineElement*>{rank2a, rank2b}));
    EXPECT_EQ(wild.m_RankLists[0], (std::vector<CEngineElement*>{rank0}));
    EXPECT_EQ(m_Log->Count("has rank 70, above 62; skipped"), 1u);
    EXPECT_EQ(m_Log->Count("RANDOM"), draws + 1);

    // Built once: a later prototype is not added; an empty list draws nothing.
    (void)Prototype<CMonsterUnit>(4, 0);
    perform(5);
    // Subtype 4 also has rank 0, so a rebuild would have made this 2.
    EXPECT_EQ(wild.m_RankLists[0].size(), 1u);
    EXPECT_EQ(m_Log->Count("RANDOM"), draws + 1);
    // The hook element is a local, so it is taken out before the scope ends and the fixture tears
    // the world down.
    ticking.RemoveSubTree();
}
}  // namespace
