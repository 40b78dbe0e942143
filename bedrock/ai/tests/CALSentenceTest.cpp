/*
 * Tests AI sentences, which join a condition, two operands, a verb and an importance, from their
 * byte and text forms to the evaluation of the condition. Bytes or text first fill a serialized
 * sentence; Unserialize then checks the ranges and builds the live sentence, looking up map
 * elements as it goes. CheckCondition is run against small element trees. The fixture supplies a
 * clock and simple attribute and hostility functions, whose results can be worked out from element
 * ids.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "bedrock/ai/CALSentence.h"
#include "bedrock/ai/CSerializedALSentence.h"
#include "bedrock/ai/tests/TAIFixture.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"

namespace
{
// Attribute 3 of an element is its low id byte; elements of type 31 are no attribute elements.
bool TestAttribute(const CMapLocatedElement& element, uint32_t index, int32_t& value)
{
    // The output stays untouched here, so the result has to be checked before the value is used.
    if (element.GetType() == 31)
        return false;
    // Element 0x6005 has attribute 3 equal to 5, so a test chooses an attribute by choosing an id.
    value = index == 3 ? static_cast<int32_t>(element.GetUniqueID().GetLowPart() & 0xFF) : 0;
    return true;
}

// Depends on the two ids alone, so expected values can be computed: 0x4000 and 0xA000 add up to
// 0xE000, and shifted right by 13 that is 7.
int32_t TestHostility(const TUniqueID& from, const TUniqueID& to)
{
    return static_cast<int32_t>((from.GetLowPart() + to.GetLowPart()) >> 13);
}

// A row's index is its verb number. Rows are zeroed first and at most one byte less than the row
// is copied, so a long name would be cut but still end in a zero. The names keep their prefix,
// while the parse test writes MOVE for AI_VERB_MOVE.
std::vector<std::array<char, CSerializedALSentence::c_DictionaryRowSize>> VerbDictionary()
{
    std::vector<std::array<char, CSerializedALSentence::c_DictionaryRowSize>> rows(c_ALVerbCount);
    for (int32_t verb = 0; verb < c_ALVerbCount; ++verb)
    {
        rows[verb].fill(0);
        std::strncpy(rows[verb].data(), c_ALVerbNames[verb], rows[verb].size() - 1);
    }
    return rows;
}

// Views the vector's contiguous rows as plain arrays of 100 characters, which needs
// c_DictionaryRowSize to be 100. The pointer lasts as long as the vector lives unchanged.
const char (*Rows(const std::vector<std::array<char, CSerializedALSentence::c_DictionaryRowSize>>& rows))[100]
{
    return reinterpret_cast<const char(*)[100]>(rows.data());
}
}  // namespace

// Marks table rows whose condition does not read the clock; the clock is not advanced for them.
constexpr uint32_t c_AnyTick = 0xFFFFFFFFu;

class CALSentenceTest : public TAIFixture
{
protected:
    void SetUp() override
    {
        TAIFixture::SetUp();
        m_Core.m_Timer = &m_Timer;
        TALElementServices services;
        services.m_GetAttribute = &TestAttribute;
        services.m_GetHostility = &TestHostility;
        SetALElementServices(services);
    }
    void TearDown() override
    {
        // The core must drop its pointer before m_Timer, a member of this class, is destroyed.
        m_Core.m_Timer = nullptr;
        TAIFixture::TearDown();
    }
    // Steps one tick at a time and does nothing for a tick already reached, so the clock cannot be
    // turned back.
    void AdvanceTo(uint32_t tick)
    {
        while (m_Timer.GetCurrentTimeTick() < tick)
            m_Timer.EndTick();
    }

    CHighLevelTimer m_Timer;
};

// Catches the verb numbers and the name table drifting apart. Skill n sits at
// AI_VERB_ACTIVATE_SKILL + n - 1, and AI_VERB_AUTO_CAST_SKILL comes one before the first, so
// adding 32 to it gives skill 32.
TEST(CALVerbTest, NamedVerbsIndexTheirOwnNames)
{
    struct TCase
    {
        int32_t m_Verb;
        const char* m_Name;
    };
    const TCase cases[] = {
        {AI_VERB_NONE, "AI_VERB_NONE"},
        {AI_VERB_MOVE, "AI_VERB_MOVE"},
        {AI_VERB_ATTACK, "AI_VERB_ATTACK"},
        {AI_VERB_RETREAT, "AI_VERB_RETREAT"},
        {AI_VERB_AUTO_ITEM_MANAGEMENT, "AI_VERB_AUTO_ITEM_MANAGEMENT"},
        {AI_VERB_ITEM_IN_FOCUS, "AI_VERB_ITEM_IN_FOCUS"},
        {alvBuild, "alvBuild"},
        {AI_VERB_CHANGE_DIPLOMATIC_STATE, "AI_VERB_CHANGE_DIPLOMATIC_STATE"},
        {AI_VERB_AUTO_CAST_SKILL, "AI_VERB_AUTO_CAST_SKILL"},
        {AI_VERB_ACTIVATE_SKILL, "AI_VERB_ACTIVATE_SKILL"},
        {AI_VERB_ACTIVATE_SKILL + 1, "AI_VERB_ACTIVATE_SKILL2"},
        {AI_VERB_AUTO_CAST_SKILL + 32, "AI_VERB_ACTIVATE_SKILL32"},
        {AI_VERB_LastExternalVerb, "AI_VERB_LastExternalVerb"},
        {AI_VERB_UNGROUPED_DUE_TO_DENSE_AREA, "AI_VERB_UNGROUPED_DUE_TO_DENSE_AREA"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The range checks are fatal because the number is used as an array index next.
        ASSERT_GE(c.m_Verb, 0);
        ASSERT_LT(c.m_Verb, c_ALVerbCount);
        EXPECT_STREQ(c_ALVerbNames[c.m_Verb], c.m_Name);
    }
}

// The image has 42 bytes: kind at 0, Var1 from 1, verb at 21 and Var2 from 22. An operand takes 20
// bytes, the last four being its type, with the low byte of a number first. The auxiliary -1 fills
// two bytes, the relative coordinate -1 four.
TEST_F(CALSentenceTest, SerializedSentenceMatchesTheHandWrittenImage)
{
    CVariant subject = CVariant::MakeWord(alvtAIVariable, 2);
    subject.SetAuxData(3, -1);
    const CALSentence sentence(alcStateAbove, subject, CVariant::MakeRelativePosition(-1, 2), AI_VERB_MOVE, 77);
    CSerializedALSentence serialized;
    serialized.Serialize(sentence);
    std::vector<uint8_t> image;
    CByteWriter writer(image);
    ASSERT_TRUE(serialized.WriteTo(writer));
    const std::vector<uint8_t> expected = {
        11,                                                                      // kind
        2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0, 0, 9, 0, 0, 0,        // Var1
        8,                                                                       // verb
        0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 8, 0, 0, 0,  // Var2
    };
    EXPECT_EQ(image, expected);

    CSerializedALSentence read;
    CByteReader reader(image.data(), image.size());
    ASSERT_TRUE(read.ReadFrom(reader));
    CALSentence back;
    ASSERT_TRUE(read.Unserialize(back, true));
    // Importance has no place in the image, so 77 comes back as 0 while the rest must match.
    CALSentence withoutImportance = sentence;
    withoutImportance.Importance = 0;
    EXPECT_EQ(back, withoutImportance);

    // With 41 of the 42 bytes the read has to fail.
    CByteReader shortReader(image.data(), image.size() - 1);
    EXPECT_FALSE(read.ReadFrom(shortReader));
}

// ReadFrom takes these bytes whatever they hold; the ranges are checked by Unserialize. Verb 100
// is the last one accepted. An unknown condition kind passes, because such a condition is merely
// not met, but an unknown operand type is refused.
TEST_F(CALSentenceTest, UnserializeRefusesVerbsAndOperandsOutOfRange)
{
    struct TCase
    {
        const char* m_Name;
        size_t m_Offset;
        uint8_t m_Value;
        bool m_Accepted;
    };
    const std::vector<TCase> cases = {
        {"last verb", 21, 100, true},
        {"verb 101", 21, 101, false},
        {"verb 255", 21, 255, false},
        {"kind 200 (never true)", 0, 200, true},
        {"operand kind 12", 17, 12, false},
        {"object AI variable 16", 22, 16, false},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        std::vector<uint8_t> image(CSerializedALSentence::c_Size, 0);
        image[0] = alcAlways;
        image[38] = alvtAIVariable;  // Var2 kind
        // Written last so that a row can override the defaults. Offset 17 is the type of Var1 (1 +
        // 16), and offset 22 is the first byte of Var2, which holds the variable's number.
        image[test.m_Offset] = test.m_Value;
        CSerializedALSentence serialized;
        CByteReader reader(image.data(), image.size());
        ASSERT_TRUE(serialized.ReadFrom(reader));
        // Starts out filled, so that a refusal visibly has to reset it to NullSentence.
        CALSentence sentence(alcAlways, CVariant::MakeWord(alvtInteger, 1), CVariant(), AI_VERB_ATTACK, 5);
        EXPECT_EQ(serialized.Unserialize(sentence, false), test.m_Accepted);
        if (!test.m_Accepted)
        {
            EXPECT_EQ(sentence, NullSentence);
        }
    }
}

// An operand after "if" goes into Var1, yet the condition kind stays alcAlways. The returned
// pointer stands behind the object: tab, ATTACK, space and #2001 make 1 + 6 + 1 + 5 = 13, which
// leaves the line end unread. An unknown verb becomes 0 and does not fail the parse.
TEST_F(CALSentenceTest, ParseFromBufferReadsVerbAndObject)
{
    const auto dictionary = VerbDictionary();
    struct TCase
    {
        const char* m_Text;
        uint8_t m_Verb;
        int32_t m_Var2Kind;
        int32_t m_Var1Kind;
        size_t m_Consumed;
    };
    const std::vector<TCase> cases = {
        {"  MOVE 10,20", 8, alvtPosition, alvtNone, 12},
        {"\tATTACK #2001\r\nnext", 16, alvtElementID, alvtNone, 13},
        {"UNKNOWN_VERB +1,1", 0, alvtRelativePosition, alvtNone, 17},
        {"GUARD *parent", 17, alvtParent, alvtNone, 13},
        {"if #10 MOVE *3", 8, alvtAIDataElement, alvtElementID, 14},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Text);
        CSerializedALSentence serialized;
        const char* end = serialized.ParseFromBuffer(test.m_Text, Rows(dictionary), dictionary.size());
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(static_cast<size_t>(end - test.m_Text), test.m_Consumed);
        EXPECT_EQ(serialized.GetConditionKind(), alcAlways);
        EXPECT_EQ(serialized.GetVerb(), test.m_Verb);
        EXPECT_EQ(serialized.GetVar2().GetStoredType(), test.m_Var2Kind);
        EXPECT_EQ(serialized.GetVar1().GetStoredType(), test.m_Var1Kind);
    }

    CSerializedALSentence serialized;
    ASSERT_NE(serialized.ParseFromBuffer("  MOVE 10,20", Rows(dictionary), dictionary.size()), nullptr);
    CALSentence sentence;
    ASSERT_TRUE(serialized.Unserialize(sentence, false));
    EXPECT_EQ(sentence.ConditionKind, alcAlways);
    EXPECT_EQ(sentence.Var1, CVariant());
    EXPECT_EQ(sentence.Verb, AI_VERB_MOVE);
    // The map is looked up by Unserialize, not by the parser: without element 4 the call succeeds
    // with an empty Var2, and the same serialized sentence gives the position once that element
    // exists.
    ASSERT_EQ(sentence.Var2.Type, alvtNone);  // no element with id 4 here
    TAITestElement* map4 = Make(TUniqueID(4, 0), 1);
    ASSERT_TRUE(serialized.Unserialize(sentence, false));
    EXPECT_EQ(sentence.Var2.GetPosition(), CMapLocation(map4, 10, 20));

    // One character longer than a verb word may be; it must give null, not a shortened verb.
    const std::string tooLong(CSerializedALSentence::c_MaxVerbWord + 1, 'A');
    for (const char* text : {"", "   \r\n", tooLong.c_str()})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(serialized.ParseFromBuffer(text, Rows(dictionary), dictionary.size()), nullptr);
    }
}

// Expected results follow from the setup. Self at (10, 10) and unit at (13, 10) are 3 apart, and
// unit's id 0x6005 gives attribute 5. The children of group have the attributes 1, 0x20, 3 and
// 0x30. The grandchild stands alone at (12, 12), so a match there proves that the walk goes below
// the direct children.
TEST_F(CALSentenceTest, CheckConditionFollowsTheConditionTable)
{
    TAITestElement* self = MakeAt(TUniqueID(0x2000, 0), 10, 10);
    TAITestElement* owner = Make(TUniqueID(0x4000, 0), 2);
    TAITestElement* world = Make(WorldElementID, 2);
    TAITestElement* unit = MakeAt(TUniqueID(0x6005, 0), 13, 10);
    unit->SetSubType(4);
    self->SetOwner(owner);
    unit->SetOwner(world);
    TAITestElement* group = MakeAt(TUniqueID(0x8010, 0), 30, 30);
    group->SetOwner(owner);
    TAITestElement* child1 = MakeAt(TUniqueID(0x8001, 0), 31, 30, group);
    TAITestElement* child2 = MakeAt(TUniqueID(0x8020, 0), 32, 30, group);
    TAITestElement* child3 = MakeAt(TUniqueID(0x8003, 0), 40, 40, group);
    TAITestElement* grandchild = MakeAt(TUniqueID(0x8002, 0), 12, 12, child1);
    TAITestElement* child4 = MakeAt(TUniqueID(0x8030, 0), 50, 50, group);
    child4->SetType(40);
    child4->SetSubType(1);
    TAITestElement* plain = MakeAt(TUniqueID(0xA000, 0), 0, 0);
    plain->SetType(31);
    (void)child2;
    (void)child3;

    // Takes the operand by value, so unitVar and groupVar stay unchanged from row to row.
    const auto withAux = [](CVariant v, int32_t x, int16_t a2) {
        v.SetAuxData(x, a2);
        return v;
    };
    const CVariant none;
    const CVariant unitVar(unit);
    const CVariant groupVar(group);
    const CVariant at20(CMapLocation(m_Map, 12, 12));
    CVariant childType;
    childType.Type = alvtPrototype;
    childType.elementType = 40;
    childType.elementSubtype = 1;

    struct TCase
    {
        const char* m_Name;
        int32_t m_Kind;
        CVariant m_Var1;
        CVariant m_Var2;
        const CMapLocatedElement* m_Self;
        uint32_t m_Tick;
        bool m_Expected;
    };
    // Nearness to self is strict (3 is below 4, not below 3), while the subtree row matches at
    // distance 0 with limit 0. Equal owners give a hostility of at most 0 without the table, and a
    // unit of the world at least 96. Two of four children (1 and 3) are at most 3, which is not
    // yet most; with 0x20 as the limit three are. A period of 0 gives false.
    const std::vector<TCase> cases = {
        {"every 10 at 0", alcEveryTicks, withAux(none, 10, 0), none, self, 0, true},
        {"until tick 10 at 10", alcUntilTick, withAux(none, 10, 0), none, self, 10, true},
        {"until tick 10 at 11", alcUntilTick, withAux(none, 10, 0), none, self, 11, false},
        {"from tick 15 at 11", alcFromTick, withAux(none, 15, 0), none, self, 11, false},
        {"from tick 15 at 15", alcFromTick, withAux(none, 15, 0), none, self, 15, true},
        {"every 10 at 20", alcEveryTicks, withAux(none, 10, 0), none, self, 20, true},
        {"every 10 at 25", alcEveryTicks, withAux(none, 10, 0), none, self, 25, false},
        {"every 0 ticks", alcEveryTicks, none, none, self, 25, false},
        {"never", alcNone, none, none, self, c_AnyTick, false},
        {"kind 1", 1, none, none, self, c_AnyTick, false},
        {"kind 3", 3, none, none, self, c_AnyTick, false},
        {"kind 25", 25, none, none, self, c_AnyTick, false},
        {"always without self", alcAlways, none, none, nullptr, c_AnyTick, true},
        {"self near: 3 below 4", alcSelfNear, withAux(unitVar, 4, 0), none, self, c_AnyTick, true},
        {"self near: 3 not below 3", alcSelfNear, withAux(unitVar, 3, 0), none, self, c_AnyTick, false},
        {"self near without self", alcSelfNear, withAux(unitVar, 4, 0), none, nullptr, c_AnyTick, false},
        {"attribute 5 above 4", alcAttributeAbove, withAux(unitVar, 3, 4), none, self, c_AnyTick, true},
        {"attribute 5 above 5", alcAttributeAbove, withAux(unitVar, 3, 5), none, self, c_AnyTick, false},
        {"attribute 5 below 6", alcAttributeBelow, withAux(unitVar, 3, 6), none, self, c_AnyTick, true},
        {"attribute 5 equals 5", alcAttributeEquals, withAux(unitVar, 3, 5), none, self, c_AnyTick, true},
        {"no attribute element", alcAttributeEquals, withAux(CVariant(plain), 3, 0), none, self, c_AnyTick, false},
        {"no element", alcAttributeEquals, withAux(CVariant::MakeWord(alvtInteger, 1), 3, 5), none, self, c_AnyTick, false},
        {"state 24 above 23", alcStateAbove, withAux(unitVar, 23, 0), none, self, c_AnyTick, true},
        {"state 24 below 24", alcStateBelow, withAux(unitVar, 24, 0), none, self, c_AnyTick, false},
        {"state 24 at most 24", alcStateAtMost, withAux(unitVar, 24, 0), none, self, c_AnyTick, true},
        {"state 24 equals 24", alcStateEquals, withAux(unitVar, 24, 0), none, self, c_AnyTick, true},
        {"hostility to the neutral world", alcHostilityAtLeast, withAux(unitVar, 96, 0), none, self, c_AnyTick, true},
        {"hostility at most 95", alcHostilityAtMost, withAux(unitVar, 95, 0), none, self, c_AnyTick, false},
        {"hostility from the table", alcHostilityAtMost, withAux(CVariant(plain), 2, 0), none, self, c_AnyTick, false},
        {"hostility same owner", alcHostilityAtMost, withAux(groupVar, 0, 0), none, self, c_AnyTick, true},
        {"hostility without self", alcHostilityAtLeast, withAux(unitVar, 0, 0), none, nullptr, c_AnyTick, false},
        {"aux compare 5 >= 4", alcAuxCompare, none, withAux(none, 4, 5), nullptr, c_AnyTick, true},
        {"aux compare 3 >= 4", alcAuxCompare, none, withAux(none, 4, 3), nullptr, c_AnyTick, false},
        {"element near at 1", alcElementNear, withAux(unitVar, 2, 0), CVariant(CMapLocation(m_Map, 14, 11)), self,
         c_AnyTick, true},
        {"element near beyond", alcElementNear, withAux(unitVar, 0, 0), CVariant(CMapLocation(m_Map, 14, 11)),
         self, c_AnyTick, false},
        {"subtree near the grandchild", alcSubtreeNear, withAux(groupVar, 0, 0), at20, self, c_AnyTick, true},
        {"is child of", alcIsChildOf, groupVar, CVariant(child1), self, c_AnyTick, true},
        {"grandchild is not", alcIsChildOf, groupVar, CVariant(grandchild), self, c_AnyTick, false},
        {"root has no parent", alcIsChildOf, groupVar, groupVar, self, c_AnyTick, false},
        {"child of type and subtype", alcHasChildOfTypeAndSubtype, groupVar, childType, self, c_AnyTick, true},
        {"some child attribute at most 2", alcSomeChildAttributeAtMost, withAux(groupVar, 3, 2), none, self, c_AnyTick,
         true},
        {"some child attribute at most 0", alcSomeChildAttributeAtMost, withAux(groupVar, 3, 0), none, self, c_AnyTick,
         false},
        {"two of four at most 3", alcMostChildrenAttributeAtMost, withAux(groupVar, 3, 3), none, self, c_AnyTick, false},
        {"three of four at most 0x20", alcMostChildrenAttributeAtMost, withAux(groupVar, 3, 0x20), none, self, c_AnyTick,
         true},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        if (test.m_Tick != c_AnyTick)
        {
            // Rows that read the clock come first, in rising tick order.
            ASSERT_LE(m_Timer.GetCurrentTimeTick(), test.m_Tick);
            AdvanceTo(test.m_Tick);
        }
        const CALSentence sentence(test.m_Kind, test.m_Var1, test.m_Var2, AI_VERB_NONE, 0);
        EXPECT_EQ(sentence.CheckCondition(test.m_Self), test.m_Expected);
    }
}

// The walk has to jump over what lies below the dead child and go on with its sibling at (50, 50).
// Being dead shuts out an element's descendants, not the element itself.
TEST_F(CALSentenceTest, SubtreeWalkSkipsDeadSubtrees)
{
    TAITestElement* group = MakeAt(TUniqueID(0x8000, 0), 30, 30);
    TAITestElement* dead = MakeAt(TUniqueID(0x8001, 0), 100, 100, group);
    TAITestElement* underDead = MakeAt(TUniqueID(0x8002, 0), 12, 12, dead);
    TAITestElement* after = MakeAt(TUniqueID(0x8003, 0), 50, 50, group);
    dead->SetState(esDead);
    (void)underDead;
    // Both auxiliary values are 0, so an element must stand exactly on the spot. No self is
    // passed, as this condition works without one.
    const auto near = [&](int32_t x, int32_t y) {
        CVariant subject(group);
        subject.SetAuxData(0, 0);
        return CALSentence(alcSubtreeNear, subject, CVariant(CMapLocation(m_Map, x, y)), AI_VERB_NONE, 0)
            .CheckCondition(nullptr);
    };
    EXPECT_FALSE(near(12, 12));  // only the dead child's subtree is there
    EXPECT_TRUE(near(50, 50));   // the element after that subtree is tested
    // ... as it stands, even when it is dead itself.
    after->SetState(esDead);
    EXPECT_TRUE(near(50, 50));
    EXPECT_FALSE(near(30, 30));  // the subject itself is not part of the walk
}
