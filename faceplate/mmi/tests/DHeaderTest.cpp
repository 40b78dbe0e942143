/*
 * Tests the header bar and the chat box beside it: chat commands and channels, access codes, the
 * MFU colour, the labels, the power buttons, notices and the player info button. Chat tests type a
 * line through Say and then decode the captured message bytes, while button tests call the
 * header's OnNotify directly. The tests that capture chat clear the sent list before a line, so
 * index 0 is that line's message.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "faceplate/mmi/CChatMsg.h"
#include "faceplate/mmi/DDialogPage.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/tests/TGameWindowsFixture.h"

namespace
{
class DHeaderTest : public TGameWindowsFixture
{
protected:
    // The kind, recipient and text of sent chat message `i`.
    struct TChat
    {
        int32_t m_Kind = -1;
        uint64_t m_Recipient = 0;
        std::u16string m_Text;
    };
    // Reads the body as little-endian: recipient at 8 (low half) and 12 (high half), kind at 16,
    // and UTF-16 text from 20 up to a zero character. A body under 22 bytes has no room for even
    // one character, so the default is returned, with kind -1.
    TChat Chat(size_t i) const
    {
        TChat chat;
        const std::vector<uint8_t>& b = m_Sent.at(i).m_Body;
        EXPECT_EQ(m_Sent[i].m_Type, CChatMsg::c_Type);
        if (b.size() < 22)
            return chat;
        // The top byte is cast to unsigned before the shift, since a value of 0x80 or more moved
        // up by 24 bits would overflow an int.
        auto u32 = [&b](size_t at) { return uint32_t(b[at]) | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; };
        chat.m_Recipient = uint64_t(u32(12)) << 32 | u32(8);
        chat.m_Kind = int32_t(u32(16));
        for (size_t at = 20; at + 1 < b.size() && (b[at] || b[at + 1]); at += 2)
            chat.m_Text.push_back(char16_t(b[at] | b[at + 1] << 8));
        return chat;
    }
};
}  // namespace

TEST_F(DHeaderTest, TheChatCommandsSendParseAndRefuseInOrder)
{
    TChatAvatar* bob = Avatar(0x8000, u"Bob");
    // An admin rank is needed for the "/MsgID" cases in the table.
    m_Client->m_Admin = 1;
    struct TCase
    {
        const char16_t* m_Line;
        int32_t m_Channel;
        int32_t m_Kind;  // -1: nothing sent
        uint64_t m_Recipient;
        const char16_t* m_Text;
        bool m_Cleared;
        const char16_t* m_Notice;  // null: none
    };
    // Commands and names match in any case, and a command beats the channel: "/M" on channel 1
    // still goes out as kind 0 to Bob. The comma after the name or id is required. Ids are read as
    // hexadecimal, so "2000" is 0x2000 and "2g00" is refused. Plain lines go to the world element,
    // with a kind that depends on the channel.
    const TCase cases[] = {
        {u"/Tell Bob, hello there", 0, 0, bob->GetUniqueID().Get64(), u"hello there", true, nullptr},
        {u"/tell bob,hi", 0, 0, bob->GetUniqueID().Get64(), u"hi", true, nullptr},
        {u"/M Bob, x", 1, 0, bob->GetUniqueID().Get64(), u"x", true, nullptr},
        {u"/Tell Bob", 0, -1, 0, nullptr, true, u"Msg not Sent!"},
        {u"/Tell Nobody, x", 0, -1, 0, nullptr, true, u"Msg not Sent!"},
        {u"/MsgID 2000, to an id", 0, 0, 0x2000, u"to an id", true, nullptr},
        {u"/MsgID 2001, x", 0, -1, 0, nullptr, true, u"Msg not Sent!"},
        {u"/MsgID 2g00, x", 0, -1, 0, nullptr, true, u"Msg not Sent!"},
        {u"/MsgID 2000 x", 0, -1, 0, nullptr, true, u"Msg not Sent!"},
        {u"/add Bob", 0, -1, 0, nullptr, false, nullptr},
        {u"hello all", 0, 1, WorldElementID.Get64(), u"hello all", true, nullptr},
        {u"hello friends", 1, 5, WorldElementID.Get64(), u"hello friends", true, nullptr},
        {u"hello sys", 2, 3, WorldElementID.Get64(), u"hello sys", true, nullptr},
        {u"no partner", 3, -1, 0, nullptr, false, nullptr},
        {u"no unit selected", DChatBox::c_UnitChannel, -1, 0, nullptr, false, nullptr},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_Line, c.m_Line + std::char_traits<char16_t>::length(c.m_Line)));
        m_Sent.clear();
        Say(c.m_Line, c.m_Channel);
        if (c.m_Kind < 0)
            EXPECT_TRUE(m_Sent.empty());
        else
        {
            ASSERT_EQ(m_Sent.size(), 1u);
            EXPECT_EQ(m_Sent[0].m_Target, m_Client->GetUniqueID().Get64());
            const TChat chat = Chat(0);
            EXPECT_EQ(chat.m_Kind, c.m_Kind);
            EXPECT_EQ(chat.m_Recipient, c.m_Recipient);
            EXPECT_EQ(chat.m_Text, c.m_Text);
        }
        // A refused command is cleared along with its notice, whereas a line that had nowhere to
        // go stays in the input for the player to use again.
        EXPECT_EQ(InputText().empty(), c.m_Cleared);
        // A null notice is not checked, because the last message line can still hold the text of
        // an earlier case.
        if (c.m_Notice)
        {
            EXPECT_EQ(m_Controller->GetLastMessageLine(), c.m_Notice);
        }
    }
    // Without an admin rank "/MsgID" is an ordinary line.
    m_Client->m_Admin = 0;
    m_Sent.clear();
    Say(u"/MsgID 2000, x", 0);
    ASSERT_EQ(m_Sent.size(), 1u);
    EXPECT_EQ(Chat(0).m_Kind, 1);
    // A private channel sends to its partner.
    m_Chat->OpenPrivateChat(bob);
    m_Sent.clear();
    Say(u"just us", m_Chat->GetCurrentChannel());
    ASSERT_EQ(m_Sent.size(), 1u);
    EXPECT_EQ(Chat(0).m_Recipient, bob->GetUniqueID().Get64());
    EXPECT_EQ(Chat(0).m_Kind, 0);
}

TEST_F(DHeaderTest, TheAccessCodesMatchTheWholeLineInAnyCase)
{
    struct TCase
    {
        const char16_t* m_Line;
        int m_Level;
        const char16_t* m_Notice;
    } cases[] = {
        {u"qotrevu", 2, u"Admin SuperMode Enabled!"},
        {u"KQ#7VBNE", 0, u"Admin Mode Disabled!"},
        {u"px7wmat", 1, u"Admin Mode Enabled!"},
    };
    for (const TCase& c : cases)
    {
        m_Sent.clear();
        Say(c.m_Line, 0);
        EXPECT_EQ(m_Controller->GetAdminLevel(), c.m_Level);
        EXPECT_EQ(m_Controller->GetLastMessageLine(), c.m_Notice);
        // A recognised code must neither go out as chat nor stay readable in the input box.
        EXPECT_TRUE(m_Sent.empty());
        EXPECT_TRUE(InputText().empty());
    }
    // Part of a code is chat, and no line of the log shows a code.
    Say(u"PX7WMAT now", 0);
    EXPECT_EQ(m_Sent.size(), 1u);
    // Both spellings are searched for, the one typed just now and the one from the table, as the
    // log could have kept either.
    EXPECT_EQ(LogCount("PX7WMAT"), 0u);
    EXPECT_EQ(LogCount("px7wmat"), 0u);
}

TEST_F(DHeaderTest, TheMfuColourFadesFromSevenEighthsAndClampsAtTheMaximum)
{
    struct TCase
    {
        int32_t m_Mfu;
        int32_t m_Max;
        uint32_t m_Colour;
    } cases[] = {
        {700, 800, 0xFFFFFFFF},   // exactly seven eighths
        {701, 800, 0xFFFFFCFC},   // just above: (99 * 255) / 100 = 252
        {800, 800, 0xFFFF0000},   // the maximum: pure red
        {5000, 800, 0xFFFF0000},  // above the maximum clamps
        {7, 7, 0xFFFFFFFF},       // no eighth to fade over
        {0, 0, 0xFFFFFFFF},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_Mfu) + "/" + std::to_string(c.m_Max));
        EXPECT_EQ(DHeader::MfuColour(c.m_Mfu, c.m_Max), c.m_Colour);
    }
}

TEST_F(DHeaderTest, RefreshShowsTheNameCountersAndTheTime)
{
    m_Client->m_Name = u"Aldric";
    m_Header->Refresh();
    EXPECT_EQ(m_Header->GetNameLabel()->GetText(), u"Aldric");
    // Only the slash between the two numbers is checked, so the test does not depend on the
    // fixture's amounts.
    EXPECT_EQ(m_Header->GetFluxLabel()->GetText().find(u'/') != std::u16string::npos, true);
    // No sun element: the time at 0.
    EXPECT_EQ(m_Header->GetTimeWindow()->GetText(), u"00:00");
}

TEST_F(DHeaderTest, PowerButtonsShowOwnThenGeneralPowersUpToEight)
{
    // The count is static and shared by all avatars, so it is put back at the end. The loop uses
    // only EXPECT, because a fatal assertion would return before that and leave the changed count
    // to later tests.
    const int32_t savedCount = CAvatarPlayer::s_GeneralPowersCount;
    struct TCase
    {
        int32_t m_Own;
        int32_t m_General;
        std::vector<int32_t> m_Slots;
    } cases[] = {
        {2, 3, {0, 1, 4, 5, 6}},
        {4, 5, {0, 1, 2, 3, 4, 5, 6, 7}},
        {0, 0, {}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_Own) + " own, " + std::to_string(c.m_General) + " general");
        m_Client->SetCharAttributeUnchecked(CAvatarPlayer::c_NumPowersAttribute, uint8_t(c.m_Own));
        CAvatarPlayer::s_GeneralPowersCount = c.m_General;
        m_Header->Refresh();
        for (int32_t k = 0; k < DHeader::c_PowerButtons; ++k)
        {
            const bool shown = size_t(k) < c.m_Slots.size();
            EXPECT_EQ(m_Header->GetPowerButton(k)->IsVisible(), shown) << k;
            if (shown)
            {
                EXPECT_FALSE(m_Header->GetPowerButton(k)->GetText().empty());
                // A button's position and its slot differ as soon as there are fewer than four own
                // powers, so the slot is what has to be used to pick a power.
                EXPECT_EQ(m_Header->GetPowerSlot(k), c.m_Slots[size_t(k)]) << k;
            }
        }
    }
    CAvatarPlayer::s_GeneralPowersCount = savedCount;
}

TEST_F(DHeaderTest, APowerButtonPressesAloneAndTheTargetCursorShows)
{
    m_Client->SetCharAttributeUnchecked(CAvatarPlayer::c_NumPowersAttribute, 2);
    m_Header->Refresh();
    // Button 1 is pressed first, so that pressing button 0 has something to release.
    m_Header->OnNotify(m_Header->GetPowerButton(1), DButton::c_ClickEvent, 0);
    m_Header->OnNotify(m_Header->GetPowerButton(0), DButton::c_ClickEvent, 0);
    EXPECT_TRUE(m_Header->GetPowerButton(0)->IsDown());
    EXPECT_FALSE(m_Header->GetPowerButton(1)->IsDown());
    EXPECT_EQ(m_Controller->GetCursorIndex(), DHeader::c_TargetCursor);
    m_Header->ReleaseModeButtons();
    EXPECT_FALSE(m_Header->GetPowerButton(0)->IsDown());
}

TEST_F(DHeaderTest, ShownNoticesAndChatReachTheChatBox)
{
    TMMIMessageRecord record;
    record.m_Text = u"A notice";
    // Marks the notice for the chat box too. It should arrive in channel 0 and show on the first
    // history line.
    record.m_Chat = true;
    EXPECT_TRUE(m_Controller->ShowMessage(record));
    ASSERT_FALSE(m_Chat->GetChannel(0).m_Lines.empty());
    EXPECT_EQ(m_Chat->GetChannel(0).m_Lines.back()->m_Text, u"A notice");
    EXPECT_EQ(m_Chat->GetHistoryLine(0)->IsVisible(), true);
}

TEST_F(DHeaderTest, ThePlayerInfoButtonOpensThePlayersOwnGeneralInformationPage)
{
    DInfoDialog* dialog = m_Controller->GetInfoDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_FALSE(dialog->IsOpen());
    m_Header->OnNotify(m_Header->GetPlayerInfoButton(), DButton::c_ClickEvent, 0);
    ASSERT_TRUE(dialog->IsOpen());
    // The player is held as the dialog's non-player id, and the element id stays null. Code that
    // asks the dialog whom it is about has to look at both.
    EXPECT_EQ(dialog->GetElementID(), NullElementID);
    EXPECT_EQ(dialog->GetNonPlayerID(), m_Client->GetUniqueID());
    ASSERT_EQ(dialog->GetCurrentPage(), dialog->GetPage(dtGeneralInfo));
    EXPECT_EQ(dialog->GetCurrentPage()->GetParameter(), 4) << "the player's own page";
    // The test takes no tick lock around OnNotify, so this shows that opening the dialog from the
    // button brings no complaint about a missing one.
    EXPECT_EQ(LogCount("without the tick lock"), 0u);
}
