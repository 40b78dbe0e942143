/*
 * Checks how damaging skills act when they are reached in two ways: through a delivered message
 * and through a direct call to Perform. A test writes skill sections, starts the world, gives the
 * caster a standing order on a target and then compares life, sun power, recorded actions, log
 * lines and the state of that order. The order matters because some paths must end it while others
 * must leave it in place. Begin has to run first, since it starts the world and creates the units
 * the helpers use.
 */
#include <gtest/gtest.h>
#include <string>
#include "bedrock/ai/CVariant.h"
#include "rulebook/skills/CDamageSkills.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/skills/tests/TSkillWorldFixture.h"

namespace
{
constexpr int32_t c_ProjectileAction = 9;

class CDamageSkillTest : public TSkillWorldFixture
{
protected:
    // Each test calls this at its top. The sections are written before StartWorld because the
    // skills are looked up by name in the started world, and the units come last because they are
    // placed in it. The target stands next to the caster, while the unit at 300,300 lies outside
    // the active squares.
    void Begin()
    {
        // A factor pair is a base and a growth per strength: Bolt's -10, -2.0 gives -10 + 3 x -2 =
        // -16 at strength 3 and -10 at strength 0. The other sections have a damage growth of 0,
        // so their damage does not depend on the strength.
        WriteSkills(Section("Bolt", "TargetedDamageSkill", "Polemics", "Damage Factors=-10, -2.0\n") +
                    Section("Mend", "TargetedDamageSkill", "Polemics", "Damage Factors=0, 0.0\n") +
                    Section("Drain", "TargetedVampiricDamageSkill", "Polemics",
                            "Damage Factors=-20, 0.0\nParameter Factors=5, 0.0\n") +
                    Section("Give", "TargetedVampiricDamageSkill", "Polemics",
                            "Damage Factors=20, 0.0\nParameter Factors=5, 0.0\n") +
                    Section("Odd", "TargetedVampiricDamageSkill", "Polemics",
                            "Damage Factors=-20, 0.0\nParameter Factors=-133, 0.0\n") +
                    Section("Quake", "AreaDamageSkill", "Polemics", "Damage Factors=-5, 0.0\nRadius Factors=1, 0.0\n",
                            "FightingElement", "2, 0.0"));
        StartWorld();
        m_Caster = Mine(0x2001, 40, 40);
        m_Target = Monster(0x4001, 41, 40);
        m_Far = Monster(0x4002, 300, 300);
    }
    // The caster keeps a skill order on the target: what ending it must clear.
    void GiveOrder()
    {
        m_Caster->ChaseElement(m_Target, 1, 0);
        m_Caster->SetLastRecv(smActivateSkillOnElement);
        m_Caster->SetWantsToAct(1);
        m_Caster->SetCharAttributeUnchecked(CUnitElement::c_PreparedSkillAttribute, 1);
    }
    // True only while the three marks set by GiveOrder are present together, so false means that
    // at least one is gone, not that they all are. The walk destination is not looked at; tests
    // that care about it check it separately.
    bool OrderStands() const
    {
        return m_Caster->GetLastRecv() == smActivateSkillOnElement && m_Caster->GetWantsToAct() == 1 &&
               m_Caster->GetCharAttribute(CUnitElement::c_PreparedSkillAttribute) == 1;
    }
    // The body is the target's ID followed by one word that packs the skill index and the
    // strength. The return value is the answer of Deliver, which some tests expect to be false.
    bool OnElement(const char* skill, uint8_t strength, CMapLocatedElement& target)
    {
        return Deliver(*m_Caster, smSkillActionOnElement,
                       TBody().Id(target.GetUniqueID()).U32(Word(SkillIndex(skill), strength)));
    }

    CRaceUnit* m_Caster = nullptr;
    CMonsterUnit* m_Target = nullptr;
    CMonsterUnit* m_Far = nullptr;
};

TEST_F(CDamageSkillTest, TheDamageFactorsDecideTheKindOnceAndScaleTheHit)
{
    Begin();
    CSkill& bolt = SkillNamed("Bolt");
    EXPECT_EQ(bolt.GetDamage(3), -16);
    // The sign of the damage picks the kind. A negative value makes the skill harmful with a
    // hostility window of 128 to 191; Mend's 0 already counts as beneficial and restoring, with an
    // upper bound of 127, so the two windows do not overlap.
    EXPECT_EQ(bolt.GetFlags() & (sfHarmful | sfRestoring), sfHarmful);
    EXPECT_EQ(bolt.m_MinHostility, 128);
    EXPECT_EQ(bolt.m_MaxHostility, 191);
    EXPECT_EQ(bolt.GetAIBonus(3), -16);
    CSkill& mend = SkillNamed("Mend");
    EXPECT_EQ(mend.GetFlags() & (sfBeneficial | sfRestoring | sfHarmful), sfBeneficial | sfRestoring);
    EXPECT_EQ(mend.m_MaxHostility, 127);

    // 269 at strength 3: the target loses 16, the caster pays and its order ends.
    ASSERT_TRUE(m_Target->IsInActiveSquare());
    GiveOrder();
    EXPECT_TRUE(OnElement("Bolt", 3, *m_Target));
    EXPECT_EQ(m_Target->GetLife(), c_Life - 16);
    EXPECT_EQ(m_Caster->GetSunpower(), c_Sunpower - 5);
    EXPECT_FALSE(OrderStands());
    EXPECT_EQ(m_Caster->GetWalkLoopData().m_DestElement, nullptr);
    EXPECT_EQ(CountActions(*m_Caster, c_ProjectileAction), 1u);
    // The bubble shows the magnitude without its sign.
    EXPECT_EQ(Bubbles(*m_Caster), std::vector<std::u16string>{u"16"});

    // Damage 0: restoring, and no number is shown.
    ClearActions(*m_Caster);
    EXPECT_TRUE(Deliver(*m_Caster, smSkillEffect, TBody().Id(m_Target->GetUniqueID()).U32(Word(SkillIndex("Mend"), 7))));
    EXPECT_EQ(m_Target->GetLife(), c_Life - 16);
    EXPECT_TRUE(Bubbles(*m_Caster).empty());
}

TEST_F(CDamageSkillTest, AnUnknownOrInvisibleTargetKeepsTheOrderAndThePaidSunPower)
{
    Begin();
    ASSERT_FALSE(m_Far->IsInActiveSquare());
    struct TCase
    {
        const char* m_Name;
        TUniqueID m_Target;
    };
    const TCase cases[] = {{"unknown", TUniqueID(0x4999, 0)}, {"outside the active squares", m_Far->GetUniqueID()}};
    // Running balance: the second case starts from what the first one left, so the expected values
    // are c_Sunpower - 5 and then c_Sunpower - 10.
    int16_t sunpower = c_Sunpower;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        GiveOrder();
        EXPECT_TRUE(Deliver(*m_Caster, smSkillActionOnElement, TBody().Id(c.m_Target).U32(Word(SkillIndex("Bolt"), 3))));
        sunpower -= 5;
        EXPECT_EQ(m_Caster->GetSunpower(), sunpower);
        EXPECT_TRUE(OrderStands());
        EXPECT_EQ(m_Far->GetLife(), c_Life);
    }
    // With the cooldown running the message is still carried out, but nothing is paid.
    m_Caster->SetCooldown(3);
    EXPECT_TRUE(OnElement("Bolt", 0, *m_Target));
    EXPECT_EQ(m_Caster->GetSunpower(), sunpower);
    // At strength 0 only the base damage of -10 remains. It is also the first hit on this target,
    // because the two messages in the loop named other elements.
    EXPECT_EQ(m_Target->GetLife(), c_Life - 10);
}

TEST_F(CDamageSkillTest, PerformHitsTheCommandTargetAndEndsTheOrder)
{
    Begin();
    GiveOrder();
    CSkill& bolt = SkillNamed("Bolt");
    m_Caster->Lock();
    // Perform is given no target. The hit lands on the element that GiveOrder made the caster
    // chase, which is why StopChase further down is enough to make the next Perform hit nothing.
    EXPECT_TRUE(bolt.Perform(*m_Caster, 3, true));
    m_Caster->Unlock();
    EXPECT_EQ(m_Target->GetLife(), c_Life - 16);
    EXPECT_FALSE(OrderStands());
    EXPECT_EQ(m_Caster->GetWalkLoopData().m_DestElement, nullptr);
    EXPECT_EQ(Records(lmContentSkills, 4), 1u);
    // Without a command target nothing is hit, and the order still ends.
    GiveOrder();
    m_Caster->StopChase();
    EXPECT_TRUE(bolt.Perform(*m_Caster, 3, true));
    EXPECT_EQ(m_Target->GetLife(), c_Life - 16);
    EXPECT_FALSE(OrderStands());
}

TEST_F(CDamageSkillTest, VampiricSharesGoToTargetAndCaster)
{
    Begin();
    struct TCase
    {
        const char* m_Skill;
        int32_t m_Target;
        int32_t m_Caster;
    };
    // Harmful: target D, caster -(D x p / 10); restoring: target D x p / 10, caster -D; a
    // parameter of -133 travels as magnitude 5 with a negative sign.
    const TCase cases[] = {{"Drain", -20, 10}, {"Give", 10, -20}, {"Odd", -20, -10}};
    // Each round makes its own target under a new ID, so the damage of one case cannot carry over
    // into the next.
    uint32_t low = 0x4100;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Skill);
        CMonsterUnit* target = Monster(low++, 40, 41);
        // With both lives at 50 the shares are plain differences. Drain leaves the target at 30
        // and the caster at 60, from -(-20 x 5 / 10) = 10; Odd leaves the caster at 40, because
        // its parameter arrives as -5 and turns the gain into a loss.
        target->SetLife(50);
        m_Caster->SetLife(50);
        m_Caster->SetCooldown(0);
        GiveOrder();
        EXPECT_TRUE(OnElement(c.m_Skill, 1, *target));
        EXPECT_EQ(target->GetLife(), 50 + c.m_Target);
        EXPECT_EQ(m_Caster->GetLife(), 50 + c.m_Caster);
        EXPECT_FALSE(OrderStands());
    }
    // An invisible target: the caster's share only, false, and the order still ends.
    m_Caster->SetLife(50);
    GiveOrder();
    EXPECT_FALSE(OnElement("Drain", 1, *m_Far));
    // The caster gains its 10 although the far target lost nothing.
    EXPECT_EQ(m_Caster->GetLife(), 60);
    EXPECT_EQ(m_Far->GetLife(), c_Life);
    EXPECT_FALSE(OrderStands());
}

TEST_F(CDamageSkillTest, TheAreaSkillsMessagesAndLogLine)
{
    Begin();
    CSkill& quake = SkillNamed("Quake");
    const uint8_t index = SkillIndex("Quake");
    // 270: projectile to the position, the sun power taken even with a running cooldown.
    m_Caster->SetCooldown(5);
    GiveOrder();
    EXPECT_TRUE(Deliver(*m_Caster, smSkillActionOnAbsPosition,
                        TBody().Id(m_World->GetUniqueID()).U32(44).U32(45).U32(Word(index, 2))));
    EXPECT_EQ(m_Caster->GetSunpower(), c_Sunpower - 5);
    EXPECT_FALSE(OrderStands());
    EXPECT_EQ(CountActions(*m_Caster, c_ProjectileAction), 1u);
    // 272 and 273 hit without animation; 274 shows the target effect and answers false.
    EXPECT_TRUE(Deliver(*m_Caster, smSkillBSEffect,
                        TBody().Id(m_Target->GetUniqueID()).Id(m_Monsters->GetUniqueID()).U32(Word(index, 2))));
    EXPECT_TRUE(Deliver(*m_Caster, smSkillEffect, TBody().Id(m_Target->GetUniqueID()).U32(Word(index, 2))));
    // Two hits of 5, one from each message; Quake has no growth, so strength 2 adds nothing.
    EXPECT_EQ(m_Target->GetLife(), c_Life - 10);
    // The false answer does not mean an error here: the last check of this test finds no
    // recoverable error in the log.
    EXPECT_FALSE(Deliver(*m_Caster, smSkillEffectOnAbsPosition,
                         TBody().Zeros(8).Id(m_World->GetUniqueID()).U32(44).U32(45).U32(Word(index, 2))));
    EXPECT_EQ(m_Log->Count("to take effect on abs position for skill"), 1u);
    // Perform: the line, a projectile to the command target position.
    m_Caster->ChasePosition(CMapLocation(m_World, 43, 42), 2, 0);
    EXPECT_TRUE(quake.Perform(*m_Caster, 2, true));
    EXPECT_EQ(m_Log->Count("Unit 2001 activated 'Area Damage' at strength 2 on 43,42"), 1u);
    // One projectile comes from the position message above and one from Perform.
    EXPECT_EQ(CountActions(*m_Caster, c_ProjectileAction), 2u);
    EXPECT_EQ(quake.CanActivate(*m_Caster, 2, CVariant()), srAllowed);
    EXPECT_EQ(m_Log->Count("Recoverable error."), 0u);
}

TEST_F(CDamageSkillTest, TheTargetCheckAndWhatAKindCannotDo)
{
    Begin();
    CSkill& bolt = SkillNamed("Bolt");
    const uint8_t index = SkillIndex("Bolt");
    CRaceUnit* friendUnit = Mine(0x2002, 41, 41);
    struct TCase
    {
        const char* m_Name;
        CVariant m_Target;
        int32_t m_Result;
    };
    // Bolt's window is 128 to 191, which the caster's own unit misses. A position and the map are
    // refused with a different result, as targets of the wrong sort.
    const TCase cases[] = {{"foe", CVariant(static_cast<CMapLocatedElement*>(m_Target)), srAllowed},
                           {"own unit, outside the harmful window", CVariant(static_cast<CMapLocatedElement*>(friendUnit)),
                            srHostilityOutside},
                           {"a position", CVariant(CMapLocation(m_World, 3, 3)), srInvalidTarget},
                           {"the map", CVariant(static_cast<CMapLocatedElement*>(m_World)), srInvalidTarget}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(bolt.CanActivate(*m_Caster, 1, c.m_Target), c.m_Result);
    }
    // Messages for operations the kind has not: a line, false, nothing changed.
    EXPECT_FALSE(Deliver(*m_Caster, smSkillActionOnSelf, TBody().U32(Word(index, 1))));
    EXPECT_FALSE(Deliver(*m_Caster, smSkillActionOnAbsPosition,
                         TBody().Id(m_World->GetUniqueID()).U32(4).U32(4).U32(Word(index, 1))));
    EXPECT_FALSE(Deliver(*m_Caster, smSkillActionOnElement,
                         TBody().Id(m_Target->GetUniqueID()).U32(Word(SkillIndex("Quake"), 1))));
    // Three refused messages give three lines, so the refusals by CanActivate above added none.
    EXPECT_EQ(m_Log->Count("Recoverable error."), 3u);
    // A refused operation costs nothing, unlike a message with an unknown target, where the 5 sun
    // power stays paid.
    EXPECT_EQ(m_Caster->GetSunpower(), c_Sunpower);
    EXPECT_EQ(m_Target->GetLife(), c_Life);
    // 273 on an element that is no fighting element.
    EXPECT_FALSE(Deliver(*m_Caster, smSkillEffect, TBody().Id(m_Monsters->GetUniqueID()).U32(Word(index, 1))));
    EXPECT_EQ(m_Log->Count("Recoverable error."), 4u);
}
}  // namespace
