/*
 * Runs complete client sessions as child processes and judges them from outside, by exit codes,
 * printed text, log lines and the server's record. Play runs a scenario against the scripted
 * server, while RunHostAlone covers the cases that need no server; both return a TRun that the
 * checks search. Exit code 0 goes with a session that reached its end, 2 with a failed connection,
 * 3 with a session ended early or refused, and 4 with a silent server. Settings such as
 * m_ConnectionExtra or a removed ini file must be in place before the run starts, because the host
 * is given them as files.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <string>
#include <vector>
#include "host/tests/HostSessionFixture.h"

// The client's handshake end to end: the scripted server plays a scenario on loopback TCP
// and the host runs in the client role against it, both as the programs a user starts.
namespace
{
class HandshakeTest : public HostSessionFixture
{
};
}  // namespace

// The reference case: each stage is passed, the ticks run and nothing is refused. When this test
// fails together with others here, start with this one.
TEST_F(HandshakeTest, FullPathReachesPlayingAndRunsTheTicks)
{
    const TRun run = Play("handshake.scn");
    // The trace is attached to each failed check below, so a failure shows what both programs
    // printed.
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    // One search covers stage, tick count and timer state together, so a change to the wording of
    // the summary line breaks it as surely as a change in behaviour.
    EXPECT_NE(run.m_HostOutput.find("Summary: stages reached 6 (client player 6), ticks run 120, timer running"),
              std::string::npos);
    for (const char* line : {"CONNECTION STAGE 3(current 0) (ack=FALSE)", "Sending before core 0 to server",
                             "Sending ok to start core to server", "Sending ok to start playing", "Timer Resume",
                             "Communication Round Trip ticks-", "Host: disconnected from the server",
                             "Comm subsystem done"})
    {
        // Names the missing line in the failure text, since the check itself would just show two
        // positions.
        SCOPED_TRACE(line);
        EXPECT_NE(run.m_Log.find(line), std::string::npos);
    }
    // An exact count, so both a lost and a repeated stage-4 line fail the test.
    EXPECT_EQ(Count(run.m_Log, "Host: connection stage 4"), 6u);
    EXPECT_EQ(Count(run.m_Log, "Recoverable error."), 0u);
    // The space after the number keeps longer ids out of the count: "id=1 " does not match "id=10
    // ".
    EXPECT_EQ(Count(run.m_Record, "id=1 "), 8u);
}

// A refused stage message must leave the client where it was: it logs the refusal, stays at stage
// 3 and still completes the handshake afterwards.
TEST_F(HandshakeTest, StagesOutOfOrderAreRefusedWithoutAnAnswer)
{
    const TRun run = Play("stage-out-of-order.scn");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    // Both arrive after the client answered stage 3.
    EXPECT_NE(run.m_Log.find("Recoverable error. Connection stage 6 refused at stage 3"), std::string::npos);
    EXPECT_NE(run.m_Log.find("Recoverable error. Connection stage 3 refused at stage 3"), std::string::npos);
    // The session goes on to stage 6, so the refusals did not end it.
    EXPECT_NE(run.m_HostOutput.find("stages reached 6"), std::string::npos);
    // The refusal lines have no "Host: " prefix and are not counted here. A count of one therefore
    // shows that the repeated stage 3 was not handled a second time.
    EXPECT_EQ(Count(run.m_Log, "Host: connection stage 3"), 1u);
}

// The server leaves before play begins. The client must notice it, stop in order and tell the user
// how far it came.
TEST_F(HandshakeTest, ServerClosingInStageFourShutsTheClientDownCleanly)
{
    const TRun run = Play("close-in-stage4.scn");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    // Ended before the playing stage.
    EXPECT_EQ(run.m_HostExit, 3);
    EXPECT_NE(run.m_HostOutput.find("quelvaris: the session ended before the playing stage (connection stage 4 "
                                    "reached)"),
              std::string::npos);
    // The two stage-4 rounds ran one tick pass each; the timer was never resumed.
    EXPECT_NE(run.m_HostOutput.find("Summary: stages reached 4 (client player 4), ticks run 2, timer halted"),
              std::string::npos);
    // These lines show that the shutdown went through its steps, from the lost connection to the
    // deleted distributor. The loop checks their presence, not their order.
    for (const char* line : {"Host: disconnected from the server", "Host: the server ended the session",
                             "Timer Halted", "Comm subsystem done", "Deleted distributor"})
    {
        SCOPED_TRACE(line);
        EXPECT_NE(run.m_Log.find(line), std::string::npos);
    }
}

// The handshake makes the client player a class this client cannot play: the session ends in
// order after stage 6, with exit code 3 and the class named on stderr and in the log.
TEST_F(HandshakeTest, AClientPlayerOfAClassNoneHerePlaysEndsTheSessionWithExitThree)
{
    // The path contains a slash, so Play takes it as it stands instead of looking among the
    // shipped scenarios.
    const TRun run = Play(std::string(QV_TEST_DATA_DIR) + "/unplayable-player.scn");
    SCOPED_TRACE(run.m_HostOutput);
    EXPECT_EQ(run.m_HostExit, 3);
    // The same sentence is expected in two places: behind the program's name in the output, and
    // without it in the log.
    const std::string line = "the server made the client player a BasicPlayer (5), which this client cannot play";
    EXPECT_NE(run.m_HostOutput.find("quelvaris: " + line + "\n"), std::string::npos);
    EXPECT_NE(run.m_Log.find(line), std::string::npos);
    EXPECT_NE(run.m_HostOutput.find("Summary: stages reached 6"), std::string::npos);
    // An assertion stop would also end the session early, so its text must be absent for the
    // ending to count as orderly.
    EXPECT_EQ(run.m_HostOutput.find("stopped on an assertion"), std::string::npos);
}

// Without DataFiles/Client.ini every setting has its default: the client starts as with the
// sample file, says where it cannot connect, and plays the world scenario to its end.
TEST_F(HandshakeTest, WithoutClientIniTheClientStartsOnItsDefaults)
{
    // SetUp gave this test its own copy of DataFiles, so removing the file leaves the sample in
    // the source tree untouched.
    std::filesystem::remove(m_Root / "DataFiles" / "Client.ini");
    // Nothing is expected to listen on port 1, so the host gets through its start-up and then
    // fails to connect.
    const TRun alone = RunHostAlone("[connection]\nServerAddr=127.0.0.1\nServerPort=1\n");
    SCOPED_TRACE(alone.m_HostOutput);
    EXPECT_EQ(alone.m_HostExit, 2);
    EXPECT_NE(alone.m_HostOutput.find("quelvaris: cannot connect to 127.0.0.1:1\n"), std::string::npos);
    // The second run uses the same root. Play overwrites Connection.ini with the server's real
    // port, while Client.ini stays absent.
    const TRun run = Play("world.scn");
    SCOPED_TRACE(run.m_HostOutput);
    EXPECT_EQ(run.m_HostExit, 0);
    EXPECT_NE(run.m_StartUpLog.find("Settings file ../DataFiles/Client.ini not found; the defaults are used"),
              std::string::npos);
}

// Two ways to fail the connection, a port without a listener and a host name that does not
// resolve, must give the same exit code and name the address the user asked for.
TEST_F(HandshakeTest, NoServerListeningExitsTwoAndSaysWhere)
{
    // A port that was free a moment ago.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    // The braces zero the structure, so the port is 0 and bind lets the system choose a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    // Reads back the port that bind chose; length must hold the buffer's size before the call.
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The port is stored in network byte order and needs ntohs before it can be written into the
    // settings as text.
    const std::string port = std::to_string(ntohs(address.sin_port));
    // Closed before the host starts, so that the port has no owner when the host tries it.
    close(probe);

    const TRun run = RunHostAlone("[connection]\nServerAddr=127.0.0.1\nServerPort=" + port + "\n");
    SCOPED_TRACE(run.m_HostOutput);
    EXPECT_EQ(run.m_HostExit, 2);
    const std::string line = "cannot connect to 127.0.0.1:" + port;
    EXPECT_NE(run.m_HostOutput.find("quelvaris: " + line + "\n"), std::string::npos);
    EXPECT_NE(run.m_Log.find("Host: " + line), std::string::npos);
    EXPECT_NE(run.m_HostOutput.find("Log: "), std::string::npos);
    // A host that did not connect has no session to sum up.
    EXPECT_EQ(run.m_HostOutput.find("Summary:"), std::string::npos);

    // Settings the transport refuses name what they asked for.
    const TRun refused = RunHostAlone("[connection]\nServerAddr=no.such.host\nServerPort=7000\n");
    SCOPED_TRACE(refused.m_HostOutput);
    EXPECT_EQ(refused.m_HostExit, 2);
    EXPECT_NE(refused.m_HostOutput.find("quelvaris: cannot connect to no.such.host:7000\n"), std::string::npos);
}

TEST_F(HandshakeTest, ServerThatNeverSpeaksEndsTheSessionWithExitFour)
{
    // Must be set before Play, which writes it into Connection.ini. With a limit of 11 s the
    // notice at 10 s appears once and the session ends before a second one would be due at 20 s.
    m_ConnectionExtra = "HandshakeTimeoutSec=11\n";
    const TRun run = Play(std::string(QV_TEST_DATA_DIR) + "/silent.scn");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_HostExit, 4);
    const std::string waiting = "waiting for the server: connection stage 0 reached, no message for 10 s";
    EXPECT_NE(run.m_HostOutput.find("quelvaris: " + waiting), std::string::npos);
    // The log has the notice once, which also shows that the limit came before another notice.
    EXPECT_EQ(Count(run.m_Log, "Host: " + waiting), 1u);
    EXPECT_NE(run.m_Log.find("Host: the server sent nothing for 11 s at connection stage 0; the session ends"),
              std::string::npos);
    EXPECT_NE(run.m_HostOutput.find("quelvaris: the server went silent at connection stage 0"), std::string::npos);
    EXPECT_NE(run.m_Log.find("Comm subsystem done"), std::string::npos);
}

// The consistency check is off unless the settings ask for it here, so the test passes its own
// Debug.ini text. A failed check must be logged and end the session with exit code 3.
TEST_F(HandshakeTest, ConsistencyMismatchIsReportedAndEndsTheSession)
{
    // This text replaces the whole Debug.ini of the test's copy; nothing of the sample's file
    // remains.
    const TRun run = Play("consistency-mismatch.scn", "[Debug]\nReadDatFile=1\n[Consistency]\n"
                                                      "ServerToClientConsistencyCheck=1\n");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 3);
    for (const char* line : {"CI Signature failed", "Faild Consistancy checks num 1 first 6000 tick",
                             "Consistency failed: the client ends its session", "Comm subsystem done"})
    {
        SCOPED_TRACE(line);
        EXPECT_NE(run.m_Log.find(line), std::string::npos);
    }
    // Exactly one such entry in the server's record: the mismatch is not reported again while the
    // client shuts down.
    EXPECT_EQ(Count(run.m_Record, "id=56 "), 1u);
}

// The same check as above with the difference in the diplomatic data: the message counts one node
// where the client has none, and the client dumps its table before it ends.
TEST_F(HandshakeTest, DiplomacyMismatchIsReportedAndEndsTheSession)
{
    const TRun run = Play("diplomacy-mismatch.scn", "[Debug]\nReadDatFile=1\n[Consistency]\n"
                                                    "ServerToClientConsistencyCheck=1\n");
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 3);
    // The first text stops before the end of the logged line, so it matches whatever follows the
    // node count.
    for (const char* line : {"Diplomacy signature corrupt for player:6000(Current number of nodes:0. message number "
                             "of nodes:1",
                             "No diplomatic nodes here", "Consistency failed: the client ends its session",
                             "Dumping diplomatic table of 6000", "Comm subsystem done"})
    {
        SCOPED_TRACE(line);
        EXPECT_NE(run.m_Log.find(line), std::string::npos);
    }
    EXPECT_EQ(Count(run.m_Record, "id=56 "), 1u);
}

// Samples the host's resident memory through 10000 ticks and compares an early part of the run
// with a late one, so that growth per tick shows up as a difference.
TEST_F(HandshakeTest, LongSessionKeepsTheClientsMemoryFlat)
{
    std::vector<long> samples;
    TRun run;
    {
        // Must live while Play starts the children, because they take their environment at that
        // moment. The block ends its life right after the run, which restores the variable.
        const CNoQuarantine noQuarantine;
        // The callback runs on this thread between two polls of the host, so samples needs no
        // lock.
        run = Play(std::string(QV_TEST_DATA_DIR) + "/soak.scn", "",
                   [&samples](pid_t pid) { samples.push_back(ResidentKiB(pid)); });
    }
    SCOPED_TRACE(run.m_HostOutput + run.m_ServerOutput);
    EXPECT_EQ(run.m_ServerExit, 0);
    EXPECT_EQ(run.m_HostExit, 0);
    EXPECT_NE(run.m_HostOutput.find("stages reached 6 (client player 6), ticks run 10000, timer running"),
              std::string::npos);
    // Once the session runs, the second half of the run may not hold more than the first.
    while (!samples.empty() && samples.back() == 0)
        samples.pop_back();
    // With at least 8 samples a quarter holds at least 2, so neither window below is empty.
    ASSERT_GE(samples.size(), 8u);
    // The first quarter is left out as start-up. With 43 samples a quarter is 10: the early window
    // is 10 to 19 and the late one 30 to 42.
    const size_t quarter = samples.size() / 4;
    long early = 0, late = 0;
    for (size_t i = quarter; i < 2 * quarter; ++i)
        early = std::max(early, samples[i]);
    // Runs to the end of the list, so the samples left over by the division count as late ones.
    for (size_t i = 3 * quarter; i < samples.size(); ++i)
        late = std::max(late, samples[i]);
    // Peaks are compared, not averages, and 1024 KiB of growth is allowed for noise.
    EXPECT_LE(late, early + 1024) << "KiB early " << early << ", late " << late;
}
