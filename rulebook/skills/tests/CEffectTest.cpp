/*
 * Checks what an effect does to the unit that bears it at its four moments: start, tick, expiry
 * and early removal. Some tests put the effect on a unit with SetEffect and let UpdateEffects run
 * its timer; others call Apply, Tick, Expire and Remove directly, so that neither slot nor timer
 * is involved. The results are read from the unit's attributes, often as a snapshot of the whole
 * set, to show that nothing else changed. The fixture adds its own effect sections to the sample
 * data before the client starts.
 */
#include <gtest/gtest.h>
#include <array>
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "rulebook/skills/CEffect.h"
#include "rulebook/skills/tests/TSkillFixture.h"
#include "rulebook/unit/CMonsterUnit.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/world/CSunElement.h"

namespace
{
// Char attributes of the bearer the effects touch.
constexpr int32_t c_BasePoints = 0;
constexpr int32_t c_CurrentPoints = 1;
constexpr int32_t c_DesiredPoints = 2;
constexpr int32_t c_Attack = 8;
constexpr int32_t c_Defense = 10;
constexpr int32_t c_Vulnerability = 11;
// Short attributes.
constexpr uint8_t c_MaxLife = 1;
// Short and char attributes are numbered separately, so the same number can mean two things: 2 is
// life here and the desired points above. The combined index keeps them apart by adding
// c_FirstCharCombinedIndex to a char number.
constexpr uint8_t c_Life = 2;

// The sample effects, and these beside them.
constexpr const char* c_TestEffects =
    "\n[Test Bonus]\nType=BonusEffect\nBad Effect=0\nSystem Effect=0\nTicking Interval=1\n"
    "Char Bonus0=FightingElementDefense(2, 0.5)\nShort Bonus0=FightingElementMaxLife(0, 1.0)\n"
    "Ticking Char Bonus0=FightingElementAttack(0, 1.0)\nTicking Short Bonus0=FightingElementLife(1, 0.0)\n"
    "\n[Test Layered]\nType=BonusEffect\nBad Effect=1\nSystem Effect=0\n"
    "Char Bonus0=FightingElementDefense(2, 0.0)\nTicking Char Bonus0=FightingElementDefense(7, 0.0)\n"
    "Short Bonus0=FightingElementAttackDamage(4, 0.0)\n"
    "\n[Test Sight]\nType=LOSIncreaseEffect\nBad Effect=0\nSystem Effect=0\n"
    "Char Bonus0=FightnigElementAttackRange(0, 1.0)\n"
    "\n[Test Storm]\nType=StormEffect\nBad Effect=1\nSystem Effect=0\nTicking Interval=1\n"
    "Ticking Short Bonus0=FightingElementLife(-1, 0.0)\n";

// A copy of a unit's char and short attributes. The defaulted comparison covers both arrays, so a
// single check can prove that an operation left everything alone except what the test expects.
struct TAttributes
{
    std::array<uint8_t, NUM_OF_CHAR_ATTRIBUTE> m_Chars{};
    std::array<int16_t, NUM_OF_SHORT_ATTRIBUTE> m_Shorts{};
    bool operator==(const TAttributes&) const = default;
};

class CEffectTest : public TSkillFixture
{
protected:
    // The sections must be appended before Start, because the effects are read from the file while
    // the client starts. The assertion ends SetUp early if there is no skill system to ask.
    void SetUp() override
    {
        TSkillFixture::SetUp();
        AppendDataFile("Content/Skills/Effects.dat", c_TestEffects);
        Start(prNoCommClient);
        m_Skills = m_Content->GetSkillSystem();
        ASSERT_NE(m_Skills, nullptr);
    }

    // Index 0 is the answer for an unknown name, so a misspelt section is reported here and not as
    // a puzzling failure later on.
    uint8_t Index(const char* name)
    {
        const uint8_t index = m_Skills->GetEffectIndexByName(name);
        EXPECT_NE(index, 0) << name;
        return index;
    }
    CEffect& Effect(const char* name) { return *m_Skills->GetEffect(Index(name)); }
    // The upgrade effects read no section: found by kind.
    CEffect& EffectOfKind(int32_t kind)
    {
        // Index 0 is skipped, as it stands for "not found" in the lookup by name. It is returned
        // after the failure is recorded only because the function has to return a reference to
        // something.
        for (uint32_t i = 1; i < m_Skills->GetNumOfEffects(); ++i)
            if (m_Skills->GetEffect(i)->GetEffectType() == kind)
                return *m_Skills->GetEffect(i);
        ADD_FAILURE() << "no effect of kind " << kind;
        return *m_Skills->GetEffect(0);
    }
    // Life starts at half its maximum, which leaves room for gains and losses before a limit comes
    // into play. The ID must be new for each unit, so the tests count up from separate starting
    // values.
    CRaceUnit* Unit(uint32_t low)
    {
        CRaceUnit* unit = Make<CRaceUnit>(low);
        unit->SetMaxLife(100);
        unit->SetLife(50);
        unit->SetAttack(20);
        unit->SetDefense(20);
        return unit;
    }
    // Returns the first slot that carries the effect, or -1 when none does. The tests use -1 to
    // show that an effect has ended.
    static int32_t SlotOf(CUnitElement& unit, uint8_t index)
    {
        for (int32_t slot = 0; slot < CUnitElement::UE_MAX_EFFECTS; ++slot)
            if (unit.GetEffectType(slot) == index)
                return slot;
        return -1;
    }
    static TAttributes Attributes(CUnitElement& unit)
    {
        TAttributes out;
        for (int32_t i = 0; i < NUM_OF_CHAR_ATTRIBUTE; ++i)
            out.m_Chars[i] = unit.GetCharAttribute(i);
        for (int32_t i = 0; i < NUM_OF_SHORT_ATTRIBUTE; ++i)
            out.m_Shorts[i] = unit.GetShortAttribute(i);
        return out;
    }

    CSkillSystem* m_Skills = nullptr;
};

TEST_F(CEffectTest, BonusEffectGivesTicksAndTakesBackAtTheDecodedParameter)
{
    const uint8_t bonus = Index("Test Bonus");
    struct TCase
    {
        uint8_t m_Parameter;
        int32_t m_S;
        int32_t m_Defense;  // trunc(0.5 s + 2)
        bool m_RemovedEarly;
    };
    const TCase cases[] = {
        {3, 3, 3, false},
        {131, -3, 0, false},
        {133, -5, 0, false},  // trunc(-0.5)
        {133, -5, 0, true},
        {20, 20, 12, true},
    };
    uint32_t low = 0xA000;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.m_Parameter) << (c.m_RemovedEarly ? " removed" : " expiring"));
        CRaceUnit* unit = Unit(++low);
        // A duration of 2 lets the first update tick and the second expire the effect. The early
        // cases get 9, so that the effect is still running when it is removed by hand.
        ASSERT_TRUE(unit->SetEffect(nullptr, bonus, c.m_RemovedEarly ? 9 : 2, c.m_Parameter));
        // Parameter 20 gives trunc(0.5 x 20 + 2) = 12 and a defense of 32, while the maximum life
        // rises by the full 20 to 120. Parameter 131 decodes to -3, where 0.5 is cut to 0 and the
        // defense stays at 20.
        EXPECT_EQ(unit->GetDefense(), 20 + c.m_Defense);
        EXPECT_EQ(unit->GetMaxLife(), 100 + c.m_S);
        EXPECT_EQ(unit->GetAttributeBonus(c_FirstCharCombinedIndex + c_Defense), c.m_Defense);
        EXPECT_EQ(unit->GetAttributeBonus(c_MaxLife), c.m_S);
        // Ticking every tick: the ticking bonuses, counted in the lookup first.
        unit->UpdateEffects();
        EXPECT_EQ(unit->GetAttack(), 20 + c.m_S);
        EXPECT_EQ(unit->GetLife(), 51);
        EXPECT_EQ(unit->GetAttributeBonus(c_FirstCharCombinedIndex + c_Attack), c.m_S);
        // Both ways off the unit must give the same result. The update that expires the effect
        // does not tick it again, since life is still 51 afterwards.
        if (c.m_RemovedEarly)
            unit->RemoveEffect(SlotOf(*unit, bonus));
        else
            unit->UpdateEffects();
        EXPECT_EQ(SlotOf(*unit, bonus), -1);
        EXPECT_EQ(unit->GetDefense(), 20);
        EXPECT_EQ(unit->GetMaxLife(), 100);
        // Ticking bonuses are never taken back.
        EXPECT_EQ(unit->GetAttack(), 20 + c.m_S);
        EXPECT_EQ(unit->GetLife(), 51);
        EXPECT_EQ(unit->GetAttributeBonus(c_FirstCharCombinedIndex + c_Defense), 0);
    }
}

TEST_F(CEffectTest, BonusLookupAndTheUnitsAttributeBonus)
{
    CEffect& bonus = Effect("Test Bonus");
    CEffect& layered = Effect("Test Layered");
    CRaceUnit* unit = Unit(0xA101);
    // Untouched attributes answer 0 even from an effect the unit does not carry.
    EXPECT_EQ(bonus.GetCharBonus(c_Vulnerability, *unit), 0);
    EXPECT_EQ(bonus.GetShortBonus(c_Life + 1, *unit), 0);
    EXPECT_EQ(Effect("Mending").GetCharBonus(c_Defense, *unit), 0);

    // Test Bonus is not a bad effect and Test Layered is, and the unit carries both at once; the
    // sums below depend on that. The parameter 4 gives Test Bonus a defense of 0.5 x 4 + 2 = 4.
    ASSERT_TRUE(unit->SetEffect(nullptr, Index("Test Bonus"), 9, 4));
    ASSERT_TRUE(unit->SetEffect(nullptr, Index("Test Layered"), 9, 0));
    // The ticking group is looked up before the plain one.
    EXPECT_EQ(layered.GetCharBonus(c_Defense, *unit), 7);
    EXPECT_EQ(bonus.GetCharBonus(c_Defense, *unit), 4);
    EXPECT_EQ(bonus.GetShortBonus(c_MaxLife, *unit), 4);
    EXPECT_EQ(bonus.GetShortBonus(c_Life, *unit), 1);
    EXPECT_EQ(bonus.GetCharBonus(c_MaxLife, *unit), 0);  // a short attribute's number in the char groups

    struct TCase
    {
        int32_t m_Attribute;  // combined index
        int32_t m_Want;
    };
    // The unit's answer is the sum over the effects it carries, so defense is 4 from one and 7
    // from the other. The plain 2 of Test Layered is not added, because its ticking entry is found
    // first. Indices below 0 or past the last char attribute must give 0.
    const TCase cases[] = {
        {c_FirstCharCombinedIndex + c_Defense, 4 + 7},
        {c_FirstCharCombinedIndex + c_Attack, 4},
        {c_MaxLife, 4},
        {c_Life, 1},
        {3, 4},  // attack damage
        {c_FirstCharCombinedIndex + c_Vulnerability, 0},
        {c_Defense, 0},  // the short attribute of that number
        {-1, 0},
        {c_FirstCharCombinedIndex + NUM_OF_CHAR_ATTRIBUTE, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(unit->GetAttributeBonus(c.m_Attribute), c.m_Want) << c.m_Attribute;
}

TEST_F(CEffectTest, SightIsClampedAndNotGivenBackWhatTheClampTook)
{
    CEffect& sight = Effect("Test Sight");
    struct TCase
    {
        uint8_t m_Range;
        uint8_t m_Parameter;
        uint8_t m_Applied;
        uint8_t m_Expired;
        bool m_RemovedEarly;
    };
    // The range is kept within 1 to 16. Expiry subtracts the full strength and not what was really
    // gained, so a unit at 16 with strength 4 stays at 16 and then drops to 12, four below where
    // it began.
    const TCase cases[] = {
        {12, 4, 16, 12, false},
        {12, 148, 1, 16, false},  // -20: 1, then 1 + 20 clamped
        {16, 4, 16, 12, false},   // a sum above 16 is clamped
        {5, 0, 5, 5, false},
        {1, 133, 1, 6, true},  // -5; taken off early as on expiry
        {12, 4, 16, 12, true},
    };
    uint32_t low = 0xA200;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.m_Range) << " " << int(c.m_Parameter));
        CRaceUnit* unit = Unit(++low);
        unit->SetLOSRange(c.m_Range);
        // Apply takes the decoded strength, while the table holds the byte: 148 is 128 + 20 and
        // decodes to -20.
        const int32_t s = CUnitElement::DecodeEffectParameter(c.m_Parameter);
        EXPECT_TRUE(sight.Apply(*unit, s));
        EXPECT_EQ(unit->GetLOSRange(), c.m_Applied);
        EXPECT_TRUE(c.m_RemovedEarly ? sight.Remove(*unit, s) : sight.Expire(*unit, s));
        EXPECT_EQ(unit->GetLOSRange(), c.m_Expired);
    }
}

TEST_F(CEffectTest, StormDragsTheUnitDownToHalfItsBaseSpeed)
{
    CEffect& storm = Effect("Test Storm");
    struct TCase
    {
        uint8_t m_Base;
        uint8_t m_Desired;
        uint8_t m_Current;
        uint8_t m_Want;
    };
    // Points are lost only when the desired speed is above half the base. With base 10 and desired
    // 6 that is one point, leaving 9. The loss does not exceed half the base: a desired 20 still
    // costs 5, and base 11 also costs 5, leaving 6.
    const TCase cases[] = {
        {10, 10, 10, 5},
        {10, 4, 10, 10},  // already asks for less than half
        {10, 5, 10, 10},
        {10, 6, 10, 9},
        {11, 11, 11, 6},  // half rounds down
        {10, 20, 10, 5},  // desired above base spares nothing
        {0, 0, 0, 0},
        {10, 10, 3, 0},  // the drag is larger than the points left
    };
    uint32_t low = 0xA300;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.m_Base) << " " << int(c.m_Desired) << " " << int(c.m_Current));
        CRaceUnit* unit = Unit(++low);
        unit->SetCharAttributeUnchecked(c_BasePoints, c.m_Base);
        unit->SetCharAttributeUnchecked(c_DesiredPoints, c.m_Desired);
        unit->SetCharAttributeUnchecked(c_CurrentPoints, c.m_Current);
        // The snapshot shows that start and end leave the unit alone; only the tick below changes
        // it.
        const TAttributes before = Attributes(*unit);
        EXPECT_TRUE(storm.Apply(*unit, 0));
        EXPECT_TRUE(storm.Expire(*unit, 0));
        EXPECT_EQ(Attributes(*unit), before);
        EXPECT_TRUE(storm.Tick(*unit, 0));
        EXPECT_EQ(unit->GetCharAttribute(c_CurrentPoints), c.m_Want);
        EXPECT_EQ(unit->GetLife(), 49);  // then its ticking bonus
    }
}

TEST_F(CEffectTest, CharChangesSaturateAndAreLoggedOncePerUnit)
{
    CEffect& bonus = Effect("Test Bonus");
    CEffect& storm = Effect("Test Storm");
    TRecordingLogger log;
    CRaceUnit* unit = Unit(0xA401);
    // The server lowered the attribute while the bonus was on: taking it back stops at 0.
    EXPECT_TRUE(bonus.Apply(*unit, 4));
    EXPECT_EQ(unit->GetDefense(), 24);
    unit->SetDefense(1);
    // 1 - 4 would be negative, and in an unsigned byte it would wrap to a large defense; the
    // change stops at 0 instead. The upper end is held in the same way, where 254 + 4 stays at
    // 255.
    EXPECT_TRUE(bonus.Expire(*unit, 4));
    EXPECT_EQ(unit->GetDefense(), 0);
    EXPECT_EQ(log.Count("kept within 0..255"), 1u);
    unit->SetDefense(254);
    EXPECT_TRUE(bonus.Apply(*unit, 4));
    EXPECT_EQ(unit->GetDefense(), 255);
    // The count is still 1 because this unit has already been reported, although the second change
    // hit the other limit. A different unit gets a line of its own, as shown below.
    EXPECT_EQ(log.Count("kept within 0..255"), 1u);

    CRaceUnit* other = Unit(0xA402);
    other->SetCharAttributeUnchecked(c_BasePoints, 10);
    other->SetCharAttributeUnchecked(c_DesiredPoints, 10);
    other->SetCharAttributeUnchecked(c_CurrentPoints, 2);
    EXPECT_TRUE(storm.Tick(*other, 0));
    EXPECT_EQ(other->GetCharAttribute(c_CurrentPoints), 0);
    EXPECT_EQ(log.Count("kept within 0..255"), 2u);
    // Holding a value within its range is logged, but it does not count as a recoverable error.
    EXPECT_EQ(log.Count("Recoverable error."), 0u);
}

TEST_F(CEffectTest, RegenerationRunsTheUnitsLifeRegenerationFourTimes)
{
    const uint8_t mending = Index("Mending");
    CRaceUnit* unit = Unit(0xA501);
    // The environmentalism value and the color affinity fix which part of the regeneration
    // applies, so the gain can be compared with entry [0][0] of the matrix.
    unit->SetCharAttributeUnchecked(CUnitElement::c_EnvironmentalismAttribute, 10);  // 100 percent
    unit->SetColorAffinity(0);
    ASSERT_TRUE(unit->SetEffect(nullptr, mending, 9, 0));
    // Without a sun element there is nothing to regain.
    unit->UpdateEffects();
    EXPECT_EQ(unit->GetLife(), 50);

    auto* sun = Make<CSunElement>(0xA502);
    m_Content->SetSunElement(sun);
    const int32_t step = CFightingElement::s_LifeRegenerationMatrix[0][0];
    // A step of 0 would make the following checks pass without any regeneration taking place.
    ASSERT_GT(step, 0);
    const TAttributes before = Attributes(*unit);
    unit->UpdateEffects();  // the ticking interval defaults to 1
    EXPECT_EQ(unit->GetLife(), 50 + 4 * step);
    // The start lies step + 1 below the maximum, so four steps would overshoot: with a step of 5,
    // life goes from 94 towards 114 and must stop at 100.
    unit->SetLife(static_cast<int16_t>(100 - step - 1));
    EXPECT_TRUE(Effect("Mending").Tick(*unit, 0));
    EXPECT_EQ(unit->GetLife(), 100);  // kept at the maximum
    // Start and end change nothing.
    unit->SetLife(before.m_Shorts[c_Life]);
    const TAttributes held = Attributes(*unit);
    EXPECT_TRUE(Effect("Mending").Apply(*unit, 0));
    EXPECT_TRUE(Effect("Mending").Expire(*unit, 0));
    EXPECT_EQ(Attributes(*unit), held);
    // The sun is taken out of the content again, so it is not left in place after the test.
    m_Content->SetSunElement(nullptr);
}

TEST_F(CEffectTest, EachKindChangesOnlyItsAttribute)
{
    enum TOp
    {
        opApply,
        opExpire,
        opTick,
        opRemove
    };
    struct TCase
    {
        const char* m_Effect;  // a section, or null for the kind below
        int32_t m_Kind;
        bool m_Monster;
        TOp m_Op;
        int32_t m_Attribute;  // char attribute, -1 for none
        uint8_t m_Before;
        uint8_t m_After;
        bool m_Result;
        // How many recoverable error lines the operation has to write. A false result need not
        // come with one: Doom's tick answers false and logs nothing.
        size_t m_Recoverable;
    };
    // Expiry of Doom and Borrowed Time is absent, because it kills the bearer, and the loop
    // expects the unit's state to be unchanged. The test after this one covers it.
    const TCase cases[] = {
        {"Binding", 0, false, opApply, c_CurrentPoints, 7, 7, true, 0},
        {"Binding", 0, false, opTick, c_CurrentPoints, 7, 0, true, 0},
        {"Binding", 0, false, opExpire, c_CurrentPoints, 7, 7, true, 0},
        {"Stone Skin", 0, false, opApply, c_Vulnerability, 1, 0, true, 0},
        {"Stone Skin", 0, false, opTick, c_Vulnerability, 0, 0, true, 0},
        {"Stone Skin", 0, false, opExpire, c_Vulnerability, 0, 1, true, 0},
        {"Stone Skin", 0, false, opRemove, c_Vulnerability, 0, 1, true, 0},
        {"PromoteUnit", 0, false, opApply, c_CurrentPoints, 7, 7, true, 0},
        {"PromoteUnit", 0, false, opTick, c_CurrentPoints, 7, 0, true, 0},
        {"PromoteUnit", 0, false, opExpire, c_CurrentPoints, 7, 7, true, 0},
        // The server can put the promotion on a unit that cannot be promoted.
        {"PromoteUnit", 0, true, opTick, c_CurrentPoints, 7, 7, false, 1},
        {nullptr, ekWeaponUpgradeEffect, false, opApply, -1, 0, 0, false, 1},
        {nullptr, ekWeaponUpgradeEffect, false, opExpire, -1, 0, 0, false, 1},
        {nullptr, ekWeaponUpgradeEffect, false, opTick, -1, 0, 0, false, 1},
        {nullptr, ekArmorUpgradeEffect, false, opApply, -1, 0, 0, false, 1},
        {nullptr, ekArmorUpgradeEffect, false, opRemove, -1, 0, 0, false, 1},
        {nullptr, ekShieldUpgradeEffect, false, opTick, -1, 0, 0, false, 1},
        {"Doom", 0, false, opApply, -1, 0, 0, true, 0},
        {"Doom", 0, false, opTick, -1, 0, 0, false, 0},
        {"Doom", 0, false, opRemove, -1, 0, 0, true, 0},
        {"Borrowed Time", 0, false, opRemove, -1, 0, 0, true, 0},
    };
    uint32_t low = 0xA600;
    for (const TCase& c : cases)
    {
        CEffect& effect = c.m_Effect ? Effect(c.m_Effect) : EffectOfKind(c.m_Kind);
        SCOPED_TRACE(testing::Message() << (c.m_Effect ? c.m_Effect : "kind ") << c.m_Kind << " op " << c.m_Op
                                        << (c.m_Monster ? " on a monster" : ""));
        // The cast gives both branches of the conditional the same base pointer type.
        CUnitElement* unit = c.m_Monster ? static_cast<CUnitElement*>(Make<CMonsterUnit>(++low)) : Unit(++low);
        if (c.m_Attribute >= 0)
            unit->SetCharAttributeUnchecked(c.m_Attribute, c.m_Before);
        // The expected state is the unit's own snapshot with a single value replaced, so a change
        // to another attribute also fails the comparison.
        TAttributes want = Attributes(*unit);
        if (c.m_Attribute >= 0)
            want.m_Chars[c.m_Attribute] = c.m_After;
        // The logger is created after the unit and the effect lookup, so that the count covers the
        // operation itself.
        TRecordingLogger log;
        // The strength is -5 in every case. Results such as 7 to 0 for Binding or 1 to 0 for Stone
        // Skin do not follow from it, which shows that these kinds ignore their parameter.
        const int32_t s = CUnitElement::DecodeEffectParameter(133);
        bool result = false;
        switch (c.m_Op)
        {
        case opApply: result = effect.Apply(*unit, s); break;
        case opExpire: result = effect.Expire(*unit, s); break;
        case opTick: result = effect.Tick(*unit, s); break;
        case opRemove: result = effect.Remove(*unit, s); break;
        }
        EXPECT_EQ(result, c.m_Result);
        EXPECT_EQ(Attributes(*unit), want);
        EXPECT_EQ(log.Count("Recoverable error."), c.m_Recoverable);
        EXPECT_EQ(static_cast<int32_t>(unit->GetElementState()), 32);
    }
}

TEST_F(CEffectTest, TimersKillTheirBearerOnlyWhenTheyRunOut)
{
    struct TCase
    {
        const char* m_Effect;
        bool m_RemovedEarly;
    };
    const TCase cases[] = {{"Doom", false}, {"Doom", true}, {"Borrowed Time", false}, {"Borrowed Time", true}};
    uint32_t low = 0xA700;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Effect << (c.m_RemovedEarly ? " removed" : " expiring"));
        CRaceUnit* unit = Unit(++low);
        const TUniqueID enemy = TUniqueID::FromParts(0x77, 0);
        // A foreign attacker is set beforehand, so it can be seen whether the effect replaces it.
        unit->SetAttackerID(enemy);
        ASSERT_TRUE(unit->SetEffect(nullptr, Index(c.m_Effect), 2, 0));
        EXPECT_TRUE(unit->IsSummoned());
        // With a duration of 2 the first update must leave the unit alive, and only the second one
        // runs the timer out.
        unit->UpdateEffects();
        EXPECT_EQ(static_cast<int32_t>(unit->GetElementState()), 32);
        if (c.m_RemovedEarly)
            unit->RemoveEffect(CUnitElement::c_SystemSlot);
        else
            unit->UpdateEffects();
        EXPECT_EQ(unit->GetEffectType(CUnitElement::c_SystemSlot), 0);
        EXPECT_EQ(static_cast<int32_t>(unit->GetElementState()), c.m_RemovedEarly ? 32 : esDead);
        // A unit killed by its timer is recorded as its own attacker; early removal keeps the
        // earlier attacker as well as the unit's state.
        EXPECT_EQ(unit->GetAttackerID(), c.m_RemovedEarly ? enemy : unit->GetUniqueID());
    }
}
}  // namespace
