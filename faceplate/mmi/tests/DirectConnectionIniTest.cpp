/*
 * Checks WriteDirectConnectionIni, ParseDirectAccount and WritePrivateProfileInt on real files in
 * the fixture's data directory. SetUp puts the sample Connection.ini there before each test. A
 * test then calls a writer with a relative path and looks at the outcome key by key through the
 * profile reader, or as the raw bytes of the file. The raw comparison is what shows that a write
 * leaves comments, order and unrelated sections alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "bedrock/core/tests/TEngineDataFixture.h"
#include "faceplate/mmi/DirectConnectionIni.h"
#include "faceplate/mmi/WritePrivateProfileInt.h"
#include "platform/files/Profile.h"

namespace
{
// Has to lead to the same file as m_Root / DataFiles / Connection.ini, which Text() opens without
// the profile functions.
constexpr const char* c_File = "../DataFiles/Connection.ini";
const std::string c_Sample =
    "; the sample\n[connection]\nServerAddr=127.0.0.1\nServerPort=7878\nDemoDirectServer=UNKNOWN\n[Other]\nKept=1\n";

class DirectConnectionIniTest : public TEngineDataFixture
{
protected:
    void SetUp() override
    {
        TEngineDataFixture::SetUp();
        WriteDataFile("Connection.ini", c_Sample);
    }
    std::string Text() const
    {
        // Binary mode keeps the line ends as they are on disk, so the text can be compared byte
        // for byte.
        std::ifstream in(m_Root / "DataFiles" / "Connection.ini", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Read(const char* section, const char* key) const
    {
        // The default "-" marks a missing key and cannot be mistaken for an empty value.
        return GetPrivateProfileStdString(section, key, "-", c_File);
    }
};
}  // namespace

TEST_F(DirectConnectionIniTest, DirectAccountsWriteTheirSectionWithPortsAndElementIds)
{
    // Ports go up by one and element ids by 0x2000 with the account number. From admin1 to admin10
    // is 9 steps: 1340 + 9 = 1349, and 0x6000 + 9 x 0x2000 = 0x18000 in the low part of the id.
    const struct
    {
        const char* m_Account;
        const char* m_LocalPort;
        const char* m_ElementId;
        const char* m_ServerPort;
    } cases[] = {
        {"guest3", "1442", "0x50002a000", "7878"},  // 5 << 32 + 0x26000 + 2 x 8192
        {"guest1", "1440", "0x500026000", "7878"},
        {"admin1", "1340", "0x500006000", "5891"},
        {"admin10", "1349", "0x500018000", "5891"},
        {"offline20", "1259", "0x500036000", "6879"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Account);
        // The file is not reset between accounts, so each write also has to cope with the sections
        // left by the ones before.
        ASSERT_TRUE(WriteDirectConnectionIni("10.0.0.7", test.m_Account, c_File));
        EXPECT_EQ(Read("connection", "DemoDirectServer"), "10.0.0.7");
        EXPECT_EQ(Read(test.m_Account, "ServerAddr"), "10.0.0.7");
        EXPECT_EQ(Read(test.m_Account, "LocalPort"), test.m_LocalPort);
        EXPECT_EQ(Read(test.m_Account, "ElementID"), test.m_ElementId);
        EXPECT_EQ(Read(test.m_Account, "ServerPort"), test.m_ServerPort);
    }
    // What the login does not write stays as it was.
    EXPECT_EQ(Read("connection", "ServerPort"), "7878");
    EXPECT_EQ(Read("Other", "Kept"), "1");
    EXPECT_NE(Text().find("; the sample"), std::string::npos);
}

TEST_F(DirectConnectionIniTest, TheIdKeysOfTheFileAreUsed)
{
    // The id keys stand in repeated connection sections, one of them spelled with a capital, and
    // must still be found.
    WriteDataFile("Connection.ini", c_Sample + "[connection]\nDemoDirectServerID=7\n[Connection]\nFirstGuestID=0x40000\n");
    ASSERT_TRUE(WriteDirectConnectionIni("h", "guest2", c_File));
    // guest2 is one step past the first guest: 7 << 32 + 0x40000 + 1 x 0x2000.
    EXPECT_EQ(Read("guest2", "ElementID"), "0x700042000");
}

TEST_F(DirectConnectionIniTest, OtherNamesWriteOnlyTheDirectServer)
{
    // Numbers out of range, missing digits, signs, spaces, other case and text before or after all
    // disqualify a name. guest0064097 is 64097 without its zeros, and 1439 + 64097 = 65536 is one
    // past the last port.
    const char* const names[] = {
        "admin11",
        "admin0",
        "offline21",
        "offline0",
        "guest0",
        "guest-1",
        "guest",
        "bob",
        "",
        "Guest3",
        "guest3x",
        "guest 3",
        "guest+3",
        "guest3]\n[connection]",
        "guest3]",
        "xguest3",
        "guest99999",
        "guest0064097",
    };
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        WriteDataFile("Connection.ini", c_Sample);
        // A name that is no direct account is not a failure: the call returns true and just the
        // server address changes.
        EXPECT_TRUE(WriteDirectConnectionIni("10.0.0.8", name, c_File));
        EXPECT_EQ(Text(), "; the sample\n[connection]\nServerAddr=127.0.0.1\nServerPort=7878\n"
                          "DemoDirectServer=10.0.0.8\n[Other]\nKept=1\n");
    }
}

TEST_F(DirectConnectionIniTest, AccountNamesParseAsDigitsOnlyWithinTheLimits)
{
    const struct
    {
        const char* m_Name;
        bool m_Direct;
        TDirectAccount::TKind m_Kind;
        int32_t m_Number;
    } cases[] = {
        {"guest1", true, TDirectAccount::daGuest, 1},
        {"guest64096", true, TDirectAccount::daGuest, 64096},  // local port 65535
        {"guest64097", false, TDirectAccount::daGuest, 0},
        {"guest007", true, TDirectAccount::daGuest, 7},
        {"admin10", true, TDirectAccount::daAdmin, 10},
        {"offline20", true, TDirectAccount::daOffline, 20},
        {"guest1234567890", false, TDirectAccount::daGuest, 0},
        {"admin", false, TDirectAccount::daAdmin, 0},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        const std::optional<TDirectAccount> account = ParseDirectAccount(test.m_Name);
        ASSERT_EQ(account.has_value(), test.m_Direct);
        // A refused name has no kind or number, so those two columns of its row are not read.
        if (!account)
            continue;
        EXPECT_EQ(account->m_Kind, test.m_Kind);
        EXPECT_EQ(account->m_Number, test.m_Number);
    }
}

TEST_F(DirectConnectionIniTest, AnAddressThatWouldStartALineOfItsOwnIsRefused)
{
    EXPECT_FALSE(WriteDirectConnectionIni("1.2.3.4\n[guest3]\nServerPort=1", "guest3", c_File));
    // The whole text is compared because DemoDirectServer must not have been written before the
    // refusal either.
    EXPECT_EQ(Text(), c_Sample);
}

TEST_F(DirectConnectionIniTest, TheOwnerMayReadAndWriteTheFileAfterwardsAndOtherBitsStay)
{
    const std::filesystem::path path = m_Root / "DataFiles" / "Connection.ini";
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_TRUE(WriteDirectConnectionIni("10.0.0.9", "guest1", c_File));
    struct stat info = {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // 0444 with the owner's read and write bits (0600) added gives 0644.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(Read("guest1", "LocalPort"), "1440");
}

TEST_F(DirectConnectionIniTest, IntegersAreWrittenAsDecimalText)
{
    // The smallest value is spelled as a subtraction because 2147483648 does not fit an int, and
    // the list needs a single type.
    for (const int32_t value : {0, 42, -7, 2147483647, -2147483647 - 1})
    {
        SCOPED_TRACE(value);
        ASSERT_TRUE(WritePrivateProfileInt("General", "Version", value, "../DataFiles/Settings.ini"));
        // Section, key and file name are all asked for in another case than they were written in.
        EXPECT_EQ(GetPrivateProfileStdString("general", "VERSION", "-", "../DataFiles/settings.ini"),
                  std::to_string(value));
    }
    // A closing bracket would end the section header early, so the name is refused.
    EXPECT_FALSE(WritePrivateProfileInt("Bad]", "Version", 1, "../DataFiles/Settings.ini"));
}
