/*
 * Checks the parsers that turn the text of a web reply into a struct: server status, clan info,
 * create result and player lookup. Apart from the test of quoted text, these are tables of reply
 * texts beside the fields they should give, with a loop that parses a row and compares. In all
 * four structs m_Ok tells that the reply could be read, not that the server reported success.
 * Numbers read before a failure can stay in the struct, so the status and create tables also pin
 * down what a refused reply holds.
 */
#include <gtest/gtest.h>
#include <string>
#include "faceplate/mmi/MMIHtmlReplies.h"

namespace
{
// The parsers are given the raw reply, so a key has to be found behind these header lines too.
const std::string c_Headers = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

struct TStatusCase
{
    const char* m_Name;
    std::string m_Reply;
    TServerStatusReply m_Expected;
};

TEST(MMIHtmlRepliesTest, StatusRepliesGiveTheirPartsInOrderAndStopAtTheFirstMissingOne)
{
    // The parts are read in the order ServerOk, ServerData, TimeDiff, MOTD, and the first that
    // fails leaves itself and what follows at zero, false or empty. So "1.2.3" without a fourth
    // number still gives 1, 2 and 3, but the good TimeDiff=3 behind it no longer sets m_Online.
    // m_Online comes from TimeDiff and not from the value of ServerOk: 19 with ServerOk=0 is
    // online, 25 with ServerOk=1 is not. The fourth number is hexadecimal, so the nine digits of
    // 123456789 need more than 32 bits.
    const TStatusCase cases[] = {
        {"whole", c_Headers + "ServerOk=1\nServerData=1.1.7.1a\nTimeDiff=3\nMOTD=\"Welcome\"\n", {true, 1, 1, 7, 0x1a, true, u"Welcome"}},
        {"a late server is offline even when ok", "ServerOk=1 ServerData=2.0.13.ff TimeDiff=25 MOTD=\"\"", {true, 2, 0, 13, 0xff, false, u""}},
        {"19 is still online", "ServerOk=0 ServerData=1.0.0.0 TimeDiff=19 MOTD=\"x\"", {true, 1, 0, 0, 0, true, u"x"}},
        {"hexadecimal with 0x", "ServerOk=1 ServerData=1.2.3.0x1A TimeDiff=0 MOTD=\"m\"", {true, 1, 2, 3, 0x1a, true, u"m"}},
        {"keys in the headers count", "HTTP/1.0 200 OK\r\nX-Status: ServerOk=1\r\n\r\nServerData=1.1.1.1 TimeDiff=1 MOTD=\"h\"", {true, 1, 1, 1, 1, true, u"h"}},
        {"no ServerOk", "ServerData=1.1.7.1a TimeDiff=3 MOTD=\"m\"", {false, 0, 0, 0, 0, false, u""}},
        {"ServerOk not a number", "ServerOk=yes ServerData=1.1.7.1a TimeDiff=3 MOTD=\"m\"", {false, 0, 0, 0, 0, false, u""}},
        {"minor not a number", "ServerOk=1 ServerData=1.x TimeDiff=3 MOTD=\"m\"", {false, 1, 0, 0, 0, false, u""}},
        {"no compatibility", "ServerOk=1 ServerData=1.2.3 TimeDiff=3 MOTD=\"m\"", {false, 1, 2, 3, 0, false, u""}},
        {"compatibility beyond 32 bits", "ServerOk=1 ServerData=1.2.3.123456789 TimeDiff=3 MOTD=\"m\"", {false, 1, 2, 3, 0, false, u""}},
        {"build beyond int", "ServerOk=1 ServerData=1.2.99999999999.1 TimeDiff=3 MOTD=\"m\"", {false, 1, 2, 0, 0, false, u""}},
        {"no TimeDiff", "ServerOk=1 ServerData=1.2.3.4 MOTD=\"m\"", {false, 1, 2, 3, 4, false, u""}},
        {"no MOTD", "ServerOk=1 ServerData=1.2.3.4 TimeDiff=3", {false, 1, 2, 3, 4, true, u""}},
        {"MOTD unquoted", "ServerOk=1 ServerData=1.2.3.4 TimeDiff=3 MOTD=hello", {false, 1, 2, 3, 4, true, u""}},
        {"MOTD unclosed", "ServerOk=1 ServerData=1.2.3.4 TimeDiff=3 MOTD=\"hello", {false, 1, 2, 3, 4, true, u""}},
        {"empty", "", {false, 0, 0, 0, 0, false, u""}},
    };
    for (const TStatusCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        const TServerStatusReply got = ParseServerStatusReply(test.m_Reply);
        EXPECT_EQ(got.m_Ok, test.m_Expected.m_Ok);
        EXPECT_EQ(got.m_Major, test.m_Expected.m_Major);
        EXPECT_EQ(got.m_Minor, test.m_Expected.m_Minor);
        EXPECT_EQ(got.m_Build, test.m_Expected.m_Build);
        EXPECT_EQ(got.m_Compatibility, test.m_Expected.m_Compatibility);
        EXPECT_EQ(got.m_Online, test.m_Expected.m_Online);
        EXPECT_EQ(got.m_Motd, test.m_Expected.m_Motd);
    }
}

TEST(MMIHtmlRepliesTest, QuotedValuesAreUtf8AndCutTo1997Bytes)
{
    // The literal is split before the e because a \x escape takes in all the hex digits that
    // follow it, and \x9Fe would be read as a single escape.
    const TServerStatusReply accented =
        ParseServerStatusReply("ServerOk=1 ServerData=1.1.1.1 TimeDiff=0 MOTD=\"Gr\xC3\xBC\xC3\x9F"
                               "e \xE2\x82\xAC\"");
    EXPECT_TRUE(accented.m_Ok);
    EXPECT_EQ(accented.m_Motd, u"Gr\u00FC\u00DFe \u20AC");

    // The text is longer than the limit but its quote is closed, so the reply is accepted and the
    // text shortened, not refused.
    const std::string longText(3000, 'a');
    const TServerStatusReply cut = ParseServerStatusReply("ServerOk=1 ServerData=1.1.1.1 TimeDiff=0 MOTD=\"" +
                                                          longText + "\" ServerOk=2");
    EXPECT_TRUE(cut.m_Ok);
    // An 'a' is one byte and one UTF-16 unit, so the size in units can be compared with a limit in
    // bytes.
    EXPECT_EQ(cut.m_Motd.size(), c_MaxQuotedBytes);

    // A cut inside a character leaves a replacement, never half a character.
    std::string euros = "ServerOk=1 ServerData=1.1.1.1 TimeDiff=0 MOTD=\"";
    // 1996 letters and the first of the euro sign's three bytes make 1997, so the cut falls right
    // after \xE2.
    euros.append(1996, 'b');
    euros.append("\xE2\x82\xAC\"");
    const TServerStatusReply split = ParseServerStatusReply(euros);
    ASSERT_TRUE(split.m_Ok);
    EXPECT_EQ(split.m_Motd.substr(0, 1996), std::u16string(1996, u'b'));
    // How many replacement characters stand for the broken one is left open: one or more will do,
    // as long as nothing else is there.
    const std::u16string tail = split.m_Motd.substr(1996);
    EXPECT_FALSE(tail.empty());
    EXPECT_EQ(tail.find_first_not_of(u'\uFFFD'), std::u16string::npos);
}

TEST(MMIHtmlRepliesTest, ClanRepliesNeedAPlayerIdAndClosedQuotes)
{
    // PlayerID is hexadecimal, with or without 0x, and is the one key that has to be there; the
    // names may be missing or come before it. A name key that is present needs a quoted and closed
    // value, or the whole reply is refused. 12345678901234567 has 17 hex digits and does not fit
    // in 64 bits.
    const struct
    {
        const char* m_Reply;
        bool m_Ok;
        uint64_t m_Id;
        const char16_t* m_Clan;
        const char16_t* m_Full;
    } cases[] = {
        {"PlayerID=50002A000 ClanName=\"Oak\" FullName=\"Order of the Oak\"", true, 0x50002A000, u"Oak",
         u"Order of the Oak"},
        {"PlayerID=0x6000", true, 0x6000, u"", u""},
        {"ClanName=\"Oak\" PlayerID=6000", true, 0x6000, u"Oak", u""},
        {"ClanName=\"Oak\"", false, 0, u"", u""},
        {"PlayerID=zz ClanName=\"Oak\"", false, 0, u"", u""},
        {"PlayerID=12345678901234567 ClanName=\"Oak\"", false, 0, u"", u""},
        {"PlayerID=6000 ClanName=\"Oak", false, 0x6000, u"", u""},
        {"PlayerID=6000 FullName=Oak", false, 0x6000, u"", u""},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Reply);
        const TClanInfoReply got = ParseClanInfoReply(test.m_Reply);
        EXPECT_EQ(got.m_Ok, test.m_Ok);
        // Refused rows are compared by m_Ok alone, so the ids and names given for them in the
        // table decide nothing.
        if (!test.m_Ok)
            continue;
        EXPECT_EQ(got.m_Player.Get64(), test.m_Id);
        EXPECT_EQ(got.m_ClanName, test.m_Clan);
        EXPECT_EQ(got.m_FullName, test.m_Full);
    }
}

TEST(MMIHtmlRepliesTest, CreateRepliesNeedBothKeys)
{
    // The number after Ok is handed on as m_Result with its sign, so -3 with a closed text is a
    // reply that was read and m_Ok is true. When Ok=1 comes without a closed ResultStr, m_Ok is
    // false while m_Result keeps the 1.
    const struct
    {
        const char* m_Reply;
        bool m_Ok;
        int32_t m_Result;
        const char16_t* m_Text;
    } cases[] = {
        {"Ok=1\nResultStr=\"Created\"", true, 1, u"Created"},
        {"Ok=-3 ResultStr=\"Name taken\"", true, -3, u"Name taken"},
        {"Ok=1", false, 1, u""},
        {"ResultStr=\"Created\"", false, 0, u""},
        {"Ok=x ResultStr=\"Created\"", false, 0, u""},
        {"Ok=1 ResultStr=\"Created", false, 1, u""},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Reply);
        const TCreateResultReply got = ParseCreateResultReply(test.m_Reply);
        EXPECT_EQ(got.m_Ok, test.m_Ok);
        EXPECT_EQ(got.m_Result, test.m_Result);
        EXPECT_EQ(got.m_Text, test.m_Text);
    }
}

TEST(MMIHtmlRepliesTest, LookupsTakeOnlyAPlayersOwnId)
{
    // The hex digits above the low 32 bits are the high part: 50002A000 is 5 and 0x2A000,
    // FF00002000 has 255, and 10000002000 has 256, one too many. Zero and a missing number are
    // refused, and the key is matched by case, so "PlayerId" is not found.
    const struct
    {
        const char* m_Reply;
        bool m_Ok;
        uint64_t m_Id;
    } cases[] = {
        {"PlayerID=50002A000", true, 0x50002A000},
        {"PlayerID=FF00002000", true, 0xFF00002000},
        {"PlayerID=10000002000", false, 0},  // high part above 255
        {"PlayerID=50002A001", false, 0},    // an element of the player, not the player
        {"PlayerID=0", false, 0},
        {"PlayerID=", false, 0},
        {"PlayerId=6000", false, 0},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Reply);
        const TPlayerLookupReply got = ParsePlayerLookupReply(test.m_Reply);
        EXPECT_EQ(got.m_Ok, test.m_Ok);
        if (test.m_Ok)
        {
            EXPECT_EQ(got.m_Player.Get64(), test.m_Id);
        }
    }
}
}  // namespace
