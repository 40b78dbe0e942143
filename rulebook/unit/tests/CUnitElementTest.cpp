/*
 * Checks how a unit's own fields travel: into create and update messages and back, from one
 * element to another by copying, into descriptions and editor rows, and from data files into
 * prototypes and class constants. The message tests fill a source unit, compare the bytes at fixed
 * offsets and feed them to a fresh unit, once whole and once cut short. The file tests write their
 * data, start the client and read the results; constants must be written before the start. The
 * static tables they change are put back in TearDown.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/skills/tests/TSkillFixture.h"
#include "rulebook/unit/CAnimalUnit.h"
#include "rulebook/unit/CUnitElement.h"
#include "wirebus/CMsg.h"

namespace
{
// Copies the bytes out, so the message can be deleted before they are compared.
std::vector<uint8_t> BodyOf(const CMsg& msg) { return std::vector<uint8_t>(msg.GetBody(), msg.GetBody() + msg.GetDataLen()); }

// Takes the half-open range from first to last, so 80 to 116 gives 36 bytes. There is no bounds
// check; callers assert the body's length beforehand.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& body, size_t from, size_t to)
{
    return std::vector<uint8_t>(body.begin() + static_cast<std::ptrdiff_t>(from),
                                body.begin() + static_cast<std::ptrdiff_t>(to));
}

// Overwrites 8 bytes in place, low byte first, so a message built by one element can be addressed
// to another. The body must already reach 8 bytes past the offset.
void PutId(std::vector<uint8_t>& body, size_t at, const TUniqueID& id)
{
    for (size_t i = 0; i < 8; ++i)
        body[at + i] = static_cast<uint8_t>(id.Get64() >> (8 * i));
}

// Every unit field with its own value: bytes 17-48 are 0x40 + place.
void Fill(CUnitElement& u)
{
    // Values run from 0x51 at place 17 to 0x70 at place 48. As no two are alike, a byte that lands
    // at the wrong place is noticed.
    for (int32_t place = 17; place <= 48; ++place)
        u.SetCharAttributeUnchecked(place, static_cast<uint8_t>(0x40 + place));
    // Both maxima go in before the current values, and both current values lie below them.
    u.SetMaxSunpower(1000);
    u.SetSunpower(0x0102);
    u.SetColorAffinity(3);
    u.SetMaxLife(90);
    u.SetLife(70);
    u.SetCommandItemID(TUniqueID::FromParts(0x01020304, 5));
}

// Covers the byte attributes and the sunpower. The command item is left to the callers, because
// not every way of copying takes it along.
void ExpectUnitFields(CUnitElement& u, int16_t sunpower)
{
    for (int32_t place = 17; place <= 48; ++place)
        EXPECT_EQ(u.GetCharAttribute(place), 0x40 + place) << place;
    EXPECT_EQ(u.GetSunpower(), sunpower);
}

class CUnitElementTest : public TContentElementFixture
{
};

// The unit layer fills bytes 80 to 115: 32 attribute bytes, the maximum sunpower 1000 as E8 03 and
// the current one 0x0102 as 02 01. An animal adds one byte of its own behind it, hence 117 instead
// of 116.
TEST_F(CUnitElementTest, CreatePrototypeCarriesTheUnitLayerAfterTheFightingOne)
{
    struct TCase
    {
        bool m_Animal;
        size_t m_Length;
    };
    for (const TCase c : {TCase{false, 116}, TCase{true, 117}})
    {
        SCOPED_TRACE(c.m_Animal);
        auto fresh = [&](uint32_t low) -> CUnitElement* {
            return c.m_Animal ? static_cast<CUnitElement*>(Make<CAnimalUnit>(low)) : Make<CUnitElement>(low);
        };
        // The flag adds 0 or 1 to the id, so plain and animal units never share one.
        CUnitElement* source = fresh(0x7001 + c.m_Animal);
        Fill(*source);
        CMsg* built = source->BuildCreatePrototypeMsg();
        ASSERT_NE(built, nullptr);
        const std::vector<uint8_t> body = BodyOf(*built);
        CMsg_delete(built);
        ASSERT_EQ(body.size(), c.m_Length);
        std::vector<uint8_t> layer;
        for (int32_t place = 17; place <= 48; ++place)
            layer.push_back(static_cast<uint8_t>(0x40 + place));
        layer.insert(layer.end(), {0xE8, 0x03, 0x02, 0x01});
        EXPECT_EQ(Slice(body, 80, 116), layer);
        // Plain units have no prototypes to be made from it.
        if (!c.m_Animal)
            continue;

        // The target receives the first 116 bytes, without the animal's own last byte, and still
        // accepts them.
        CUnitElement* target = fresh(0x7010 + c.m_Animal);
        CMsg* msg = Received(emCreatePrototype, Slice(body, 0, 116));
        EXPECT_TRUE(target->InitPrototype(*msg));
        CMsg_delete(msg);
        ExpectUnitFields(*target, 0x0102);
        EXPECT_EQ(target->GetMaxSunpower(), 1000);

        // One byte short of the unit layer: nothing of any layer applied.
        CUnitElement* untouched = fresh(0x7020 + c.m_Animal);
        CMsg* cut = Received(emCreatePrototype, Slice(body, 0, 115));
        EXPECT_FALSE(untouched->InitPrototype(*cut));
        CMsg_delete(cut);
        // Maximum life belongs to an earlier layer than sunpower. Both staying 0 shows that the
        // length is checked before any layer is applied.
        EXPECT_EQ(untouched->GetMaxSunpower(), 0);
        EXPECT_EQ(untouched->GetMaxLife(), 0);
    }
}

// The unit layer here fills bytes 75 to 89: sunpower in two bytes, the colour, then the 12
// attributes at places 20 to 31. That makes 90 bytes, or 91 with the animal's own one.
TEST_F(CUnitElementTest, CreateInstanceCarriesSunpowerColourAndEffects)
{
    struct TCase
    {
        bool m_Animal;
        size_t m_Length;
    };
    for (const TCase c : {TCase{false, 90}, TCase{true, 91}})
    {
        SCOPED_TRACE(c.m_Animal);
        auto fresh = [&](uint32_t low) -> CUnitElement* {
            return c.m_Animal ? static_cast<CUnitElement*>(Make<CAnimalUnit>(low)) : Make<CUnitElement>(low);
        };
        CUnitElement* source = fresh(0x7101 + c.m_Animal);
        Fill(*source);
        CMsg* built = source->BuildCreateInstanceMsg();
        ASSERT_NE(built, nullptr);
        std::vector<uint8_t> body = BodyOf(*built);
        CMsg_delete(built);
        ASSERT_EQ(body.size(), c.m_Length);
        std::vector<uint8_t> layer = {0x02, 0x01, 0x03};
        for (int32_t place = 20; place <= 31; ++place)
            layer.push_back(static_cast<uint8_t>(0x40 + place));
        EXPECT_EQ(Slice(body, 75, 90), layer);

        struct TSun
        {
            uint16_t m_Sent;
            int16_t m_Kept;
        };
        // Sunpower travels unsigned but is kept signed. Values from 32768 up would turn negative,
        // so they are held at 32767.
        for (const TSun sun : {TSun{0x0102, 0x0102}, TSun{36864, 32767}, TSun{32768, 32767}})
        {
            SCOPED_TRACE(sun.m_Sent);
            // The remainders by 7 are 6, 2 and 1 for the three values, and animals start 16
            // higher, so each target gets an id of its own.
            CUnitElement* target = fresh(0x7110 + sun.m_Sent % 7 + 16 * c.m_Animal);
            std::vector<uint8_t> copy = body;
            // The body still names the source at offset 40; the target's id has to go there before
            // the target can read it as its own.
            PutId(copy, 40, target->GetUniqueID());
            copy[75] = static_cast<uint8_t>(sun.m_Sent);
            copy[76] = static_cast<uint8_t>(sun.m_Sent >> 8);
            CMsg* msg = Received(emCreateInstance, copy);
            EXPECT_TRUE(target->InitInstance(*msg));
            CMsg_delete(msg);
            EXPECT_EQ(target->GetSunpower(), sun.m_Kept);
            EXPECT_EQ(target->GetColorAffinity(), 3);
            EXPECT_EQ(target->GetLife(), 70);
            for (int32_t place = 20; place <= 31; ++place)
                EXPECT_EQ(target->GetCharAttribute(place), 0x40 + place) << place;
        }

        CUnitElement* untouched = fresh(0x7130 + c.m_Animal);
        PutId(body, 40, untouched->GetUniqueID());
        // With 89 bytes the last attribute of the unit layer is cut off. Life from an earlier
        // layer must stay 0 as well.
        CMsg* cut = Received(emCreateInstance, Slice(body, 0, 89));
        EXPECT_FALSE(untouched->InitInstance(*cut));
        CMsg_delete(cut);
        EXPECT_EQ(untouched->GetLife(), 0);
        EXPECT_EQ(untouched->GetSunpower(), 0);
    }
}

// Checks the update both ways and only the length of the additional data. In both messages an
// animal adds one byte.
TEST_F(CUnitElementTest, UpdateInstanceAndAdditionalDataLengths)
{
    struct TCase
    {
        bool m_Animal;
        size_t m_Update;
        size_t m_Additional;
    };
    for (const TCase c : {TCase{false, 47, 17}, TCase{true, 48, 18}})
    {
        SCOPED_TRACE(c.m_Animal);
        auto fresh = [&](uint32_t low) -> CUnitElement* {
            return c.m_Animal ? static_cast<CUnitElement*>(Make<CAnimalUnit>(low)) : Make<CUnitElement>(low);
        };
        CUnitElement* source = fresh(0x7201 + c.m_Animal);
        Fill(*source);
        CMsg* update = source->BuildUpdateInstanceMsg();
        ASSERT_NE(update, nullptr);
        std::vector<uint8_t> body = BodyOf(*update);
        CMsg_delete(update);
        ASSERT_EQ(body.size(), c.m_Update);
        // Command item id (low, high), prepared skill (byte 40), cooldown (byte 39).
        EXPECT_EQ(Slice(body, 36, 47), (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 0x05, 0, 0, 0, 0x68, 0x67, 0}));

        CMsg* extra = source->BuildAdditionalDataMsg();
        ASSERT_NE(extra, nullptr);
        EXPECT_EQ(extra->GetDataLen(), c.m_Additional);
        CMsg_delete(extra);

        CUnitElement* target = fresh(0x7210 + c.m_Animal);
        PutId(body, 0, target->GetUniqueID());
        CMsg* msg = Received(emUpdateInstance, body);
        EXPECT_TRUE(target->UpdateInstance(*msg));
        CMsg_delete(msg);
        EXPECT_EQ(target->GetCommandItemID(), TUniqueID::FromParts(0x01020304, 5));
        EXPECT_EQ(target->GetPreparedSkill(), 0x68);
        EXPECT_EQ(target->GetCooldown(), 0x67);

        CUnitElement* untouched = fresh(0x7220 + c.m_Animal);
        PutId(body, 0, untouched->GetUniqueID());
        // Byte 44, the prepared skill, is still there and byte 45, the cooldown, is not. The
        // command item id would be complete, yet it must not be applied either.
        CMsg* cut = Received(emUpdateInstance, Slice(body, 0, 45));
        EXPECT_FALSE(untouched->UpdateInstance(*cut));
        CMsg_delete(cut);
        EXPECT_EQ(untouched->GetCommandItemID(), NullElementID);
        EXPECT_EQ(untouched->GetCooldown(), 0);
    }
}

// CopyStateFrom takes the unit's fields but leaves the pending command behind, while
// CopyInstanceFrom takes the command item too.
TEST_F(CUnitElementTest, CopiesTakeTheUnitFieldsOnlyFromUnits)
{
    CUnitElement* source = Make<CUnitElement>(0x7301);
    Fill(*source);
    CUnitElement* state = Make<CUnitElement>(0x7302);
    state->CopyStateFrom(*source);
    ExpectUnitFields(*state, 0x0102);
    EXPECT_EQ(state->GetMaxSunpower(), 1000);
    EXPECT_EQ(state->GetCommandItemID(), NullElementID);
    CUnitElement* instance = Make<CUnitElement>(0x7303);
    instance->CopyInstanceFrom(*source);
    ExpectUnitFields(*instance, 0x0102);
    EXPECT_EQ(instance->GetCommandItemID(), TUniqueID::FromParts(0x01020304, 5));

    // A plain fighting element has no unit part to give.
    CFightingElement* fighter = Make<CFightingElement>(0x7304);
    fighter->SetMaxLife(40);
    CUnitElement* other = Make<CUnitElement>(0x7305);
    other->SetSunpower(9);
    other->CopyInstanceFrom(*fighter);
    // The copy from a plain fighter succeeds for what both share; the sunpower of 9 must survive
    // because the source has none to offer.
    EXPECT_EQ(other->GetSunpower(), 9);
}

TEST_F(CUnitElementTest, DescriptionsAndEditorRows)
{
    CUnitElement* unit = Make<CUnitElement>(0x7401);
    unit->SetRank(2);
    unit->SetAttack(11);
    unit->SetAttackRange(3);
    unit->SetAttackRadius(1);
    unit->SetAttackDamage(25);
    unit->SetDefense(8);
    unit->SetMaxLife(60);
    unit->SetLife(55);
    const std::u16string text = unit->GetDescription(1);
    EXPECT_NE(text.find(u"Rank: 2\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"\nAttack: 11\nRange: 3\nRadius: 1\nDamage: 25\nDefense: 8\nLife: 55\n"),
              std::u16string::npos);
    // Seven of the eight line ends belong to the block just matched, which leaves a single one for
    // the rest of the text.
    EXPECT_EQ(std::count(text.begin(), text.end(), u'\n'), 8);
    EXPECT_EQ(unit->GetDescription(2), u"<ERROR>");
    EXPECT_EQ(unit->GetDescription(-1), u"<ERROR>");

    std::vector<CBaseElement::TMetaData> rows(200);
    int32_t count = 0;
    unit->GetMetaData(rows.data(), count, static_cast<int32_t>(rows.size()));
    int32_t fightingCount = 0;
    std::vector<CBaseElement::TMetaData> fighting(200);
    Make<CFightingElement>(0x7402)->GetMetaData(fighting.data(), fightingCount, 200);
    // The count runs on through the class layers, so the unit's 23 rows follow directly after
    // those of a plain fighter. The checks below therefore address them relative to the fighter's
    // count.
    ASSERT_EQ(count, fightingCount + 23);
    const CBaseElement::TMetaData& colour = rows[fightingCount];
    EXPECT_EQ(colour.m_Key, "Color Affinity");
    EXPECT_EQ(colour.m_Label, "Color");
    EXPECT_EQ(colour.m_Section, "UNIT CLASS PARAMETERS");
    EXPECT_EQ(colour.m_AttributeIndex, 13);
    EXPECT_EQ(rows[fightingCount + 6].m_Key, "Racial Trait Konkrateeka");
    EXPECT_EQ(rows[fightingCount + 12].m_Key, "Racial Trait Kablaz");
    EXPECT_EQ(rows[fightingCount + 12].m_AttributeIndex, 38);
    const CBaseElement::TMetaData& lastStrength = rows[count - 1];
    EXPECT_EQ(lastStrength.m_Key, "Skill Strength3");
    EXPECT_EQ(lastStrength.m_AttributeIndex, 48);
    EXPECT_EQ(lastStrength.m_Maximum, 3);
    EXPECT_EQ(rows[count - 2].m_Label, "Skill3");

    // A short table stops where it is full.
    int32_t shortCount = 0;
    // The limit falls two rows into the unit's part, so the stop has to happen there and not in
    // the fighter's rows.
    unit->GetMetaData(rows.data(), shortCount, fightingCount + 2);
    EXPECT_EQ(shortCount, fightingCount + 2);
}

// The prototype keys and the class constants, read through the real configuration.
class CUnitElementFilesTest : public TSkillFixture
{
protected:
    // The engine goes down first; then every trait value, the maximum included, gets its default
    // back, and the item limit returns to 4.
    void TearDown() override
    {
        TSkillFixture::TearDown();
        // The tables outlive the engine: later tests see the defaults.
        for (int32_t v = 0; v <= CUnitElement::MAX_RACIAL_TRAIT; ++v)
        {
            CUnitElement::s_RacialTraitCommandBonusTable[v] = static_cast<uint8_t>(CUnitElement::DefaultCommandBonus(v));
            CUnitElement::s_RacialTraitEffectTable[v] = CUnitElement::DefaultTraitEffect(v);
            CUnitElement::s_RacialTraitMaxESL[v] = static_cast<uint8_t>(CUnitElement::DefaultMaxESL(v));
        }
        CUnitElement::s_MaxItems = 4;
    }
    // Writes a prototype whose unit section comes last, so the given keys simply extend it, and
    // reads it into a fresh unit. The counter gives each call its own file name and element id, so
    // several prototypes can be read in one test.
    CUnitElement* Read(const std::string& unitKeys, int16_t sunpowerBefore = 0)
    {
        const std::string name = "Content/Units/Probe" + std::to_string(++m_Files) + ".dat";
        WriteDataFile(name, "[BASE CLASS PARAMETERS]\nCorporeal=2\nName=Tester\n[MOVEMENT CLASS PARAMETERS]\n"
                            "Move Type=0x1\nMove Point Base=6\n[FIGHTING CLASS PARAMETERS]\nMaximum Wounds=80\n"
                            "Attack Damage=12\nAttack Radius=0\nAttack Range=1\nAttack=5\nDefense=9\nRank=2\n"
                            "AutoVector=0xF\n[UNIT CLASS PARAMETERS]\n" +
                                unitKeys);
        auto* unit = Make<CUnitElement>(0x7600 + m_Files);
        // These values, like the 99s at places 32 to 39, are there to be overwritten. What the
        // read leaves alone keeps them, and what falls back to a default visibly changes.
        unit->SetMaxSunpower(sunpowerBefore);
        unit->SetSunpower(sunpowerBefore);
        for (int32_t place = 32; place <= 39; ++place)
            unit->SetCharAttributeUnchecked(place, 99);
        EXPECT_TRUE(unit->ReadFromFile(("../DataFiles/" + name).c_str()));
        return unit;
    }
    uint32_t m_Files = 0;
};

// Skills are packed from the first slot whatever number their key has: Skill0 and Skill3 end up in
// slots 0 and 1. In that case Skill2 gives no level and is skipped, and the lower-case name is
// still found.
TEST_F(CUnitElementFilesTest, PrototypeKeysFillTheSkillSlotsFromZero)
{
    StartClient();
    const uint8_t bolt = CUnitElement::s_SkillSystem->GetSkillIndexByName("Fire Bolt");
    const uint8_t bless = CUnitElement::s_SkillSystem->GetSkillIndexByName("Bless");
    // Index 0 stands in the empty slots, so a skill that was not found would make the expected
    // lists meaningless.
    ASSERT_NE(bolt, 0);
    ASSERT_NE(bless, 0);
    struct TCase
    {
        std::string m_Keys;
        std::vector<uint8_t> m_Slots;  // index and level pairs, then the count
    };
    const TCase cases[] = {
        {"Color=2\nSkill0=\nSkill1=Fire Bolt(2)\n", {bolt, 2, 0, 0, 0, 0, 0, 0, 1}},
        {"Color=2\nSkill0=Bless (1)\nSkill2=Fire Bolt\nSkill3=fire bolt(3)\n", {bless, 1, bolt, 3, 0, 0, 0, 0, 2}},
        // A level that does not parse is skipped.
        {"Color=2\nSkill0=Bless(x)\nSkill1=Bless(4)\n", {bless, 4, 0, 0, 0, 0, 0, 0, 1}},
        {"Color=2\n", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Keys);
        CUnitElement* unit = Read(c.m_Keys);
        std::vector<uint8_t> slots;
        for (int32_t place = 41; place <= 48; ++place)
            slots.push_back(unit->GetCharAttribute(place));
        slots.push_back(unit->GetNumSkills());
        EXPECT_EQ(slots, c.m_Slots);
        EXPECT_EQ(unit->GetColorAffinity(), 2);
        EXPECT_EQ(unit->GetControlDifficulty(), 10);
        // The sample skills are not used automatically: the mask clears the vector.
        EXPECT_EQ(unit->GetFormationWord() & 0xFu, 0u);
        // The file names no traits, so the 99 set before the read must have given way to the
        // default of 10.
        for (int32_t trait = 32; trait <= 38; ++trait)
            EXPECT_EQ(unit->GetCharAttribute(trait), 10) << trait;
        EXPECT_EQ(unit->GetCooldown(), 0);
        EXPECT_EQ(unit->GetCommandBonus(), 0);
    }
}

// The value goes into both the maximum and the current sunpower, held between 0 and 32767: 40000
// becomes 32767 and -3 becomes 0.
TEST_F(CUnitElementFilesTest, SunpowerIsClampedAndAnEmptyValueKeepsThePreviousOne)
{
    StartClient();
    struct TCase
    {
        const char* m_Value;
        int16_t m_Before;
        int16_t m_Kept;
    };
    const TCase cases[] = {{"40000", 5, 32767}, {"-3", 5, 0}, {"120", 5, 120}, {"", 5, 5}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Value);
        CUnitElement* unit = Read(std::string("Color=0\nControl Difficulty=7\nSunpower=") + c.m_Value + "\n", c.m_Before);
        EXPECT_EQ(unit->GetMaxSunpower(), c.m_Kept);
        EXPECT_EQ(unit->GetSunpower(), c.m_Kept);
        EXPECT_EQ(unit->GetControlDifficulty(), 7);
    }
}

// A prototype without a colour and one with an unknown skill both end the process on a failed
// condition. Each death check runs its statement in a child process, so the test itself carries
// on.
TEST_F(CUnitElementFilesTest, BrokenPrototypesStopTheRead)
{
    StartClient();
    EXPECT_DEATH(Read("Sunpower=3\n"), Literally("rc == 1"));
    EXPECT_DEATH(Read("Color=1\nSkill0=No Such Skill(2)\n"), Literally("skillIndex != _ERROR_SKILL_INDEX_"));
}

TEST_F(CUnitElementFilesTest, ConstantsFillTheTraitTablesAroundTheirDefaults)
{
    // Has to be written before the client starts, because the constants are read during the start.
    WriteDataFile("Content/Units/Constants.dat",
                  "[MOVING CLASS CONSTANTS]\nMove Parallel Speed Factor=1\n[UNIT CLASS CONSTANTS]\nMax Items=6\n"
                  "[Racial Trait Command Bonus]\n7=0x0B\n[Racial Trait Effect]\n255=300\n"
                  "[Racial Trait Max ESL]\n1=15\n");
    StartClient();
    EXPECT_EQ(CUnitElement::s_MaxItems, 6);
    EXPECT_EQ(Make<CUnitElement>(0x7701)->GetMaxItems(), 6);
    struct TCase
    {
        int32_t m_Value;
        int32_t m_Bonus;
        int32_t m_Effect;
        int32_t m_MaxESL;
    };
    // Untouched values follow the defaults: the bonus is a fifth of the value up to 15, so 45
    // gives 9, and the effect is 50 plus 5 per point up to 250, so 40 gives 250. The file's
    // entries replace single values: 7 has bonus 11, 1 has level 15 and 255 has effect 300, above
    // the usual ceiling.
    const TCase cases[] = {{0, 0, 50, 4}, {1, 0, 55, 15}, {7, 11, 85, 4}, {40, 8, 250, 10}, {45, 9, 250, 12}, {50, 10, 250, 12}, {100, 15, 250, 12}, {255, 15, 300, 12}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Value);
        EXPECT_EQ(CUnitElement::s_RacialTraitCommandBonusTable[c.m_Value], c.m_Bonus);
        EXPECT_EQ(CUnitElement::GetRacialTraitEffect(c.m_Value), c.m_Effect);
        EXPECT_EQ(CUnitElement::GetRacialTraitMaxESL(c.m_Value), c.m_MaxESL);
    }
    // Fixed: 4 on the own sun, 0 on the opposite one, 2 elsewhere and for colour 6.
    EXPECT_EQ(CUnitElement::s_SunPowerRegenerationMatix[1][1], 4);
    EXPECT_EQ(CUnitElement::s_SunPowerRegenerationMatix[1][4], 0);
    EXPECT_EQ(CUnitElement::s_SunPowerRegenerationMatix[4][1], 0);
    EXPECT_EQ(CUnitElement::s_SunPowerRegenerationMatix[6][6], 2);
}

// The unit section is required, and a maximum level of 16 is refused where the test above loads
// 15.
TEST_F(CUnitElementFilesTest, BrokenConstantsStopTheLoad)
{
    const std::string moving = "[MOVING CLASS CONSTANTS]\nMove Parallel Speed Factor=1\n";
    struct TCase
    {
        std::string m_Text;
        const char* m_Condition;
    };
    const TCase cases[] = {
        {moving, "rc == 1"},
        {moving + "[UNIT CLASS CONSTANTS]\nMax Items=4\n[Racial Trait Max ESL]\n9=16\n",
         "s_RacialTraitMaxESL[i]<=_MAX_SKILL_STRENGTH_"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Condition);
        WriteDataFile("Content/Units/Constants.dat", c.m_Text);
        // The client starts in the child process of the death check, so it is not running here
        // when the next case writes its file.
        EXPECT_DEATH(StartClient(), Literally(c.m_Condition));
    }
}
}  // namespace

namespace
{
// The base score is the trait's own value less the command bonus, and the bonus is taken off just
// the trait that belongs to the unit's colour: 20 - 4 = 16 there and 20 elsewhere.
TEST_F(CUnitElementFilesTest, TheBaseTraitScoreLeavesOutEffectsAndTheCommandBonus)
{
    // Written before the start, so that the effect can be looked up by name afterwards.
    WriteEffects("[Inspired]\nType=BonusEffect\nBad Effect=0\nSystem Effect=0\n"
                 "Char Bonus0=UnitElementEnlightment(5, 0)\n");
    StartClient();
    const uint8_t inspired = CUnitElement::s_SkillSystem->GetEffectIndexByName("Inspired");
    ASSERT_NE(inspired, 0);
    auto* unit = Make<CUnitElement>(0x7801);
    for (int32_t place = 32; place <= 38; ++place)
        unit->SetCharAttributeUnchecked(place, 20);
    unit->SetColorAffinity(3);
    unit->SetCharAttributeUnchecked(17, 4);
    EXPECT_EQ(unit->GetBaseTraitScore(3), 16);  // the command bonus on the colour's trait
    EXPECT_EQ(unit->GetBaseTraitScore(0), 20);
    ASSERT_TRUE(unit->SetEffect(nullptr, inspired, 3, 0));
    // The effect does raise the trait from 20 to 25; only then does the unchanged base score after
    // it prove that effects are left out.
    EXPECT_EQ(unit->GetEnlightment(), 25);
    EXPECT_EQ(unit->GetBaseTraitScore(3), 16);
    unit->SetColorAffinity(6);
    EXPECT_EQ(unit->GetBaseTraitScore(3), 20);
    EXPECT_EQ(unit->GetBaseTraitScore(6), 16);  // colour 6 pairs with the seventh trait
}
}  // namespace
