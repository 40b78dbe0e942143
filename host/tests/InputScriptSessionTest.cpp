/*
 * Drives the host by scripts passed with --input-script and checks both that the steps take effect
 * and that a bad script is refused or stops the session. Each test puts the script's path into
 * m_HostArguments before Play or RunHostAlone, which append these arguments to the host's command
 * line. The results are read from the exit code, the output, the log and the pictures in the run
 * folder.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include "host/tests/HostSessionFixture.h"
#include "platform/image/ImageFile.h"

// The host playing an input script on its headless interface against the scripted server.
namespace
{
class InputScriptSessionTest : public HostSessionFixture
{
protected:
    void SetUp() override
    {
        // Must come first, because it sets m_Root.
        HostSessionFixture::SetUp();
        // The host refuses a script before it makes its run folder; the fixture reads it.
        std::filesystem::create_directories(m_Root / "run");
    }
    // Each call overwrites the same file, so a path returned earlier then leads to the new script.
    // The temporary stream closes at the end of its statement, and the text is on disk before the
    // host starts.
    std::string WriteScript(const std::string& text)
    {
        const std::filesystem::path file = m_Root / "test.uis";
        std::ofstream(file, std::ios::trunc) << text;
        return file.string();
    }
};
}  // namespace

// Opens the picture and looks at its content, because a log line alone would not show that
// anything was drawn.
TEST_F(InputScriptSessionTest, TheWatchDemoPicturesTheWorldUnderTheGameDesktop)
{
    m_HostArguments = {"--input-script", std::string(QV_SCENARIO_DIR) + "/watch-demo.uis"};
    const TRun run = Play("world.scn", ContentDebugIni());
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    // The log must name the full path, so the script's relative file name was resolved against the
    // root.
    const std::string file = (m_Root / "run" / "watch.png").string();
    EXPECT_NE(run.m_Log.find("Input script: screenshot " + file), std::string::npos);
    TImage image;
    // Without a decoded image of the right size the pixel check means nothing, so these checks end
    // the test.
    ASSERT_TRUE(ReadImageFile(file, image));
    ASSERT_EQ(image.m_Width, 1024u);
    ASSERT_EQ(image.m_Height, 768u);
    std::set<uint32_t> colours;
    // Four bytes a pixel, of which the fourth is ignored: bytes 10, 20, 30, 255 count as 0x1E140A.
    // Writing i + 3 on the left avoids the wrap-around that size() - 3 would have on an empty
    // image.
    for (size_t i = 0; i + 3 < image.m_Pixels.size(); i += 4)
        colours.insert(uint32_t(image.m_Pixels[i + 2]) << 16 | uint32_t(image.m_Pixels[i + 1]) << 8 |
                       image.m_Pixels[i]);
    EXPECT_GT(colours.size(), 100u) << "the world is drawn, not only the background";
}

// A step that times out must end the host with a code of its own and an error that names the step
// by line and text.
TEST_F(InputScriptSessionTest, AWindowThatNeverShowsEndsTheHostWithExitCodeFiveNamingTheStep)
{
    // The second step is the one meant to fail. The third would leave a file behind, which shows
    // whether the script went on.
    m_HostArguments = {"--input-script", WriteScript("wait-state 4 timeout=60000\n"
                                                     "wait-shown \"Connect Ok btn\" timeout=500\n"
                                                     "screenshot run/never.png\n")};
    const TRun run = Play("handshake.scn");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_HostExit, 5);
    // The step is quoted as written in the script, with its inner quotes, followed by the reason.
    EXPECT_NE(run.m_HostOutput.find("quelvaris: input script line 2 \"wait-shown \"Connect Ok btn\" timeout=500\": "
                                    "timed out after 500 ms (\"Connect Ok btn\" is not shown) (exit code 5)"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(m_Root / "run" / "never.png")) << "no step after the failed one";
    EXPECT_NE(run.m_HostOutput.find("Summary: "), std::string::npos) << "the session still ends in order";
}

// A script with an error anywhere must stop the host before it connects or carries out a step.
TEST_F(InputScriptSessionTest, AScriptIsCheckedWholeBeforeTheHostStarts)
{
    struct TCase
    {
        const char* m_Name;
        std::string m_Script;
        const char* m_Error;
    };
    const TCase cases[] = {
        {"unknown step", "wait-state 1\nscreenshot run/a.png\njump\n", "line 3: unknown step \"jump\""},
        {"screenshot out of the root", "screenshot ../../outside.png\n", "line 1: the screenshot must lie in"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_HostArguments = {"--input-script", WriteScript(c.m_Script)};
        const TRun run = RunHostAlone("[connection]\nServerAddr=127.0.0.1\nServerPort=1\n");
        // A failed connection also exits with 2, so the code alone proves little; the checks on
        // the output tell the two apart.
        EXPECT_EQ(run.m_HostExit, 2);
        EXPECT_NE(run.m_HostOutput.find("quelvaris: the input script is refused: "), std::string::npos)
            << run.m_HostOutput;
        EXPECT_NE(run.m_HostOutput.find(c.m_Error), std::string::npos) << run.m_HostOutput;
        EXPECT_EQ(run.m_HostOutput.find("cannot connect"), std::string::npos) << "nothing started";
    }
    // WriteScript uses another file name, so this one does not exist. An unreadable script gives
    // the same exit code as a refused one.
    m_HostArguments = {"--input-script", (m_Root / "missing.uis").string()};
    const TRun missing = RunHostAlone("[connection]\nServerAddr=127.0.0.1\nServerPort=1\n");
    EXPECT_EQ(missing.m_HostExit, 2);
    EXPECT_NE(missing.m_HostOutput.find("cannot read"), std::string::npos) << missing.m_HostOutput;
}
