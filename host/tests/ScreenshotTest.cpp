#include <gtest/gtest.h>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include "host/tests/HostSessionFixture.h"
#include "platform/image/ImageFile.h"

// The host's headless 3D view: a session run with --screenshot leaves a PNG of its last frame.
namespace
{
class ScreenshotTest : public HostSessionFixture
{
};
}  // namespace

TEST_F(ScreenshotTest, TheHandshakeWorldIsTheBackgroundColourOnly)
{
    const std::string file = (m_Root / "frame.png").string();
    m_HostArguments = {"--screenshot", file};
    const TRun run = Play("handshake.scn");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_HostExit, 0);
    EXPECT_NE(run.m_HostOutput.find("Screenshot: " + file + " 1024x768"), std::string::npos);
    TImage image;
    ASSERT_TRUE(ReadImageFile(file, image));
    ASSERT_EQ(image.m_Width, 1024u);
    ASSERT_EQ(image.m_Height, 768u);
    // Gfx.ini's BackgroundColor 0xff000020: bytes B, G, R, A. The game desktop's windows
    // cover the top bar down to row 210 and the command bar from row 665; the chat box (560
    // pixels wide) has been seen standing lower in some runs, so the band checked lies right
    // of it. The server's close reaches the interface before the picture in some runs: the
    // disconnection dialog then stands in its rectangle.
    const auto inDialog = [](size_t x, size_t y) { return x >= 312 && x < 712 && y >= 300 && y < 440; };
    size_t others = 0;
    for (size_t row = 220; row < 660; ++row)
        for (size_t x = 600; x < image.m_Width; ++x)
        {
            const size_t i = (row * image.m_Width + x) * 4;
            const bool background =
                image.m_Pixels[i] == 0x20 && image.m_Pixels[i + 1] == 0 && image.m_Pixels[i + 2] == 0;
            others += background || inDialog(x, row) ? 0 : 1;
        }
    EXPECT_EQ(others, 0u);
}

TEST_F(ScreenshotTest, AScreenshotThatCannotBeWrittenIsReportedWithExitCodeFour)
{
    m_HostArguments = {"--screenshot", (m_Root / "no-such-folder" / "frame.png").string()};
    const TRun run = Play("handshake.scn");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_HostExit, 4);
    EXPECT_NE(run.m_HostOutput.find("could not be written"), std::string::npos);
    EXPECT_EQ(run.m_HostOutput.find("Screenshot: "), std::string::npos);
}

namespace
{
class WorldSceneTest : public HostSessionFixture
{
};
}  // namespace

TEST_F(WorldSceneTest, TheWorldScenarioIsAPictureOfManyColours)
{
    const std::string file = (m_Root / "world.png").string();
    m_HostArguments = {"--screenshot", file, "--center", "102,101"};
    const TRun run = Play("world.scn", ContentDebugIni());
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    EXPECT_NE(run.m_HostOutput.find("ticks run 59, timer running"), std::string::npos);
    TImage image;
    ASSERT_TRUE(ReadImageFile(file, image));
    ASSERT_EQ(image.m_Width, 1024u);
    ASSERT_EQ(image.m_Height, 768u);
    std::set<uint32_t> colours;
    size_t background = 0;
    const size_t pixels = image.m_Pixels.size() / 4;
    for (size_t i = 0; i + 3 < image.m_Pixels.size(); i += 4)
    {
        const uint8_t b = image.m_Pixels[i], g = image.m_Pixels[i + 1], r = image.m_Pixels[i + 2];
        colours.insert(uint32_t(r) << 16 | uint32_t(g) << 8 | b);
        background += (b == 0x20 && g == 0 && r == 0) ? 1 : 0;
    }
    EXPECT_GT(colours.size(), 1000u);
    EXPECT_LT(background * 20, pixels) << "more than 5% background";
}

namespace
{
class InterfaceSoundTest : public HostSessionFixture
{
protected:
    // The sample's Debug.ini with every sound line.
    std::string SoundDebugIni() const
    {
        std::ifstream in(m_Root / "DataFiles" / "Debug.ini");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text + "\n[LogThresholds]\n78=0\n";
    }
    void SwitchSound(bool active)
    {
        std::ofstream(m_Root / "DataFiles" / "Settings.ini", std::ios::app)
            << "\n[Sound]\nActive=" << (active ? 1 : 0) << "\n";
    }
};
}  // namespace

// Where the machine has no sound device the interface plays on the null output.
TEST_F(InterfaceSoundTest, TheSamplePlayListPlaysAndTheSoundEndsCleanly)
{
    SwitchSound(true);
    m_HostArguments = {"--screenshot", (m_Root / "frame.png").string()};
    const TRun run = Play("handshake.scn", SoundDebugIni());
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_HostExit, 0);
    // The log file writes a backslash as two.
    EXPECT_NE(run.m_Log.find("CZqMusic::OnTick(): playing sound file Music\\\\theme0.wav"), std::string::npos);
    const size_t finished = run.m_Log.rfind("CZqAudio::~CZqAudio(): Sound finished ok..");
    ASSERT_NE(finished, std::string::npos);
    EXPECT_EQ(run.m_Log.find("CZqAudio::", finished + 1), std::string::npos) << "sound after its end";
    EXPECT_EQ(Count(run.m_Log, "sound file missing"), 0u);
}

TEST_F(InterfaceSoundTest, SoundSwitchedOffMakesNoSoundObject)
{
    SwitchSound(false);
    m_HostArguments = {"--screenshot", (m_Root / "frame.png").string()};
    const TRun run = Play("handshake.scn", SoundDebugIni());
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_HostExit, 0);
    EXPECT_EQ(run.m_Log.find("CZqAudio::"), std::string::npos);
    EXPECT_EQ(run.m_Log.find("CZqMusic::"), std::string::npos);
}
