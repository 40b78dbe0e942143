#include <gtest/gtest.h>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include "host/tests/HostSessionFixture.h"
#include "platform/image/ImageFile.h"

// A player without an avatar: the login window's login is answered with code 5, the avatar
// creation window asks the web responder for the avatar and logs in again once the server had
// its time, on a second connection.
namespace
{
class NewAvatarSessionTest : public HostSessionFixture
{
protected:
    void SetUp() override
    {
        HostSessionFixture::SetUp();
        std::filesystem::create_directories(m_Root / "run");
        m_WithPlayerId = false;
        m_WithWeb = true;
        m_MaxSeconds = 180;
    }
};
}  // namespace

TEST_F(NewAvatarSessionTest, TheCreationDesktopMakesTheAvatarAndTheLoginFollows)
{
    m_HostArguments = {"--input-script", std::string(QV_SCENARIO_DIR) + "/new-avatar.uis"};
    const TRun run = Play("new-avatar.scn");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    EXPECT_NE(run.m_HostOutput.find("interface states reached 1,2,3,4"), std::string::npos);
    // Two logins of "ann", the creation request between them with the chosen kind and the
    // suggested name, escaped.
    const size_t first = run.m_Record.find("login name=ann ");
    const size_t request = run.m_Record.find("http GET /avatar.txt?AvatarType=0&AvatarName=Ann%20the%20Bold");
    const size_t second = run.m_Record.find("# connection 2");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(request, std::string::npos) << run.m_Record;
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, request);
    EXPECT_NE(run.m_Record.find("login name=ann ", second), std::string::npos);
    // Before the player is known the log is the start-up's.
    EXPECT_NE((run.m_StartUpLog + run.m_Log).find("The avatar was created; the login follows in 20000 ms"),
              std::string::npos);

    // The naming view, kept for a look. Before its first login the client has no prototypes
    // (the server sends them), so the kind's unit list is empty here.
    EXPECT_NE(run.m_StartUpLog.find("Avatar kind 0 has no prototype"), std::string::npos);
    const std::filesystem::path picture = m_Root / "run" / "create.png";
    TImage image;
    ASSERT_TRUE(ReadImageFile(picture.string(), image));
    EXPECT_EQ(image.m_Width, 1024u);
    EXPECT_EQ(image.m_Height, 768u);
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < image.m_Pixels.size(); i += 4)
        colours.insert(uint32_t(image.m_Pixels[i + 2]) << 16 | uint32_t(image.m_Pixels[i + 1]) << 8 |
                       image.m_Pixels[i]);
    EXPECT_GT(colours.size(), 100u) << "the kind's picture is drawn";
    std::filesystem::create_directories("test-output");
    std::filesystem::copy_file(picture, "test-output/NewAvatarSession-create.png",
                               std::filesystem::copy_options::overwrite_existing);
}
