/*
 * Tests what CBasicPlayer adds to a plain player: its registered type, the location at the end of
 * its Create Instance message, and the rule for copying from another element. The fixture supplies
 * the core object and a known map. Message tests compare lengths with those of a plain player or
 * edit the bytes of a built message, so they depend on the location being the last 16 bytes.
 */
#include <gtest/gtest.h>
#include <vector>
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/players/CBasicPlayer.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "bedrock/elements/tests/TEngineElementsFixture.h"
#include "wirebus/CMsg.h"

namespace
{
// A map element (type 1) in the main element-ID table.
class CBasicPlayerTest : public TEngineElementsFixture
{
protected:
    // The base fixture must be set up before Make is used. The map's id 0x7100 is the one the
    // round-trip test expects to be found, while 0x7300 stands for a map nobody made.
    void SetUp() override
    {
        TEngineElementsFixture::SetUp();
        m_Map = Make<CBaseMap>(0x7100);
    }

    CBaseMap* m_Map = nullptr;
};
}  // namespace

TEST_F(CBasicPlayerTest, RegisteredAsTypeFiveAndRetypedWithoutALocation)
{
    EngineElementTypeMngr& classes = *m_Core.GetEngineElementTypeMngr();
    ASSERT_TRUE(classes.IsRegistered(CBasicPlayer::c_ElementType));
    EXPECT_EQ(classes.GetTypeName(CBasicPlayer::c_ElementType), "BasicPlayer");
    EXPECT_EQ(classes.GetParentType(CBasicPlayer::c_ElementType), CPlayerElement::c_ElementType);
    EXPECT_TRUE(classes.IsElementOfType(CBasicPlayer::c_ElementType, CPlayerElement::c_ElementType));

    CBasicPlayer* made = Make<CBasicPlayer>(0x2000);
    EXPECT_EQ(made->GetType(), CBasicPlayer::c_ElementType);
    EXPECT_EQ(made->GetPlayerLocation(), NULLPOINT);

    // Retyping starts from a plain player. The result must be a CBasicPlayer with the same id, and
    // as the source had no location to give, it starts at NULLPOINT.
    CPlayerElement* player = CreateElement<CPlayerElement>(TUniqueID{0x4000, 0}, false);
    ASSERT_NE(player, nullptr);
    CEngineElement* retyped = classes.CreateElementInstance(player, CBasicPlayer::c_ElementType);
    m_Elements.push_back(retyped);
    auto* basic = dynamic_cast<CBasicPlayer*>(retyped);
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(basic->GetUniqueID(), (TUniqueID{0x4000, 0}));
    EXPECT_EQ(basic->GetPlayerLocation(), NULLPOINT);
}

TEST_F(CBasicPlayerTest, MessagesCarryTheLocationAfterThePlayersPart)
{
    CPlayerElement* player = Make<CPlayerElement>(0x2000);
    CBasicPlayer* basic = Make<CBasicPlayer>(0x4000);
    // The four lengths come in the order Create Prototype, Additional Data, Create Instance,
    // Update Instance. Zero is ruled out for the plain player first, as a base of 0 would reduce
    // the first comparison below to a check against 1.
    const std::vector<uint32_t> base = Lengths(*player);
    const std::vector<uint32_t> own = Lengths(*basic);
    ASSERT_EQ(base.size(), 4u);
    for (uint32_t length : base)
        ASSERT_NE(length, 0u);
    EXPECT_EQ(own[0], base[0] + 1);  // Create Prototype
    EXPECT_EQ(own[1], 21u);          // Additional Data
    EXPECT_EQ(own[2], base[2] + CBasicPlayer::c_LocationInstanceBytes);
    EXPECT_EQ(own[3], 15u);  // Update Instance

    // Without a location the map id is null.
    CMsg* msg = basic->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    CByteReader reader(msg->GetBody() + msg->GetDataLen() - 16, 16);
    // The variables start at 1 so that the zero expected for the map can only come from the
    // message.
    uint64_t map = 1;
    int32_t x = 1, y = 1;
    ASSERT_TRUE(reader.ReadU64(map) && reader.ReadI32(x) && reader.ReadI32(y));
    EXPECT_EQ(map, 0u);
    CMsg_delete(msg);
}

TEST_F(CBasicPlayerTest, CreateInstanceRoundTripsAndAnUnknownMapKeepsTheCell)
{
    CBasicPlayer* basic = Make<CBasicPlayer>(0x4000);
    basic->SetPlayerLocation(CMapLocation(m_Map, 100, -7));
    CMsg* msg = basic->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    // Points into the message itself, so the loop below can change the map's id in place and feed
    // the same body to InitInstance again.
    uint8_t* location = msg->GetBody() + msg->GetDataLen() - 16;
    {
        CByteReader reader(location, 16);
        uint64_t map = 0;
        int32_t x = 0, y = 0;
        ASSERT_TRUE(reader.ReadU64(map) && reader.ReadI32(x) && reader.ReadI32(y));
        EXPECT_EQ(map, m_Map->GetUniqueID().Get64());
        EXPECT_EQ(x, 100);
        EXPECT_EQ(y, -7);
    }
    // Each case changes only the map's id. The cell must come back as 100, -7 every time, with a
    // map only where the id names a real map element.
    const struct
    {
        const char* m_Name;
        uint64_t m_MapID;
        CMapLocation m_Expected;
    } cases[] = {
        {"known map", m_Map->GetUniqueID().Get64(), CMapLocation(m_Map, 100, -7)},
        {"unknown map", 0x7300, CMapLocation(nullptr, 100, -7)},
        {"no map", 0, CMapLocation(nullptr, 100, -7)},
        // Known, but not a map: no location's map either.
        {"a player's id", 0x4000, CMapLocation(nullptr, 100, -7)},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        // Eight bytes cover the map's id alone; x and y behind it keep the values from the built
        // message.
        CByteWriter writer(location, 8);
        ASSERT_TRUE(writer.WriteU64(test.m_MapID));
        // Clears the result of the previous case, which could otherwise satisfy the check without
        // anything being read.
        basic->SetPlayerLocation(NULLPOINT);
        basic->Lock();
        EXPECT_TRUE(basic->InitInstance(*msg));
        basic->Unlock();
        EXPECT_EQ(basic->GetPlayerLocation(), test.m_Expected);
    }
    // A body that stops inside the location is refused and changes nothing.
    msg->SetDataLen(static_cast<uint16_t>(msg->GetDataLen() - 1));
    // This location differs from the one in the message, so even a partly applied read would show.
    basic->SetPlayerLocation(CMapLocation(m_Map, 1, 2));
    EXPECT_FALSE(basic->InitInstance(*msg));
    EXPECT_EQ(basic->GetPlayerLocation(), CMapLocation(m_Map, 1, 2));
    CMsg_delete(msg);
}

TEST_F(CBasicPlayerTest, CopyTakesTheLocationOnlyFromAKindOfItsType)
{
    CBasicPlayer* source = Make<CBasicPlayer>(0x2000);
    source->SetPlayerLocation(CMapLocation(m_Map, 5, 6));
    // The prototype value belongs to the player layer, so checking it along with the location
    // shows that the copy covers the inherited fields too.
    source->SetPrototypeValue(0, 11);
    CBasicPlayer* copy = Make<CBasicPlayer>(0x4000);
    copy->CopyInstanceFrom(*source);
    EXPECT_EQ(copy->GetPlayerLocation(), CMapLocation(m_Map, 5, 6));
    EXPECT_EQ(copy->GetPrototypeValue(0), 11);

    // A plain player is not a kind of basic player: nothing is taken.
    CPlayerElement* player = Make<CPlayerElement>(0x6000);
    player->SetPrototypeValue(0, 22);
    CBasicPlayer* untouched = Make<CBasicPlayer>(0x8000);
    untouched->SetPlayerLocation(CMapLocation(m_Map, 7, 8));
    untouched->CopyInstanceFrom(*player);
    EXPECT_EQ(untouched->GetPlayerLocation(), CMapLocation(m_Map, 7, 8));
    // The value stays 0 instead of becoming 22: a source of the wrong type is refused as a whole,
    // including the fields both types share.
    EXPECT_EQ(untouched->GetPrototypeValue(0), 0);
}
