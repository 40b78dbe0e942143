/*
 * Checks what the player classes write into their messages and what a receiving player takes from
 * them. A source player builds a Create Instance message, other players read it, and their home
 * location and name are compared with the source. Messages cut short must be refused without
 * changing the player, both when it is called directly and when the message goes through the World
 * root. Tests that count log lines stop the client first and touch no element afterwards.
 */
#include <gtest/gtest.h>
#include <string>
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "platform/bytes/CByteReader.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/players/CContentPlayer.h"
#include "rulebook/players/CCountyPlayer.h"
#include "rulebook/players/CMonsterPlayer.h"
#include "rulebook/players/CNPCPlayer.h"
#include "rulebook/players/tests/TPlayerMessages.h"
#include "rulebook/world/CNameGenerator.h"
#include "rulebook/world/CWorldMap.h"
#include "wirebus/CMsg.h"

class CContentPlayerTest : public TContentElementFixture
{
protected:
    // Counts lines, not matches: a line that holds the text twice counts once.
    size_t CountLines(const std::string& text)
    {
        size_t count = 0;
        for (const auto& line : LogTexts(prNoCommClient))
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    // The lengths come in the order Create Prototype, Additional Data, Create Instance, Update
    // Instance, and a builder that returns null counts as 0. The caller owns the built messages,
    // so they are deleted here.
    template <class T>
    std::vector<size_t> Lengths(T& player)
    {
        std::vector<size_t> lengths;
        for (CMsg* msg : {player.BuildCreatePrototypeMsg(), player.BuildAdditionalDataMsg(),
                          player.BuildCreateInstanceMsg(), player.BuildUpdateInstanceMsg()})
        {
            lengths.push_back(msg ? msg->GetDataLen() : 0);
            CMsg_delete(msg);
        }
        return lengths;
    }
    std::u16string PositionName(const CMapLocation& where)
    {
        std::u16string name;
        return m_Content->GetNameGenerator()->GetPositionName(name, where);
    }
};

TEST_F(CContentPlayerTest, EachClassCountsOneByteMoreThanItsBase)
{
    // Create Prototype without AI machines, Additional Data, Create Instance without name
    // or bit 12 (E = 57), Update Instance.
    struct TCase
    {
        const char* m_Name;
        CBasicPlayer* m_Player;
        std::vector<size_t> m_Lengths;
    };
    // Content is one byte above basic in all four messages, and NPC one above content. County is
    // again one above NPC throughout, while monster differs from NPC in Create Prototype alone,
    // with 65 against 63.
    const TCase cases[] = {
        {"basic", Make<CBasicPlayer>(0x2000), {61, 21, 84, 15}},
        {"content", Make<CContentPlayer>(0x4000), {62, 22, 85, 16}},
        {"NPC", Make<CNPCPlayer>(0x6000), {63, 23, 86, 17}},
        {"monster", Make<CMonsterPlayer>(0x8000), {65, 23, 86, 17}},
        {"county", Make<CCountyPlayer>(0xA000), {64, 24, 87, 18}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Lengths(*c.m_Player), c.m_Lengths) << c.m_Name;
}

TEST_F(CContentPlayerTest, CreateInstanceCarriesTheHomeLocationAndNamesUnnamedPlayers)
{
    CWorldMap* map = Make<CWorldMap>(4);
    CContentPlayer* source = Make<CContentPlayer>(0x4000);
    source->SetPlayerLocation(CMapLocation(map, 300, -200));
    CMsg* msg = source->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    ASSERT_EQ(msg->GetDataLen(), 85);
    // The home location starts 11 bytes into the player part, at 57 + 11 = 68, and takes 16 bytes:
    // the map id in two halves, then x and y. It ends at 84, which leaves one last byte for the
    // content player and makes the 85 checked above.
    CByteReader reader(msg->GetBody() + 68, 16);
    uint32_t low = 0, high = 0;
    int32_t x = 0, y = 0;
    ASSERT_TRUE(reader.ReadU32(low) && reader.ReadU32(high) && reader.ReadI32(x) && reader.ReadI32(y));
    EXPECT_EQ(TUniqueID(low, high), map->GetUniqueID());
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, -200);

    // Two clients of the same message name the player alike, after its home.
    const std::u16string expected = PositionName(CMapLocation(map, 300, -200));
    // An empty expected name would let the comparisons below pass without any name having been
    // made.
    ASSERT_FALSE(expected.empty());
    for (uint32_t low : {0x6000u, 0x8000u})
    {
        CContentPlayer* mirror = Make<CContentPlayer>(low);
        ASSERT_TRUE(mirror->InitInstance(*msg));
        EXPECT_EQ(mirror->GetPlayerLocation(), CMapLocation(map, 300, -200));
        // A name made from the home is cut to its first 23 characters.
        EXPECT_EQ(mirror->GetName(), expected.substr(0, 23));
        EXPECT_EQ(mirror->GetShortName(), mirror->GetName());
        EXPECT_TRUE(mirror->HasDefaultName()) << "the server named nothing";
        CMsg* again = mirror->BuildCreateInstanceMsg();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->GetDataLen(), 85) << "a made-up name is not sent";
        CMsg_delete(again);
    }
    CMsg_delete(msg);

    // A home without map is "Nowhere"; a name from the server stays.
    source->SetPlayerLocation(CMapLocation(nullptr, 5, 5));
    msg = source->BuildCreateInstanceMsg();
    CContentPlayer* nowhere = Make<CContentPlayer>(0xA000);
    ASSERT_TRUE(nowhere->InitInstance(*msg));
    // The coordinates are kept even though there is no map to go with them.
    EXPECT_EQ(nowhere->GetPlayerLocation(), CMapLocation(nullptr, 5, 5));
    EXPECT_EQ(nowhere->GetName(), u"Nowhere");
    CMsg_delete(msg);
    source->SetElementName(u"Ravenholm");
    source->SetPlayerLocation(CMapLocation(map, 300, -200));
    msg = source->BuildCreateInstanceMsg();
    // The same player is set up a second time, so the server's name has to replace the "Nowhere"
    // it made up, and the new home the old one.
    ASSERT_TRUE(nowhere->InitInstance(*msg));
    EXPECT_EQ(nowhere->GetName(), u"Ravenholm");
    EXPECT_EQ(nowhere->GetPlayerLocation(), CMapLocation(map, 300, -200));
    CMsg_delete(msg);
    EXPECT_TRUE(source->HasDiplomacy());
}

TEST_F(CContentPlayerTest, ABodyEndingBeforeTheHomeIsRefusedAndChangesNothing)
{
    CWorldMap* map = Make<CWorldMap>(4);
    CContentPlayer* source = Make<CContentPlayer>(0x4000);
    source->SetPlayerLocation(CMapLocation(map, 1, 2));
    CContentPlayer* player = Make<CContentPlayer>(0x4000 + 2);
    player->SetPlayerLocation(CMapLocation(map, 7, 7));
    player->SetElementName(u"Kept");
    // Inside the player part (E + 5), inside the location (E + 20) and one byte short of it.
    for (uint16_t length : {62, 77, 83})
    {
        SCOPED_TRACE(length);
        CMsg* msg = source->BuildCreateInstanceMsg();
        ASSERT_NE(msg, nullptr);
        // Shortens the stated length and leaves the bytes in place, so a reader that ignored the
        // length would still find a valid home.
        msg->SetDataLen(length);
        EXPECT_FALSE(player->AcceptsInstanceMsg(*msg));
        EXPECT_FALSE(player->InitInstance(*msg));
        EXPECT_EQ(player->GetPlayerLocation(), CMapLocation(map, 7, 7));
        EXPECT_EQ(player->GetName(), u"Kept");
        CMsg_delete(msg);
    }
    // The home ends at byte 84, so this is the shortest body that is accepted, one byte above the
    // longest refused one.
    CMsg* whole = source->BuildCreateInstanceMsg();
    whole->SetDataLen(84);  // the content player's own byte is not read
    EXPECT_TRUE(player->AcceptsInstanceMsg(*whole));
    CMsg_delete(whole);
    Stop();
    // Three lengths, each refused once by AcceptsInstanceMsg and once by InitInstance.
    EXPECT_EQ(CountLines("ends inside its player part"), 6u);
}

// Through the World root, as the distributor hands it over: an element that exists keeps
// its class, state, location and name when its Create Instance is refused.
TEST_F(CContentPlayerTest, TheWorldRootKeepsAPlayerWhoseMessageIsRefused)
{
    CWorldMap* map = Make<CWorldMap>(4);
    CContentPlayer* player = Make<CContentPlayer>(0x4000);
    player->SetPlayerLocation(CMapLocation(map, 9, 9));
    player->SetElementName(u"Kept");
    // Makes sure the message is addressed to an element that is already known, which is the case
    // under test, and not to a new one.
    ASSERT_EQ(m_Core.GetIDToPointerConverter()->FindElement(player->GetUniqueID()), player);
    CMsg* msg = InstanceMsgFor(*player, player->GetUniqueID());
    ASSERT_NE(msg, nullptr);
    // The cut falls inside the player part, as the log line counted at the end confirms.
    msg->SetDataLen(70);
    m_Core.GetGlobalRoot()->CreateElementFromMessage(*msg);
    CMsg_delete(msg);
    EXPECT_EQ(player->GetElementState(), 32);
    EXPECT_EQ(player->GetType(), CContentPlayer::c_ElementType);
    EXPECT_EQ(player->GetPlayerLocation(), CMapLocation(map, 9, 9));
    EXPECT_EQ(player->GetName(), u"Kept");
    Stop();
    // The root refuses the message once, so there is a single error and it is the one about the
    // player part.
    EXPECT_EQ(CountLines("Recoverable error."), 1u);
    EXPECT_EQ(CountLines("ends inside its player part"), 1u);
}
