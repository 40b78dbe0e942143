/*
 * Covers a skill's way from its strength through activation to the messages that order it or
 * report its effects. SetUp writes the skills, starts the world and places a caster beside a
 * monster. Activation is tested both directly on the skill and through a delivered message, which
 * only stores the order until MakeSkillCommandStep carries it out. The log is part of the result:
 * many refusals are told apart by the record or line they leave.
 */
#include <gtest/gtest.h>
#include "bedrock/ai/CVariant.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/skills/tests/TSkillWorldFixture.h"

namespace
{
class CUnitSkillMessagesTest : public TSkillWorldFixture
{
protected:
    void SetUp() override
    {
        TSkillWorldFixture::SetUp();
        WriteSkills(Section("Bolt", "TargetedDamageSkill", "Polemics", "Damage Factors=-10, -2.0\n") +
                    Section("Bless", "TargetedEffectSkill", "Polemics",
                            "Effect=Strength Of Stone\nDuration Factors=5, 0.0\n", "UnitElement"));
        // The skills must be written before the world starts, and the index of Bolt can be looked
        // up only afterwards.
        StartWorld();
        m_Caster = Mine(0x2001, 40, 40);
        m_Target = Monster(0x4001, 41, 40);
        m_Bolt = SkillIndex("Bolt");
        // Polemics 10 gives a most effective level of 4: the strength is the slot's level.
        m_Caster->SetCharAttributeUnchecked(CUnitElement::c_FirstTraitAttribute + sdPolemics, 10);
        Learn(*m_Caster, 0, m_Bolt, 3);
        // Index 0 means no skill, so slot 1 is a learnt slot with nothing in it.
        Learn(*m_Caster, 1, 0, 3);
    }
    CVariant At(CMapLocatedElement* element) const { return CVariant(element); }

    CRaceUnit* m_Caster = nullptr;
    CMonsterUnit* m_Target = nullptr;
    uint8_t m_Bolt = 0;
};

TEST_F(CUnitSkillMessagesTest, StrengthComesFromTheSlotAndTheGoverningTrait)
{
    EXPECT_EQ(m_Caster->GetSkill(0), &SkillNamed("Bolt"));
    EXPECT_EQ(m_Caster->GetSkillStrength(0), 3);
    // Pairs of trait score and most effective level. Scores 0 and 10 both give 4, while 50 and 255
    // both give 12.
    const std::pair<uint8_t, uint8_t> traits[] = {{0, 4}, {10, 4}, {36, 10}, {50, 12}, {255, 12}};
    for (const auto& [score, most] : traits)
    {
        SCOPED_TRACE(static_cast<int>(score));
        EXPECT_EQ(CUnitElement::GetRacialTraitMaxESL(score), most);
        m_Caster->SetCharAttributeUnchecked(CUnitElement::c_FirstTraitAttribute + sdPolemics, score);
        // The slot's level 3 counts as three quarters of the most effective level, rounded down: 4
        // gives 3, 10 gives 30 / 4 = 7 and 12 gives 9.
        EXPECT_EQ(m_Caster->GetSkillStrength(0), most * 3 / 4);
    }
}

TEST_F(CUnitSkillMessagesTest, ActivateChecksInOrderWithTheirRecords)
{
    CSkill& bolt = SkillNamed("Bolt");
    // This monster is 6 tiles from the caster and the dead one is right next to it, so the dead
    // one can only fail as an invalid target and not for its distance.
    CMonsterUnit* far = Monster(0x4002, 46, 40);
    CMonsterUnit* dead = Monster(0x4003, 40, 41);
    dead->SetElementState(esDead);
    struct TCase
    {
        const char* m_Name;
        CMapLocatedElement* m_Target;
        int8_t m_ActionPoints;
        int16_t m_Sunpower;
        uint32_t m_Record;  // 0: activated
    };
    // Each row fails one check and only the last passes them all, which matters for the checks
    // after the loop: they read what that last activation left behind.
    const TCase cases[] = {
        {"out of range", far, 10, 100, 19},
        {"invalid target", dead, 10, 100, 22},
        {"no action points", m_Target, 0, 100, 20},
        {"no sun power", m_Target, 10, 4, 21},
        {"activated", m_Target, 10, 100, 0},
    };
    // Perform hits the command target: the element the unit chases.
    m_Caster->ChaseElement(m_Target, 1, 0);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Log->Clear();
        // The points are set again for each row because a refused activation can still have
        // charged some, as the end of this test shows.
        m_Caster->SetCurrentActionPoints(c.m_ActionPoints);
        m_Caster->SetSunpower(c.m_Sunpower);
        m_Caster->Lock();
        const bool activated = bolt.Activate(*m_Caster, 3, At(c.m_Target));
        m_Caster->Unlock();
        EXPECT_EQ(activated, c.m_Record == 0);
        // Besides the expected record, the other three must be absent, so a check that fails early
        // must not let later ones report as well.
        for (uint32_t record : {19u, 20u, 21u, 22u})
            EXPECT_EQ(Records(lmContentSkills, record), record == c.m_Record ? 1u : 0u) << record;
    }
    EXPECT_EQ(m_Caster->GetCurrentActionPoints(), 10 - bolt.GetActionPoints());
    EXPECT_EQ(m_Caster->GetSunpower(), 100 - bolt.GetSunpower());
    EXPECT_EQ(m_Caster->GetCooldown(), bolt.GetCooldown());
    // Damage is the first factor plus the second times the strength: -10 + 3 * -2.0 = -16.
    EXPECT_EQ(m_Target->GetLife(), c_Life - 16);
    // Action points are charged before the sun power is found short, and kept within -120.
    m_Caster->SetCooldown(0);
    // One action point is enough to get past that check, so the cost is taken and the value may
    // drop below zero before the empty sun power stops the activation.
    m_Caster->SetCurrentActionPoints(1);
    m_Caster->SetSunpower(0);
    EXPECT_FALSE(bolt.Activate(*m_Caster, 3, At(m_Target)));
    EXPECT_EQ(m_Caster->GetCurrentActionPoints(), 1 - bolt.GetActionPoints());
}

TEST_F(CUnitSkillMessagesTest, ActivationMessagesTakeTheOrderAndTheTickCarriesItOut)
{
    struct TCase
    {
        const char* m_Name;
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
        bool m_Result;
    };
    // The first three rows are taken as orders. The others fail on an id nobody has, on the empty
    // slot 1, on slot 3 which the unit lacks, and on a body that ends before its four slot bytes.
    const TCase cases[] = {
        {"on an element", smActivateSkillOnElement, TBody().Id(m_Target->GetUniqueID()).U8(0).U32(0), true},
        {"on a position", smActivateSkillOnAbsPosition,
         TBody().Id(m_World->GetUniqueID()).U32(41).U32(41).U8(0).U32(0), true},
        {"on itself", smActivateSkillOnSelf, TBody().U32(0), true},
        {"unknown element", smActivateSkillOnElement, TBody().Id(TUniqueID(0x4999, 0)).U8(0).U32(0), false},
        {"slot without a skill", smActivateSkillOnSelf, TBody().U32(1), false},
        {"slot beyond the unit's skills", smActivateSkillOnSelf, TBody().U32(3), false},
        {"short body", smActivateSkillOnElement, TBody().Id(m_Target->GetUniqueID()).U8(0), false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Starting from 0 shows that a refused message leaves no order behind: the id must still
        // be 0 afterwards.
        m_Caster->SetLastRecv(0);
        EXPECT_EQ(Deliver(*m_Caster, c.m_Id, c.m_Body), c.m_Result);
        EXPECT_EQ(m_Caster->GetLastRecv(), c.m_Result ? c.m_Id : 0);
        if (c.m_Result)
        {
            EXPECT_EQ(m_Caster->GetWantsToAct(), 1);
            EXPECT_EQ(m_Caster->GetCharAttribute(CUnitElement::c_PreparedSkillAttribute), 0);
        }
    }
    EXPECT_EQ(m_Log->Count("Received message element2001to activate skill 0(" + std::to_string(m_Bolt) +
                           " in skill system)"),
              3u);
    // Four rows are refused, yet this line is expected only twice, so not every refusal logs it.
    EXPECT_EQ(m_Log->Count("Recoverable error."), 2u);
    // The element order again; the dependent tick activates it on the chased element.
    ASSERT_TRUE(Deliver(*m_Caster, smActivateSkillOnElement, TBody().Id(m_Target->GetUniqueID()).U8(0).U32(0)));
    EXPECT_EQ(m_Caster->GetWalkLoopData().m_DestElement, m_Target);
    m_Caster->Lock();
    // Delivering the message did no damage yet; the hit, the cooldown and the clearing of the last
    // received id all come from this step.
    m_Caster->MakeSkillCommandStep();
    m_Caster->Unlock();
    EXPECT_EQ(m_Target->GetLife(), c_Life - 16);
    EXPECT_EQ(m_Caster->GetLastRecv(), 0);
    EXPECT_EQ(m_Caster->GetCooldown(), SkillNamed("Bolt").GetCooldown());
}

TEST_F(CUnitSkillMessagesTest, SkillMessagesReachTheNamedSkill)
{
    const uint8_t bless = SkillIndex("Bless");
    // The number of skills serves as an index just past the last skill.
    const uint8_t beyond = static_cast<uint8_t>(m_Content->GetSkillSystem()->GetNumOfSkills());
    const TUniqueID stranger(0x6000, 0);
    struct TCase
    {
        const char* m_Name;
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
        bool m_Result;
        const char* m_Line;  // a line the message adds, or null
    };
    // The result and the log line are independent: the row with effect 200 is answered with true
    // and still logs that the system lacks the effect. Rows with a null line have no log check.
    const TCase cases[] = {
        {"269 beyond the skills", smSkillActionOnElement, TBody().Id(m_Target->GetUniqueID()).U32(Word(beyond, 1)),
         false, "names skill"},
        {"270 beyond the skills", smSkillActionOnAbsPosition, TBody().Zeros(16).U32(Word(beyond, 1)), false,
         "names skill"},
        {"271 of a kind without a self action", smSkillActionOnSelf, TBody().U32(Word(m_Bolt, 1)), false,
         "to acivate skill (BS)"},
        {"272 from a player the client does not know", smSkillBSEffect,
         TBody().Id(m_Target->GetUniqueID()).Id(stranger).U32(Word(m_Bolt, 1)), true, nullptr},
        {"272 on an unknown element", smSkillBSEffect,
         TBody().Id(TUniqueID(0x4999, 0)).Id(stranger).U32(Word(m_Bolt, 1)), false, "affected element"},
        {"273 for the owner", smSkillEffect, TBody().Id(m_Target->GetUniqueID()).U32(Word(m_Bolt, 1)), true, nullptr},
        {"273 short", smSkillEffect, TBody().Id(m_Target->GetUniqueID()).U16(m_Bolt), false, "lie beyond it"},
        {"274 of a kind without it", smSkillEffectOnAbsPosition,
         TBody().Zeros(8).Id(m_World->GetUniqueID()).U32(5).U32(5).U32(Word(bless, 1)), false,
         "to take effect on abs position"},
        {"280 on an element that is no unit", smAddEffect,
         TBody().Id(m_Monsters->GetUniqueID()).U8(1).U8(0).U8(5).Id(m_Caster->GetUniqueID()), false, "no unit"},
        {"280 with an effect the system lacks", smAddEffect,
         TBody().Id(m_Target->GetUniqueID()).U8(200).U8(0).U8(5).Id(m_Caster->GetUniqueID()), true,
         "which the skill system does not have"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Cleared for each row, so that the count of 1 below belongs to this message alone.
        m_Log->Clear();
        EXPECT_EQ(Deliver(*m_Caster, c.m_Id, c.m_Body), c.m_Result);
        if (c.m_Line)
        {
            EXPECT_EQ(m_Log->Count(c.m_Line), 1u);
        }
    }
    // Bolt hit twice at strength 1 (272, 273); the stranger became a dummy player.
    EXPECT_EQ(m_Target->GetLife(), c_Life - 24);
    // Bolt at strength 1 does 10 + 2 = 12 damage, so the two hits make 24. The id had no player
    // before the 272 message, and it is found now because that message added one.
    EXPECT_NE(FindSkillMsgElement(stranger), nullptr);
    // 280 puts the effect on the named unit under its lock.
    const uint8_t stone = m_Content->GetSkillSystem()->GetEffectIndexByName("Strength Of Stone");
    // The table above has already sent effect messages, so the log is emptied before the single
    // record is counted.
    m_Log->Clear();
    EXPECT_TRUE(Deliver(*m_Caster, smAddEffect,
                        TBody().Id(m_Target->GetUniqueID()).U8(stone).U8(0x83).U8(7).Id(m_Caster->GetUniqueID())));
    // The body bytes after the unit's id are effect, parameter and timer, in that order: 0x83
    // comes back as the parameter and 7 as the timer.
    EXPECT_EQ(m_Target->GetEffectType(1), stone);
    EXPECT_EQ(m_Target->GetEffectTimer(1), 7);
    EXPECT_EQ(m_Target->GetEffectParameter(1), 0x83);
    EXPECT_EQ(Records(lmContent8, 18), 1u);
    // 275 still reaches the skill costs.
    EXPECT_TRUE(Deliver(*m_Caster, smUpdateSkillCosts, std::vector<uint8_t>(3, 9)));
    // The message carries one cost byte per skill index, here for 0 to 2. Bolt gets the 9 only if
    // its index lies in that range and otherwise keeps a cost of 0.
    EXPECT_EQ(SkillNamed("Bolt").GetCost(), m_Bolt < 3 ? 9 : 0);
}
}  // namespace
