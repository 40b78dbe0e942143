/*
 * Checks which avatars and cities the player list takes in, how it sorts them and how its lines
 * follow the scroll position. The tests create players through the fixture, call Build with filter
 * bits, and read back names, entries or lines. The entries hold the whole filtered list, while the
 * lines are a window of seven onto it that starts at the first entry. After the admin mode
 * changes, the tests call Build again before they look at the list.
 */
#include <gtest/gtest.h>
#include "faceplate/mmi/tests/TTreeFixture.h"

namespace
{
// Adds nothing to the fixture and only gives these tests a suite name of their own.
class DListPlayersTest : public TTreeFixture
{
};
}  // namespace

// Avatars by the client's hostility towards them, cities by their own bit; an avatar without
// a recorded relation never shows.
TEST_F(DListPlayersTest, TheFilterBitsChooseByDiplomacy)
{
    // The values sit on the edges of the groups: 63 ends peace, 64 and 127 bound neutral, and 128
    // begins war. The -1 leaves the avatar without a recorded relation, so no row expects it.
    Other(0x7001, u"Peace63", 63);
    Other(0x7002, u"Neutral64", 64);
    Other(0x7003, u"Neutral127", 127);
    Other(0x7004, u"War128", 128);
    Other(0x7005, u"Unknown", -1);
    City(0x7006, u"Town");
    struct TCase
    {
        int32_t m_Filter;
        std::vector<std::u16string> m_Names;
    };
    // A filter of 2 matches no group and must give an empty list rather than a full one.
    const TCase cases[] = {
        {DListPlayers::c_Peace, {u"Peace63"}},
        {DListPlayers::c_Neutral, {u"Neutral127", u"Neutral64"}},
        {DListPlayers::c_War, {u"War128"}},
        {DListPlayers::c_Cities, {u"Town"}},
        {2, {}},
        {DListPlayers::c_Peace | DListPlayers::c_War, {u"Peace63", u"War128"}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Filter);
        m_Players->Build(c.m_Filter);
        // Both sides are sorted because only membership matters here; the order has its own test.
        std::vector<std::u16string> names = Names();
        std::sort(names.begin(), names.end());
        std::vector<std::u16string> expected = c.m_Names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
}

// Avatars first by 196 less their hostility towards the client, then cities; equal keys by
// name.
TEST_F(DListPlayersTest, EntriesSortByKeyThenName)
{
    // Bay is made before Akra and Zed before Amy, so the order of creation cannot pass for sorting
    // by name.
    City(0x7001, u"Bay");
    City(0x7002, u"Akra");
    for (const auto& [low, name, hostility] :
         {std::tuple{0x7003u, u"Zed", 10}, std::tuple{0x7004u, u"Amy", 10}, std::tuple{0x7005u, u"Bob", 40}})
    {
        // The two directions differ on purpose. The client's 20 towards each avatar lets it
        // through the peace filter, while the table entry, keyed by avatar and then client,
        // supplies the sort key.
        TChatAvatar* avatar = Other(low, name, 20);
        m_Diplomacy.m_Table[{avatar->GetUniqueID().Get64(), m_Client->GetUniqueID().Get64()}] = hostility;
    }
    m_Players->Build(DListPlayers::c_Cities | DListPlayers::c_Peace);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Amy", u"Zed", u"Bob", u"Akra", u"Bay"}));
    const std::vector<DTreeLinePlayer::TPlayerRecord>& entries = m_Players->GetEntries();
    ASSERT_EQ(entries.size(), 5u);
    // Larger keys come first: 196 - 10 = 186 for Amy and Zed, 196 - 40 = 156 for Bob, and 1 for a
    // city.
    EXPECT_EQ(entries[0].m_Key, 186u);
    EXPECT_EQ(entries[2].m_Key, 156u);
    EXPECT_EQ(entries[3].m_Key, 1u);
}

// The scroll bar moves the entries under the first line, which keeps the client.
TEST_F(DListPlayersTest, AnAdminModePinsTheClientOnTheFirstLineWhileTheListScrolls)
{
    const char16_t* names[] = {u"A0", u"A1", u"A2", u"A3", u"A4", u"A5", u"A6", u"A7", u"A8", u"A9"};
    for (uint32_t i = 0; i < 10; ++i)
        Other(0x7000 + i, names[i], 10);
    m_Controller->SetAdminMode(1);
    m_Players->Build(DListPlayers::c_Peace);
    ASSERT_EQ(m_Players->GetEntries().size(), 11u);
    EXPECT_EQ(m_Players->GetEntries()[0].m_Player, m_Client->GetUniqueID());
    m_Players->OnNotify(m_Players->GetScrollBar(), 1, 2);
    EXPECT_EQ(m_Players->GetFirstEntry(), 2);
    EXPECT_EQ(m_Players->GetLine(0)->GetPlayerID(), m_Client->GetUniqueID());
    EXPECT_EQ(m_Players->GetLine(1)->GetPlayerID(), m_Players->GetEntries()[3].m_Player);
    m_Players->OnNotify(m_Players->GetScrollBar(), 1, 50);
    EXPECT_EQ(m_Players->GetFirstEntry(), 11 - 7) << "clamped to the last full page";
    EXPECT_EQ(m_Players->GetLine(0)->GetPlayerID(), m_Client->GetUniqueID());
    m_Controller->SetAdminMode(0);
    m_Players->Build(DListPlayers::c_Peace);
    EXPECT_EQ(m_Players->GetEntries().size(), 10u) << "without the admin mode the client is not listed";
    // Build keeps the scroll position but clamps it again: 10 entries less 7 lines allow 3 at
    // most, so the former 4 becomes 3.
    EXPECT_EQ(m_Players->GetFirstEntry(), 3);
}

TEST_F(DListPlayersTest, SevenLinesAtMostAndTheRestHidden)
{
    for (uint32_t i = 0; i < 3; ++i)
        Other(0x7000 + i, u"P", 10);
    m_Players->Build(DListPlayers::c_Peace);
    for (int32_t i = 0; i < DListPlayers::c_Lines; ++i)
        EXPECT_EQ(m_Players->GetLine(i)->IsVisible(), i < 3) << i;
    EXPECT_EQ(m_Players->GetLine(1)->GetRect().m_Top, m_Players->GetLine(0)->GetRect().m_Bottom);
}
