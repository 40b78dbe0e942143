/*
 * The special kinds of player and the graphic element are compared with the plain types they
 * extend, mainly by the lengths of the messages they build. Further tests cover names after a
 * change of type, the admin level, and the offline settings, which come from the text returned by
 * QuelvarisIni.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bedrock/players/CAdminPlayerElement.h"
#include "bedrock/elements/CGraphicElement.h"
#include "bedrock/players/CIDPlayer.h"
#include "bedrock/players/COfflinePlayerElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/elements/tests/TEngineElementsFixture.h"
#include "wirebus/CMsg.h"

namespace
{
class PlayerKindsTest : public TEngineElementsFixture
{
protected:
    // The offline test at the end expects the 7 written here. The other two offline values are
    // left out on purpose of that test's comparison with built-in values.
    const char* QuelvarisIni() const override
    {
        return "[AI]\nActive=0\n[Lang]\nLang=English\n"
               "[OFFLINE]\nTICKS_BETWEEN_TAKING_NEW_PLAYERS_INTO_OFFLINE=7\n";
    }
};
}  // namespace

TEST_F(PlayerKindsTest, ElementMessagesCarryOneByteMoreThanThePlayers)
{
    CPlayerElement* player = Make<CPlayerElement>(0x2000);
    std::vector<std::pair<const char*, CPlayerElement*>> kinds = {
        {"IDPlayer", Make<CIDPlayer>(0x4000)},
        {"OfflinePlayerElement", Make<COfflinePlayerElement>(0x6000)},
        {"AdminPlayerElement", Make<CAdminPlayerElement>(0x8000)},
    };
    const std::vector<uint32_t> base = Lengths(*player);
    for (auto& [name, kind] : kinds)
    {
        SCOPED_TRACE(name);
        const std::vector<uint32_t> own = Lengths(*kind);
        for (size_t i = 0; i < base.size(); ++i)
        {
            SCOPED_TRACE(i);
            // A length of 0 is passed over, because the rule of one extra byte applies only where
            // the plain player has a message to measure.
            if (base[i] != 0)
            {
                EXPECT_EQ(own[i], base[i] + 1);
            }
        }
    }
    // The update message's length is fixed by the layers: 14 for a player, 15 here.
    EXPECT_EQ(base[3], 14u);
}

TEST_F(PlayerKindsTest, GraphicElementMessagesCarryOneByteMoreThanTheBaseElements)
{
    CBaseElement* base = Make<CBaseElement>(0x2000);
    CGraphicElement* graphic = Make<CGraphicElement>(0x4000);
    const std::vector<uint32_t> own = Lengths(*graphic);
    const std::vector<uint32_t> expected = Lengths(*base);
    ASSERT_EQ(own.size(), expected.size());
    for (size_t i = 0; i < own.size(); ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_NE(expected[i], 0u);
        EXPECT_EQ(own[i], expected[i] + 1);
    }
    // Fixed numbers as well as the comparison: if both types grew by the same amount, the loop
    // above would not notice. They put the plain element at 9 and 12 bytes.
    EXPECT_EQ(own[1], 10u);
    EXPECT_EQ(own[3], 13u);
}

TEST_F(PlayerKindsTest, RetypedPlayersAreNamedButDefaultElementsAreNot)
{
    EngineElementTypeMngr& classes = *m_Core.GetEngineElementTypeMngr();
    const struct
    {
        uint8_t m_Type;
        const char16_t* m_Name;
    } cases[] = {{4, u"OfflineClient"}, {6, u"ServerManager"}, {7, u"ServerManager"}, {3, u""}};
    // Steps of 0x2000 keep the low thirteen bits at zero, so every player starts a block of its
    // own and their death objects cannot share an id.
    uint32_t low = 0x2000;
    for (const auto& test : cases)
    {
        SCOPED_TRACE(static_cast<int>(test.m_Type));
        CPlayerElement* player = CreateElement<CPlayerElement>(TUniqueID{low, 0}, false);
        low += 0x2000;
        ASSERT_NE(player, nullptr);
        CEngineElement* retyped = classes.CreateElementInstance(player, test.m_Type);
        // From here on only the returned element is used and recorded, not the pointer passed in.
        m_Elements.push_back(retyped);
        auto* named = dynamic_cast<CPlayerElement*>(retyped);
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->GetType(), test.m_Type);
        EXPECT_EQ(std::u16string(named->GetElementName()), std::u16string(test.m_Name));
        auto* fallback = dynamic_cast<CPlayerElement*>(classes.GetDefaultElement(test.m_Type));
        ASSERT_NE(fallback, nullptr);
        // The default element stays unnamed even for the types whose retyped players do get a
        // name.
        EXPECT_EQ(std::u16string(fallback->GetElementName()), u"");
    }
}

TEST_F(PlayerKindsTest, AdminLevelBySubtypeAndChangeAttributeForAnUnknownElement)
{
    CAdminPlayerElement* admin = Make<CAdminPlayerElement>(0x2000);
    // Subtypes 0 and 1 give no admin level. Only 2 gives the full one.
    const int32_t expected[3] = {0, 0, CAdminPlayerElement::c_FullAdminLevel};
    for (uint8_t subtype = 0; subtype < 3; ++subtype)
    {
        admin->SetSubType(subtype);
        EXPECT_EQ(admin->GetAdminLevel(), expected[subtype]) << "subtype " << int(subtype);
    }
    CMsg* change = CMsg_new(CMsg::c_HeaderSize + 10, 28, 1);
    ASSERT_NE(change, nullptr);
    change->SetDataLen(10);
    change->GetBody()[0] = 0x77;  // element 0x77 does not exist
    EXPECT_FALSE(admin->HandleMessage(change));
    // The test deletes both messages itself, after a false result as well as after a true one, so
    // HandleMessage does not take them over.
    CMsg_delete(change);
    CMsg* request = CMsg_new(CMsg::c_HeaderSize + 90, 41, 1);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(admin->HandleMessage(request));
    CMsg_delete(request);
}

TEST_F(PlayerKindsTest, OfflineConstantsComeFromTheSettings)
{
    COfflinePlayerElement* offline = Make<COfflinePlayerElement>(0x2000);
    EXPECT_TRUE(offline->ReadConstantsFromFile("ignored"));
    EXPECT_EQ(COfflinePlayerElement::GetTicksBetweenTakingNewPlayers(), 7);
    // The settings text names neither this value nor the next, so 4 and 0 are what applies without
    // an entry.
    EXPECT_EQ(COfflinePlayerElement::GetNewPlayersPerTick(), 4);
    EXPECT_EQ(COfflinePlayerElement::GetPingPongClientsBetweenOfflines(), 0);
}
