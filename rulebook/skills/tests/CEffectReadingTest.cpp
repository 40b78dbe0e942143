/*
 * Checks how effect sections in the data files become effect objects, and which malformed sections
 * stop the load. A test writes the effects, and the strings where it needs them, then starts a
 * client, which does the reading, and finally asks the skill system for the effect by its section
 * name. Files must therefore be written before StartClient. The last test needs no data: it checks
 * the one-byte form in which an effect parameter travels.
 */
#include <gtest/gtest.h>
#include "rulebook/skills/CEffect.h"
#include "rulebook/skills/tests/TSkillFixture.h"

namespace
{
class CEffectReadingTest : public TSkillFixture
{
};

TEST_F(CEffectReadingTest, CommonKeysNamesAndBonusGroups)
{
    WriteDataFile("Lang/English/Strings/SkillStrings.dat",
                  "[EFFECT NAMES]\nGapped=Gap Bonus\n[EFFECT TOOLTIPS]\nGapped=Two of four.\n");
    // Char keys 0 and 2 are present without key 1, so reading has to go on past a gap. Attribute
    // and type names match whatever their case, and a type may also be a number, as in Doom.
    WriteEffects("[Gapped]\nType=BonusEffect\nBad Effect=0\nSystem Effect=1\nTicking Interval=3\nIcon Index=8\n"
                 "Char Bonus0=FightingElementDefense(2, 0.5)\nChar Bonus2=unitelementcooldowntimer(-1, 0.25)\n"
                 "Short Bonus1=UnitElementSunpower(4, 1.0)\nTicking Short Bonus3=FightingElementLife(1, 0.0)\n\n"
                 "[Plain]\nType=RegenerationEffect\nBad Effect=0\nSystem Effect=0\n\n"
                 "[Doom]\nType=1\nBad Effect=1\nSystem Effect=1\n\n"
                 "[Borrowed]\nType=summonedunittimereffect\nBad Effect=0\nSystem Effect=1\n");
    CSkillSystem& system = StartClient();
    auto* gapped = dynamic_cast<BonusEffect*>(system.GetEffect(system.GetEffectIndexByName("Gapped")));
    ASSERT_NE(gapped, nullptr);
    EXPECT_FALSE(gapped->IsBadEffect());
    EXPECT_TRUE(gapped->IsSystemEffect());
    EXPECT_EQ(gapped->GetTickingInterval(), 3);
    EXPECT_EQ(gapped->GetGraphicEffect(), 5);
    EXPECT_EQ(gapped->GetIconIndex(), 8);
    EXPECT_EQ(gapped->GetName(), u"Gap Bonus");
    EXPECT_EQ(gapped->GetTooltip(), u"Two of four.");
    // Keys 0 and 2 of the char group: two entries, key 0 first.
    ASSERT_EQ(gapped->GetCount(BonusEffect::bgChar), 2u);
    EXPECT_EQ(gapped->GetEntry(BonusEffect::bgChar, 0).m_Attribute, 10);
    EXPECT_EQ(gapped->GetEntry(BonusEffect::bgChar, 1).m_Attribute, 39);
    EXPECT_EQ(gapped->GetCount(BonusEffect::bgShort), 1u);
    EXPECT_EQ(gapped->GetEntry(BonusEffect::bgShort, 0).m_Attribute, 7);
    EXPECT_EQ(gapped->GetCount(BonusEffect::bgTickingChar), 0u);
    EXPECT_EQ(gapped->GetCount(BonusEffect::bgTickingShort), 1u);
    // base 2, factor 0.5: trunc(3.5) at 3, trunc(0.5) at -3.
    EXPECT_EQ(gapped->GetEntry(BonusEffect::bgChar, 0).ValueAt(3), 3);
    EXPECT_EQ(gapped->GetEntry(BonusEffect::bgChar, 0).ValueAt(-3), 0);
    // In the combined numbering the char attributes start at 16. The affected attribute and the AI
    // value both agree with the first char entry: 10 + 16, and trunc(0.5 x 3 + 2) = 3.
    EXPECT_EQ(gapped->GetAffectedAttribute(), 10 + 16);
    EXPECT_EQ(gapped->GetAIValue(3), 3);

    CEffect* plain = system.GetEffect(system.GetEffectIndexByName("Plain"));
    // Without an interval key the effect ticks at interval 1, and without an entry in the strings
    // file both name and tooltip fall back to the section name.
    EXPECT_EQ(plain->GetTickingInterval(), 1);
    EXPECT_EQ(plain->GetName(), u"Plain");
    EXPECT_EQ(plain->GetTooltip(), u"Plain");
    // For these two kinds the name comes from the kind and not from the section.
    EXPECT_EQ(system.GetEffect(system.GetEffectIndexByName("Doom"))->GetName(), u"Self Destruct");
    EXPECT_EQ(system.GetEffect(system.GetEffectIndexByName("Borrowed"))->GetName(), u"Summoning Timer");
    EXPECT_EQ(system.GetEffect(system.GetEffectIndexByName("Borrowed"))->GetEffectType(), ekSummonedUnitTimerEffect);
}

TEST_F(CEffectReadingTest, AffectedAttributeAndAIValueOfEachKind)
{
    CSkillSystem& system = StartClient();
    struct TCase
    {
        const char* m_Section;
        int32_t m_Kind;
        // A combined index, so a char attribute appears as its number plus 16. Promotion and the
        // two timer kinds answer 255.
        int32_t m_Affected;
        int32_t m_AIValue;  // at strength 4
    };
    const TCase cases[] = {
        {"Strength Of Stone", ekBonusEffect, 10 + 16, 4},
        {"Weakness", ekBonusEffect, 8 + 16, -3},
        {"Far Sight", ekLOSIncreaseEffect, 0, 0},
        {"Sandstorm", ekStormEffect, 2, -1},
        {"Mending", ekRegenerationEffect, 2, 10},
        {"Binding", ekParalyzeEffect, 17, -255},
        {"Stone Skin", ekInvulnerabilityEffect, 26, 255},
        {"PromoteUnit", ekPromoteEffect, 255, 0},
        {"Doom", ekSelfDestructEffect, 255, 0},
        {"Borrowed Time", ekSummonedUnitTimerEffect, 255, 0},
        {"Honed Blade", ekWeaponUpgradeEffect, 3, 1},
        {"Hardened Mail", ekArmorUpgradeEffect, 26, 1},
        {"Stout Shield", ekShieldUpgradeEffect, 26, 1},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Section);
        const uint8_t index = system.GetEffectIndexByName(c.m_Section);
        // The upgrade effects read nothing, so their section name is empty; they sit in file order.
        CEffect* effect = index ? system.GetEffect(index) : nullptr;
        // Index 0 is what the lookup gives for a name it does not find. The search by kind starts
        // at 6, so an effect of the same kind at a lower index is not picked up, and it ends at
        // the first match.
        if (!effect)
            for (uint32_t i = 6; i < system.GetNumOfEffects() && !effect; ++i)
                if (system.GetEffect(i)->GetEffectType() == c.m_Kind)
                    effect = system.GetEffect(i);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->GetEffectType(), c.m_Kind);
        EXPECT_EQ(effect->GetAffectedAttribute(), c.m_Affected);
        EXPECT_EQ(effect->GetAIValue(4), c.m_AIValue);
    }
    EXPECT_EQ(system.GetEffect(0)->GetAffectedAttribute(), 255);
}

TEST_F(CEffectReadingTest, BadBonusKeysAndCommonKeysStopTheLoad)
{
    struct TCase
    {
        const char* m_Lines;
        const char* m_Condition;
    };
    const TCase cases[] = {
        {"Char Bonus0=FightingElementDefense 2, 0.5\n", "pos!=NULL"},
        {"Char Bonus1=FightingElementDefense(two, 0.5)\n", "rc==2"},
        {"Short Bonus0=FightingElementDefense(2, 0.5)\n", "attribute != 255"},  // a char name in a short key
        {"Ticking Char Bonus0=NoSuchAttribute(2, 0.5)\n", "attribute != 255"},
        {"Valid Target=NoSuchClass\n", "m_ValidTargetClassPtr!=NULL"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Lines);
        WriteEffects(std::string("[Broken]\nType=BonusEffect\nBad Effect=0\nSystem Effect=0\n") + c.m_Lines);
        // A death test runs its statement in a child process, so the stopped load leaves this
        // process able to write the next file and try again. The conditions contain characters
        // such as parentheses that have a special meaning in the pattern a death test matches.
        EXPECT_DEATH(StartClient(), Literally(c.m_Condition));
    }
    // A missing key and a value that is no number stop at different conditions: the first is
    // caught as an empty string, the second when the number is read.
    WriteEffects("[Broken]\nType=ParalyzeEffect\nSystem Effect=0\n");
    EXPECT_DEATH(StartClient(), Literally("strcmp(buf, \"\")"));
    WriteEffects("[Broken]\nType=ParalyzeEffect\nBad Effect=yes\nSystem Effect=0\n");
    EXPECT_DEATH(StartClient(), Literally("rc == 1"));
}

TEST_F(CEffectReadingTest, ALineOfSightEffectThatTicksStopsTheLoad)
{
    // Its periodic step has no meaning; the load refuses it rather than a tick stopping later.
    WriteEffects("[Ticking Sight]\nType=LOSIncreaseEffect\nBad Effect=0\nSystem Effect=0\nTicking Interval=2\n"
                 "Char Bonus0=FightnigElementAttackRange(1, 0.0)\n");
    EXPECT_DEATH(StartClient(), Literally("m_TickingInterval==0"));
    std::string builtIn = c_BuiltInEffects;
    // The header with its line break is 15 characters long, so the new key becomes the first line
    // of that section. Interval 1, the default for a regeneration effect, is refused here.
    builtIn.insert(builtIn.find("[LOS Increase]\n") + 15, "Ticking Interval=1\n");
    WriteDataFile("Content/Skills/Effects.dat", builtIn);
    EXPECT_DEATH(StartClient(), Literally("m_TickingInterval==0"));
    // An interval written out as 0 is accepted, so it is the value that counts and not the
    // presence of the key.
    WriteEffects("[Still Sight]\nType=LOSIncreaseEffect\nBad Effect=0\nSystem Effect=0\nTicking Interval=0\n"
                 "Char Bonus0=FightnigElementAttackRange(1, 0.0)\n");
    CSkillSystem& system = StartClient();
    EXPECT_EQ(system.GetEffect(system.GetEffectIndexByName("Still Sight"))->GetEffectType(), ekLOSIncreaseEffect);
}

TEST_F(CEffectReadingTest, ParameterByteIsSignAndMagnitude)
{
    struct TCase
    {
        int32_t m_Value;
        uint8_t m_Byte;
        int32_t m_Decoded;
    };
    // The top bit, 128, is the sign and the low seven bits are the magnitude: -3 becomes 128 + 3 =
    // 131. Magnitudes above 127 lose their higher bits, so -133 keeps 5 and comes back as -5,
    // while 300 keeps 44.
    const TCase cases[] = {{-3, 131, -3}, {5, 5, 5}, {0, 0, 0}, {127, 127, 127}, {-127, 255, -127}, {-133, 133, -5}, {300, 44, 44}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Value);
        EXPECT_EQ(EncodeEffectParameter(c.m_Value), c.m_Byte);
        EXPECT_EQ(DecodeEffectParameter(c.m_Byte), c.m_Decoded);
    }
    EXPECT_EQ(DecodeEffectParameter(133), -5);
}
}  // namespace
