/*
 * Checks CServerOptions::Parse against whole command lines. A table runs first, pairing each
 * argument list with the exact error text expected, or with null when the line must be accepted.
 * Two more command lines are then parsed and the option fields they fill are compared one by one.
 * Error texts are compared in full, so rewording a message in the parser means changing it here
 * too.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tools/scripted-server/CServerOptions.h"

TEST(CServerOptionsTest, CommandLines)
{
    struct TCase
    {
        // Without the program name, which the loop puts in front.
        std::vector<const char*> m_Args;
        const char* m_Error;  // null: accepted
    };
    // The refused ports sit at the edges: 65536 is one past the largest 16-bit value, and 010
    // fails for its leading zero although its digits are in range.
    const TCase cases[] = {
        {{"--port", "0", "--scenario", "a.scn"}, nullptr},
        {{"--scenario", "a.scn", "--port", "7878", "--record", "r.txt", "--timeout", "500", "--player-id", "0x6001",
          "--connect-timeout", "1000"},
         nullptr},
        {{"--scenario", "a.scn"}, "--port and --scenario are required"},
        {{"--port", "0"}, "--port and --scenario are required"},
        {{"--port", "65536", "--scenario", "a.scn"}, "--port: \"65536\" is not a valid value"},
        {{"--port", "-1", "--scenario", "a.scn"}, "--port: \"-1\" is not a valid value"},
        {{"--port", "12x", "--scenario", "a.scn"}, "--port: \"12x\" is not a valid value"},
        {{"--port", "010", "--scenario", "a.scn"}, "--port: \"010\" is not a valid value"},
        {{"--port", "0", "--scenario", "a.scn", "--player-id", "0"}, "--player-id: \"0\" is not a valid value"},
        {{"--port", "0", "--scenario", "a.scn", "--port", "1"}, "--port given twice"},
        {{"--port", "0", "--scenario"}, "--scenario needs a value"},
        {{"--port", "0", "--scenario", ""}, "--scenario needs a file name"},
        {{"--verbose"}, "unknown option \"--verbose\""},
        {{"--port", "0", "--scenario", "a.scn", "--http-port", "0", "--http-root", "web"}, nullptr},
        {{"--port", "0", "--scenario", "a.scn", "--http-port", "0"}, "--http-port and --http-root go together"},
        {{"--port", "0", "--scenario", "a.scn", "--http-root", "web"}, "--http-port and --http-root go together"},
        {{"--port", "0", "--scenario", "a.scn", "--http-port", "70000", "--http-root", "web"},
         "--http-port: \"70000\" is not a valid value"},
    };
    for (const TCase& c : cases)
    {
        std::vector<const char*> argv = {"scripted-server"};
        argv.insert(argv.end(), c.m_Args.begin(), c.m_Args.end());
        // Names the failing case in the test output, since all cases share the same assertion
        // lines.
        SCOPED_TRACE(c.m_Error ? c.m_Error : "accepted");
        // Fresh for each case, so that no option or error text carries over from the case before.
        TServerOptions options;
        std::string error;
        const bool parsed = CServerOptions::Parse(static_cast<int>(argv.size()), argv.data(), options, error);
        EXPECT_EQ(parsed, c.m_Error == nullptr) << error;
        if (c.m_Error)
        {
            EXPECT_EQ(error, c.m_Error);
        }
    }
    const char* argv[] = {"scripted-server", "--scenario", "s.scn", "--port", "7878", "--record", "r.txt",
                          "--timeout", "500", "--player-id", "0x6001"};
    TServerOptions options;
    std::string error;
    // 11 counts the program name and five option-value pairs. A failure ends the test here,
    // because the checks below read what Parse filled in.
    ASSERT_TRUE(CServerOptions::Parse(11, argv, options, error)) << error;
    EXPECT_EQ(options.m_Port, 7878);
    EXPECT_EQ(options.m_Scenario, "s.scn");
    EXPECT_EQ(options.m_Record, "r.txt");
    EXPECT_EQ(options.m_TimeoutMs, 500u);
    // Not on the command line above, so this is the default.
    EXPECT_EQ(options.m_ConnectTimeoutMs, 30000u);
    EXPECT_EQ(options.m_PlayerId, 0x6001u);
    EXPECT_FALSE(options.m_Http);
    // The root comes before the port here and after it in the table: the pair may stand in either
    // order.
    const char* web[] = {"scripted-server", "--scenario", "s.scn", "--port", "0", "--http-root", "w",
                         "--http-port", "8080"};
    ASSERT_TRUE(CServerOptions::Parse(9, web, options, error)) << error;
    EXPECT_TRUE(options.m_Http);
    EXPECT_EQ(options.m_HttpPort, 8080);
    EXPECT_EQ(options.m_HttpRoot, "w");
}
