/*
 * Exercises the fighting element, mostly through race units: reading and building Create Instance
 * messages, the tick update, copying, merging, derived values and guarded changes to attributes.
 * Values start in setters or in bytes patched into a built message, pass through InitInstance or
 * the method under test and are read back with getters. RegisterPrototype puts a prototype in the
 * registry, which then supplies attack speed and display bytes to units of that subtype. Where
 * refusals matter, a recording logger is created before the tested call and its recoverable errors
 * are counted.
 */
#include <gtest/gtest.h>
#include <array>
#include <string>
#include <vector>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/world/CNameGenerator.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint8_t c_RaceUnit = CRaceUnit::c_ElementType;

// The base part's end: Create Instance bodies the elements build carry neither name nor position.
size_t SpecificData(const CMsg& msg)
{
    TCreateInstanceBase part;
    EXPECT_TRUE(LoadElementMsg(msg, part));
    return part.GetElementSpecificData();
}

std::vector<uint8_t> BodyOf(const CMsg& msg)
{
    return std::vector<uint8_t>(msg.GetBody(), msg.GetBody() + msg.GetDataLen());
}
}  // namespace

class CFightingElementTest : public TContentElementFixture
{
protected:
    // A race unit prototype of subtype `subType` with `attackSpeed`, owned by the registry.
    CRaceUnit* RegisterPrototype(uint8_t subType, uint8_t attackSpeed)
    {
        auto* prototype = CreateElementInChunk<CRaceUnit>(*m_Core.GetElementsAllocator(), NullElementID, false);
        prototype->SetSubType(subType);
        prototype->SetAttackSpeed(attackSpeed);
        Types().RegisterPrototype(c_RaceUnit, subType, prototype, "Test Unit");
        return prototype;
    }

    // Picks values that show up a lost bit: range 15 and rank 63 fill their four and six bits,
    // life is negative, and experience 0x12345 needs more than 16 bits.
    void SetFighting(CFightingElement& unit)
    {
        unit.SetAttack(200);
        unit.SetDefense(17);
        unit.SetVulnerability(1);
        unit.SetAttackRange(15);
        unit.SetAttackType(2);
        unit.SetAttackRadius(5);
        unit.SetRank(63);
        unit.SetExperience(0x12345);
        unit.SetMaxLife(300);
        unit.SetLife(-2);
    }
};

TEST_F(CFightingElementTest, CreateInstancePartRoundTripsThroughTheGoldenBytes)
{
    // Three different speeds tell the sources apart: 9 in the prototype, 4 in the sender and 1 in
    // the copy, which must end with 9.
    RegisterPrototype(1, 9);
    auto* unit = Make<CRaceUnit>(0x5001);
    unit->SetSubType(1);
    SetFighting(*unit);
    unit->SetAttackSpeed(4);
    CMsg* msg = unit->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    const size_t es = SpecificData(*msg);
    ASSERT_EQ(msg->GetDataLen(), es + 43);  // the unit and race parts follow
    // Covers the 13 bytes from the sixth of the fighting part on. Numbers go low byte first, so
    // 300 (0x012C) is 2C 01; the packed third byte is 1 + 30 + 64 = 0x5F.
    const std::vector<uint8_t> golden = {
        200,                          // Attack
        17,                           // Defense
        0x01 | (15 << 1) | (2 << 5),  // vulnerability, range, attack type
        5,                            // radius
        63,                           // rank
        0x45, 0x23, 0x01, 0x00,       // experience
        0x2C, 0x01,                   // MaxLife 300
        0xFE, 0xFF,                   // Life -2
    };
    EXPECT_EQ(std::vector<uint8_t>(msg->GetBody() + es + 5, msg->GetBody() + es + 18), golden);

    auto* copy = Make<CRaceUnit>(0x5002);
    copy->SetAttackSpeed(1);
    EXPECT_TRUE(copy->InitInstance(*msg));
    EXPECT_EQ(copy->GetAttack(), 200);
    EXPECT_EQ(copy->GetDefense(), 17);
    EXPECT_EQ(copy->GetVulnerability(), 1);
    EXPECT_EQ(copy->GetAttackRange(), 15);
    EXPECT_EQ(copy->GetAttackType(), 2);
    EXPECT_EQ(copy->GetAttackRadius(), 5);
    EXPECT_EQ(copy->GetRank(), 63);
    EXPECT_EQ(copy->GetExperience(), 0x12345);
    EXPECT_EQ(copy->GetMaxLife(), 300);
    EXPECT_EQ(copy->GetLife(), -2);
    // AttackSpeed is the prototype's, not the sender's.
    EXPECT_EQ(copy->GetAttackSpeed(), 9);

    // Rebuilt, the copy gives the same fighting part (its id differs).
    CMsg* again = copy->BuildCreateInstanceMsg();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(again->GetBody() + es + 5, again->GetBody() + es + 18), golden);
    CMsg_delete(again);
    CMsg_delete(msg);
}

TEST_F(CFightingElementTest, ApplyMasksTheBitFieldsAndKeepsExperienceAtZeroOrMore)
{
    struct TCase
    {
        const char* m_Name;
        uint8_t m_Packed;
        uint8_t m_Radius;
        uint8_t m_Rank;
        int32_t m_Experience;
        uint8_t m_WantRange;
        uint8_t m_WantType;
        uint8_t m_WantRadius;
        uint8_t m_WantRank;
        int32_t m_WantExperience;
    };
    // In the third case the packed byte is 0xE8: bits 1 to 4 give range 4, bits 5 and 6 give type
    // 3, and bit 7 is dropped. Radius keeps three bits, so 0xF9 becomes 1, and rank keeps six, so
    // 0xC1 becomes 1.
    const TCase cases[] = {
        {"rank 63 range 15", 15 << 1, 7, 63, 10, 15, 0, 7, 63, 10},
        {"rank 64 arrives as 0", 0, 0, 64, 0, 0, 0, 0, 0, 0},
        {"unused bits ignored", 0x80 | (3 << 5) | (4 << 1), 0xF9, 0xC1, 1, 4, 3, 1, 1, 1},
        {"experience -5 stored as 0", 0, 0, 0, -5, 0, 0, 0, 0, 0},
    };
    auto* sender = Make<CRaceUnit>(0x5101);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CMsg* msg = sender->BuildCreateInstanceMsg();
        ASSERT_NE(msg, nullptr);
        // Patches go straight into the built body, five bytes into the fighting part: the packed
        // byte at 2, radius at 3, rank at 4, experience at 5 to 8. The length stays as built, so
        // the message is still complete.
        uint8_t* part = msg->GetBody() + SpecificData(*msg) + 5;
        part[2] = c.m_Packed;
        part[3] = c.m_Radius;
        part[4] = c.m_Rank;
        // Converted to unsigned first, so that -5 is sent as its two's complement bytes, FB FF FF
        // FF.
        for (int i = 0; i < 4; ++i)
            part[5 + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.m_Experience) >> (8 * i));
        auto* unit = Make<CRaceUnit>(0x5102);
        unit->SetAttackSpeed(6);
        EXPECT_TRUE(unit->InitInstance(*msg));
        EXPECT_EQ(unit->GetAttackRange(), c.m_WantRange);
        EXPECT_EQ(unit->GetAttackType(), c.m_WantType);
        EXPECT_EQ(unit->GetAttackRadius(), c.m_WantRadius);
        EXPECT_EQ(unit->GetRank(), c.m_WantRank);
        EXPECT_EQ(unit->GetExperience(), c.m_WantExperience);
        // No prototype of (34, 0): AttackSpeed unchanged.
        EXPECT_EQ(unit->GetAttackSpeed(), 6);
        CMsg_delete(msg);
    }
}

TEST_F(CFightingElementTest, APrototypeByteOutsideTheRegistryLeavesAttackSpeed)
{
    auto* sender = Make<CRaceUnit>(0x5201);
    // This test registers no prototype, so the lookup must find nothing for these subtypes, up to
    // 255, the largest a byte can hold.
    for (uint8_t subType : {uint8_t{149}, uint8_t{150}, uint8_t{255}})
    {
        SCOPED_TRACE(subType);
        CMsg* msg = sender->BuildCreateInstanceMsg();
        ASSERT_NE(msg, nullptr);
        // Byte 49 of the body is the subtype, which picks the prototype within the element type.
        msg->GetBody()[49] = subType;
        auto* unit = Make<CRaceUnit>(0x5202);
        unit->SetAttackSpeed(3);
        (void)unit->InitInstance(*msg);
        EXPECT_EQ(unit->GetAttackSpeed(), 3);
        CMsg_delete(msg);
    }
}

TEST_F(CFightingElementTest, ProtoNamedUnitsTakeTheGeneratedNameCutTo23)
{
    CNameGenerator* names = m_Content->GetNameGenerator();
    ASSERT_NE(names, nullptr);
    // One long rule gives a name over the limit. The ASSERT_GT below confirms it, since a name of
    // 23 characters or fewer would pass without being cut.
    names->SetRules({u"*Abcdefghijklmnopqrstuvwxyzabcdef"}, false);
    auto* sender = Make<CRaceUnit>(0x5301);
    CMsg* msg = sender->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    auto* unit = Make<CRaceUnit>(0x5302);
    unit->SetUsesProtoName(true);
    ASSERT_TRUE(unit->InitInstance(*msg));
    std::u16string expected;
    // Repeats the generation with the unit's type, subtype 0 and low id. This works as an
    // expectation because the same arguments give the same name.
    names->GenerateName(expected, c_RaceUnit, 0, 0x5302, 0);
    ASSERT_GT(expected.size(), 23u);
    EXPECT_EQ(std::u16string(unit->GetElementName()), expected.substr(0, 23));
    // A unit with a name of its own keeps it.
    auto* named = Make<CRaceUnit>(0x5303);
    named->SetUsesProtoName(false);
    named->SetElementName(u"Aldo");
    ASSERT_TRUE(named->InitInstance(*msg));
    EXPECT_EQ(std::u16string(named->GetElementName()), u"Aldo");
    CMsg_delete(msg);
}

TEST_F(CFightingElementTest, ABodyCutInsideTheFightingPartIsDroppedUnchanged)
{
    auto* sender = Make<CRaceUnit>(0x5401);
    SetFighting(*sender);
    CMsg* built = sender->BuildCreateInstanceMsg();
    ASSERT_NE(built, nullptr);
    const std::vector<uint8_t> body = BodyOf(*built);
    const size_t es = SpecificData(*built);
    CMsg_delete(built);
    // Every field boundary and every byte of the 32-bit experience.
    for (size_t length = es; length < es + 18; ++length)
    {
        SCOPED_TRACE(length);
        // Made anew for each length, so the one error counted belongs to this message alone.
        TRecordingLogger log;
        CMsg* msg = Received(emCreateInstance, std::vector<uint8_t>(body.begin(), body.begin() + length));
        auto* unit = Make<CRaceUnit>(0x5402);
        unit->SetAttack(1);
        // Attack is the first of the 13 golden bytes and MoveType is not among them. Both must
        // keep their values even at the longest cut, where the attack byte has arrived whole.
        unit->SetMoveType(77);
        EXPECT_FALSE(unit->InitInstance(*msg));
        EXPECT_EQ(unit->GetAttack(), 1);
        EXPECT_EQ(unit->GetMoveType(), 77);
        EXPECT_EQ(log.Count("Recoverable error."), 1u);
        CMsg_delete(msg);
    }
}

TEST_F(CFightingElementTest, UpdateTickStateEarnsActionPointsAndForgetsTheAttacker)
{
    struct TCase
    {
        int8_t m_Max;
        int8_t m_Current;
        uint16_t m_Command;
        int8_t m_Want;
        bool m_KeepsAttacker;
    };
    // The maximum is added to the current points and the sum is held between -120 and the maximum:
    // -125 + 10 is -115, 5 + 10 stops at 10, -118 - 3 = -121 rises to -120, and 127 + 127 stays at
    // 127 instead of wrapping. Last commands 192, 195 and 197 keep the attacker; 0, 62 and 193
    // clear it.
    const TCase cases[] = {
        {10, -125, 0, -115, false},
        {10, 5, 192, 10, true},
        {-3, -118, 195, -120, true},
        {10, -120, 197, -110, true},
        {127, 127, 62, 127, false},
        {0, -128, 193, -120, false},
    };
    auto* unit = Make<CRaceUnit>(0x5501);
    const TUniqueID attacker = TUniqueID::FromParts(0x99, 0);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.m_Max) << " " << int(c.m_Current) << " " << c.m_Command);
        unit->SetMaxActionPoints(c.m_Max);
        unit->SetCurrentActionPoints(c.m_Current);
        unit->SetLastRecv(c.m_Command);
        unit->SetAttackerID(attacker);
        unit->UpdateTickState();
        EXPECT_EQ(unit->GetCurrentActionPoints(), c.m_Want);
        EXPECT_EQ(unit->GetAttackerID(), c.m_KeepsAttacker ? attacker : NullElementID);
    }
}

TEST_F(CFightingElementTest, StateAndInstanceCopiesTakeTheFightingFields)
{
    auto* prototype = RegisterPrototype(2, 5);
    const uint8_t display[6] = {1, 2, 3, 4, 5, 6};
    // The display bytes are set on the prototype and not on the source, so finding them in the
    // target shows that copying fetches them through the registry.
    prototype->SetDisplayBytes(display);
    auto* source = Make<CRaceUnit>(0x5601);
    source->SetSubType(2);
    SetFighting(*source);
    source->SetMaxActionPoints(9);
    source->SetAttackCorporeality(46);
    // The top byte 0x53 holds two values: formation 3 in its low half and group duty 5 in its high
    // half.
    source->SetFormationWord(0x53000000);
    source->SetAttackerID(TUniqueID::FromParts(0x77, 0));
    for (bool instance : {false, true})
    {
        SCOPED_TRACE(instance ? "instance" : "state");
        auto* target = Make<CRaceUnit>(0x5602);
        if (instance)
            target->CopyInstanceFrom(*source);
        else
            target->CopyStateFrom(*source);
        for (int32_t place = 3; place <= 16; ++place)
            EXPECT_EQ(target->GetCharAttribute(place), source->GetCharAttribute(place)) << place;
        for (int32_t place = 1; place <= 5; ++place)
            EXPECT_EQ(target->GetShortAttribute(place), source->GetShortAttribute(place)) << place;
        EXPECT_EQ(target->GetFormation(), 3);
        EXPECT_EQ(target->GetGroupDuty(), 5);
        EXPECT_EQ(std::vector<uint8_t>(target->GetDisplayBytes(), target->GetDisplayBytes() + 6),
                  std::vector<uint8_t>(display, display + 6));
        // The attacker goes along with an instance copy; after a state copy the target still has
        // the null id.
        EXPECT_EQ(target->GetAttackerID(), instance ? source->GetAttackerID() : NullElementID);
    }
}

TEST_F(CFightingElementTest, CopiesTakeTheDisplayBytesTheRegistryKeptFromThePrototypeFile)
{
    // A prototype made from the server's Create Prototype has no display bytes of its own; its
    // file's (a missile 3 thrown at speed 4 on an arc) are in the registry's record.
    (void)RegisterPrototype(3, 5);
    // The explicit length matters: built from the pointer alone, the string would stop at the zero
    // in second place and hold one byte.
    const std::string fromFile("\x03\x00\x04\x04\x00\x00", CFightingElement::c_DisplayBytes);
    TPrototypeEntry* entry = Types().GetPrototypeEntry(c_RaceUnit, 3);
    ASSERT_NE(entry, nullptr);
    // Holds one string per element type and is owned by the entry. The slot filled is the fighting
    // element's, although the entry is a race unit's, since the display bytes belong to that
    // class.
    entry->m_ClientExtraInfo.reset(new std::array<std::string, MaxElementType>());
    (*entry->m_ClientExtraInfo)[CFightingElement::c_ElementType] = fromFile;
    auto* source = Make<CRaceUnit>(0x5611);
    source->SetSubType(3);
    for (bool instance : {false, true})
    {
        SCOPED_TRACE(instance ? "instance" : "state");
        auto* target = Make<CRaceUnit>(0x5612);
        if (instance)
            target->CopyInstanceFrom(*source);
        else
            target->CopyStateFrom(*source);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(target->GetDisplayBytes()), fromFile.size()), fromFile);
    }
    // A record too short for the six bytes leaves the prototype's own.
    (*entry->m_ClientExtraInfo)[CFightingElement::c_ElementType] = "\x07";
    // A partial copy would leave 7 in the first byte; 0 shows that the short record is passed over
    // whole.
    auto* target = Make<CRaceUnit>(0x5613);
    target->CopyStateFrom(*source);
    EXPECT_EQ(target->GetDisplayBytes()[0], 0);
}

TEST_F(CFightingElementTest, MergeElementFoldsTheOtherIntoTheRepresentative)
{
    struct TCase
    {
        uint32_t m_Scale;
        uint8_t m_OwnRange;
        uint8_t m_OtherRange;
        uint8_t m_WantRange;
    };
    // Scale 0 is taken as 1.
    const TCase cases[] = {{1, 3, 5, 5}, {2, 3, 5, 3}, {4, 1, 9, 2}, {0, 4, 2, 4}};
    // The wanted range is the larger of the own range and the other's divided by the scale,
    // rounded down: at scale 2, 5 / 2 = 2 loses to 3; at scale 4, 9 / 4 = 2 beats 1.
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Scale);
        auto* own = Make<CRaceUnit>(0x5701);
        auto* other = Make<CRaceUnit>(0x5702);
        own->SetMaxLife(10);
        own->SetLife(8);
        own->SetAttackDamage(4);
        own->SetAttack(9);
        own->SetDefense(2);
        own->SetAttackRange(c.m_OwnRange);
        other->SetMaxLife(20);
        other->SetLife(15);
        other->SetAttackDamage(6);
        other->SetAttack(3);
        other->SetDefense(7);
        other->SetAttackRange(c.m_OtherRange);
        own->MergeElement(*other, c.m_Scale);
        // Life and maximum life are added, 8 + 15 and 10 + 20, while damage, attack and defense
        // take the larger value. The scale plays no part in these, so the wanted numbers are the
        // same in each case.
        EXPECT_EQ(own->GetMaxLife(), 30);
        EXPECT_EQ(own->GetLife(), 23);
        EXPECT_EQ(own->GetAttackDamage(), 6);
        EXPECT_EQ(own->GetAttack(), 9);
        EXPECT_EQ(own->GetDefense(), 7);
        EXPECT_EQ(own->GetAttackRange(), c.m_WantRange);
    }
}

TEST_F(CFightingElementTest, UpdateDerivedValuesMasksByCorporealStateAndRange)
{
    // A static shared with the other tests of the program, so it is set to 0 again at the end. The
    // checks in between are EXPECTs, and a failed one does not skip that step.
    CFightingElement::s_MinSurfaceToAirRange = 4;
    struct TCase
    {
        uint8_t m_State;
        uint8_t m_Range;
        int32_t m_Want;
    };
    // State 1 at range 3 gives 46 and state 4 at range 3 gives 16. Once the range reaches the
    // minimum of 4 the masks join, 46 | 16 = 62, as for state 3 at 4 and state 4 at 9. States 0
    // and 5 give 1 even at range 9.
    const TCase cases[] = {{1, 3, 46}, {3, 4, 62}, {4, 3, 16}, {4, 9, 62}, {0, 9, 1}, {5, 9, 1}};
    auto* unit = Make<CRaceUnit>(0x5801);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.m_State) << " " << int(c.m_Range));
        unit->SetCorporealState(c.m_State);
        unit->SetAttackRange(c.m_Range);
        EXPECT_EQ(unit->UpdateDerivedValues(7), c.m_Want);
        EXPECT_EQ(unit->GetAttackCorporeality(), c.m_Want);
    }
    CFightingElement::s_MinSurfaceToAirRange = 0;
}

TEST_F(CFightingElementTest, FixedStaticsHoldTheirDefaults)
{
    EXPECT_EQ(CFightingElement::s_RedTextColor, 0xFFFF0000u);
    EXPECT_EQ(CFightingElement::s_Red2TextColor, 0xFFFFA000u);
    EXPECT_EQ(CFightingElement::s_WhiteTextColor, 0xFFFFFFFFu);
    EXPECT_EQ(CFightingElement::s_BlueTextColor, 0xFF0000FFu);
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c)
        {
            // Row 6 and column 6 hold 4 throughout. In the other rows the column equal to the row
            // holds 8 and the one three further on, wrapping at 6, holds 2: row 4 has 8 in column
            // 4 and 2 in column 1.
            int want = 4;
            if (r < 6 && c == r)
                want = 8;
            else if (r < 6 && c == (r + 3) % 6)
                want = 2;
            EXPECT_EQ(CFightingElement::s_LifeRegenerationMatrix[r][c], want) << r << "," << c;
        }
    auto* unit = Make<CRaceUnit>(0x5901);
    unit->SetMaxLife(250);
    // A percentage of maximum life: 250 * 30 / 100 = 75.
    CFightingElement::s_InjuredThreshHoldPer = 30;
    EXPECT_EQ(unit->GetInjuredThreshold(), 75);
    CFightingElement::s_InjuredThreshHoldPer = 0;
}

// What the unchecked and adding operations (slots 98, 100, 101) take of each class: the
// fighting element life and the movement points, the unit, race unit and hero the bytes
// and shorts their own rules add. Anything else comes from data and is refused, unchanged.
TEST_F(CFightingElementTest, AttributeAddsTakeOnlyWhatTheClassAllows)
{
    enum TOp
    {
        opUnchecked,
        opAddChar,
        opAddShort
    };
    // m_Index means a char attribute for opAddChar and a short one for the other two operations,
    // so 1 is movement points in one case and maximum life in another. A refusal keeps the value
    // and logs one recoverable error; byte 49 on a unit is ignored without one.
    const struct
    {
        const char* m_Name;
        uint8_t m_Type;  // 32 fighting element, 33 unit, 34 race unit, 35 hero
        TOp m_Op;
        int32_t m_Index;
        int32_t m_Before;
        int32_t m_Amount;  // the value for an unchecked set
        int32_t m_After;
        bool m_Refused;
    } cases[] = {
        {"life stored as it stands", 32, opUnchecked, 2, 20, 45, 45, false},
        {"maximum life not unchecked", 32, opUnchecked, 1, 30, 99, 30, true},
        {"attack damage not unchecked", 33, opUnchecked, 3, 7, 99, 7, true},
        {"movement points wrap", 32, opAddChar, 1, 10, 250, 4, false},
        {"attack not added to a fighter", 32, opAddChar, 8, 5, 1, 5, true},
        {"life through ChangeLife, kept below the maximum", 32, opAddShort, 2, 20, 50, 30, false},
        {"life lost through ChangeLife", 33, opAddShort, 2, 20, -5, 15, false},
        {"maximum life not added", 33, opAddShort, 1, 30, 5, 30, true},
        {"a unit's defense kept within a byte", 33, opAddChar, 10, 17, 300, 255, false},
        {"a unit's attack kept at 0", 33, opAddChar, 8, 3, -9, 0, false},
        {"a unit ignores bytes above 48", 33, opAddChar, 49, 0, 3, 0, false},
        {"a unit's colour not added", 33, opAddChar, 13, 2, 1, 2, true},
        {"sun power within its maximum", 33, opAddShort, 7, 20, -50, 0, false},
        {"a race unit's rank", 34, opAddChar, 12, 2, 3, 5, false},
        {"a race unit's attack damage", 34, opAddShort, 3, 7, 10, 17, false},
        {"a hero's maximum sun power", 35, opAddShort, 6, 40, 5, 45, false},
        {"a race unit's experience not added", 34, opAddShort, 4, 0, 1, 0, true},
    };
    // The sums are bounded in different ways: 10 + 250 = 260 wraps to 4 in the movement points, 20
    // + 50 = 70 life stops at the maximum of 30, 17 + 300 defense stops at 255 and 3 - 9 attack at
    // 0.
    uint32_t low = 0x5800;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CFightingElement* element = nullptr;
        switch (c.m_Type)
        {
        case 32: element = Make<CFightingElement>(low++); break;
        case 33: element = Make<CUnitElement>(low++); break;
        case 34: element = Make<CRaceUnit>(low++); break;
        default: element = Make<CHeroUnit>(low++); break;
        }
        // Stored directly, since the unchecked setter refuses maximum life. Both come before the
        // case's own starting value, so the life cases meet a limit of 30.
        element->StoreShortAttribute(1, 30);
        element->StoreShortAttribute(2, 20);
        element->SetVulnerability(1);
        if (auto* unit = dynamic_cast<CUnitElement*>(element))
            unit->SetMaxSunpower(40);
        const bool isChar = c.m_Op == opAddChar;
        if (isChar)
            element->SetCharAttributeUnchecked(c.m_Index, static_cast<uint8_t>(c.m_Before));
        else
            element->StoreShortAttribute(c.m_Index, static_cast<int16_t>(c.m_Before));
        // Created after the setup, so the count covers just the operation under test.
        TRecordingLogger log;
        if (c.m_Op == opUnchecked)
            element->SetShortAttributeUnchecked(c.m_Index, static_cast<int16_t>(c.m_Amount));
        else if (isChar)
            element->AddToCharAttributeChecked(c.m_Index, c.m_Amount);
        else
            element->AddToShortAttribute(static_cast<uint8_t>(c.m_Index), c.m_Amount);
        EXPECT_EQ(isChar ? int32_t{element->GetCharAttribute(c.m_Index)} : int32_t{element->GetShortAttribute(c.m_Index)},
                  c.m_After);
        EXPECT_EQ(log.Count("Recoverable error."), c.m_Refused ? 1u : 0u);
    }
}
