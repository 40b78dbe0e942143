#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>
#include "host/tests/HostSessionFixture.h"

// The content library end to end: the host mirrors the elements content.scn creates, and
// starts and stops both libraries in every role.
namespace
{
class ContentSessionTest : public HostSessionFixture
{
protected:
    std::string ReadText(const std::filesystem::path& path) const
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Positions of `lines` in `text`, which must appear in this order.
    void ExpectInOrder(const std::string& text, const std::vector<std::string>& lines) const
    {
        size_t at = 0;
        for (const std::string& line : lines)
        {
            SCOPED_TRACE(line);
            const size_t found = text.find(line, at);
            ASSERT_NE(found, std::string::npos);
            at = found + line.size();
        }
    }
};

const std::vector<std::string> c_ContentDeleted = {
    "Deleted Regional System",
    "Deleted Market System",
    "Deleted Skill System",
    "Deleted Name Generator",
    "Deleted Equipment System",
    "Deleted Diplomacy",
};
}  // namespace

TEST_F(ContentSessionTest, ContentScenarioMirrorsTheContentElements)
{
    // The sample's switches, and every content line (the timing lines are lsDebug9).
    const std::string debugIni = ReadText(m_Root / "DataFiles" / "Debug.ini") + "\n[LogThresholds]\n60=0\n42=0\n";
    const TRun run = Play("content.scn", debugIni);
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    EXPECT_NE(run.m_HostOutput.find("ticks run 54, timer running"), std::string::npos);
    // The race unit cut off inside its fighting part is refused: its element stays dead.
    // So are the summoned unit when its timer runs out and the dismissed unit.
    EXPECT_NE(run.m_HostOutput.find("content classes registered 62, content elements 16 (MonsterPlayer 1, AvatarPlayer "
                                    "1, AvatarPlayerExtraData 1, RaceUnit 6 (3 dead), MonsterUnit 1, Store 1, Mineral 1, WorldMap 1, "
                                    "SunElement 1, Monument 1, StoreStock 1)"),
              std::string::npos);
    // The Create Instance longer than any registration is dropped at the receive boundary.
    EXPECT_EQ(Count(run.m_Log, "Recoverable error. Dropped an inbound frame of 257 bytes (type 19)"), 1u);
    EXPECT_EQ(Count(run.m_Log, "has a body of 69 bytes, its race part needs 100; dropped"), 1u);
    // So is the cost message longer than its registration; the one that fits sets every cost.
    EXPECT_EQ(Count(run.m_Log, "Recoverable error. Dropped an inbound frame of 226 bytes (type 275)"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Skill System: updated 15 of 15 skill costs"), 1u);
    EXPECT_NE(run.m_HostOutput.find("skills 15, effects 18, avatar powers 10"), std::string::npos);
    // The skills and powers on the world map: the race unit 6009 and the monster unit C002.
    EXPECT_EQ(Count(run.m_Log, "Received message element6009to acivate skill (BS) 2"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Skill Fire Bolt (kind 8) has no OnActionOnSelf; message 271 dropped"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Skill System: Added skill animation for 6009 from 100,100 to 101,100"), 1u);
    EXPECT_EQ(Count(run.m_Log, "message 269 names skill 15, beyond the 15 defined; dropped"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Avatar6000 got order to Perform Power index:2,Strength:1"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Avatar 6000 recieved BS area power effect on element DF00 (BS) 3"), 1u);
    EXPECT_EQ(Count(run.m_Log, "message 281 names element DF00, which the client does not hold"), 1u);
    // Stone Strike's Binding lasts its 3 ticks.
    EXPECT_EQ(Count(run.m_Log, "unit C002 needs to remove effect 2"), 1u);
    // The summoned unit's timer runs out in the system slot.
    EXPECT_EQ(Count(run.m_Log, "unit 600A needs to remove effect 3"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Avatar6000 got order to Perform Power index:8,Strength:1"), 1u);
    EXPECT_EQ(Count(run.m_Log, "elements on the cell of new commander 600C, not one; dropped"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Recoverable error."), 7u);
    // Start-up writes to the log named by the process until the player id is known.
    std::string startUp;
    for (const auto& entry : std::filesystem::directory_iterator(m_Root / "run"))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Client-", 0) == 0 && name != "Client-6000.BLG")
            startUp += ReadText(entry.path());
    }
    ExpectInOrder(startUp, {"Content Loaded with Graphics", "mili to load files", "mili to load Constants",
                            "mili to load AI", "mili to Create Content Globals"});
    ExpectInOrder(run.m_Log, c_ContentDeleted);
    EXPECT_EQ(Count(run.m_Log, "Assertion on Condition"), 0u);
}

TEST_F(ContentSessionTest, EveryOtherRoleStartsAndStopsBothLibraries)
{
    for (const char* role : {"offline", "history", "3", "4", "server", "6", "prototype-dump", "nocomm", "server2"})
    {
        SCOPED_TRACE(role);
        const std::string command =
            std::string(QV_HOST) + " --role " + role + " --root " + m_Root.string() + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[512];
        while (size_t got = std::fread(buffer, 1, sizeof(buffer), pipe))
            output.append(buffer, got);
        const int status = pclose(pipe);
        SCOPED_TRACE(output);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const size_t at = output.find("Log: ");
        ASSERT_NE(at, std::string::npos);
        std::string logPath = output.substr(at + 5);
        logPath = logPath.substr(0, logPath.find('\n'));
        const std::string log = ReadText(logPath);
        ExpectInOrder(log, c_ContentDeleted);
        EXPECT_EQ(Count(log, "Assertion on Condition"), 0u);
    }
}

TEST_F(ContentSessionTest, KillingTheSunEndsTheClientThroughTheOrderlyShutdown)
{
    const TRun run = Play("sun-kill.scn");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    // Exit code -1 as the process status shows it.
    EXPECT_EQ(run.m_HostExit, 255);
    EXPECT_NE(run.m_HostOutput.find("quelvaris: the client ends: the sun element was killed (exit code -1)"),
              std::string::npos);
    EXPECT_EQ(Count(run.m_Log, "Process end requested (exit code -1): the sun element was killed"), 1u);
    EXPECT_EQ(Count(run.m_Log, "Host: ending the client as requested: the sun element was killed"), 1u);
    // The libraries shut down and the summary is printed: no bare exit. The server's ticks
    // after the kill are not all run.
    ExpectInOrder(run.m_Log, c_ContentDeleted);
    EXPECT_NE(run.m_HostOutput.find("Summary: "), std::string::npos);
    EXPECT_EQ(run.m_HostOutput.find("ticks run 105"), std::string::npos);
}
