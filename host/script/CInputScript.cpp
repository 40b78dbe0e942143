/*
 * Reads an input script and turns its text into a list of steps, refusing the whole script at the
 * first bad line. ReadFile loads the bytes and hands them to Parse, which cuts them into lines;
 * Tokenise splits a line into tokens and ParseStep checks them and fills one step. The helpers
 * report a plain reason in `why`, to which Parse adds the line number and ReadFile the path.
 * Ranges, key names and screenshot paths are all settled here, before the first step is played.
 */
#include "host/script/CInputScript.h"
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include "platform/window/InputEvent.h"
#include "platform/window/WindowMessages.h"

namespace
{
// Remembers the quotes because they change the meaning: wait 10 is a time, while wait "10" is
// refused, and an empty "" still counts as an argument.
struct TToken
{
    std::string m_Text;
    bool m_Quoted = false;
};

struct TKeyName
{
    const char* m_Name;
    uint8_t m_Key;
};
// Names without their VK_ prefix, which KeyFromName strips first. Letters, digits, function keys
// and NUMPAD0 to NUMPAD9 are worked out there and need no entry.
constexpr TKeyName c_KeyNames[] = {
    {"BACK", VK_BACK},
    {"TAB", VK_TAB},
    {"RETURN", VK_RETURN},
    {"SHIFT", VK_SHIFT},
    {"CONTROL", VK_CONTROL},
    {"MENU", VK_MENU},
    {"PAUSE", VK_PAUSE},
    {"CAPITAL", VK_CAPITAL},
    {"ESCAPE", VK_ESCAPE},
    {"SPACE", VK_SPACE},
    {"PRIOR", VK_PRIOR},
    {"NEXT", VK_NEXT},
    {"END", VK_END},
    {"HOME", VK_HOME},
    {"LEFT", VK_LEFT},
    {"UP", VK_UP},
    {"RIGHT", VK_RIGHT},
    {"DOWN", VK_DOWN},
    {"SNAPSHOT", VK_SNAPSHOT},
    {"INSERT", VK_INSERT},
    {"DELETE", VK_DELETE},
    {"LWIN", VK_LWIN},
    {"RWIN", VK_RWIN},
    {"APPS", VK_APPS},
    {"MULTIPLY", VK_MULTIPLY},
    {"ADD", VK_ADD},
    {"SUBTRACT", VK_SUBTRACT},
    {"DECIMAL", VK_DECIMAL},
    {"DIVIDE", VK_DIVIDE},
    {"NUMLOCK", VK_NUMLOCK},
    {"SCROLL", VK_SCROLL},
    {"LSHIFT", VK_LSHIFT},
    {"RSHIFT", VK_RSHIFT},
    {"LCONTROL", VK_LCONTROL},
    {"RCONTROL", VK_RCONTROL},
    {"LMENU", VK_LMENU},
    {"RMENU", VK_RMENU},
    {"OEM_1", VK_OEM_1},
    {"OEM_PLUS", VK_OEM_PLUS},
    {"OEM_COMMA", VK_OEM_COMMA},
    {"OEM_MINUS", VK_OEM_MINUS},
    {"OEM_PERIOD", VK_OEM_PERIOD},
    {"OEM_2", VK_OEM_2},
    {"OEM_3", VK_OEM_3},
    {"OEM_4", VK_OEM_4},
    {"OEM_5", VK_OEM_5},
    {"OEM_6", VK_OEM_6},
    {"OEM_7", VK_OEM_7},
    {"OEM_102", VK_OEM_102},
};

// Folds only ASCII a to z, so the result does not depend on the locale and other bytes must match
// exactly.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const char x = (a[i] >= 'a' && a[i] <= 'z') ? char(a[i] - 32) : a[i];
        const char y = (b[i] >= 'a' && b[i] <= 'z') ? char(b[i] - 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// Decimal digits only, at most `limit`.
bool ParseDecimal(std::string_view text, uint32_t limit, uint32_t& out)
{
    // Ten digits are enough for the largest uint32_t, 4294967295, and keep the 64-bit sum far from
    // overflowing. Leading zeros count towards the ten. On failure `out` is left alone.
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value > limit)
        return false;
    out = uint32_t(value);
    return true;
}

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(std::string_view text)
{
    // Each round takes one character: the lead byte gives the length and the top bits, and each
    // following byte adds six more. E2 82 AC starts with 2, becomes 0x82 and ends as 0x20AC.
    for (size_t i = 0; i < text.size();)
    {
        const uint8_t lead = uint8_t(text[i]);
        size_t length = 0;
        uint32_t value = 0;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        // C0 and C1 are left out because they could only begin overlong two-byte forms, and F5
        // upwards because it would pass U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, value = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, value = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, value = lead & 0x07;
        else
            return false;
        // Must come before the inner loop, which would otherwise read past the end of a text cut
        // off inside a character.
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            const uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = value << 6 | (next & 0x3F);
        }
        // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, too small for three
        // bytes, and ED A0 80 to the surrogate 0xD800.
        if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
            (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Splits a line into blank-separated words and "quoted" texts (\" and \\ inside).
bool Tokenise(std::string_view line, std::vector<TToken>& tokens, std::string& why)
{
    size_t i = 0;
    while (i < line.size())
    {
        if (line[i] == ' ' || line[i] == '\t')
        {
            ++i;
            continue;
        }
        TToken token;
        if (line[i] == '"')
        {
            token.m_Quoted = true;
            bool closed = false;
            for (++i; i < line.size(); ++i)
            {
                if (line[i] == '"')
                {
                    closed = true;
                    // Steps past the closing quote, so that the check after the loop looks at the
                    // character behind it.
                    ++i;
                    break;
                }
                if (line[i] == '\\')
                {
                    if (i + 1 >= line.size() || (line[i + 1] != '"' && line[i + 1] != '\\'))
                    {
                        why = "only \\\" and \\\\ may follow a backslash";
                        return false;
                    }
                    // Drops the backslash and lets the escaped character be added as it stands, so
                    // an escaped quote does not close the text.
                    ++i;
                }
                token.m_Text += line[i];
            }
            if (!closed)
            {
                why = "the quoted text is not closed";
                return false;
            }
            // Without this, "a"b would silently become two tokens.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t')
            {
                why = "a blank must follow the closing quote";
                return false;
            }
            // Measured after the escapes are resolved. Plain words have no limit of their own; the
            // line length bounds them.
            if (token.m_Text.size() > CInputScript::c_MaxTextBytes)
            {
                why = "the quoted text is longer than " + std::to_string(CInputScript::c_MaxTextBytes) + " bytes";
                return false;
            }
        }
        else
        {
            // A # is an ordinary character here. Only a line that begins with one is a comment, so
            // wait 5 # pause is refused for having too many arguments.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            {
                if (line[i] == '"')
                {
                    why = "a quote inside a word";
                    return false;
                }
                token.m_Text += line[i++];
            }
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

// "timeout=<ms>", 1 to the most a step may wait.
bool ParseTimeout(const TToken& token, uint32_t& timeoutMs, std::string& why)
{
    constexpr std::string_view prefix = "timeout=";
    // compare copes with a text shorter than the prefix, and a match guarantees that the substr
    // below starts within the text.
    if (token.m_Quoted || token.m_Text.compare(0, prefix.size(), prefix) != 0)
    {
        why = "expected timeout=<ms>, not \"" + token.m_Text + "\"";
        return false;
    }
    // ParseDecimal accepts 0, so a zero timeout has to be refused separately.
    if (!ParseDecimal(std::string_view(token.m_Text).substr(prefix.size()), CInputScript::c_MaxMs, timeoutMs) ||
        timeoutMs == 0)
    {
        why = "bad timeout \"" + token.m_Text + "\" (1 to " + std::to_string(CInputScript::c_MaxMs) + " ms)";
        return false;
    }
    return true;
}

// The window name of click, rclick and wait-shown: a quoted, non-empty text.
bool ParseWindowName(const TToken& token, std::string& name, std::string& why)
{
    if (!token.m_Quoted || token.m_Text.empty())
    {
        why = "the window's name must be a non-empty quoted text";
        return false;
    }
    name = token.m_Text;
    return true;
}

// A PNG path inside the install root or its run folder: relative to the root, or absolute
// and inside it; never through "..".
bool ResolveScreenshot(const std::string& written, const std::string& installRoot, std::string& resolved,
                       std::string& why)
{
    // Backslashes become slashes first, so that the path splits into the same parts on each
    // platform.
    std::string path = written;
    for (char& c : path)
        c = c == '\\' ? '/' : c;
    // Five characters are the least that leave something in front of the extension, as in a.png.
    if (path.size() < 5 || !EqualsNoCase(std::string_view(path).substr(path.size() - 4), ".png"))
    {
        why = "the screenshot must be a .png file";
        return false;
    }
    std::error_code error;
    // Made absolute while the script is read: main changes the working directory afterwards, and a
    // relative root would then point elsewhere. The normalising works on the text alone, so the
    // screenshot need not exist yet.
    const std::filesystem::path root = std::filesystem::absolute(installRoot, error).lexically_normal();
    if (error || installRoot.empty())
    {
        why = "no install root to write the screenshot in";
        return false;
    }
    const std::filesystem::path given(path);
    // An absolute path outside the root comes out empty or starting with "..", and both are
    // refused below. A relative path is not normalised, so a ".." written in it is still there for
    // the check.
    const std::filesystem::path relative =
        given.is_absolute() ? given.lexically_normal().lexically_relative(root) : given;
    std::vector<std::string> parts;
    for (const std::filesystem::path& part : relative)
        parts.push_back(part.string());
    // A single part is a file directly in the root; anything deeper must begin with run. So a.png
    // and run/shots/a.png pass, while DataFiles/a.png does not.
    bool inside = !parts.empty() && (parts.size() == 1 || parts[0] == "run");
    for (const std::string& part : parts)
        inside = inside && !part.empty() && part != "." && part != ".." && part != "/";
    if (!inside)
    {
        why = "the screenshot must lie in the install root or its run folder (no \"..\")";
        return false;
    }
    resolved = (root / relative).string();
    return true;
}

// Fills `step` from the tokens of one line. It needs at least one token, which Parse ensures by
// skipping blank lines. Step names are case-sensitive, unlike key names. On failure `step` may be
// half filled, and the caller drops it.
bool ParseStep(const std::vector<TToken>& tokens, const std::string& installRoot, TScriptStep& step,
               std::string& why)
{
    const std::string& verb = tokens[0].m_Text;
    const size_t count = tokens.size();
    // Counts without the step's name and sets `why` itself, so callers just return false. It has
    // to run before tokens[1] is touched, since that token may not exist.
    auto arguments = [&](size_t least, size_t most) {
        if (count - 1 >= least && count - 1 <= most)
            return true;
        why = verb + " takes " +
              (least == most ? std::to_string(least) : std::to_string(least) + " to " + std::to_string(most)) +
              " argument" + (most == 1 ? "" : "s");
        return false;
    };
    if (tokens[0].m_Quoted)
    {
        why = "a line starts with a step's name";
        return false;
    }
    if (verb == "wait-state")
    {
        step.m_Kind = sskWaitState;
        uint32_t state = 0;
        if (!arguments(1, 2))
            return false;
        if (tokens[1].m_Quoted || !ParseDecimal(tokens[1].m_Text, CInputScript::c_MaxState, state))
        {
            // The range is spelled out here, unlike the other limits, so it has to change together
            // with c_MaxState.
            why = "bad state \"" + tokens[1].m_Text + "\" (0 to 6)";
            return false;
        }
        step.m_Number = int32_t(state);
        // The default goes in first and is replaced only when a third token gives a timeout.
        step.m_TimeoutMs = CInputScript::c_DefaultTimeoutMs;
        return count < 3 || ParseTimeout(tokens[2], step.m_TimeoutMs, why);
    }
    if (verb == "wait")
    {
        step.m_Kind = sskWait;
        uint32_t ms = 0;
        if (!arguments(1, 1))
            return false;
        // Zero is allowed here, unlike in a timeout.
        if (tokens[1].m_Quoted || !ParseDecimal(tokens[1].m_Text, CInputScript::c_MaxMs, ms))
        {
            why = "bad time \"" + tokens[1].m_Text + "\" (0 to " + std::to_string(CInputScript::c_MaxMs) + " ms)";
            return false;
        }
        step.m_Number = int32_t(ms);
        return true;
    }
    if (verb == "click" || verb == "rclick")
    {
        step.m_Kind = verb == "click" ? sskClick : sskRightClick;
        if (!arguments(1, 2) || !ParseWindowName(tokens[1], step.m_Text, why))
            return false;
        // Stays 0 when the script gives no index.
        uint32_t index = 0;
        if (count == 3 && (tokens[2].m_Quoted || !ParseDecimal(tokens[2].m_Text, CInputScript::c_MaxIndex, index)))
        {
            why = "bad index \"" + tokens[2].m_Text + "\" (0 to " + std::to_string(CInputScript::c_MaxIndex) + ")";
            return false;
        }
        step.m_Number = int32_t(index);
        return true;
    }
    if (verb == "wait-shown")
    {
        step.m_Kind = sskWaitShown;
        if (!arguments(1, 2) || !ParseWindowName(tokens[1], step.m_Text, why))
            return false;
        step.m_TimeoutMs = CInputScript::c_DefaultTimeoutMs;
        return count < 3 || ParseTimeout(tokens[2], step.m_TimeoutMs, why);
    }
    if (verb == "move")
    {
        step.m_Kind = sskMove;
        if (!arguments(1, 1))
            return false;
        const std::string& point = tokens[1].m_Text;
        // Splits at the first comma. For 10,20,30 the second half is 20,30, which ParseDecimal
        // refuses, as it does an empty half. A blank after the comma makes two tokens and fails
        // the argument count.
        const size_t comma = point.find(',');
        uint32_t x = 0, y = 0;
        if (tokens[1].m_Quoted || comma == std::string::npos ||
            !ParseDecimal(std::string_view(point).substr(0, comma), CInputScript::c_MaxCoordinate, x) ||
            !ParseDecimal(std::string_view(point).substr(comma + 1), CInputScript::c_MaxCoordinate, y))
        {
            why = "bad point \"" + point + "\" (x,y in pixels, 0 to " + std::to_string(CInputScript::c_MaxCoordinate) +
                  ")";
            return false;
        }
        step.m_Number = int32_t(x);
        step.m_Y = int32_t(y);
        return true;
    }
    if (verb == "type")
    {
        step.m_Kind = sskType;
        if (!arguments(1, 1))
            return false;
        if (!tokens[1].m_Quoted || tokens[1].m_Text.empty())
        {
            why = "type takes a non-empty quoted text";
            return false;
        }
        // Quoted text may hold any bytes from 0x80 up, so the encoding is checked here, before the
        // text can reach the synthetic input.
        if (!IsUtf8(tokens[1].m_Text))
        {
            why = "the text is not UTF-8";
            return false;
        }
        step.m_Text = tokens[1].m_Text;
        return true;
    }
    if (verb == "key")
    {
        step.m_Kind = sskKey;
        // One key and up to three modifiers, as many as there are different ones.
        if (!arguments(1, 4))
            return false;
        // 0 means no key, so a quoted name and an unknown one end in the same error.
        step.m_Key = tokens[1].m_Quoted ? 0 : CInputScript::KeyFromName(tokens[1].m_Text);
        if (step.m_Key == 0)
        {
            why = "unknown key \"" + tokens[1].m_Text + "\" (a VK_ name)";
            return false;
        }
        for (size_t i = 2; i < count; ++i)
        {
            const std::string& name = tokens[i].m_Text;
            const uint32_t flag = tokens[i].m_Quoted ? 0
                                  : name == "shift"  ? uint32_t(kmShift)
                                  : name == "ctrl"   ? uint32_t(kmCtrl)
                                  : name == "alt"    ? uint32_t(kmAlt)
                                                     : 0;
            // m_Modifiers collects one bit per modifier, so a bit already set means a repeat: key
            // VK_A ctrl ctrl is refused at the second ctrl.
            if (flag == 0 || (step.m_Modifiers & flag))
            {
                why = flag ? "the modifier \"" + name + "\" is given twice"
                           : "unknown modifier \"" + name + "\" (shift, ctrl or alt)";
                return false;
            }
            step.m_Modifiers |= flag;
        }
        return true;
    }
    if (verb == "screenshot")
    {
        step.m_Kind = sskScreenshot;
        // The path may be quoted or not; it needs quotes only when it contains a blank. The step
        // stores the resolved path, not the written one.
        return arguments(1, 1) && ResolveScreenshot(tokens[1].m_Text, installRoot, step.m_Text, why);
    }
    if (verb == "quit")
    {
        step.m_Kind = sskQuit;
        return arguments(0, 0);
    }
    why = "unknown step \"" + verb + "\"";
    return false;
}
}  // namespace

// Tries the forms in turn: a single letter or digit, a function key, a numpad digit, then the
// table. Case does not matter, and 0 means that the name is unknown.
uint8_t CInputScript::KeyFromName(std::string_view name)
{
    // At least four characters, so `rest` is not empty and rest[0] can be read.
    if (name.size() < 4 || !EqualsNoCase(name.substr(0, 3), "VK_"))
        return 0;
    const std::string_view rest = name.substr(3);
    if (rest.size() == 1)
    {
        const char c = (rest[0] >= 'a' && rest[0] <= 'z') ? char(rest[0] - 32) : rest[0];
        // The virtual key codes of letters and digits equal their upper-case ASCII codes, so VK_a
        // gives 0x41.
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? uint8_t(c) : 0;
    }
    uint32_t number = 0;
    // F5 gives VK_F1 + 4. F0 returns 0 at once, while F25 fails the limit, finds no entry in the
    // table either and also ends as 0.
    if ((rest[0] == 'F' || rest[0] == 'f') && ParseDecimal(rest.substr(1), 24, number))
        return number >= 1 ? uint8_t(VK_F1 + number - 1) : 0;
    if (rest.size() == 7 && EqualsNoCase(rest.substr(0, 6), "NUMPAD") && rest[6] >= '0' && rest[6] <= '9')
        return uint8_t(VK_NUMPAD0 + (rest[6] - '0'));
    for (const TKeyName& entry : c_KeyNames)
        if (EqualsNoCase(rest, entry.m_Name))
            return entry.m_Key;
    return 0;
}

// All or nothing: the old steps go first and the new ones gather in a local list, which is moved
// in only after the last line has passed. After a failure the script is empty.
bool CInputScript::Parse(std::string_view text, const std::string& installRoot, std::string& error)
{
    m_Steps.clear();
    if (text.size() > c_MaxFileBytes)
    {
        error = "the script is longer than " + std::to_string(c_MaxFileBytes) + " bytes";
        return false;
    }
    std::vector<TScriptStep> steps;
    uint32_t lineNumber = 0;
    for (size_t start = 0; start < text.size();)
    {
        // find returns npos for a last line without a newline, and min turns that into the end of
        // the text. `start` then lies past the end and the loop stops.
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        // Accepts files with CRLF line ends; a carriage return elsewhere in the line is refused
        // below as a control character.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Measured before the blanks are trimmed, so indentation counts.
        if (line.size() > c_MaxLineBytes)
        {
            error = where + "longer than " + std::to_string(c_MaxLineBytes) + " bytes";
            return false;
        }
        for (char c : line)
        {
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // and look like control characters. Comment lines go through this check too.
            if ((uint8_t(c) < 0x20 && c != '\t') || uint8_t(c) == 0x7F)
            {
                error = where + "a control character";
                return false;
            }
        }
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        std::vector<TToken> tokens;
        std::string why;
        TScriptStep step;
        // Counts blank and comment lines as well, so the number matches what an editor shows.
        step.m_Line = lineNumber;
        step.m_Source = std::string(line);
        if (!Tokenise(line, tokens, why) || !ParseStep(tokens, installRoot, step, why))
        {
            error = where + why;
            return false;
        }
        // Only real steps count towards the limit, and exactly c_MaxSteps of them are still
        // accepted.
        if (steps.size() >= c_MaxSteps)
        {
            error = where + "more than " + std::to_string(c_MaxSteps) + " steps";
            return false;
        }
        steps.push_back(std::move(step));
    }
    m_Steps = std::move(steps);
    return true;
}

bool CInputScript::ReadFile(const std::string& path, const std::string& installRoot, std::string& error)
{
    // Needed besides the clear in Parse, because a file that cannot be opened or is too long
    // returns before Parse runs.
    m_Steps.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "cannot read " + path;
        return false;
    }
    std::string text;
    char buffer[4096];
    // The last, short block makes read fail but still leaves a count, hence the second condition.
    // A file of 5000 bytes comes as 4096 and then 904; the next read gets 0 and ends the loop.
    while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0)
    {
        text.append(buffer, size_t(file.gcount()));
        // Checked after each block, so an oversized file is dropped at most one buffer past the
        // limit instead of being loaded whole.
        if (text.size() > c_MaxFileBytes)
        {
            error = path + ": the script is longer than " + std::to_string(c_MaxFileBytes) + " bytes";
            return false;
        }
    }
    if (!Parse(text, installRoot, error))
    {
        error = path + ": " + error;
        return false;
    }
    return true;
}
