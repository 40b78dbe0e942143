/*
 * Covers the four effect slots of a unit and the regeneration of life and sun power. SetEffect
 * picks a slot by the kind of effect: 0 and 1 for the ordinary ones, 2 for bad ones and 3 for
 * system ones. UpdateEffects, called directly or through ProcessTick, then counts the timers down
 * and empties a slot that runs out. Several tests write attributes directly to reach states that
 * SetEffect would not produce, and the last one works out regained points from traits, colour
 * affinity and the sun.
 */
#include <gtest/gtest.h>
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/skills/CEffect.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/world/CSunElement.h"

// The sample skill files: effects by name.
class CUnitEffectSlotsTest : public TContentElementFixture
{
protected:
    // Index 0 stands for no effect, as it does in an empty slot. A missing name is only recorded
    // as a failure, since a helper that returns a value cannot use ASSERT, so the test goes on
    // with 0.
    uint8_t Effect(const char* name)
    {
        const uint8_t index = CUnitElement::s_SkillSystem->GetEffectIndexByName(name);
        EXPECT_NE(index, 0) << name;
        return index;
    }
    // Takes all slots at once, so a comparison also shows that an effect did not land in a second
    // slot.
    std::vector<uint8_t> Types(CUnitElement& unit)
    {
        std::vector<uint8_t> types;
        for (int32_t slot = 0; slot < CUnitElement::UE_MAX_EFFECTS; ++slot)
            types.push_back(unit.GetEffectType(slot));
        return types;
    }
    std::vector<uint8_t> Timers(CUnitElement& unit)
    {
        std::vector<uint8_t> timers;
        for (int32_t slot = 0; slot < CUnitElement::UE_MAX_EFFECTS; ++slot)
            timers.push_back(unit.GetEffectTimer(slot));
        return timers;
    }
};

TEST_F(CUnitEffectSlotsTest, EffectsTakeTheSlotsOfTheirRange)
{
    ASSERT_NE(CUnitElement::s_SkillSystem, nullptr);
    const uint8_t stone = Effect("Strength Of Stone");
    const uint8_t sight = Effect("Far Sight");
    const uint8_t mending = Effect("Mending");
    const uint8_t weakness = Effect("Weakness");
    const uint8_t doom = Effect("Doom");
    const uint8_t timer = Effect("Borrowed Time");
    auto* unit = Make<CRaceUnit>(0x9001);

    // The last empty slot of the range first.
    EXPECT_TRUE(unit->SetEffect(nullptr, stone, 10, 0));
    EXPECT_EQ(Types(*unit), (std::vector<uint8_t>{0, stone, 0, 0}));
    EXPECT_TRUE(unit->SetEffect(nullptr, sight, 5, 0));
    EXPECT_EQ(Types(*unit), (std::vector<uint8_t>{sight, stone, 0, 0}));
    // The same effect again reuses its slot although none is empty.
    EXPECT_TRUE(unit->SetEffect(nullptr, stone, 3, 0));
    EXPECT_EQ(Types(*unit), (std::vector<uint8_t>{sight, stone, 0, 0}));
    // Renewing an effect overwrites its timer even with a smaller value: stone falls from 10 to 3.
    // That makes slot 1 the one with the fewest ticks for the next step.
    EXPECT_EQ(Timers(*unit), (std::vector<uint8_t>{5, 3, 0, 0}));
    // A third takes the slot with the fewest ticks left.
    EXPECT_TRUE(unit->SetEffect(nullptr, mending, 9, 0));
    // Stone had 3 ticks left against 5 for sight, so mending replaces stone in slot 1.
    EXPECT_EQ(Types(*unit), (std::vector<uint8_t>{sight, mending, 0, 0}));
    // Equal timers: the first slot.
    EXPECT_TRUE(unit->SetEffect(nullptr, stone, 9, 0));
    EXPECT_TRUE(unit->SetEffect(nullptr, mending, 9, 0));
    // Both slots stand at 9 by now: stone pushed out sight, whose 5 was the lowest, and mending
    // renewed its own slot 1. The tie gives slot 0 to sight.
    EXPECT_TRUE(unit->SetEffect(nullptr, sight, 9, 0));
    EXPECT_EQ(Types(*unit)[0], sight);
    // Bad effects in slot 2, system effects (bad or not) in slot 3.
    EXPECT_TRUE(unit->SetEffect(nullptr, weakness, 4, 0));
    EXPECT_EQ(unit->GetEffectType(CUnitElement::c_BadSlot), weakness);
    // A bad effect does not make a unit summoned. Only the system slot is filled in the steps that
    // follow, and the answer turns true with either effect there and false again once that slot is
    // emptied.
    EXPECT_FALSE(unit->IsSummoned());
    EXPECT_TRUE(unit->SetEffect(nullptr, doom, 4, 0));
    EXPECT_EQ(unit->GetEffectType(CUnitElement::c_SystemSlot), doom);
    EXPECT_TRUE(unit->IsSummoned());
    EXPECT_TRUE(unit->SetEffect(nullptr, timer, 4, 0));
    EXPECT_EQ(unit->GetEffectType(CUnitElement::c_SystemSlot), timer);
    EXPECT_TRUE(unit->IsSummoned());
    unit->RemoveEffect(CUnitElement::c_SystemSlot);
    EXPECT_FALSE(unit->IsSummoned());
    EXPECT_EQ(Types(*unit)[3], 0);
}

TEST_F(CUnitEffectSlotsTest, TimersRunOutAtTheirTickAndZeroWraps)
{
    const uint8_t stone = Effect("Strength Of Stone");
    auto* unit = Make<CRaceUnit>(0x9101);
    TRecordingLogger log;
    ASSERT_TRUE(unit->SetEffect(nullptr, stone, 3, 0));
    unit->SetCooldown(2);
    // Two updates take the effect timer from 3 to 1 and the cooldown from 2 to 0. The third brings
    // the timer to 0, which frees the slot, while the cooldown stays at 0 and does not wrap.
    unit->UpdateEffects();
    unit->UpdateEffects();
    EXPECT_EQ(unit->GetEffectType(1), stone);
    EXPECT_EQ(unit->GetEffectTimer(1), 1);
    EXPECT_EQ(unit->GetCooldown(), 0);
    EXPECT_EQ(log.Count("needs to remove effect"), 0u);
    unit->UpdateEffects();
    EXPECT_EQ(unit->GetEffectType(1), 0);
    EXPECT_EQ(log.Count("needs to remove effect 1"), 1u);
    EXPECT_EQ(unit->GetCooldown(), 0);

    // A held effect whose timer is 0 wraps to 255 and keeps its slot.
    ASSERT_TRUE(unit->SetEffect(nullptr, stone, 0, 0));
    // Removal belongs to the step from 1 to 0. A timer that starts at 0 is counted down first, and
    // in an unsigned byte that gives 255, so the effect lasts on instead of ending at once.
    unit->UpdateEffects();
    EXPECT_EQ(unit->GetEffectType(1), stone);
    EXPECT_EQ(unit->GetEffectTimer(1), 255);
}

TEST_F(CUnitEffectSlotsTest, ADeadUnitOrAnUnknownEffectIsRefused)
{
    auto* dead = Make<CRaceUnit>(0x9201, esDead);
    // The effect is a known one, so the refusal comes from the unit's state alone.
    EXPECT_FALSE(dead->SetEffect(nullptr, Effect("Strength Of Stone"), 3, 0));
    EXPECT_EQ(dead->GetEffectType(1), 0);
    auto* unit = Make<CRaceUnit>(0x9202);
    TRecordingLogger log;
    // No effect has index 250 in the sample files. The call must fail with one log line and leave
    // all slots empty.
    EXPECT_FALSE(unit->SetEffect(nullptr, 250, 3, 0));
    EXPECT_EQ(log.Count("Recoverable error."), 1u);
    EXPECT_EQ(Types(*unit), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(CUnitEffectSlotsTest, ASlotNamingAnUnknownEffectCountsAsEmpty)
{
    auto* unit = Make<CRaceUnit>(0x9301);
    // Slots travel in the attributes: the server can send any index.
    unit->SetCharAttributeUnchecked(CUnitElement::c_FirstEffectAttribute + 3, 240);
    // Each slot takes three attributes, so slot 1 begins at offset 3 with the effect type,
    // followed by its timer at offset 4.
    unit->SetCharAttributeUnchecked(CUnitElement::c_FirstEffectAttribute + 4, 5);
    TRecordingLogger log;
    EXPECT_EQ(unit->GetEffect(1), nullptr);
    // One lookup and two updates leave two log lines rather than three, because the slot is
    // emptied on the way.
    unit->UpdateEffects();
    unit->UpdateEffects();
    EXPECT_EQ(unit->GetEffectType(1), 0);
    EXPECT_EQ(log.Count("does not have"), 2u);
    EXPECT_FALSE(unit->IsSummoned());
}

// The low seven bits are the size and bit 7 is the sign, which is not two's complement: 133 is 128
// + 5 and gives -5, where a signed byte would give -123. So 128 is a negative zero and decodes to
// 0.
TEST(EffectParameterTest, BitSevenMeansNegative)
{
    const struct
    {
        uint8_t m_Byte;
        int32_t m_Want;
    } cases[] = {{0, 0}, {5, 5}, {127, 127}, {128, 0}, {133, -5}, {255, -127}};
    for (const auto& c : cases)
        EXPECT_EQ(CUnitElement::DecodeEffectParameter(c.m_Byte), c.m_Want) << int(c.m_Byte);
}

TEST_F(CUnitEffectSlotsTest, TheUnitsTickRunsTheFightingUpdateAndItsEffects)
{
    const uint8_t stone = Effect("Strength Of Stone");
    auto* unit = Make<CRaceUnit>(0x9401);
    // A timer of 1 runs out in the single tick below, which proves that ProcessTick reaches the
    // effects too.
    ASSERT_TRUE(unit->SetEffect(nullptr, stone, 1, 0));
    unit->SetMaxActionPoints(6);
    unit->SetCurrentActionPoints(-2);
    unit->SetAttackerID(TUniqueID::FromParts(0x55, 0));
    (void)unit->ProcessTick();
    EXPECT_EQ(unit->GetEffectType(1), 0);
    // The tick adds the maximum to what is there instead of setting it: -2 + 6 = 4, so overspent
    // points are carried over.
    EXPECT_EQ(unit->GetCurrentActionPoints(), 4);
    EXPECT_EQ(unit->GetAttackerID(), NullElementID);
}

TEST_F(CUnitEffectSlotsTest, RegenerationFollowsTraitsAffinityAndTheSun)
{
    // The percentage starts at 50 and grows by 5 per trait point up to 250 at 40, where it stops.
    // A trait of 10 thus gives 50 + 10 * 5 = 100, as used below.
    EXPECT_EQ(CUnitElement::GetRacialTraitEffect(0), 50);
    EXPECT_EQ(CUnitElement::GetRacialTraitEffect(40), 250);
    EXPECT_EQ(CUnitElement::GetRacialTraitEffect(41), 250);
    EXPECT_EQ(CUnitElement::s_SunPowerRegenerationMatix[1][1], 4);
    EXPECT_EQ(CUnitElement::s_SunPowerRegenerationMatix[1][4], 0);
    EXPECT_EQ(CUnitElement::s_SunPowerRegenerationMatix[6][0], 2);

    auto* unit = Make<CRaceUnit>(0x9501);
    unit->SetMaxLife(100);
    unit->SetLife(50);
    unit->SetMaxSunpower(30);
    unit->SetSunpower(25);
    unit->SetCharAttributeUnchecked(CUnitElement::c_EnvironmentalismAttribute, 10);  // 100 percent
    unit->SetCharAttributeUnchecked(CUnitElement::c_EnlightmentAttribute, 40);       // 250 percent
    // Without a sun element nothing is regained.
    unit->RegenerateLife();
    unit->RegenerateSunpower();
    EXPECT_EQ(unit->GetLife(), 50);
    EXPECT_EQ(unit->GetSunpower(), 25);

    auto* sun = Make<CSunElement>(0x9502);
    // Regeneration finds the sun through the content, so the same calls that did nothing above
    // take effect from here on.
    m_Content->SetSunElement(sun);
    struct TCase
    {
        uint8_t m_Affinity;
        int16_t m_WantLife;
        int16_t m_WantSunpower;
    };
    // The sun's colour is 0 until its day cycle: life 8 %, 2 % or 4 %; sun power 4, 0 or 2 % of 250.
    const TCase cases[] = {{0, 58, 30}, {3, 52, 25}, {6, 54, 30}, {7, 50, 25}, {200, 50, 25}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(int(c.m_Affinity));
        unit->SetColorAffinity(c.m_Affinity);
        // Both values go back to their start in each pass, or the gains would add up from case to
        // case.
        unit->SetLife(50);
        unit->SetSunpower(25);
        unit->RegenerateLife();
        unit->RegenerateSunpower();
        EXPECT_EQ(unit->GetLife(), c.m_WantLife);
        // Kept at the maximum.
        EXPECT_EQ(unit->GetSunpower(), c.m_WantSunpower);
    }
    // The content must not go on pointing to this test's sun element.
    m_Content->SetSunElement(nullptr);
}
