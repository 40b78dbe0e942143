/*
 * Turns the command line into host options, supplies the usage text and finds the install root.
 * ParseHostOptions offers each argument to the known options in turn; the first match stores its
 * value and moves on, and an argument nobody takes is an error. The first error stops the parsing
 * with a message, and options stored before it stay set. FindInstallRoot is independent of this
 * and looks for a folder that holds DataFiles.
 */
#include "host/CHostOptions.h"
#include <cstring>
#include <filesystem>
#include <system_error>
#include "bedrock/core/ProcessRole.h"

namespace
{
// The option's value: "--name value" or "--name=value".
bool TakeValue(int argc, char** argv, int& i, const char* name, std::string& value, bool& matched)
{
    // Two results: `matched` says whether the argument is this option, and false is returned only
    // when it is but its value is missing. `i` moves on only when the value is the next argument.
    const size_t length = std::strlen(name);
    matched = false;
    if (std::strncmp(argv[i], name, length) != 0)
        return true;
    // For "--role=client" the length is 6, so index 6 holds the '=' and the value starts at 7.
    // "--role=" matches with an empty value, which the caller has to judge.
    if (argv[i][length] == '=')
    {
        matched = true;
        value = argv[i] + length + 1;
        return true;
    }
    // A longer name with the same beginning, such as "--roots" for "--root", is not a match.
    if (argv[i][length] != 0)
        return true;
    matched = true;
    if (i + 1 >= argc)
        return false;
    value = argv[++i];
    return true;
}

// Decimal or "0x" hexadecimal, at most `limit`.
bool ParseNumber(const std::string& text, uint64_t limit, uint64_t& out)
{
    if (text.empty())
        return false;
    // A bare "0x" is too short to count as hexadecimal and then fails at the 'x'. Signs and spaces
    // fail too.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    uint64_t value = 0;
    for (size_t i = hex ? 2 : 0; i < text.size(); ++i)
    {
        const char c = text[i];
        uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint64_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<uint64_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<uint64_t>(c - 'A' + 10);
        else
            return false;
        value = value * (hex ? 16 : 10) + digit;
        // Checked after each digit, so `value` is within the limit before the next multiplication
        // and cannot overflow with the limits used here. With limit 86400, "864000" passes up to
        // 86400 and fails at the last 0.
        if (value > limit)
            return false;
    }
    // Written only on success; a failed parse leaves the caller's value alone.
    out = value;
    return true;
}

// From /a/b it tries /a/b, /a and then /, and returns the first that has a DataFiles folder, or an
// empty string when none has.
std::string SearchUpwards(std::filesystem::path from)
{
    std::error_code error;
    for (std::filesystem::path at = from; !at.empty(); at = at.parent_path())
    {
        // With the error argument, a folder that cannot be examined counts as no match instead of
        // throwing.
        if (std::filesystem::is_directory(at / "DataFiles", error))
            return at.string();
        // The root folder is its own parent, so the loop would not end without this.
        if (at == at.parent_path())
            break;
    }
    return std::string();
}
}  // namespace

bool ParseHostOptions(int argc, char** argv, CHostOptions& options, std::string& error)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            // Only sets the flag; the remaining arguments are still parsed, and a bad one still
            // fails.
            options.m_Help = true;
            continue;
        }
        std::string value;
        bool matched = false;
        if (!TakeValue(argc, argv, i, "--role", value, matched))
        {
            error = "--role needs a value";
            return false;
        }
        if (matched)
        {
            if (!ParseProcessRole(value.c_str(), options.m_Role))
            {
                error = "unknown role \"" + value + "\"";
                return false;
            }
            continue;
        }
        if (!TakeValue(argc, argv, i, "--root", value, matched))
        {
            error = "--root needs a folder";
            return false;
        }
        if (matched)
        {
            options.m_Root = value;
            continue;
        }
        if (!TakeValue(argc, argv, i, "--player-id", value, matched))
        {
            error = "--player-id needs a value";
            return false;
        }
        if (matched)
        {
            // At most 40 bits. Zero parses as a number, so it is refused separately.
            if (!ParseNumber(value, 0xFFFFFFFFFFull, options.m_PlayerId) || options.m_PlayerId == 0)
            {
                error = "bad player id \"" + value + "\" (a non-zero number, 0x for hexadecimal)";
                return false;
            }
            // Tells a given id from the default, even when both have the same value.
            options.m_HasPlayerId = true;
            continue;
        }
        if (!TakeValue(argc, argv, i, "--max-seconds", value, matched))
        {
            error = "--max-seconds needs a value";
            return false;
        }
        if (matched)
        {
            // Parsed in 64 bits first; the limit of 86400, one day, makes the later cast to 32
            // bits lossless.
            uint64_t seconds = 0;
            if (!ParseNumber(value, 86400, seconds) || seconds == 0)
            {
                error = "bad --max-seconds \"" + value + "\" (1 to 86400)";
                return false;
            }
            options.m_MaxSeconds = static_cast<uint32_t>(seconds);
            continue;
        }
        // Takes no value and is compared whole, so "--window=1" ends up as an unknown option.
        if (std::strcmp(argv[i], "--window") == 0)
        {
            options.m_Window = true;
            continue;
        }
        if (!TakeValue(argc, argv, i, "--screenshot", value, matched))
        {
            error = "--screenshot needs a file";
            return false;
        }
        if (matched)
        {
            // "--screenshot=" gets this far, because TakeValue accepts an empty value.
            if (value.empty())
            {
                error = "--screenshot needs a file";
                return false;
            }
            options.m_Screenshot = value;
            continue;
        }
        if (!TakeValue(argc, argv, i, "--input-script", value, matched))
        {
            error = "--input-script needs a file";
            return false;
        }
        if (matched)
        {
            if (value.empty())
            {
                error = "--input-script needs a file";
                return false;
            }
            options.m_InputScript = value;
            continue;
        }
        if (!TakeValue(argc, argv, i, "--center", value, matched))
        {
            error = "--center needs x,y";
            return false;
        }
        if (matched)
        {
            // Splits at the first comma: "120,45" gives 120 and 45, while "1,2,3" fails on the
            // "2,3" left over. The limit keeps both numbers within int32_t, and a minus sign is
            // refused as a non-digit.
            const size_t comma = value.find(',');
            uint64_t x = 0, y = 0;
            if (comma == std::string::npos || !ParseNumber(value.substr(0, comma), 0x7FFFFFFF, x) ||
                !ParseNumber(value.substr(comma + 1), 0x7FFFFFFF, y))
            {
                error = "bad --center \"" + value + "\" (x,y: two cell numbers)";
                return false;
            }
            options.m_HasCentre = true;
            options.m_CentreX = static_cast<int32_t>(x);
            options.m_CentreY = static_cast<int32_t>(y);
            continue;
        }
        // `i` has not moved when nothing matched, so this names the argument itself.
        error = std::string("unknown option ") + argv[i];
        return false;
    }
    return true;
}

// Written by hand, so an option or limit changed in ParseHostOptions has to be changed here too.
std::string GetHostUsage(const char* program)
{
    return std::string("Usage: ") + program +
           " [--role ROLE] [--root DIR] [--player-id ID] [--max-seconds N]\n"
           "       [--screenshot FILE] [--window] [--center X,Y] [--input-script FILE] [--help]\n"
           "  --role ROLE  process role: client (0), offline (1), history (2), wizard (3, 4),\n"
           "               server (5), prototype-dump (7), nocomm (8, client without\n"
           "               communication), server2 (9); a number 0 to 9 is accepted too.\n"
           "               Default: client.\n"
           "  --root DIR   install root, the folder that holds DataFiles. Default: the nearest\n"
           "               such folder above the executable, else above the current directory.\n"
           "               The host works in DIR/run, created when missing, and writes its log\n"
           "               there.\n"
           "  --player-id ID  the client player's id, as the server's login gives it (decimal or\n"
           "               0x hexadecimal; default 0x6000). Client role only. Without it a\n"
           "               client whose interface has a login window logs in there.\n"
           "  --max-seconds N  shut down after N seconds even if the server stays (default 600).\n"
           "  --screenshot FILE  show the 3D view on a headless target and write a PNG of the\n"
           "               world to FILE when the session ends. Client role only.\n"
           "  --window     show the 3D view in a window instead (use xvfb-run where there is no\n"
           "               display); with --screenshot the picture is still written.\n"
           "  --center X,Y the view's centre, in cells of the map the client player's elements\n"
           "               stand on. Default: the middle of those elements.\n"
           "  --input-script FILE  play the steps of FILE on the interface (waits, clicks on\n"
           "               named windows, typing, keys, screenshots; see the README). A step\n"
           "               that times out or fails ends the host with exit code 5. Client\n"
           "               role only; runs the interface headless unless --window is given.\n"
           "  --help       this text.\n";
}

std::string FindInstallRoot()
{
    std::error_code error;
    // On Linux this link names the running executable. Where it cannot be read, the search goes
    // straight to the current directory.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
    {
        // Starts at the folder that holds the executable, so the result does not depend on where
        // the program was started, as long as a root lies above it.
        std::string root = SearchUpwards(executable.parent_path());
        if (!root.empty())
            return root;
    }
    const std::filesystem::path current = std::filesystem::current_path(error);
    // current_path resets `error` when it succeeds, so a failed link above is not mistaken for a
    // failure here. An empty result means no root was found.
    return error ? std::string() : SearchUpwards(current);
}
