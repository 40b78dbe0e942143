#pragma once
#include <cstdint>
#include <string>

// The scripted server's command line:
//   --port <p> --scenario <file> [--record <file>] [--timeout <ms>] [--connect-timeout <ms>]
//   [--player-id <id>] [--http-port <p> --http-root <folder>]
struct TServerOptions
{
    uint16_t m_Port = 0;  // 0: any free port
    std::string m_Scenario;
    std::string m_Record;                 // empty: no record file
    uint32_t m_TimeoutMs = 10000;         // expect lines without timeout=
    uint32_t m_ConnectTimeoutMs = 30000;  // wait for the client
    uint64_t m_PlayerId = 0x6000;
    bool m_Http = false;      // --http-port given
    uint16_t m_HttpPort = 0;  // 0: any free port
    std::string m_HttpRoot;
    bool m_Help = false;
};

class CServerOptions
{
public:
    static const char* Usage();
    // False with the reason in `error` for an unknown, repeated or malformed option, a
    // missing --port or --scenario (unless --help), or only one of --http-port and --http-root.
    [[nodiscard]] static bool Parse(int argc, const char* const* argv, TServerOptions& out, std::string& error);
};
