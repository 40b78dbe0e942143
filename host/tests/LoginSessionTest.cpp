/*
 * Runs one whole login session without a preset player and checks it from the outside. The
 * fixture's set-up turns the player id off, the test writes an input script that types a name and
 * password into the login window, and Play runs host and server with it. The returned exit codes,
 * host output, server record and logs are then searched for what must and must not appear.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include "host/tests/HostSessionFixture.h"

// The host without --player-id on its headless interface: the login window logs in as a
// player would, through an input script, against the scripted server's login.
namespace
{
class LoginSessionTest : public HostSessionFixture
{
protected:
    void SetUp() override
    {
        HostSessionFixture::SetUp();
        std::filesystem::create_directories(m_Root / "run");
        m_WithPlayerId = false;
    }
    std::string WriteScript(const std::string& text)
    {
        const std::filesystem::path file = m_Root / "login.uis";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before its path reaches the host.
        std::ofstream(file, std::ios::trunc) << text;
        return file.string();
    }
};
}  // namespace

TEST_F(LoginSessionTest, TheLoginWindowLogsInReachesTheGameAndShowsNoPassword)
{
    // The same constant is typed by the script and searched for afterwards, so the two cannot
    // drift apart.
    const std::string password = "Sesame-4711";
    m_HostArguments = {"--input-script", WriteScript("wait-state 1 timeout=30000\n"
                                                     "wait-shown \"Connect Ok btn\"\n"
                                                     "click \"Connect Name Input\"\n"
                                                     "type \"ann\"\n"
                                                     "click \"Connect Password Input\"\n"
                                                     "type \"" +
                                                     password +
                                                     "\"\n"
                                                     "click \"Connect Ok btn\"\n"
                                                     "wait-state 4 timeout=60000\n"
                                                     "wait-shown \"SysDlg Window\" timeout=120000\n"
                                                     "click \"SysDlg Button\" 0\n")};
    const TRun run = Play("login-handshake.scn");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    // State 2 must not be passed through: "1,2,3,4" does not contain this text.
    EXPECT_NE(run.m_HostOutput.find("interface states reached 1,3,4"), std::string::npos);
    // The space after the stars ends the field, so anything trailing the mask fails.
    EXPECT_NE(run.m_Record.find("login name=ann password=*** "), std::string::npos);
    // Neither the record, the output nor a log holds the password.
    for (const std::string* text : {&run.m_Record, &run.m_HostOutput, &run.m_Log, &run.m_StartUpLog})
        EXPECT_EQ(text->find(password), std::string::npos);
    // An empty log would pass the password search without proving anything.
    EXPECT_FALSE(run.m_Log.empty());
}
