/*
 * Drives the login window through a running controller: which login is remembered and how its
 * password is stored, what a server status reply changes on the screen, and how often the status
 * is asked for. The fixture moves the configuration folder into the test's install, writes the
 * settings and starts the controller with a login call that records names and passwords. The
 * settings and the connection file have to be written before the start, as the window takes its
 * stored login and status path from them. Tests then call the window's handlers directly or let
 * the clock advance.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "faceplate/mmi/DWndConnect.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DSysDlg.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/files/Profile.h"
#include "platform/http/tests/CLoopbackHttpServer.h"
#include "platform/secret/CUserSecret.h"

namespace
{
// The login window of the sample window set, its key folder in the test's install, the
// controller's login replaced. The test thread calls into the window while the interface
// thread's loop is idle.
class DWndConnectTest : public TMMIFixture
{
protected:
    void SetUp() override
    {
        TMMIFixture::SetUp();
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        // Copied before setenv, which may make the pointer from getenv invalid.
        m_PreviousConfig = previous ? previous : "";
        // Keeps a variable that was unset apart from one that was set but empty, so that TearDown
        // can restore either.
        m_HadConfig = previous != nullptr;
        setenv("XDG_CONFIG_HOME", (m_Root / "config").c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(UseSampleWindowSet());
        // No web host answers: requests fail at once.
        WriteDataFile("Connection.ini", "[connection]\nServer=127.0.0.1:9\nSrvStatusUrl=/status.txt\n");
    }
    void TearDown() override
    {
        if (m_Controller && m_Controller->IsThreadRunning())
            Pump();
        TMMIFixture::TearDown();
        if (m_HadConfig)
            setenv("XDG_CONFIG_HOME", m_PreviousConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    // May be called again within a test: each call writes the settings anew and fetches the login
    // window again, so child pointers from an earlier start must not be kept.
    void StartWith(const std::string& settings)
    {
        WriteSettings("", "[Sound]\nActive=0\n" + settings);
        ASSERT_TRUE(Start());
        m_Connect = dynamic_cast<DWndConnect*>(m_Controller->GetLoginWindow());
        ASSERT_NE(m_Connect, nullptr);
        // Notes each login as name/password and answers at once with code 3, so a test sees what
        // the window would have sent.
        m_Controller->SetLoginCall([this](const TMMILoginRequest& request, TMMILoginAnswer& answer) {
            m_Logins.push_back(request.m_Name + "/" + request.m_Password);
            answer = TMMILoginAnswer{};
            answer.m_Code = 3;
        });
    }
    static std::string Setting(const char* key)
    {
        // A missing key reads as -, a key stored empty as an empty string; the tests tell the two
        // apart.
        return GetPrivateProfileStdString("Connect", key, "-", DMMIHandler::c_SettingsFile);
    }
    bool DialogAsked() const
    {
        // A dialog that is fading out has had its answer and does not count, nor does one that
        // belongs to another window.
        DSysDlg* dialog = m_Controller->GetCurrentSysDlg();
        return dialog && dialog->IsVisible() && dialog->GetEffect() != DWnd::efFadeOut &&
               dialog->GetOwner() == m_Connect;
    }

    // The refused request's reply reaches the window (real time, bounded).
    void WaitUntilAnswered()
    {
        // Gives up after 100 rounds of 10 ms without a failure, so a request that gets no reply
        // does not hold up the test.
        for (int i = 0; i < 100 && m_Connect->GetPendingRequests() > 0; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Pump();
        }
    }

    DWndConnect* m_Connect = nullptr;
    std::vector<std::string> m_Logins;
    std::string m_PreviousConfig;
    bool m_HadConfig = false;
};
}  // namespace

TEST_F(DWndConnectTest, TheWindowShowsItsChildrenTheClientVersionAndFocusesTheName)
{
    WriteDataFile("Core/DatVersion.ini", "[All]\nVersion=5\n");
    ASSERT_TRUE(m_Core.GetConfiguration()->AddIniFile("../DataFiles/Core/DatVersion.ini"));
    StartWith("");
    ASSERT_TRUE(m_Connect->GetNameBox() && m_Connect->GetPasswordBox() && m_Connect->GetSaveButton() &&
                m_Connect->GetOkButton() && m_Connect->GetCancelButton() && m_Connect->GetClientVersionLabel());
    // The build number 5 from the file added above is padded to three digits.
    EXPECT_EQ(m_Connect->GetClientVersionLabel()->GetValueLabel()->GetText(), u"1.01.005");
    EXPECT_EQ(m_Controller->GetFocusWindow(), m_Connect->GetNameBox());
    EXPECT_EQ(m_Connect->GetStatusPath(), u"/status.txt");
    // The controller's login screen and status sink.
    EXPECT_TRUE(m_Controller->HasLoginScreen());
    // Tab moves between the boxes.
    m_Connect->OnNotify(m_Connect->GetNameBox(), 6, 9);
    EXPECT_EQ(m_Controller->GetFocusWindow(), m_Connect->GetPasswordBox());
    m_Connect->OnNotify(m_Connect->GetPasswordBox(), 6, 9);
    EXPECT_EQ(m_Controller->GetFocusWindow(), m_Connect->GetNameBox());
}

TEST_F(DWndConnectTest, TheSaveButtonDecidesWhatIsRememberedAndWhenTheWarningIsAsked)
{
    std::string sealed;
    {
        setenv("XDG_CONFIG_HOME", (m_Root / "config").c_str(), 1);
        // Sealed with the key folder that the window will use; with another key it could not open
        // the stored password.
        ASSERT_TRUE(CUserSecret().Protect("secret1", sealed));
    }
    const struct
    {
        const char* m_Name;
        std::string m_Stored;  // settings.ini [Connect] lines
        bool m_PressSave;      // the user presses Save before OK
        int m_Answer;          // the warning's button; -1 when none is expected
        bool m_SavedShown;
        std::string m_Login;
        // A dash when the key is missing, empty when OK has cleared it.
        std::string m_NameAfter;
        bool m_PasswordKept;
    } cases[] = {
        {"nothing stored, OK clears both keys", "", false, -1, false, "bob/pw", "", false},
        {"a stored login comes back and is kept without asking",
         "[Connect]\nName=ann\nPassword=" + sealed + "\n", false, -1, true, "ann/secret1", "ann", true},
        {"a clear-text password is taken as it is and sealed", "[Connect]\nName=ann\nPassword=plain2\n", false, -1,
         true, "ann/plain2", "ann", true},
        {"Save pressed in this showing asks; yes stores", "", true, 0, false, "bob/pw", "bob", true},
        {"Save pressed in this showing asks; no stores nothing", "", true, 1, false, "bob/pw", "-", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Logins.clear();
        StartWith(c.m_Stored);
        EXPECT_EQ(m_Connect->GetSaveButton()->IsDown(), c.m_SavedShown);
        // A stored login leaves the boxes alone, so that the login recorded below can only come
        // from the settings.
        if (!c.m_SavedShown)
        {
            m_Connect->GetNameBox()->SetText(u"bob");
            m_Connect->GetPasswordBox()->SetText(u"pw");
        }
        if (c.m_PressSave)
            m_Connect->GetSaveButton()->SetPressed(true);
        m_Connect->OnNotify(m_Connect->GetOkButton(), 2, 0);
        EXPECT_EQ(DialogAsked(), c.m_Answer >= 0);
        if (c.m_Answer >= 0)
        {
            EXPECT_TRUE(m_Logins.empty()) << "nothing before the answer";
            // The answer goes straight to the window under the warning's cookie. The login follows
            // for yes and for no; only what is stored differs.
            m_Connect->OnSysDlgResult(c.m_Answer, DWndConnect::c_SaveWarningCookie);
        }
        EXPECT_EQ(m_Logins, std::vector<std::string>{c.m_Login});
        EXPECT_EQ(Setting("Name"), c.m_NameAfter);
        const std::string password = Setting("Password");
        std::string opened;
        if (c.m_PasswordKept)
        {
            // Never in clear: the stored value opens to the password.
            EXPECT_EQ(password.find(c.m_Login.substr(c.m_Login.find('/') + 1)), std::string::npos);
            ASSERT_TRUE(CUserSecret().Unprotect(password, opened));
            EXPECT_EQ(opened, c.m_Login.substr(c.m_Login.find('/') + 1));
        }
        else
        {
            // Name and password share one fate here: cleared by OK both read empty, and after a no
            // both read as a dash, since neither was written.
            EXPECT_EQ(password, c.m_NameAfter);
        }
    }
}

// The cases run in order on one window, and the last depends on the one before: a compatible reply
// has already come, so the mismatch only changes the colour. It carries the client's own
// compatibility value; what differs is the minor number, 2 in place of 1, and the offline flag.
TEST_F(DWndConnectTest, TheStatusShowsCompatibilityAndTheMismatchDialogComesOnce)
{
    StartWith("");
    const uint32_t mine = m_Core.GetCompatibilityValue();
    const struct
    {
        const char* m_Name;
        bool m_Ok;
        int32_t m_Major, m_Minor, m_Build;
        uint32_t m_Compatibility;
        bool m_Online;
        const char16_t* m_Version;  // null: unchanged
        uint32_t m_Colour;
        bool m_Dialog;
    } cases[] = {
        {"a failed reply changes nothing", false, 2, 0, 0, 0, false, nullptr, 0, false},
        {"another build is still compatible", true, 1, 1, 7, mine, true, u"1.01.007", DWndConnect::c_Compatible,
         false},
        {"a later mismatch raises no dialog", true, 1, 2, 7, mine, false, u"1.02.007", DWndConnect::c_Incompatible,
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        DLabel* version = m_Connect->GetServerVersionLabel()->GetValueLabel();
        const std::u16string before = version->GetText();
        // Taken before the call, as the reply is handed in directly. A failed reply counts as an
        // answer too and lowers the count by one.
        const int32_t pending = m_Connect->GetPendingRequests();
        m_Connect->OnServerStatus(c.m_Ok, c.m_Major, c.m_Minor, c.m_Build, c.m_Compatibility, c.m_Online, u"Hello");
        EXPECT_EQ(m_Connect->GetPendingRequests(), pending - 1);
        if (c.m_Version)
        {
            EXPECT_EQ(version->GetText(), c.m_Version);
            EXPECT_EQ(version->GetTextColor(), c.m_Colour);
            EXPECT_EQ(m_Controller->GetMotdLabel()->GetText(), u"Hello");
        }
        else
        {
            EXPECT_EQ(version->GetText(), before);
        }
        EXPECT_EQ(DialogAsked(), c.m_Dialog);
    }
}

TEST_F(DWndConnectTest, AFirstIncompatibleReplyRaisesTheDialog)
{
    StartWith("");
    // Version 1.1 fits, so it is the compatibility value, one too high, that makes this reply
    // incompatible. As the window's first reply it raises the dialog.
    m_Connect->OnServerStatus(true, 1, 1, 3, m_Core.GetCompatibilityValue() + 1, true, u"");
    EXPECT_TRUE(DialogAsked());
    EXPECT_EQ(m_Connect->GetServerVersionLabel()->GetValueLabel()->GetTextColor(), DWndConnect::c_Incompatible);
}

// The interface timer polls in the login state; the web host is a loopback server.
TEST_F(DWndConnectTest, OnePollAtATimeAndOnlyEveryTwentySeconds)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.Start());
    server.Serve("/status.txt", 200, "text/plain", "ServerOk=1\nServerData=1.1.7.0\nTimeDiff=3\nMOTD=\"Hi\"\n");
    server.Stall("/stalled.txt");
    const struct
    {
        const char* m_Name;
        const char* m_Path;
        // The waits of one path add up: asked first within 250 ms, still once at 19250 ms, and
        // twice by 20500 ms, when 20 s have passed since the first.
        uint32_t m_Wait;
        size_t m_Requests;
    } cases[] = {
        {"the first tick asks", "/status.txt", 250, 1},
        {"an answered poll waits 20 s", "/status.txt", 19000, 1},
        {"then asks again", "/status.txt", 1250, 2},
        {"a stalled one is never asked twice", "/stalled.txt", 60000, 1},
    };
    std::string path;
    size_t base = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Only a new path restarts the controller; with the same one the window and its clock go
        // on, which the 20 s cases need.
        if (path != c.m_Path)
        {
            path = c.m_Path;
            // The server's list keeps growing, so requests are counted from here: the stalled path
            // starts at 2 and may only reach 3.
            base = server.Requests().size();
            WriteDataFile("Connection.ini", "[connection]\nServer=" + server.HostText() + "\nSrvStatusUrl=" + path + "\n");
            StartWith("");
        }
        Advance(c.m_Wait);
        // This wait ends as soon as the count is reached. The next one has to time out, which
        // shows that no further poll was sent.
        EXPECT_TRUE(server.WaitForRequests(base + c.m_Requests, 5000));
        // No more than that.
        EXPECT_FALSE(server.WaitForRequests(base + c.m_Requests + 1, 200));
        WaitUntilAnswered();
    }
    server.Stop();
}
