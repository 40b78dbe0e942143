/*
 * Checks a single skill from its section in the data file to its use: key parsing, strength
 * arithmetic, texts, defaults, target checks, queued animations and walking into range. Each test
 * builds a section named "Probe" from a valid set of keys, changes what it needs and starts a
 * client on it. Tests that look at animations also swap in their own graphics core, which TearDown
 * takes out again before the engine shuts down.
 */
#include <gtest/gtest.h>
#include <list>
#include <map>
#include <optional>
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/identity/TUniqueID.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/tests/TSkillFixture.h"
#include "rulebook/unit/CUnitElement.h"

namespace
{
using TKeys = std::map<std::string, std::string>;

// A unit whose state the test sets without the state-change machinery.
struct TStateUnit : CUnitElement
{
    using CEngineElement::SetElementStateValue;
    using CUnitElement::CUnitElement;
};

class CSkillTest : public TSkillFixture
{
protected:
    void TearDown() override
    {
        // The effect element is the test's, not the graphics core's; the engine's own core
        // goes back for the engine to delete.
        m_Graphics.m_EffectElement = nullptr;
        if (m_EngineGraphics)
            m_Core.m_GraphicCore = *m_EngineGraphics;
        TSkillFixture::TearDown();
    }
    // This test's graphics core (with `effects` as its effect element, or none) in place of
    // the engine's.
    void UseGraphics(CBaseElement* effects)
    {
        // Saved on the first call only. A second call would otherwise save this test's own core,
        // and TearDown would leave the engine a class member to delete.
        if (!m_EngineGraphics)
            m_EngineGraphics = m_Core.m_GraphicCore;
        m_Graphics.m_EffectElement = effects;
        m_Core.m_GraphicCore = &m_Graphics;
    }
    // Empty means the core was never swapped. A plain pointer couldn't tell that from an engine
    // whose core is null.
    std::optional<CGraphicCore*> m_EngineGraphics;
    // Reading leaves the queue as it is, so the counts add up over a test: a caster read once with
    // one action shows two after the next projectile.
    static std::list<CAnimationAction*> Actions(CDrawableElement& element)
    {
        std::list<CAnimationAction*> out;
        element.GetAnimationActions(out, false);
        return out;
    }
    CGraphicCore m_Graphics;

    // A targeted damage skill "Probe" from `keys` over a full set of common keys; an empty
    // value drops the key.
    static std::string ProbeSection(const TKeys& changes)
    {
        TKeys keys = {{"Skill Type", "8"}, {"Valid Targets", "FightingElement"}, {"Valid Buy Place", "Academium"}, {"Discipline", "Polemics"}, {"Sunpower", "5"}, {"Range Factors", "1, 0.2"}, {"Action Points", "3"}, {"Cooldown", "2"}, {"Auto Cast", "1"}, {"Use Before Battle", "0"}, {"Use After Battle", "1"}};
        // Replaces a common key or adds a new one, so a test names only what differs from the
        // valid set.
        for (const auto& [key, value] : changes)
            keys[key] = value;
        std::string text = "[Probe]\n";
        for (const auto& [key, value] : keys)
            if (!value.empty())
                text += key + "=" + value + "\n";
        return text;
    }
    CSkill& StartProbe(const TKeys& changes)
    {
        WriteSkills(ProbeSection(changes));
        CSkill* skill = StartClient().GetSkillByName("Probe");
        // An unknown name gives the placeholder at index 0, and the test would then be checking
        // that instead of its own section.
        EXPECT_NE(skill->GetIndex(), 0u);
        return *skill;
    }
};

TEST_F(CSkillTest, CommonKeysAndTheirDefaults)
{
    // Duration Factors and Parameter Factors are treated leniently here: text that can't be parsed
    // is passed over, while a bad Range Factors stops the load, as the next test shows.
    CSkill& skill = StartProbe({{"Invalid Targets", "RaceUnit"}, {"Valid Owners", "RaceUnit"}, {"Cast Effect", "Sparks"}, {"Flight Speed", "0x7"}, {"Effect", "Weakness"}, {"Duration Factors", "3, 0.5"}, {"Parameter Factors", "nonsense"}});
    EXPECT_EQ(skill.m_ValidTargets, 32);
    EXPECT_EQ(skill.m_InvalidTargets, 34);
    // Neither state key is in the section, so 16 to 254 is the default window.
    EXPECT_EQ(skill.m_MinValidState, 16);
    EXPECT_EQ(skill.m_MaxValidState, 254);
    EXPECT_EQ(skill.m_ValidOwner, 34);
    // 254 is what an absent key leaves, here for the invalid owner and below for the invalid buy
    // place.
    EXPECT_EQ(skill.m_InvalidOwner, 254);
    EXPECT_EQ(skill.m_InvalidBuyPlace, 254);
    EXPECT_EQ(skill.GetDiscipline(), sdPolemics);
    EXPECT_EQ(skill.GetSunpower(), 5);
    EXPECT_EQ(skill.GetActionPoints(), 3);
    EXPECT_EQ(skill.GetCooldown(), 2);
    // All three bits are masked in, so the check also proves that "Use Before Battle=0" left its
    // bit clear.
    EXPECT_EQ(skill.GetFlags() & (sfAutoCast | sfBeforeBattle | sfAfterBattle), sfAutoCast | sfAfterBattle);
    EXPECT_TRUE(skill.GetFlags() & sfInstant);
    EXPECT_EQ(skill.m_FlightSpeed, 7);
    EXPECT_STREQ(skill.m_CastEffect, "Sparks");
    EXPECT_STREQ(skill.m_TargetEffect, "");
    EXPECT_NE(skill.GetEffect(), 0u);
    // 3 + 3 x 0.5 = 4.5, cut to 4.
    EXPECT_EQ(skill.GetDuration(3), 4);
    EXPECT_EQ(skill.GetParameter(15), 0);  // unparsable: the previous numbers stay
    EXPECT_FALSE(skill.IsSunPowerDamage());
    EXPECT_EQ(skill.GetSkillType(), skTargetedDamageSkill);
}

TEST_F(CSkillTest, DataErrorsOfTheCommonKeysStopTheLoad)
{
    struct TCase
    {
        TKeys m_Keys;
        const char* m_Condition;
    };
    // Each row changes one key of a valid section, so the named condition can only come from that
    // key. Discipline names must match in case, unlike skill names in lookups. For "15, 0.1" the
    // range at strength 15 is 16.5, cut to 16, which no longer fits the square. Negative factors
    // fail the same condition, even "-1, 1.0", whose plain sum is 14. The last row fails on the
    // common Valid Targets, since FightingElement is not a kind of unit.
    const TCase cases[] = {
        {{{"Valid Targets", ""}}, "strcmp(buf, \"\") module lmContent4"},
        {{{"Valid Buy Place", ""}}, "strcmp(buf, \"\")"},
        {{{"Cooldown", ""}}, "strcmp(buf, \"\")"},
        {{{"Sunpower", "lots"}}, "rc == 1"},
        {{{"Range Factors", "1"}}, "rc == 2"},
        {{{"Valid Targets", "NoSuchClass"}}, "Value >= 0"},
        {{{"Invalid Owners", "NoSuchClass"}}, "Value >= 0"},
        {{{"Discipline", "materialism"}}, "m_Discipline != WHITE_SUN"},
        {{{"Discipline", "7"}}, "m_Discipline != WHITE_SUN"},
        {{{"Auto Cast", ""}}, "value != -1"},
        {{{"Use After Battle", ""}}, "value != -1"},
        {{{"Range Factors", "15, 0.1"}}, "GetRange(_MAX_SKILL_STRENGTH_) < _SIZE_OF_SQUARE_"},
        {{{"Range Factors", "2, -0.5"}}, "GetRange(_MAX_SKILL_STRENGTH_) < _SIZE_OF_SQUARE_"},
        {{{"Range Factors", "-1, 1.0"}}, "GetRange(_MAX_SKILL_STRENGTH_) < _SIZE_OF_SQUARE_"},
        {{{"SunPowerDamage", "1"}}, "IsElementOfType(m_ValidTargets,cetUnit)"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Condition);
        WriteSkills(ProbeSection(c.m_Keys));
        // The load dies in a child process, so no Stop is needed between the rows.
        EXPECT_DEATH(StartClient(), Literally(c.m_Condition));
    }
}

TEST_F(CSkillTest, QuantitiesAreLinearInSinglePrecision)
{
    struct TCase
    {
        const char* m_Factors;
        uint8_t m_Strength;
        int32_t m_Value;
    };
    // Fractions are cut toward zero: 1.5 gives 1 and -1.5 gives -1, where rounding down would give
    // -2. In the fourth row 0.7 x 10 rounds to 7 in single precision, so the result is 2 + 7 = 9;
    // in double precision the product stays just under 7 and the result would be 8.
    const TCase cases[] = {
        {"0, 0.5", 3, 1},
        {"0, -0.5", 3, -1},
        {"-10, -2.0", 3, -16},
        {"2, 0.7", 10, 9},  // float 7, double 6
        {"0, 0.0", 15, 0},
        {"5, 1.0", 0, 5},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Factors);
        // Damage and radius get the same factors because both must follow the same rule.
        CSkill& skill = StartProbe({{"Damage Factors", c.m_Factors}, {"Radius Factors", c.m_Factors}});
        EXPECT_EQ(skill.GetDamage(c.m_Strength), c.m_Value);
        EXPECT_EQ(skill.GetRadius(c.m_Strength), c.m_Value);
        // Ends the client that the skill belongs to, so the reference must not be used after this.
        // The next StartProbe needs it gone.
        Stop();
    }
    // 15, 0.0 stays inside the square.
    CSkill& edge = StartProbe({{"Range Factors", "15, 0.0"}});
    EXPECT_EQ(edge.GetRange(15), 15);
    EXPECT_TRUE(edge.IsRanged());
}

TEST_F(CSkillTest, NamesTooltipEventStringAndDescription)
{
    // Only "Probe Two" gets entries, which leaves "Probe" to show what happens without them.
    WriteDataFile("Lang/English/Strings/SkillStrings.dat",
                  "[SKILL NAMES]\nProbe Two=Second Probe\n[SKILL TOOLTIPS]\nProbe Two=Looks closely.\n");
    std::string twoText = Section("Probe Two", "8", "Enlightment");
    // The 10 is the length of "Sunpower=5". If Section stopped writing that text, find would
    // return npos and replace would throw.
    twoText.replace(twoText.find("Sunpower=5"), 10, "Sunpower=0");
    WriteSkills(ProbeSection({}) + "\n" + twoText);
    CSkillSystem& system = StartClient();
    CSkill& probe = *system.GetSkillByName("Probe");
    // Without an entry the section name serves as the name, and the tooltip is that name with the
    // sunpower cost in brackets.
    EXPECT_EQ(probe.GetName(), u"Probe");
    EXPECT_EQ(probe.GetTooltip(), u"Probe (5)");
    EXPECT_EQ(probe.GetEventString(), u"EventString=Probe&EventID=2");
    CSkill& two = *system.GetSkillByName("probe two");
    EXPECT_EQ(two.GetName(), u"Second Probe");
    EXPECT_EQ(two.GetTooltip(), u"Looks closely.");
    // Built from the section name, not from the translated "Second Probe", with the space turned
    // into an underscore.
    EXPECT_EQ(two.GetEventString(), u"EventString=Probe_Two&EventID=2");
    const std::u16string first = two.GetDescription();
    EXPECT_EQ(first, u"Casting Time:3\nSunpower:0\nCooldown Time:2\n");
    // Asking twice must not append to the text of the first call.
    EXPECT_EQ(two.GetDescription(), first);
    // Part 0 is the discipline and the tooltip, part 1 the numbers that GetDescription returns.
    // The data spells the discipline "Enlightment", the displayed text "Enlightenment".
    EXPECT_EQ(two.GetDescriptionPart(0), u"(Enlightenment)\n\nLooks closely.\n\n");
    EXPECT_EQ(two.GetDescriptionPart(1), first);
}

TEST_F(CSkillTest, SetDefaultsKeepsRangeAndBuyPlaces)
{
    CSkill& skill = StartProbe({{"Damage Factors", "4, 1.0"}, {"Invalid Buy Place", "Smithium"}});
    // Read before the reset to compare afterwards: 1 + 15 x 0.2 = 4.
    const int32_t range = skill.GetRange(15);
    const int32_t buy = skill.m_ValidBuyPlace;
    // Gives the cost a value to lose, so the 0 below proves a reset.
    skill.SetCost(9);
    skill.SetDefaults();
    EXPECT_EQ(skill.GetName(), u"(error)");
    EXPECT_EQ(skill.GetDamage(15), 0);
    EXPECT_EQ(skill.GetRange(15), range);
    EXPECT_EQ(skill.m_ValidBuyPlace, buy);
    // An absent key would leave 254, so any other value shows that "Smithium" survived the reset.
    EXPECT_NE(skill.m_InvalidBuyPlace, 254);
    EXPECT_EQ(skill.GetCost(), 0);
    EXPECT_EQ(skill.GetDiscipline(), sdEnlightment);
    EXPECT_EQ(skill.GetActionPoints(), 4);
    EXPECT_EQ(skill.GetCooldown(), 1);
    // 1536 is 0x600: exactly two flag bits remain set.
    EXPECT_EQ(skill.GetFlags(), 1536u);
    EXPECT_EQ(skill.GetAffectedAttribute(), -1);
    EXPECT_EQ(skill.m_ValidTargets, 32);
    EXPECT_EQ(skill.m_ValidOwner, 33);
    EXPECT_EQ(skill.m_MaxHostility, 191);
}

TEST_F(CSkillTest, TargetChecksAndHostility)
{
    CSkill& skill = StartProbe({{"Invalid Targets", "HeroUnit"}, {"Max Valid State", "40"}});
    CPlayerElement& player = *Make<CPlayerElement>(0x900);
    CMapLocatedElement& world = *m_Core.GetGlobalRoot();
    // The hostility of 96 below depends on the owner of "wild" being the world element.
    ASSERT_EQ(world.GetUniqueID(), WorldElementID);
    CUnitElement& caster = *Make<CUnitElement>(0x901);
    CUnitElement& friendUnit = *Make<CUnitElement>(0x902);
    CUnitElement& wild = *Make<CUnitElement>(0x903);
    CUnitElement& ownerless = *Make<CUnitElement>(0x904);
    caster.SetOwner(&player);
    friendUnit.SetOwner(&player);
    wild.SetOwner(&world);
    EXPECT_EQ(skill.GetTargetHostility(caster, friendUnit), 0);
    // A player casting on a unit it owns counts as the same side, just as two units of one owner
    // do.
    EXPECT_EQ(skill.GetTargetHostility(player, caster), 0);
    EXPECT_EQ(skill.GetTargetHostility(caster, wild), 96);
    // With no owner on either side of the pair there is no hostility to compute, and the error
    // code comes back in place of the value.
    EXPECT_EQ(skill.GetTargetHostility(caster, ownerless), srInvalidTarget);
    EXPECT_EQ(skill.GetTargetHostility(ownerless, caster), srInvalidTarget);
    // Puts the limit below the 96 just measured, so the same pair now falls outside it.
    skill.m_MaxHostility = 63;
    EXPECT_EQ(skill.GetTargetHostility(caster, wild), srHostilityOutside);

    struct TCase
    {
        uint8_t m_Type;
        TElementState m_State;
        bool m_Valid;
    };
    // The state window runs from the default 16 to the 40 set above. The second row sits on the
    // lower edge and is accepted, the fourth is one past the upper edge. Types 33 and 34 both
    // count as fighting elements.
    const TCase cases[] = {{33, esThinking, true},
                           {34, static_cast<TElementState>(16), true},
                           {35, esThinking, false},                      // the invalid class
                           {33, static_cast<TElementState>(41), false},  // above the window
                           {33, esDead, false},
                           {71, esThinking, false}};  // no fighting element
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.m_Type) << " " << int(c.m_State));
        TStateUnit target(TUniqueID{0x905, 0}, false);
        target.SetType(c.m_Type);
        target.SetElementStateValue(c.m_State);
        EXPECT_EQ(skill.IsValidTarget(target), c.m_Valid);
        // The target has no owner here, which GetTargetHostility refuses; this check must still
        // agree with IsValidTarget.
        EXPECT_EQ(skill.IsValidTargetFor(caster, target), c.m_Valid);
    }
}
TEST_F(CSkillTest, ActionsAreQueuedWithTheirKindsAndValues)
{
    CSkill& skill = StartProbe({{"Projectile Object", "3"}, {"Target Effect Object", "4"}, {"Flight Speed", "0x102"}, {"Caster Effect", "6"}, {"Target Instant Effect Object", "0"}});
    CUnitElement& effects = *Make<CUnitElement>(0x950);
    CUnitElement& caster = *Make<CUnitElement>(0x951);
    CUnitElement& target = *Make<CUnitElement>(0x952);
    effects.SetPosition(CMapLocation(nullptr, 1, 1));
    caster.SetPosition(CMapLocation(nullptr, 2, 3));
    target.SetPosition(CMapLocation(nullptr, 7, 8));
    UseGraphics(&effects);

    skill.AddProjectileAnimation(caster, target);
    std::list<CAnimationAction*> queued = Actions(caster);
    ASSERT_EQ(queued.size(), 1u);
    const CAnimationAction& projectile = *queued.back();
    EXPECT_EQ(projectile.m_Type, 9);
    EXPECT_EQ(projectile.m_Element, target.GetUniqueID());
    EXPECT_EQ(projectile.m_To, CMapLocation(nullptr, 7, 8));
    // In order: projectile object, target effect object, flight speed, caster effect. The speed
    // 0x102 is 258, of which the byte keeps 2.
    const uint8_t values[] = {3, 4, 2, 6};  // the low bytes
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(projectile.m_Parameters[i], values[i]);

    skill.AddTargetEffect(target);
    skill.AddTargetEffectAt(CMapLocation(nullptr, 9, 9));
    // Target effects are queued on the effect element, not on the target, and start from the
    // effect element's own position.
    queued = Actions(effects);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued.front()->m_Type, 11);
    EXPECT_EQ(queued.front()->m_Element, target.GetUniqueID());
    EXPECT_EQ(queued.front()->m_From, CMapLocation(nullptr, 1, 1));
    EXPECT_EQ(queued.front()->m_Parameters[0], 4);
    // An effect at a position names no element, so the destination alone says where it plays.
    EXPECT_EQ(queued.back()->m_Element, NullElementID);
    EXPECT_EQ(queued.back()->m_To, CMapLocation(nullptr, 9, 9));

    // Null positions and ids skip the animation (a server message can name them).
    CUnitElement& nowhere = *Make<CUnitElement>(0x953);
    skill.AddProjectileToPosition(caster, NULLPOINT);
    skill.AddProjectileAnimation(caster, nowhere);
    skill.AddTargetEffect(nowhere);
    skill.AddTargetEffectAt(NULLPOINT);
    EXPECT_EQ(Actions(caster).size(), 1u);
    EXPECT_EQ(Actions(effects).size(), 2u);

    // Without an effect element only the caster's projectile is queued.
    UseGraphics(nullptr);
    skill.AddProjectileToPosition(caster, CMapLocation(nullptr, 4, 4));
    skill.AddTargetEffectAt(CMapLocation(nullptr, 4, 4));
    EXPECT_EQ(Actions(caster).size(), 2u);
    EXPECT_EQ(Actions(effects).size(), 2u);
}

TEST_F(CSkillTest, MoveToTargetChasesIntoRange)
{
    WriteSkills(ProbeSection({}) + "\n" + Section("Touch", "8", "Polemics", "", "FightingElement", "0, 0.0"));
    CSkillSystem& system = StartClient();
    CUnitElement& unit = *Make<CUnitElement>(0x960);
    CUnitElement& target = *Make<CUnitElement>(0x961);
    unit.SetPosition(CMapLocation(nullptr, 2, 2));
    // Four squares away, beyond the range of both skills.
    target.SetPosition(CMapLocation(nullptr, 6, 2));
    // Range 0: the unit holds where it is, whatever the target.
    EXPECT_TRUE(system.GetSkillByName("Touch")->MoveToTarget(unit, 3, CVariant()));
    // Holding is recorded as a walk whose destination is the unit itself.
    EXPECT_EQ(unit.GetWalkLoopData().m_DestElement, &unit);
    CSkill& probe = *system.GetSkillByName("Probe");
    // A null position gives nothing to walk to, so the call reports failure.
    EXPECT_FALSE(probe.MoveToTarget(unit, 5, CVariant(NULLPOINT)));
    EXPECT_TRUE(probe.MoveToTarget(unit, 5, CVariant(&target)));
    EXPECT_EQ(unit.GetWalkLoopData().m_DestElement, &target);
    // The range at strength 5: 1 + 5 x 0.2 = 2.
    EXPECT_EQ(unit.GetWalkLoopData().m_DestRange, 2);
}
}  // namespace
