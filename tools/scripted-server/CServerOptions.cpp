/*
 * Turns the command line into a TServerOptions, or into a one-line reason for refusing it. Parse
 * makes a single pass over option and value pairs, notes each name in a set, and sends numeric
 * values through ParseNumber with a limit that depends on the option. Rules that involve more than
 * one option wait until the pass is over, so options may come in any order. The caller prints the
 * error and the usage text; nothing here writes output.
 */
#include "tools/scripted-server/CServerOptions.h"
#include <cerrno>
#include <cstdlib>
#include <set>
#include "platform/text/SNPrintf.h"

namespace
{
// Decimal or 0x hexadecimal, the whole text, at most `max`.
bool ParseNumber(const char* text, uint64_t max, uint64_t& out)
{
    // strtoull accepts a minus sign and wraps the result, so "-1" would come back as the largest
    // 64-bit value and pass as a --player-id.
    if (!text || !*text || *text == '-' || *text == '+' || *text == ' ')
        return false;
    // On overflow strtoull returns the largest value, which is also a legal player id, so only
    // errno tells the two apart. It must be cleared first because strtoull does not reset it on
    // success.
    errno = 0;
    // After the call this points at the first character not used: "12ms" stops at 'm' and is
    // refused, and a bare "0x" stops at 'x'.
    char* end = nullptr;
    // Base 0 lets the prefix choose the base, so "0x6000" gives 24576. A lone "0" passes the
    // leading-zero test below, while "010" is refused rather than read as 8.
    const unsigned long long value = std::strtoull(text, &end, 0);
    // strtoull reads a leading 0 as octal; only plain decimal and 0x are meant.
    if (errno != 0 || *end != '\0' || value > max ||
        (text[0] == '0' && text[1] != '\0' && text[1] != 'x' && text[1] != 'X'))
        return false;
    out = value;
    return true;
}
}  // namespace

const char* CServerOptions::Usage()
{
    return "usage: scripted-server --port <p> --scenario <file> [--record <file>] [--timeout <ms>]\n"
           "                      [--connect-timeout <ms>] [--player-id <id>] [--http-port <p> --http-root <dir>]\n"
           "  --port             port on 127.0.0.1; 0 takes a free one (printed as \"listening on port N\")\n"
           "  --scenario         the scenario to play (see tools/scripted-server/README.md)\n"
           "  --record           file that gets one line per message the client sent\n"
           "  --timeout          timeout of expect lines that name none (default 10000)\n"
           "  --connect-timeout  how long to wait for the client (default 30000)\n"
           "  --player-id        the value of $player in the scenario (default 0x6000)\n"
           "  --http-port        an HTTP/1.0 responder on 127.0.0.1; 0 takes a free one (printed as\n"
           "                     \"http listening on port N\", before the line of --port)\n"
           "  --http-root        the folder whose files it serves (sample: tools/scripted-server/web)\n"
           "exit code: 0 scenario played as written, 1 failed expectation or lost client, 2 bad scenario or "
           "command line\n";
}

bool CServerOptions::Parse(int argc, const char* const* argv, TServerOptions& out, std::string& error)
{
    // Starting from the defaults keeps values of an earlier call out. After a failure `out` may
    // hold the options read so far.
    out = TServerOptions();
    std::set<std::string> seen;
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i] ? argv[i] : "";
        if (name == "--help" || name == "-h")
        {
            // Help ends the parse at once: later arguments are not looked at and the required
            // options may be missing. A mistake before it is still reported as an error.
            out.m_Help = true;
            return true;
        }
        static const char* const c_Known[] = {"--port", "--scenario", "--record", "--timeout",
                                              "--connect-timeout", "--player-id", "--http-port", "--http-root"};
        bool known = false;
        for (const char* k : c_Known)
            known = known || name == k;
        if (!known)
        {
            error = StrPrintf("unknown option \"%s\"", name);
            return false;
        }
        if (!seen.insert(name).second)
        {
            error = StrPrintf("%s given twice", name);
            return false;
        }
        // The next argument is taken as the value whatever it looks like: "--record --port" names
        // a record file "--port".
        if (i + 1 >= argc || !argv[i + 1])
        {
            error = StrPrintf("%s needs a value", name);
            return false;
        }
        const char* value = argv[++i];
        uint64_t number = 0;
        if (name == "--scenario" || name == "--record" || name == "--http-root")
        {
            if (!*value)
            {
                error = StrPrintf("%s needs a file name", name);
                return false;
            }
            (name == "--scenario" ? out.m_Scenario : name == "--record" ? out.m_Record
                                                                        : out.m_HttpRoot) = value;
            continue;
        }
        // The limits also keep the casts below from losing bits. Timeouts are in milliseconds, so
        // 86400000 is one day and fits 32 bits.
        const uint64_t max = name == "--port" || name == "--http-port" ? 65535
                             : name == "--player-id"                   ? UINT64_MAX
                                                                       : 86400000;
        if (!ParseNumber(value, max, number) || (name == "--player-id" && number == 0))
        {
            error = StrPrintf("%s: \"%s\" is not a valid value", name, value);
            return false;
        }
        if (name == "--port")
            out.m_Port = static_cast<uint16_t>(number);
        else if (name == "--timeout")
            out.m_TimeoutMs = static_cast<uint32_t>(number);
        else if (name == "--connect-timeout")
            out.m_ConnectTimeoutMs = static_cast<uint32_t>(number);
        else if (name == "--http-port")
        {
            out.m_Http = true;
            out.m_HttpPort = static_cast<uint16_t>(number);
        }
        else
            out.m_PlayerId = number;
    }
    if (!seen.count("--port") || !seen.count("--scenario"))
    {
        error = "--port and --scenario are required";
        return false;
    }
    // A set counts a name as 0 or 1, so the counts differ exactly when one of the pair was given
    // without the other.
    if (seen.count("--http-port") != seen.count("--http-root"))
    {
        error = "--http-port and --http-root go together";
        return false;
    }
    return true;
}
