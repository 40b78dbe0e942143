#include <gtest/gtest.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include "host/tests/HostSessionFixture.h"
#include "platform/image/ImageFile.h"

// The developer windows in a whole session: an admin client player, the developer keys and
// the debug window's consistency report on the player's own fighter.
namespace
{
namespace fs = std::filesystem;

// Replaces the one line `from` of a file by `to`; false when the line is not there.
bool ReplaceLine(const fs::path& file, const std::string& from, const std::string& to)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    const size_t at = content.find(from);
    if (at == std::string::npos)
        return false;
    content.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    return true;
}

class DeveloperWindowsSessionTest : public HostSessionFixture
{
protected:
    void SetUp() override
    {
        HostSessionFixture::SetUp();
        fs::create_directories(m_Root / "run");
        ASSERT_TRUE(ReplaceLine(m_Root / "DataFiles" / "Lang" / "English" / "MMI" / "MMI.dat",
                                "ShowDMMITestWindow=0", "ShowDMMITestWindow=1"));
        // The consistency report is a consistency message: registered only with the check on.
        ASSERT_TRUE(ReplaceLine(m_Root / "DataFiles" / "Debug.ini", "ServerToClientConsistencyCheck=0",
                                "ServerToClientConsistencyCheck=1"));
    }
};
}  // namespace

TEST_F(DeveloperWindowsSessionTest, TheDebugWindowReportsTheSelectedFighterAndTheTestWindowShows)
{
    m_HostArguments = {"--input-script", std::string(QV_SCENARIO_DIR) + "/developer.uis"};
    const TRun run = Play("developer.scn");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    // One report, to the client player, naming its fighter (the player's id + 0x10).
    EXPECT_EQ(Count(run.m_Record, "id=56 "), 1u) << run.m_Record;
    EXPECT_NE(run.m_Record.find("target=0x6000"), std::string::npos) << run.m_Record;
    EXPECT_NE(run.m_Record.find("len=24 body=1060000000000000"), std::string::npos) << run.m_Record;

    const fs::path picture = m_Root / "run" / "developer.png";
    TImage image;
    ASSERT_TRUE(ReadImageFile(picture.string(), image));
    EXPECT_EQ(image.m_Width, 1024u);
    EXPECT_EQ(image.m_Height, 768u);
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < image.m_Pixels.size(); i += 4)
        colours.insert(uint32_t(image.m_Pixels[i + 2]) << 16 | uint32_t(image.m_Pixels[i + 1]) << 8 |
                       image.m_Pixels[i]);
    EXPECT_GT(colours.size(), 100u) << "the game desktop is drawn under the windows";
    fs::create_directories("test-output");
    fs::copy_file(picture, "test-output/DeveloperWindowsSession.png", fs::copy_options::overwrite_existing);
}
