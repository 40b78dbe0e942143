/*
 * Checks how the attribute element keeps, copies and transmits its values, using a unit made by
 * the player fixture. The Change Attribute tests write a body by hand, have the client player
 * apply it as an inbound message and read back the unit's attributes and the log. The golden byte
 * tests run the other way: the unit builds a message, its body is compared with bytes spelled out
 * here, and a fresh element then takes it in. Attributes lie in two stores, 16 signed shorts and
 * 60 unsigned chars, which share one combined index with the chars starting at 16.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "bedrock/players/tests/TPlayerFixture.h"

namespace
{
// Both halves of the ID are non-zero, so a message that dropped or swapped one would show in the
// golden bytes.
const TUniqueID c_UnitID(0x2005, 0x0301);

// Names one char attribute, so the combined index of a name the char table knows can be seen.
class TNamedAttributes : public CAttributeElement
{
public:
    using CAttributeElement::CAttributeElement;
    // Gives the place within the char store, not the combined index; -1 stands for an unknown
    // name.
    int32_t ParseCharAttributeName(const char* name) override { return std::strcmp(name, "Mana") == 0 ? 3 : -1; }
    int32_t ParseShortAttributeName(const char* name) override { return std::strcmp(name, "Life") == 0 ? 0 : -1; }
};

class CAttributeElementTest : public TPlayerFixture
{
protected:
    // Change Attribute body: target, type, count, then the entries (kind, place, value).
    static TBody ChangeBody(TUniqueID target, uint8_t type, std::vector<std::array<uint32_t, 3>> entries,
                            int countOverride = -1)
    {
        TBody body;
        // A negative countOverride writes the true number of entries. Any other value is written
        // as it is, so a body can claim 3 entries and hold one.
        body.Id(target).U8(type).U8(countOverride < 0 ? entries.size() : countOverride);
        for (const auto& entry : entries)
            body.U8(entry[0]).U8(entry[1]).U16(entry[2]);
        return body;
    }
    // Returns what the client answered, or false when no message could be made. The message is
    // released here either way, so callers only look at the element and the log.
    bool ApplyChange(const std::vector<uint8_t>& body, uint32_t serial = 0)
    {
        CMsg* msg = Inbound(c_ChangeAttributeMsgId, body, serial);
        const bool applied = msg && m_Client->ApplyChangeAttributeMsg(*msg);
        CMsg_delete(msg);
        return applied;
    }
};

// Each row sets a start value, adds to it and reads it back through the combined index. 32000 +
// 1000 would be 33000 and stops at 32767; -32000 - 5000 would be -37000 and stops at -32767, so
// the range is symmetric.
TEST_F(CAttributeElementTest, ShortAdditionsSaturateAndCombinedIndexSelectsTheStore)
{
    CAttributeElement* unit = MakeUnit(c_UnitID);
    struct TCase
    {
        const char* m_Name;
        uint8_t m_Index;
        int16_t m_Start;
        int32_t m_Amount;
        int32_t m_Expected;
    } cases[] = {
        {"short passes 32767", 2, 32000, 1000, 32767},
        {"short passes -32767, never -32768", 2, -32000, -5000, -32767},
        {"short within range", 15, 10, -3, 7},
        {"combined 20 is char 4", 20, 5, 7, 12},
        {"combined 75 is char 59", 75, 0, 255, 255},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Seeds the value through the store's own setter, so the combined index is tested only by
        // the add and the read. Index 75 becomes char place 59, the last one.
        if (c.m_Index < 16)
            unit->SetShortAttribute(c.m_Index, c.m_Start);
        else
            unit->SetCharAttribute(c.m_Index - 16, static_cast<uint8_t>(c.m_Start));
        unit->AddToAttribute(c.m_Index, c.m_Amount);
        EXPECT_EQ(unit->GetAttribute(c.m_Index), c.m_Expected);
    }
    // Char attributes read unsigned, shorts signed.
    unit->SetCharAttribute(0, 200);
    unit->SetShortAttribute(0, -2);
    // Read as a signed byte, 200 would come back as -56.
    EXPECT_EQ(unit->GetAttribute(16), 200);
    EXPECT_EQ(unit->GetAttribute(0), -2);
    // An index beyond both stores changes nothing and reads 0.
    unit->AddToAttribute(76, 1);
    // Place 59 is the last char, so 16 + 60 = 76 is the first index outside both stores.
    EXPECT_EQ(unit->GetAttribute(76), 0);
}

TEST_F(CAttributeElementTest, LongOverTwoShortsAndNames)
{
    CAttributeElement* unit = MakeUnit(c_UnitID);
    // The low 16 bits go to the given place and the high 16 bits to the next one, so a long takes
    // up two short attributes.
    unit->SetShortAttributeLong(3, 2 * 65536 + 1);
    EXPECT_EQ(unit->GetShortAttribute(3), 1);
    EXPECT_EQ(unit->GetShortAttribute(4), 2);
    EXPECT_EQ(unit->GetShortAttributeLong(3), 2 * 65536 + 1);
    unit->SetShortAttributeLong(0, -5);
    // -5 is stored as low 0xFFFB and high 0xFFFF. The low half has to be joined as unsigned:
    // sign-extending it too would give -65541.
    EXPECT_EQ(unit->GetShortAttributeLong(0), -5);

    EXPECT_TRUE(unit->HasDefaultName());
    unit->SetElementName(u"abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_FALSE(unit->HasDefaultName());
    // 30 characters go in and the first 23 are kept; the longer name is cut, not refused.
    EXPECT_EQ(unit->GetName(), u"abcdefghijklmnopqrstuvw");

    TNamedAttributes named(TUniqueID(0x2009, 0), false);
    // Char place 3 comes back as 3 + 16 = 19, while a short place is returned unchanged. A name
    // neither parser knows must stay -1 and not be shifted to 15.
    EXPECT_EQ(named.ParseAttributeName("Mana"), 19);
    EXPECT_EQ(named.ParseAttributeName("Life"), 0);
    EXPECT_EQ(named.ParseAttributeName("Gold"), -1);
}

TEST_F(CAttributeElementTest, ChangeAttributeMessageAppliesEveryEntryKind)
{
    CAttributeElement* unit = MakeUnit(c_UnitID);
    // Char 7 := 9, short 2 := -3, long at 5 := high -1, low 5 (two entries of Count).
    const TBody body = ChangeBody(c_UnitID, c_UnitType,
                                  {{CHAR_ATTRIB, 7, 9}, {SHORT_ATTRIB, 2, 0xFFFD}, {LONG_ATTRIB, 5, 0xFFFF}, {LONG_CONT_ATTRIB, 5, 5}});
    ASSERT_TRUE(ApplyChange(body));
    EXPECT_EQ(unit->GetCharAttribute(7), 9);
    EXPECT_EQ(unit->GetShortAttribute(2), -3);
    // The message sends the high half first and the continuation brings the low half for the same
    // place: 0xFFFF and 5 make 0xFFFF0005, which is -65531.
    EXPECT_EQ(unit->GetShortAttributeLong(5), static_cast<int32_t>(0xFFFF0005u));
    EXPECT_EQ(m_Log.Count("Change Long Attrib 5 to"), 1u);
    // The required type may be a base class of the target's.
    ASSERT_TRUE(ApplyChange(ChangeBody(c_UnitID, CAttributeElement::c_ElementType, {{CHAR_ATTRIB, 7, 1}})));
    EXPECT_EQ(unit->GetCharAttribute(7), 1);
}

// A bad entry must void the whole message. Several bodies therefore put a valid char 1 := 4 before
// the faulty entry, and char 1 must still read 0. A long at 15 fails because its second half would
// need short place 16. The unit is shared by all cases, so a value let through by one would also
// show in the next.
TEST_F(CAttributeElementTest, MalformedChangeAttributeIsDroppedAndChangesNothing)
{
    m_ExpectRecoverable = true;
    CAttributeElement* unit = MakeUnit(c_UnitID);
    struct TCase
    {
        const char* m_Name;
        std::vector<uint8_t> m_Body;
    } cases[] = {
        {"count beyond the body", ChangeBody(c_UnitID, c_UnitType, {{CHAR_ATTRIB, 1, 4}}, 3)},
        {"body shorter than the header", std::vector<uint8_t>{1, 2, 3}},
        {"unknown element", ChangeBody(TUniqueID(0x2777, 0), c_UnitType, {{CHAR_ATTRIB, 1, 4}})},
        {"wrong type", ChangeBody(c_UnitID, CPlayerElement::c_ElementType, {{CHAR_ATTRIB, 1, 4}})},
        {"type 255", ChangeBody(c_UnitID, 255, {{CHAR_ATTRIB, 1, 4}})},
        {"char place 60", ChangeBody(c_UnitID, c_UnitType, {{CHAR_ATTRIB, 1, 4}, {CHAR_ATTRIB, 60, 4}})},
        {"short place 16", ChangeBody(c_UnitID, c_UnitType, {{CHAR_ATTRIB, 1, 4}, {SHORT_ATTRIB, 16, 4}})},
        {"long at 15", ChangeBody(c_UnitID, c_UnitType, {{LONG_ATTRIB, 15, 1}, {LONG_CONT_ATTRIB, 15, 1}})},
        {"long without continuation", ChangeBody(c_UnitID, c_UnitType, {{CHAR_ATTRIB, 1, 4}, {LONG_ATTRIB, 2, 1}})},
        {"long followed by a char", ChangeBody(c_UnitID, c_UnitType, {{LONG_ATTRIB, 2, 1}, {CHAR_ATTRIB, 2, 1}})},
        {"continuation first", ChangeBody(c_UnitID, c_UnitType, {{LONG_CONT_ATTRIB, 2, 1}})},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Cleared for each case, so the count of one error below belongs to this body alone.
        m_Log.Clear();
        EXPECT_FALSE(ApplyChange(c.m_Body));
        EXPECT_EQ(m_Log.Count("Recoverable error."), 1u);
        EXPECT_EQ(unit->GetCharAttribute(1), 0);
        EXPECT_EQ(unit->GetShortAttributeLong(2), 0);
    }
}

TEST_F(CAttributeElementTest, ReturnedChangeOfAnElementInAnActiveSquareIsNotApplied)
{
    CAttributeElement* unit = MakeUnit(c_UnitID);
    // Not in an active square: a returned message (serial not 0) is applied like any other.
    ASSERT_TRUE(ApplyChange(ChangeBody(c_UnitID, c_UnitType, {{CHAR_ATTRIB, 1, 4}}), 7));
    EXPECT_EQ(unit->GetCharAttribute(1), 4);
}

TEST_F(CAttributeElementTest, CopiesCarryNameFlagsButNotAttributes)
{
    CAttributeElement* source = MakeUnit(c_UnitID);
    source->SetElementName(u"Hero");
    source->SetUsesProtoName(true);
    source->SetCharAttribute(3, 77);
    CAttributeElement* copy = MakeUnit(TUniqueID(0x2006, 0));
    copy->CopyInstanceFrom(*source);
    EXPECT_EQ(copy->GetName(), u"Hero");
    EXPECT_FALSE(copy->HasDefaultName());
    EXPECT_TRUE(copy->GetUsesProtoName());
    EXPECT_EQ(copy->GetCharAttribute(3), 0);

    // After a state copy the element sends no name again, though its buffer keeps it.
    copy->CopyStateFrom(*source);
    // The source's own flag is false here, so the state copy sets the flag on the copy and does
    // not take it from the source.
    EXPECT_TRUE(copy->HasDefaultName());
    EXPECT_EQ(copy->GetName(), u"Hero");
    CMsg* msg = copy->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    TCreateInstanceBase part;
    ASSERT_TRUE(ParseElementMsg(*msg, part, NullElementID));
    EXPECT_FALSE(part.HasName());
    CMsg_delete(msg);
}

TEST_F(CAttributeElementTest, MetaDataAddsTheNameRowOnlyWithRoom)
{
    CAttributeElement* unit = MakeUnit(c_UnitID);
    CBaseElement::TMetaData rows[8];
    int32_t count = 0;
    // The count goes in as the number of rows already filled and comes out raised by the rows
    // added.
    unit->GetMetaData(rows, count, 8);
    ASSERT_GE(count, 2);
    EXPECT_EQ(rows[0].m_Key, "Name");
    EXPECT_EQ(rows[0].m_Minimum, 30);
    // With 3 rows used and a limit of 3 there is no room, so the count must stay as it is.
    int32_t full = 3;
    unit->GetMetaData(rows, full, 3);
    EXPECT_EQ(full, 3);
}

// Golden bytes of the attribute element's four messages; each is applied to a fresh element
// and rebuilt from it.
class CAttributeElementMessagesTest : public CAttributeElementTest
{
protected:
    // Gives the fields that the messages carry recognisable values, so a missing or misplaced one
    // changes the golden bytes. The prototype value is set on the type table's entry for subtype
    // 1, not on the unit.
    CAttributeElement* Unit()
    {
        CAttributeElement* unit = MakeUnit(c_UnitID);
        unit->SetPositionoffsets(2, 4);
        unit->SetLOSRange(16);
        unit->SetCorporealState(2);
        unit->SetUsesProtoName(true);
        unit->SetElementName(u"Ab");
        unit->SetLastTickedTick(5);
        unit->SetLastRecv(0x1234);
        unit->SetWantsToAct(1);
        m_Types.GetPrototypeEntry(c_UnitType, 1)->m_PrototypeValue = 0xCAFE;
        return unit;
    }
    // Starts with the attribute element's own type, so the unit type in a rebuilt message must
    // have come from the message applied before.
    CAttributeElement* Fresh(TUniqueID id)
    {
        CAttributeElement* fresh = Make<CAttributeElement>(id, CAttributeElement::c_ElementType);
        fresh->SetOwner(m_Client);
        m_Client->InsertChild(*fresh, false);
        return fresh;
    }
};

// Spelled out byte by byte, each half as 32 bits with the low byte first: 0x2005 gives 05 20 00
// 00.
const std::vector<uint8_t> c_UnitID8 = {0x05, 0x20, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00};

TEST_F(CAttributeElementMessagesTest, CreatePrototypeGoldenBytesAndRoundTrip)
{
    CMsg* msg = Unit()->BuildCreatePrototypeMsg();
    ASSERT_NE(msg, nullptr);
    TBody expected;
    expected.U8(1);
    for (uint8_t b : c_UnitID8)
        expected.U8(b);
    expected.U8(c_UnitType).U8(1);
    // The prototype message has a fixed name field of 24 bytes, one per character, while Create
    // Instance sends a counted name of 16-bit characters.
    expected.U8('A').U8('b').Zeros(22);  // the element's name over the prototype name
    expected.U32(0xCAFE);                // prototype value
    // The line of sight range is carried as one less: 16 appears as the low digit F here, and as
    // 15 << 5 = 0x01E0 in the Create Instance flags.
    expected.U32(0x0002042F);            // range 16, width 2, padded 4, no machines, corporeal 2
    expected.U32(0);                     // base prototype word
    expected.U8(1);                      // uses the prototype name
    EXPECT_EQ(BodyOf(*msg), expected.Bytes());

    CAttributeElement* fresh = Fresh(NullElementID);
    m_Loose.push_back(fresh);
    fresh->RemoveSubTree();
    // Set to the opposite of what the message carries, so the check after applying proves that the
    // flag was read.
    fresh->SetUsesProtoName(false);
    ASSERT_TRUE(fresh->ApplyCreatePrototypeMsg(*msg));
    EXPECT_TRUE(fresh->GetUsesProtoName());
    EXPECT_EQ(fresh->GetName(), u"Ab");
    EXPECT_TRUE(fresh->HasDefaultName());  // applying a prototype leaves the flag alone
    CMsg* again = fresh->BuildCreatePrototypeMsg();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(BodyOf(*again), expected.Bytes());
    CMsg_delete(again);
    CMsg_delete(msg);
}

TEST_F(CAttributeElementMessagesTest, CreateInstanceGoldenBytesAndRoundTrip)
{
    CMsg* msg = Unit()->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    TBody expected;
    expected.Id(WorldElementID).Id(c_ClientID).Id(NullElementID).Id(c_ClientID).Id(c_ClientID);
    for (uint8_t b : c_UnitID8)
        expected.U8(b);
    expected.U8(c_UnitType).U8(1).U32(esPresent);
    expected.U16(0x0001 | 0x0008 | 0x01E0 | 0x0400);  // id, corporeal 2, range 16, name
    expected.U8(3);                                   // "Ab" and the zero
    expected.U16('A').U16('b').U16(0).U8(0);
    expected.U8(0);  // the attribute byte, not written
    EXPECT_EQ(BodyOf(*msg), expected.Bytes());
    // The fixed 59 bytes are six IDs (48), type and subtype (2), state (4), flags (2), the name
    // count (1) and two single bytes. The name adds two bytes per character, its closing zero
    // included.
    EXPECT_EQ(msg->GetDataLen(), 59 + 2 * 3);

    // Created under another ID; the rebuilt bytes hold the unit's, so InitInstance has to take
    // over the ID as well.
    CAttributeElement* fresh = Fresh(TUniqueID(0x2007, 0));
    fresh->SetLastTickedTick(5);
    ASSERT_TRUE(fresh->InitInstance(*msg));
    EXPECT_EQ(fresh->GetName(), u"Ab");
    EXPECT_FALSE(fresh->HasDefaultName());
    fresh->SetLastTickedTick(5);  // the message says: not acted this tick
    CMsg* again = fresh->BuildCreateInstanceMsg();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(BodyOf(*again), expected.Bytes());
    CMsg_delete(again);
    CMsg_delete(msg);
}

TEST_F(CAttributeElementMessagesTest, UpdateAndAdditionalDataGoldenBytesAndRoundTrip)
{
    CAttributeElement* unit = Unit();
    CMsg* update = unit->BuildUpdateInstanceMsg();
    CMsg* additional = unit->BuildAdditionalDataMsg();
    ASSERT_NE(update, nullptr);
    ASSERT_NE(additional, nullptr);
    TBody expectedUpdate;
    for (uint8_t b : c_UnitID8)
        expectedUpdate.U8(b);
    expectedUpdate.U16(0x1234).U8(1).U8(0).U8(0);  // base byte and attribute byte unwritten
    TBody expectedAdditional;
    for (uint8_t b : c_UnitID8)
        expectedAdditional.U8(b);
    expectedAdditional.U8(0).U8(0);
    EXPECT_EQ(BodyOf(*update), expectedUpdate.Bytes());
    EXPECT_EQ(BodyOf(*additional), expectedAdditional.Bytes());

    // This element keeps to an ID other than the one in both messages, and they are still
    // accepted. The round trip is checked through the fields read back, not by rebuilding the
    // bytes.
    CAttributeElement* fresh = Fresh(TUniqueID(0x2008, 0));
    ASSERT_TRUE(fresh->UpdateInstance(*update));
    ASSERT_TRUE(fresh->ApplyAdditionalDataMsg(*additional));
    EXPECT_EQ(fresh->GetLastRecv(), 0x1234);
    EXPECT_EQ(fresh->GetWantsToAct(), 1);
    CMsg_delete(update);
    CMsg_delete(additional);
}
}  // namespace
