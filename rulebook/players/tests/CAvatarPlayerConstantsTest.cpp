/*
 * Checks how the avatar constants and class parameters are read from data files. The first tests
 * splice their own powers and assets into the sample constants, start a client and look at the
 * static tables that the load filled. The death test feeds values that must end the load. The last
 * fixture has a live avatar read a parameter file of its own, then checks its attribute names,
 * limits and editor rows.
 */
#include <gtest/gtest.h>
#include <fstream>
#include <iterator>
#include "rulebook/players/tests/TAvatarFixture.h"
#include "rulebook/skills/CSkillSystem.h"

namespace
{
const char* c_ConstantsFile = "Content/Players/ContentPlayers/AvatarPlayers/Constants.dat";

// The sample constants with `general` in place of its general powers and `assets` in place
// of its starting assets.
std::string Constants(const std::string& general, const std::string& assets)
{
    // Reads the sample from the source tree, so a constants file written by a test is not picked
    // up here.
    std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles" / c_ConstantsFile, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t from = text.find("GeneralPower0=");
    const size_t levels = text.find("[AVATAR LEVELS]");
    // Keeps the text before the first general power and from the level table on. The sample must
    // therefore hold its powers and assets between these two marks, in that order.
    return text.substr(0, from) + general + "\n[STARTING PLAYER ASSETS TABLE]\n" + assets + "\n" + text.substr(levels);
}

class CAvatarPlayerConstantsTest : public TSkillFixture
{
protected:
    uint8_t Power(const char* name) const { return m_Content->GetSkillSystem()->GetAvatarPowerIndexByName(name); }
    static const CAvatarPlayer::TAssetRow& Cell(int32_t type, int32_t i)
    {
        return CAvatarPlayer::STARTING_PLAYER_ELEMENTS_TABLE[type][i];
    }
};

TEST_F(CAvatarPlayerConstantsTest, GeneralPowersAreStoredInOrderWithoutGaps)
{
    // Must be written before StartClient, which loads the constants. Key 0 is empty, key 3 has no
    // strength and key 5 has one that is no number; none of them gets an entry, so keys 1 and 4
    // fill slots 0 and 1.
    WriteDataFile(c_ConstantsFile, Constants("GeneralPower0=\nGeneralPower1=Sun Lance(2)\nGeneralPower3=Sun Storm\n"
                                             "GeneralPower4=sun storm(300)\nGeneralPower5=Shadow(x)\n",
                                             "0=RaceUnit Scout 1\n"));
    StartClient();
    EXPECT_EQ(CAvatarPlayer::s_GeneralPowersCount, 2);
    EXPECT_EQ(CAvatarPlayer::s_GeneralPowers[0], Power("Sun Lance"));
    EXPECT_EQ(CAvatarPlayer::s_GeneralPowersStrength[0], 2);
    // The file spells this one "sun storm", so the lookup ignores case.
    EXPECT_EQ(CAvatarPlayer::s_GeneralPowers[1], Power("Sun Storm"));
    EXPECT_EQ(CAvatarPlayer::s_GeneralPowersStrength[1], 44);  // 300, low 8 bits
    EXPECT_EQ(CAvatarPlayer::s_GeneralPowers[2], 0);
}

TEST_F(CAvatarPlayerConstantsTest, StartingAssetsFillTheirRowsCellByCell)
{
    // Keys 7 and 07 name the same row. The second holds one triple and replaces only the first
    // cell, so the Champion from key 7 stays in cell 1.
    WriteDataFile(c_ConstantsFile, Constants("", "7=RaceUnit Scout 2 HeroUnit Champion 1\n"
                                                 "3=RaceUnit Archer 4 RaceUnit Scout\n"
                                                 "Note=RaceUnit Scout 9\n"
                                                 "07=RaceUnit Archer 5\n"));
    StartClient();
    EXPECT_EQ(Cell(7, 0).m_TypeName, "RaceUnit");
    EXPECT_EQ(Cell(7, 0).m_SubTypeName, "Archer");
    EXPECT_EQ(Cell(7, 0).m_Count, 5);
    EXPECT_EQ(Cell(7, 1).m_SubTypeName, "Champion");  // the later key wrote cell 0 only
    EXPECT_EQ(Cell(7, 1).m_Count, 1);
    EXPECT_TRUE(Cell(7, 2).m_TypeName.empty());
    // An incomplete triple ends the value; the cells before it stay.
    EXPECT_EQ(Cell(3, 0).m_Count, 4);
    EXPECT_TRUE(Cell(3, 1).m_TypeName.empty());
    // Row 0 stays empty, which shows that the key "Note" was not read as number 0.
    EXPECT_TRUE(Cell(0, 0).m_TypeName.empty());
    EXPECT_EQ(CAvatarPlayer::s_GeneralPowersCount, 0);
}

// The shipped constants carry the starting assets a new avatar is given, row by asset type.
TEST_F(CAvatarPlayerConstantsTest, TheSampleConstantsGiveEveryAssetTypeItsRow)
{
    // Nothing is written beforehand, so the client loads the sample constants themselves.
    StartClient();
    const struct
    {
        int32_t m_Type;
        int32_t m_Cell;
        const char* m_Class;
        const char* m_Prototype;
        int32_t m_Count;
    } cells[] = {
        {0, 0, "RaceUnit", "Scout", 2},
        {0, 1, "HeroUnit", "Champion", 1},
        {1, 0, "RaceUnit", "Scout", 4},
        {2, 0, "RaceUnit", "Archer", 2},
        {2, 1, "RaceUnit", "Scout", 1},
    };
    for (const auto& c : cells)
    {
        SCOPED_TRACE(testing::Message() << c.m_Type << "/" << c.m_Cell);
        EXPECT_EQ(Cell(c.m_Type, c.m_Cell).m_TypeName, c.m_Class);
        EXPECT_EQ(Cell(c.m_Type, c.m_Cell).m_SubTypeName, c.m_Prototype);
        EXPECT_EQ(Cell(c.m_Type, c.m_Cell).m_Count, c.m_Count);
    }
    // An empty type name marks the end of a row's filled cells.
    EXPECT_TRUE(Cell(0, 2).m_TypeName.empty());
}

TEST_F(CAvatarPlayerConstantsTest, TheFluxTableIsFixed)
{
    StartClient();
    // Binding to a 7 by 7 array reference makes a change of the table's size a compile error.
    const int32_t(&f)[7][7] = CAvatarPlayer::s_FluxRegeneration;
    EXPECT_EQ(f[0][0], 2);
    EXPECT_EQ(f[0][3], 0);
    EXPECT_EQ(f[0][6], 1);
    // A row has 2 on its diagonal and 0 three columns further on, counted round six: row 0 has its
    // 0 in column 3, row 4 in column 1. Row 6 holds 1 throughout.
    EXPECT_EQ(f[4][1], 0);  // (4 + 3) mod 6
    EXPECT_EQ(f[4][4], 2);
    for (int32_t c = 0; c < 7; ++c)
        EXPECT_EQ(f[6][c], 1) << c;
}

class CAvatarPlayerConstantsDeathTest : public CAvatarPlayerConstantsTest
{
};

TEST_F(CAvatarPlayerConstantsDeathTest, BadConstantsStopTheLoad)
{
    const struct
    {
        const char* m_General;
        const char* m_Assets;
        const char* m_Assertion;
    } cases[] = {
        {"GeneralPower0=No Such Power(1)\n", "0=RaceUnit Scout 1\n", "powerIndex != _ERROR_AVATAR_POWER_INDEX_"},
        {"", "60=RaceUnit Scout 1\n", "(AssetType >= 0) && (AssetType < MAX_ASSET_TYPES)"},
        {"", "2=A B 1 C D 2 E F 3 G H 4 I J 5 K L 6 M N 7 O P 8 Q R 9 S T 10 U V 11 W X 12 Y Z 13 a b 14 c d 15 "
             "e f 16 g h 17 i j 18 k l 19 m n 20 o p 21\n",
         "i<MAX_ASSETS"},
    };
    // The cases fail on an unknown power name, on asset type 60, which lies outside the table, and
    // on 21 triples in one row, more than it can hold.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Assertion);
        WriteDataFile(c_ConstantsFile, Constants(c.m_General, c.m_Assets));
        EXPECT_DEATH(StartClient(), Literally(c.m_Assertion));
    }
}

class CAvatarClassParametersTest : public TAvatarFixture
{
protected:
    std::string WriteParameters(const std::string& name, const std::string& parameters)
    {
        WriteDataFile("Content/Players/ContentPlayers/AvatarPlayers/" + name,
                      "[BASE CLASS PARAMETERS]\nCorporeal=NonCorporeal\nName=Test\n"
                      "[AVATAR CLASS PARAMETERS]\n" +
                          parameters);
        // The avatar opens this path itself, so it needs the DataFiles prefix that WriteDataFile
        // is not given.
        return "../DataFiles/Content/Players/ContentPlayers/AvatarPlayers/" + name;
    }
    uint8_t Power(const char* name) const { return m_Content->GetSkillSystem()->GetAvatarPowerIndexByName(name); }
};

TEST_F(CAvatarClassParametersTest, TheClassParametersSetTheStartingAvatar)
{
    // The account here and the cooldown below are set only so that the reading can be seen to
    // clear them.
    m_Extra->AddBankAccount(TUniqueID(0x8000, 0), 1, 2);
    const std::string file = WriteParameters("Start.dat", "Starting MFU=500\nStarting Flux=-3\nStarting Karma=1000\n"
                                                          "Race Affiliation Index=4\nAsset Type=2\nPower0=\n"
                                                          "Power1=Sun Lance(3)\nPower2=Sun Storm\nPower3=Shadow(300)\n");
    m_Avatar->SetPowerCooldown(9);
    ASSERT_TRUE(m_Avatar->ReadFromFile(file.c_str()));
    EXPECT_EQ(m_Avatar->GetMFU(), 500);
    // The file says -3; negative starting flux becomes 0.
    EXPECT_EQ(m_Avatar->GetFlux(), 0);
    EXPECT_EQ(m_Avatar->GetKarma(), 1000);
    // Karma 1000 reaches row 12, whose threshold is 8 x 11² = 968, so the level is already up to
    // date after the reading.
    EXPECT_EQ(m_Avatar->GetLevel(5), 12);
    EXPECT_EQ(m_Avatar->GetRaceAffiliation(), 4);
    EXPECT_EQ(m_Avatar->GetCharAttribute(CAvatarPlayer::c_AssetTypeAttribute), 2);
    // Power0 is empty and Power2 has no strength, so Power1 and Power3 close up into slots 0 and
    // 1.
    EXPECT_EQ(m_Avatar->GetNumOfPowers(), 2);
    EXPECT_EQ(m_Avatar->GetPowerIndex(0), Power("Sun Lance"));
    EXPECT_EQ(m_Avatar->GetPowerStrength(0), 3);
    EXPECT_EQ(m_Avatar->GetPowerIndex(1), Power("Shadow"));
    // An avatar's own power strength stops at 255, whereas the same 300 given to a general power
    // keeps its low 8 bits, 44.
    EXPECT_EQ(m_Avatar->GetPowerStrength(1), 255);  // clamped
    EXPECT_EQ(m_Avatar->GetPowerCooldown(), 0);
    EXPECT_EQ(*m_Avatar->GetChatFilter(), -1);
    EXPECT_EQ(m_Extra->GetAccounts().m_Count, 0);

    // The sample prototype reads the same way.
    auto* sample = Make<CAvatarPlayer>(0xA000);
    ASSERT_TRUE(sample->ReadFromFile("../DataFiles/Content/Players/ContentPlayers/AvatarPlayers/Avatar.dat"));
    EXPECT_EQ(sample->GetMFU(), 2000);
    EXPECT_EQ(sample->GetRaceAffiliation(), 2);
    EXPECT_EQ(sample->GetPowerIndex(0), Power("CreateAIMarker"));
}

TEST_F(CAvatarClassParametersTest, AttributeNamesAndWritesFollowTheAvatarsRules)
{
    // Names are matched without regard to case.
    EXPECT_EQ(m_Avatar->ParseCharAttributeName("avatarplayerpower2level"), 13);
    EXPECT_STREQ(m_Avatar->GetCharAttributeName(2), "AvatarPlayerRaceAffiliation");
    EXPECT_EQ(m_Avatar->ParseShortAttributeName("AvatarPlayerKarma2"), 4);
    EXPECT_STREQ(m_Avatar->GetShortAttributeName(2), "AvatarPlayerFlux");
    // Flux above the maximum (42 at karma 1000) stores the maximum; MFU and karma clamp.
    m_Avatar->SetShortAttribute(CAvatarPlayer::c_FluxAttribute, 500);
    EXPECT_EQ(m_Avatar->GetFlux(), 42);
    m_Avatar->SetShortAttributeLong(CAvatarPlayer::c_MFUAttribute, -5);
    EXPECT_EQ(m_Avatar->GetMFU(), 0);
    m_Avatar->SetShortAttributeLong(CAvatarPlayer::c_KarmaAttribute, 999999999);
    EXPECT_EQ(m_Avatar->GetKarma(), CAvatarPlayer::s_MaxKarma);
    EXPECT_EQ(m_Avatar->GetLevel(5), 150);
    // After a message changed attributes, the own powers are the leading filled slots.
    m_Avatar->SetCharAttributeUnchecked(12, 3);
    m_Avatar->SetCharAttributeUnchecked(14, 0);
    m_Avatar->SetCharAttributeUnchecked(16, 2);
    m_Avatar->OnAttributesChanged();
    EXPECT_EQ(m_Avatar->GetNumOfPowers(), 1);
    EXPECT_FALSE(m_Avatar->AdminIsCharAttributeReadOnly(6));
    EXPECT_TRUE(m_Avatar->AdminIsCharAttributeReadOnly(0));
    EXPECT_FALSE(m_Avatar->AdminIsShortAttributeReadOnly(2));
    // The editor rows after the attribute layer's.
    std::vector<CBaseElement::TMetaData> rows(64);
    int32_t count = 0;
    m_Avatar->GetMetaData(rows.data(), count, static_cast<int32_t>(rows.size()));
    // Guards the indexing from the end below, which keeps the test independent of how many rows
    // the base layers add.
    ASSERT_GE(count, 16);
    EXPECT_EQ(rows[count - 16].m_Label, "Starting MFU");
    EXPECT_EQ(rows[count - 2].m_Label, "Power3");
    EXPECT_EQ(rows[count - 1].m_AttributeIndex, 19);
}
}  // namespace
