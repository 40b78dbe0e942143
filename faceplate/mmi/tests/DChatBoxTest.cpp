/*
 * Drives the chat box through its public calls and checks which channels keep a line, how old
 * lines leave, how long texts are split, and how size modes and private partners are shown and
 * stored. Channel 0 collects the lines, channels 1 and 2 filter by kind and sender, and channels 3
 * to 10 each belong to one private partner. Lines are shared between the channels that take them.
 * Mode and partners are also written to the settings file, which the tests read back.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bedrock/players/CAdminPlayerElement.h"
#include "faceplate/mmi/CChatMsg.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/tests/TGameWindowsFixture.h"
#include "platform/files/Profile.h"
#include "wirebus/CMsg.h"

namespace
{
class DChatBoxTest : public TGameWindowsFixture
{
protected:
    // A chat message as the server delivers it: sender, recipient, kind.
    CMsg* Delivered(const TUniqueID& sender, const TUniqueID& recipient, int32_t kind)
    {
        CMsg* msg = CChatMsg::Build(sender, recipient, kind, u"x");
        EXPECT_NE(msg, nullptr);
        // The fixture owns the message and frees it in TearDown, so it outlives the AddLine call
        // it is passed to.
        m_Delivered.push_back(msg);
        return msg;
    }
    void TearDown() override
    {
        for (CMsg* msg : m_Delivered)
            CMsg_delete(msg);
        TGameWindowsFixture::TearDown();
    }
    // A chat message whose body ends before the kind.
    CMsg* Short()
    {
        // Nineteen body bytes are one fewer than two 8-byte ids and a 4-byte kind take.
        CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 19, CChatMsg::c_Type, 1);
        EXPECT_NE(msg, nullptr);
        m_Delivered.push_back(msg);
        return msg;
    }
    // The channels that took the last line added.
    std::vector<int32_t> Holding(const std::u16string& text) const
    {
        std::vector<int32_t> channels;
        for (int32_t n = 0; n < DChatBox::c_Channels; ++n)
        {
            const auto& lines = m_Chat->GetChannel(n).m_Lines;
            // Looks at the newest line only, so each text has to be new: a channel that refused
            // the line still ends with an older one.
            if (!lines.empty() && lines.back()->m_Text == text)
                channels.push_back(n);
        }
        return channels;
    }
    std::vector<CMsg*> m_Delivered;
};
}  // namespace

TEST_F(DChatBoxTest, EachChannelTakesTheLinesItsRuleAccepts)
{
    TChatAvatar* other = Avatar(0x8000, u"Other");
    CAdminPlayerElement* admin = MakeElement<CAdminPlayerElement>(0xA000);
    ASSERT_NE(admin, nullptr);
    admin->SetType(CAdminPlayerElement::c_ElementType);
    m_World->InsertChild(*admin, false);
    m_Chat->OpenPrivateChat(other);  // channel 3's partner
    m_Chat->ClickTab(0);
    const TUniqueID me = m_Client->GetUniqueID();
    const TUniqueID them = other->GetUniqueID();
    struct TCase
    {
        const char16_t* m_Text;
        TUniqueID m_Sender;
        CMsg* m_Message;
        std::vector<int32_t> m_Channels;
    };
    // Channel 1 takes kind 5. Channel 2 takes kind 3 from the player, and lines from the admin or
    // the world whatever their kind; kind 3 from another player stays out. Channel 3 takes lines
    // to or from its partner. A body too short for the kind leaves the line in channel 0 alone.
    const TCase cases[] = {
        {u"no sender", NullElementID, nullptr, {0}},
        {u"mine to everyone", me, Delivered(me, WorldElementID, 1), {0}},
        {u"mine to friends", me, Delivered(me, WorldElementID, 5), {0, 1}},
        {u"mine to system", me, Delivered(me, WorldElementID, 3), {0, 2}},
        {u"mine to the partner", me, Delivered(me, them, 0), {0, 3}},
        {u"theirs, system kind", them, Delivered(them, WorldElementID, 3), {0, 3}},
        {u"the admin's", admin->GetUniqueID(), Delivered(admin->GetUniqueID(), WorldElementID, 1), {0, 2}},
        {u"the server's", m_World->GetUniqueID(), nullptr, {0, 2}},
        {u"mine, body cut short", me, Short(), {0}},
    };
    for (const TCase& c : cases)
    {
        // The 16-bit text is narrowed character by character, which loses nothing as long as the
        // case names are plain ASCII.
        SCOPED_TRACE(std::string(c.m_Text, c.m_Text + std::char_traits<char16_t>::length(c.m_Text)));
        m_Chat->AddLine(c.m_Text, c.m_Sender, c.m_Message, 0xFFFFFFFF);
        EXPECT_EQ(Holding(c.m_Text), c.m_Channels);
    }
    // While channel 0 is shown nothing is marked: it takes every line.
    for (int32_t n = 0; n < DChatBox::c_Channels; ++n)
        EXPECT_FALSE(m_Chat->GetChannel(n).m_NewLines) << n;
    // Shown elsewhere, another's line marks the highest channel that takes it, once.
    m_Chat->ClickTab(1);
    // Channels 0 and 3 both accept this line while channel 1 is shown, and the mark goes to 3
    // alone.
    m_Chat->AddLine(u"to mark", them, Delivered(them, WorldElementID, 1), 0xFFFFFFFF);
    EXPECT_TRUE(m_Chat->GetChannel(3).m_NewLines);
    EXPECT_FALSE(m_Chat->GetChannel(0).m_NewLines);
    // The player's own lines mark nothing.
    m_Chat->ClickTab(3);
    // Showing channel 3 first took away the mark left by the previous step, so a mark seen below
    // could come only from the player's own line.
    m_Chat->ClickTab(1);
    // Addressed to the partner, so channel 3 does take the line; only the marking is left out.
    m_Chat->AddLine(u"own", me, Delivered(me, them, 0), 0xFFFFFFFF);
    EXPECT_FALSE(m_Chat->GetChannel(3).m_NewLines);
}

TEST_F(DChatBoxTest, ChannelZeroKeepsTheNewestThousandLinesAndOthersDropWhatItDropped)
{
    TChatAvatar* other = Avatar(0x8000, u"Other");
    m_Chat->OpenPrivateChat(other);
    for (int32_t i = 0; i < 1005; ++i)
    {
        // Kept short so that each text stays a single line; a wrapped text would upset the counts
        // below.
        const std::u16string text = u"line " + std::u16string(1, char16_t(u'a' + i % 26));
        m_Chat->AddLine(text, i < 10 ? other->GetUniqueID() : NullElementID, nullptr, 0xFFFFFFFF);
    }
    EXPECT_EQ(m_Chat->GetChannel(0).m_Lines.size(), DChatBox::c_MaxLines);
    // Channel 3 held the first ten: the five oldest went with channel 0's.
    ASSERT_EQ(m_Chat->GetChannel(3).m_Lines.size(), 5u);
    // Compares pointers: both channels hold the same line object, not two equal copies.
    EXPECT_EQ(m_Chat->GetChannel(3).m_Lines.front(), m_Chat->GetChannel(0).m_Lines.front());
    // The two owners are channel 0 and channel 3. A higher count would mean that something else
    // keeps dropped lines alive.
    EXPECT_EQ(m_Chat->GetChannel(0).m_Lines.front().use_count(), 2);
    // The view follows the newest line (channel 3 is shown).
    EXPECT_EQ(m_Chat->GetFirstLine(), std::max(5 - m_Chat->GetVisibleLines(), 0))
        << m_Chat->GetVisibleLines() << " " << m_Chat->GetCurrentChannel();
}

// Nothing in the text offers a place to break, so the split has to fall inside the run of letters.
TEST_F(DChatBoxTest, ALongTextBecomesSeveralLinesThatScrollApart)
{
    const std::u16string text(400, u'w');
    m_Chat->AddLine(text, NullElementID, nullptr, 0xFFFFFFFF);
    const auto& lines = m_Chat->GetChannel(0).m_Lines;
    ASSERT_GT(lines.size(), 1u);
    std::u16string joined;
    for (const auto& line : lines)
    {
        // Measured with a history label, the control that shows the pieces, so the width that
        // counts is the one on screen.
        EXPECT_TRUE(m_Chat->GetHistoryLine(0)->MeasureText(line->m_Text, nullptr));
        joined += line->m_Text;
    }
    // Joining the pieces in order must give back the input: no character lost, doubled or moved
    // where the text was cut.
    EXPECT_EQ(joined, text);
}

TEST_F(DChatBoxTest, SizeModesSetTheShownLinesAndTabs)
{
    // Twenty lines are more than the largest mode shows, so the number of visible labels depends
    // on the mode and not on a lack of lines.
    for (int32_t i = 0; i < 20; ++i)
        m_Chat->AddLine(u"l", NullElementID, nullptr, 0xFFFFFFFF);
    struct TCase
    {
        int32_t m_Mode;
        int32_t m_Lines;
        // Modes outside 0 to 2 are pulled to the nearest end: -3 acts as 0 with one line, and 9
        // acts as 2 with seven.
        bool m_Tab5;
    } cases[] = {{0, 1, false}, {2, 7, true}, {1, 4, true}, {-3, 1, false}, {9, 7, true}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Mode);
        m_Chat->SetMode(c.m_Mode, true);
        EXPECT_EQ(m_Chat->GetVisibleLines(), c.m_Lines);
        // Counts over the whole set of labels, so one left visible from a larger mode is noticed.
        int32_t shown = 0;
        for (int32_t k = 0; k < DChatBox::c_HistoryLines; ++k)
            shown += m_Chat->GetHistoryLine(k)->IsVisible() ? 1 : 0;
        EXPECT_EQ(shown, c.m_Lines);
        EXPECT_EQ(m_Chat->GetTab(5)->IsVisible(), c.m_Tab5)
            << m_Chat->GetRect().m_Top << " " << m_Chat->GetRect().m_Bottom << " " << m_Chat->GetTab(5)->GetRect().m_Bottom;
        EXPECT_TRUE(m_Chat->GetTab(4)->IsVisible());
        // Compared with GetMode() and not with the request, because the stored value is the
        // corrected one: a request for 9 is saved as 2. The default of -1 would expose a missing
        // key.
        EXPECT_EQ(GetPrivateProfileInt("Chat", "Mode", -1, DMMIHandler::c_SettingsFile), m_Chat->GetMode());
    }
}

TEST_F(DChatBoxTest, PrivateChatsFillFreeChannelsThenReplaceTheLast)
{
    // Nine players for the eight private channels 3 to 10, so the last one finds none free.
    std::vector<TChatAvatar*> players;
    for (uint32_t i = 0; i < 9; ++i)
        players.push_back(Avatar(0x10000 + 0x2000 * i, u"P"));
    for (size_t i = 0; i < 8; ++i)
    {
        m_Chat->OpenPrivateChat(players[i]);
        EXPECT_EQ(m_Chat->GetCurrentChannel(), int32_t(3 + i));
    }
    // Opening one already there selects its channel.
    m_Chat->OpenPrivateChat(players[2]);
    // players[2] was opened third and sits in channel 3 + 2 = 5.
    EXPECT_EQ(m_Chat->GetCurrentChannel(), 5);
    m_Chat->ClickTab(0);
    m_Chat->OpenPrivateChat(players[8]);
    // With no channel free, the ninth partner takes over channel 10, which players[7] held.
    EXPECT_EQ(m_Chat->GetCurrentChannel(), 10);
    EXPECT_EQ(m_Chat->GetChannel(10).m_Partner, players[8]->GetUniqueID());
    // Partner ids are stored as hex digits without a prefix, under the channel number as key:
    // 0x10000 + 0x2000 * 8 is 0x20000.
    EXPECT_EQ(GetPrivateProfileStdString("Chat", "10", "", DMMIHandler::c_SettingsFile), "20000");
    // Partners come back from the settings; one that is gone is dropped without create.
    m_Chat->ClearChannels();
    // Replaces the entry of players[1] with an id for which the test made no element. The channels
    // were emptied first, so what appears after loading comes from the file.
    ASSERT_TRUE(WritePrivateProfileString("Chat", "4", "7E000", DMMIHandler::c_SettingsFile));
    m_Chat->LoadChatPartners(false);
    EXPECT_EQ(m_Chat->GetChannel(3).m_Partner, players[0]->GetUniqueID());
    EXPECT_EQ(m_Chat->GetChannel(4).m_Partner, NullElementID);
    // Clearing the stale ones overwrites every player id.
    m_Chat->ClearStaleChatPartners(true);
    // The entry is overwritten with 0, not removed; a removed key would read back as the empty
    // default.
    EXPECT_EQ(GetPrivateProfileStdString("Chat", "3", "", DMMIHandler::c_SettingsFile), "0");
    // The mode shares the section with the partner keys and has to survive the clearing.
    EXPECT_EQ(GetPrivateProfileInt("Chat", "Mode", -1, DMMIHandler::c_SettingsFile), 1);
}
