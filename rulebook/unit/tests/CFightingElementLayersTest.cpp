/*
 * Checks the fighting element's own layer in four kinds of element message, Create Prototype,
 * Update Instance, Additional Data and Create Instance, both written and read. Fill gives a source
 * element known values, a Build method turns them into a message, and the body is copied out,
 * altered where a case needs it and handed through Received to a fresh element. The builders are
 * called by qualified name, so the fighting layer runs without a derived class's override. The
 * tests release the messages themselves with CMsg_delete.
 */
#include <gtest/gtest.h>
#include <vector>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CRaceUnit.h"
#include "wirebus/CMsg.h"

namespace
{
std::vector<uint8_t> BodyOf(const CMsg& msg) { return std::vector<uint8_t>(msg.GetBody(), msg.GetBody() + msg.GetDataLen()); }

// Copies the bytes from `from` up to but not including `to`. Neither end is checked, so the tests
// assert the body's size first.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& body, size_t from, size_t to)
{
    return std::vector<uint8_t>(body.begin() + static_cast<std::ptrdiff_t>(from),
                                body.begin() + static_cast<std::ptrdiff_t>(to));
}

// Every fighting field, each with its own value.
void Fill(CFightingElement& f)
{
    f.SetFormationWord(0x74021234u);
    // Runs before the setters below because the action points are char attribute 4: set later, -3
    // leaves 0xFD where the loop had put 0x34.
    for (int32_t place = 3; place <= 16; ++place)
        f.SetCharAttributeUnchecked(place, static_cast<uint8_t>(0x30 + place));
    f.SetMaxLife(300);
    f.SetLife(-2);
    f.SetAttackDamage(0x0102);
    f.SetExperience(0x00050006);
    f.SetCurrentActionPoints(-3);
    f.SetAttackerID(TUniqueID::FromParts(0x0A0B0C0D, 2));
}

// The fighting layer of Create Prototype as Fill leaves it.
const std::vector<uint8_t> c_PrototypeLayer = {
    0x34, 0x12, 0x02, 0x74,                                                              // formation word
    0x33, 0xFD, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,  // bytes 3-16 (4: the action points)
    0x2C, 0x01, 0xFE, 0xFF, 0x02, 0x01, 0x06, 0x00, 0x05, 0x00,                          // shorts 1-5
};

class CFightingElementLayersTest : public TContentElementFixture
{
protected:
    // A race unit: its type has prototypes; the fighting layer is called by name, the unit's
    // layers being tested with the unit.
    CFightingElement* Fresh(uint32_t low) { return Make<CRaceUnit>(low); }
    // Reads back what the prototype layer carries. The attacker id is left out, as
    // c_PrototypeLayer has no bytes for it.
    void ExpectFilled(CFightingElement& f)
    {
        EXPECT_EQ(f.GetFormationWord(), 0x74021234u);
        for (int32_t place = 3; place <= 16; ++place)
            EXPECT_EQ(f.GetCharAttribute(place), place == 4 ? 0xFD : 0x30 + place) << place;
        EXPECT_EQ(f.GetMaxLife(), 300);
        EXPECT_EQ(f.GetLife(), -2);
        EXPECT_EQ(f.GetAttackDamage(), 0x0102);
        EXPECT_EQ(f.GetExperience(), 0x00050006);
    }
};

TEST_F(CFightingElementLayersTest, CreatePrototypeCarriesTheLayerAfterTheMachines)
{
    CFightingElement* source = Fresh(0x6001);
    Fill(*source);
    CMsg* built = source->CFightingElement::BuildCreatePrototypeMsg();
    ASSERT_NE(built, nullptr);
    const std::vector<uint8_t> body = BodyOf(*built);
    CMsg_delete(built);
    ASSERT_EQ(body.size(), 80u);
    EXPECT_EQ(Slice(body, 52, 80), c_PrototypeLayer);

    // The machine bytes come ahead of the layer, so the reader must find it from their count and
    // not at a fixed offset: 52 without machines, 55 with three.
    for (const uint8_t machines : {0, 3})
    {
        SCOPED_TRACE(int(machines));
        // The same body with `machines` AI machine bytes after the base part.
        std::vector<uint8_t> copy = Slice(body, 0, 47);
        // The upper four bits of byte 40 hold the machine count; the lower four are kept. Three
        // machines put 0x30 there.
        copy[40] = static_cast<uint8_t>((copy[40] & 0x0F) | (machines << 4));
        copy.insert(copy.end(), machines, 0);
        copy.insert(copy.end(), body.begin() + 47, body.end());
        ASSERT_EQ(copy.size(), 80u + machines);
        CFightingElement* target = Fresh(0x6010 + machines);
        CMsg* msg = Received(emCreatePrototype, copy);
        EXPECT_TRUE(target->CFightingElement::InitPrototype(*msg));
        ExpectFilled(*target);
        // One byte short of the layer: refused whole.
        CFightingElement* untouched = Fresh(0x6020 + machines);
        CMsg* cut = Received(emCreatePrototype, Slice(copy, 0, copy.size() - 1));
        EXPECT_FALSE(untouched->CFightingElement::InitPrototype(*cut));
        EXPECT_EQ(untouched->GetMaxLife(), 0);
        // The formation word is the layer's first field and the missing byte its last, so 0 here
        // shows that nothing is stored before the length is known to suffice.
        EXPECT_EQ(untouched->GetFormationWord(), 0u);
        CMsg_delete(msg);
        CMsg_delete(cut);
    }
}

TEST_F(CFightingElementLayersTest, UpdateInstanceAndAdditionalDataCarryTheirLayers)
{
    CFightingElement* source = Fresh(0x6101);
    Fill(*source);
    CMsg* update = source->CFightingElement::BuildUpdateInstanceMsg();
    ASSERT_NE(update, nullptr);
    const std::vector<uint8_t> body = BodyOf(*update);
    CMsg_delete(update);
    ASSERT_EQ(body.size(), 37u);
    // Action points (-3 is 0xFD), the attacker id in eight bytes, low part first, and a closing
    // zero outside the layer.
    EXPECT_EQ(Slice(body, 27, 37), (std::vector<uint8_t>{0xFD, 0x0D, 0x0C, 0x0B, 0x0A, 0x02, 0, 0, 0, 0}));

    CMsg* extra = source->CFightingElement::BuildAdditionalDataMsg();
    ASSERT_NE(extra, nullptr);
    const std::vector<uint8_t> additional = BodyOf(*extra);
    CMsg_delete(extra);
    ASSERT_EQ(additional.size(), 16u);
    EXPECT_EQ(Slice(additional, 11, 16), (std::vector<uint8_t>{0x34, 0x12, 0x02, 0x74, 0}));

    struct TCase
    {
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
        size_t m_LayerEnd;
    };
    // In both messages the layer ends one byte before the body. The cut below counts from the
    // layer's end, leaving 35 and 14 bytes, so it takes the layer's last byte and not just the one
    // after it.
    const TCase cases[] = {{emUpdateInstance, body, 36}, {emAdditionalData, additional, 15}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Id);
        CFightingElement* target = Fresh(0x6110 + c.m_Id);
        auto apply = [&](CFightingElement& f, const std::vector<uint8_t>& bytes) {
            CMsg* msg = Received(c.m_Id, bytes);
            const bool applied = c.m_Id == emUpdateInstance ? f.CFightingElement::UpdateInstance(*msg)
                                                            : f.InitAdditionalDataOfInstance(*msg);
            CMsg_delete(msg);
            return applied;
        };
        // The body with the ids of the target.
        std::vector<uint8_t> bytes = c.m_Body;
        for (size_t i = 0; i < 8; ++i)
            bytes[i] = static_cast<uint8_t>(target->GetUniqueID().Get64() >> (8 * i));
        EXPECT_TRUE(apply(*target, bytes));
        if (c.m_Id == emUpdateInstance)
        {
            EXPECT_EQ(target->GetCurrentActionPoints(), -3);
            EXPECT_EQ(target->GetAttackerID(), TUniqueID::FromParts(0x0A0B0C0D, 2));
        }
        else
            EXPECT_EQ(target->GetFormationWord(), 0x74021234u);
        CFightingElement* untouched = Fresh(0x6120 + c.m_Id);
        // The id is rewritten for the new element, so the cut, not a foreign id, gets the body
        // refused.
        for (size_t i = 0; i < 8; ++i)
            bytes[i] = static_cast<uint8_t>(untouched->GetUniqueID().Get64() >> (8 * i));
        EXPECT_FALSE(apply(*untouched, Slice(bytes, 0, c.m_LayerEnd - 1)));
        EXPECT_EQ(untouched->GetAttackerID(), NullElementID);
        EXPECT_EQ(untouched->GetFormationWord(), 0u);
    }
}

TEST_F(CFightingElementLayersTest, CreateInstanceWithNameAndPositionStartsTheLayerAfterThem)
{
    CFightingElement* source = Fresh(0x6201);
    Fill(*source);
    source->SetAttackRange(5);
    source->SetAttackType(2);
    source->SetAttackRadius(1);
    source->SetVulnerability(1);
    source->SetRank(70);  // six bits travel: 6
    CMsg* built = source->CFightingElement::BuildCreateInstanceMsg();
    ASSERT_NE(built, nullptr);
    const std::vector<uint8_t> plain = BodyOf(*built);
    CMsg_delete(built);
    ASSERT_EQ(plain.size(), 75u);
    // Position (8 bytes) and a five-character name (1 + 2 x 5 bytes) before the layers.
    std::vector<uint8_t> body = Slice(plain, 0, 57);
    // The flag word lies low byte first, so 0x1400 becomes 0x14 in its high byte.
    body[55] = static_cast<uint8_t>(body[55] | 0x14);  // 0x1000 position, 0x0400 name
    body[56] = 5;                                      // characters with the zero
    const std::vector<uint8_t> where = {40, 0, 0, 0, 41, 0, 0, 0};
    body.insert(body.end(), where.begin(), where.end());
    // The explicit length of 5 keeps the closing zero as a character, matching byte 56.
    for (char16_t c : std::u16string(u"Ohlo\0", 5))
        body.insert(body.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
    body.push_back(0);
    body.insert(body.end(), plain.begin() + 57, plain.end());
    // The plain body is 57 bytes plus an 18-byte layer. Position (8), characters (10) and a zero
    // byte move the layer's start to 76 and the end to 94.
    ASSERT_EQ(body.size(), 94u);
    EXPECT_EQ(Slice(body, 76 + 5, 76 + 18), Slice(plain, 57 + 5, 75));
    // Vulnerability is bit 0, range starts at bit 1 and type at bit 5: 1 + 10 + 64 = 0x4B.
    EXPECT_EQ(body[76 + 7], 0x01 | (5 << 1) | (2 << 5));
    EXPECT_EQ(body[76 + 9], 6);
    CFightingElement* target = Fresh(0x6202);
    // Here the id sits at byte 40, not at the start as in Update Instance.
    for (size_t i = 0; i < 8; ++i)
        body[40 + i] = static_cast<uint8_t>(target->GetUniqueID().Get64() >> (8 * i));
    CMsg* msg = Received(emCreateInstance, body);
    EXPECT_TRUE(target->CFightingElement::InitInstance(*msg));
    CMsg_delete(msg);
    EXPECT_EQ(target->GetAttackRange(), 5);
    EXPECT_EQ(target->GetRank(), 6);
    EXPECT_EQ(target->GetMaxLife(), 300);
    EXPECT_EQ(target->GetExperience(), 0x00050006);
}
}  // namespace
