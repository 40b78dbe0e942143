/*
 * Checks skills that put an effect on a unit: the plain targeted kind, the stone strike, which
 * also deals damage, and the mass kind. The tests drive them by message or by Perform and then
 * read the unit's effect slots, along with sun power, log records and the caster's order. Skill
 * sections name their effect, so the slot contents are compared with indices looked up in the
 * skill system. The mass skill also needs an effect element, for which a test can swap in its own
 * graphics core; TearDown puts the engine's core back.
 */
#include <gtest/gtest.h>
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CGraphicCore.h"
#include "rulebook/skills/CEffectSkills.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/skills/tests/TSkillWorldFixture.h"

namespace
{
constexpr int32_t c_TargetEffectAction = 11;

class CEffectSkillTest : public TSkillWorldFixture
{
protected:
    // The sections have to be written between the base SetUp and StartWorld. Hex and Self Hex
    // share the same effect text and differ only in the last argument, which makes Self Hex a
    // skill of range zero. The Weakness index is looked up last because the skill system is read
    // from the started content.
    void SetUp() override
    {
        TSkillWorldFixture::SetUp();
        const std::string hex = "Effect=Weakness\nDuration Factors=5, 0.0\nParameter Factors=-3, 0.0\n";
        WriteSkills(Section("Hex", "TargetedEffectSkill", "Polemics", hex, "UnitElement") +
                    Section("Self Hex", "TargetedEffectSkill", "Polemics", hex, "UnitElement", "0, 0.0") +
                    Section("Doomsay", "TargetedEffectSkill", "Polemics", "Effect=Doom\nDuration Factors=5, 0.0\n",
                            "UnitElement") +
                    Section("Crush", "StoneStrikeSkill", "Polemics",
                            "Effect=Binding\nDuration Factors=2, 0.0\nDamage Factors=-4, 0.0\n", "UnitElement") +
                    Section("Plague", "MassEffectSkill", "Polemics",
                            "Effect=Weakness\nDuration Factors=3, 0.0\nRadius Factors=1, 0.0\n", "UnitElement"));
        StartWorld();
        m_Caster = Mine(0x2001, 40, 40);
        m_Target = Monster(0x4001, 41, 40);
        m_Weakness = m_Content->GetSkillSystem()->GetEffectIndexByName("Weakness");
    }
    // The engine's graphics core is put back before the base tears the world down, because
    // m_Graphics belongs to this fixture. A null m_EngineGraphics means that UseEffectElement was
    // not called and there is nothing to restore. The effect element is dropped first as well,
    // since it points at a unit of that world.
    void TearDown() override
    {
        if (m_EngineGraphics)
            m_Core.m_GraphicCore = m_EngineGraphics;
        m_Graphics.m_EffectElement = nullptr;
        TSkillWorldFixture::TearDown();
    }
    // The test's graphics core with `effects` as its effect element.
    void UseEffectElement(CBaseElement* effects)
    {
        // The old core is saved before it is replaced. Call this at most once per test: a second
        // call would save the test's own core as the engine's, and TearDown would restore the
        // wrong one.
        m_EngineGraphics = m_Core.m_GraphicCore;
        m_Graphics.m_EffectElement = effects;
        m_Core.m_GraphicCore = &m_Graphics;
    }
    void GiveOrder(CMapLocatedElement& target)
    {
        m_Caster->ChaseElement(&target, 1, 0);
        m_Caster->SetLastRecv(smActivateSkillOnElement);
        m_Caster->SetWantsToAct(1);
        m_Caster->SetCharAttributeUnchecked(CUnitElement::c_PreparedSkillAttribute, 1);
    }
    // True only when the three marks are back at 0. The walk destination is left out, because
    // these skills may end the order and let the caster walk on. A false result shows only that at
    // least one mark remains.
    bool OrderCleared() const
    {
        return m_Caster->GetLastRecv() == 0 && m_Caster->GetWantsToAct() == 0 &&
               m_Caster->GetCharAttribute(CUnitElement::c_PreparedSkillAttribute) == 0;
    }
    bool OnElement(const char* skill, CMapLocatedElement& target)
    {
        return Deliver(*m_Caster, smSkillActionOnElement,
                       TBody().Id(target.GetUniqueID()).U32(Word(SkillIndex(skill), 1)));
    }

    CRaceUnit* m_Caster = nullptr;
    CMonsterUnit* m_Target = nullptr;
    uint8_t m_Weakness = 0;
    CGraphicCore m_Graphics;
    CGraphicCore* m_EngineGraphics = nullptr;
};

TEST_F(CEffectSkillTest, TheEffectCarriesTheDurationAndTheEncodedParameter)
{
    // 273: on the affected unit, parameter -3 as the byte 131.
    EXPECT_TRUE(Deliver(*m_Caster, smSkillEffect, TBody().Id(m_Target->GetUniqueID()).U32(Word(SkillIndex("Hex"), 1))));
    EXPECT_EQ(m_Target->GetEffectType(CUnitElement::c_BadSlot), m_Weakness);
    // The duration factors 5, 0.0 have no growth, so the timer is 5 at strength 1. The effect sits
    // in the bad slot because Weakness is a bad effect.
    EXPECT_EQ(m_Target->GetEffectTimer(CUnitElement::c_BadSlot), 5);
    EXPECT_EQ(m_Target->GetEffectParameter(CUnitElement::c_BadSlot), 131);
    EXPECT_EQ(Records(lmContentSkills, 14), 1u);
    // 272 on an element that is no unit: a line, nothing set.
    EXPECT_FALSE(Deliver(*m_Caster, smSkillBSEffect,
                         TBody().Id(m_World->GetUniqueID()).Id(m_Monsters->GetUniqueID()).U32(Word(SkillIndex("Hex"), 1))));
    EXPECT_EQ(m_Log->Count("Recoverable error."), 1u);
}

TEST_F(CEffectSkillTest, PerformAtRangeZeroPutsTheEffectOnTheCaster)
{
    GiveOrder(*m_Target);
    EXPECT_TRUE(SkillNamed("Self Hex").Perform(*m_Caster, 1, true));
    EXPECT_EQ(m_Caster->GetEffectType(CUnitElement::c_BadSlot), m_Weakness);
    // The caster was chasing this target, yet range zero ignores the chase and leaves the target
    // untouched.
    EXPECT_EQ(m_Target->GetEffectType(CUnitElement::c_BadSlot), 0);
    EXPECT_TRUE(OrderCleared());
    // Ranged: on the command target; one that died earlier in the tick gets nothing.
    GiveOrder(*m_Target);
    EXPECT_TRUE(SkillNamed("Hex").Perform(*m_Caster, 1, true));
    EXPECT_EQ(m_Target->GetEffectType(CUnitElement::c_BadSlot), m_Weakness);
    CMonsterUnit* dead = Monster(0x4002, 40, 41);
    GiveOrder(*dead);
    // The unit dies after the order was given, so the caster still has it as its command target
    // when Perform runs. The order must end even though no effect is set.
    dead->SetElementState(esDead);
    EXPECT_TRUE(SkillNamed("Hex").Perform(*m_Caster, 1, true));
    EXPECT_EQ(dead->GetEffectType(CUnitElement::c_BadSlot), 0);
    EXPECT_TRUE(OrderCleared());
    EXPECT_EQ(Records(lmContentSkills, 4), 2u);
}

TEST_F(CEffectSkillTest, CanAffectLooksAtEverySlotOfAUnit)
{
    CSkill& doomsay = SkillNamed("Doomsay");
    const uint8_t doom = m_Content->GetSkillSystem()->GetEffectIndexByName("Doom");
    EXPECT_TRUE(doomsay.CanAffect(*m_Caster, *m_Target));
    // Doom is a system effect and lands in the system slot, not the bad one, so a check of the bad
    // slot alone would miss it. Hex stays possible afterwards because the target does not carry
    // Weakness.
    ASSERT_TRUE(m_Target->SetEffect(nullptr, doom, 4, 0));
    ASSERT_EQ(m_Target->GetEffectType(CUnitElement::c_SystemSlot), doom);
    EXPECT_FALSE(doomsay.CanAffect(*m_Caster, *m_Target));
    EXPECT_TRUE(SkillNamed("Hex").CanAffect(*m_Caster, *m_Target));
    EXPECT_FALSE(SkillNamed("Hex").CanAffect(*m_Caster, *m_World));
}

TEST_F(CEffectSkillTest, TheMessageLeavesTheWalkRunning)
{
    GiveOrder(*m_Target);
    EXPECT_TRUE(OnElement("Hex", *m_Target));
    EXPECT_EQ(m_Target->GetEffectType(CUnitElement::c_BadSlot), m_Weakness);
    EXPECT_TRUE(OrderCleared());
    // The order marks are cleared but the destination stays, in contrast to Bolt in the damage
    // tests, where the destination becomes null as well.
    EXPECT_EQ(m_Caster->GetWalkLoopData().m_DestElement, m_Target);
    EXPECT_EQ(m_Caster->GetSunpower(), c_Sunpower - 5);
    EXPECT_EQ(Records(lmContentSkills, 7), 1u);
    // Unknown: record 8, the order stays, the sun power stays paid.
    GiveOrder(*m_Target);
    EXPECT_TRUE(Deliver(*m_Caster, smSkillActionOnElement, TBody().Id(TUniqueID(0x4999, 0)).U32(Word(SkillIndex("Hex"), 1))));
    EXPECT_FALSE(OrderCleared());
    // Two messages at 5 each. The second is charged although its target does not exist.
    EXPECT_EQ(m_Caster->GetSunpower(), c_Sunpower - 10);
    EXPECT_EQ(Records(lmContentSkills, 8), 1u);
    // What the targeted kind has not.
    EXPECT_FALSE(Deliver(*m_Caster, smSkillActionOnSelf, TBody().U32(Word(SkillIndex("Hex"), 1))));
    EXPECT_EQ(m_Log->Count("Recoverable error."), 1u);
}

TEST_F(CEffectSkillTest, TheStoneStrikeDamagesAfterItsEffect)
{
    const uint8_t binding = m_Content->GetSkillSystem()->GetEffectIndexByName("Binding");
    // The message answers false even when it hit.
    GiveOrder(*m_Target);
    EXPECT_FALSE(OnElement("Crush", *m_Target));
    EXPECT_EQ(m_Target->GetEffectType(CUnitElement::c_BadSlot), binding);
    // Crush deals 4 at any strength, so the expected loss grows by 4 with each hit: 4 after this
    // message, 8 after the next and 12 after Perform.
    EXPECT_EQ(m_Target->GetLife(), c_Life - 4);
    // 273: effect and damage.
    EXPECT_TRUE(Deliver(*m_Caster, smSkillEffect, TBody().Id(m_Target->GetUniqueID()).U32(Word(SkillIndex("Crush"), 1))));
    EXPECT_EQ(m_Target->GetLife(), c_Life - 8);
    // Perform: on the command target; without one, the effect lands nowhere and nothing is hit.
    GiveOrder(*m_Target);
    EXPECT_TRUE(SkillNamed("Crush").Perform(*m_Caster, 1, true));
    EXPECT_EQ(m_Target->GetLife(), c_Life - 12);
    m_Caster->StopChase();
    EXPECT_TRUE(SkillNamed("Crush").Perform(*m_Caster, 1, true));
    EXPECT_EQ(m_Target->GetLife(), c_Life - 12);
    // With no command target the strike must not fall back on the caster itself.
    EXPECT_EQ(m_Caster->GetLife(), c_Life);
}

TEST_F(CEffectSkillTest, TheMassSkillMarksItsCasterAndTakesSunPowerOnItsPosition)
{
    // An ordinary unit serves as the effect element, so the target effects shown through the
    // graphics core can be counted as its actions.
    CRaceUnit* effects = Mine(0x2009, 39, 39);
    UseEffectElement(effects);
    CSkill& plague = SkillNamed("Plague");
    const uint8_t index = SkillIndex("Plague");
    // On the caster itself: a target effect at its position besides the effect.
    EXPECT_TRUE(Deliver(*m_Caster, smSkillEffect, TBody().Id(m_Caster->GetUniqueID()).U32(Word(index, 1))));
    EXPECT_EQ(m_Caster->GetEffectType(CUnitElement::c_BadSlot), m_Weakness);
    EXPECT_EQ(CountActions(*effects, c_TargetEffectAction), 1u);
    EXPECT_TRUE(Deliver(*m_Caster, smSkillEffect, TBody().Id(m_Target->GetUniqueID()).U32(Word(index, 1))));
    EXPECT_EQ(m_Target->GetEffectType(CUnitElement::c_BadSlot), m_Weakness);
    // The count stays at 1: the extra target effect is shown when the caster is the affected unit,
    // not when another unit is.
    EXPECT_EQ(CountActions(*effects, c_TargetEffectAction), 1u);
    // 270: the projectile, the sun power without a check, the order ended.
    m_Caster->SetCooldown(4);
    GiveOrder(*m_Target);
    EXPECT_TRUE(Deliver(*m_Caster, smSkillActionOnAbsPosition,
                        TBody().Id(m_World->GetUniqueID()).U32(44).U32(44).U32(Word(index, 1))));
    // Only the position message costs sun power; the two effect messages before it took none, and
    // the running cooldown does not prevent the payment.
    EXPECT_EQ(m_Caster->GetSunpower(), c_Sunpower - 5);
    EXPECT_TRUE(OrderCleared());
    // The target check has no hostility; element messages are not its own.
    EXPECT_EQ(plague.CanActivate(*m_Caster, 1, CVariant(static_cast<CMapLocatedElement*>(m_Caster))), srAllowed);
    EXPECT_EQ(plague.CanActivate(*m_Caster, 1, CVariant(CMapLocation(m_World, 3, 3))), srInvalidTarget);
    EXPECT_FALSE(OnElement("Plague", *m_Target));
    EXPECT_EQ(m_Log->Count("Recoverable error."), 1u);
}
}  // namespace
