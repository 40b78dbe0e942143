/*
 * Turns the text of a scenario into a TScenario, or stops at the first error with a message that
 * names file and line. RunLines joins continued lines and passes them to ParseLine, which splits
 * them into tokens and appends commands to the innermost open loop or records declarations. Values
 * are checked against their field type while parsing, by tracking the range a variable can take.
 * Message ids and body sizes wait for Validate at the end, because a registration may come after
 * its first use. Included files go through the same RunLines and share the variables,
 * registrations and commands gathered so far.
 */
#include "tools/scripted-server/CScenarioParser.h"
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include "platform/text/SNPrintf.h"
#include "platform/text/Utf16.h"
#include "tools/scripted-server/CBodyEncoder.h"
#include "wirebus/transport/CControlFrame.h"

namespace
{
// Limits a whole body, a registered size and a count of zeros; offsets into a body must stay below
// it.
constexpr uint32_t c_MaxBody = 65535;
// Target of a send that names none.
constexpr uint64_t c_WorldRootId = 1;
// Id of a tick command without an id= option.
constexpr uint16_t c_TickId = 16;

struct TToken
{
    std::string m_Text;
    // Set for text in quotes, so that "body:" or "echo" in quotes is not taken for the keyword.
    bool m_Quoted = false;
};

// Smallest and largest value an expression can take, for checks before the run.
struct TRange
{
    int64_t m_Min = 0;
    int64_t m_Max = 0;
    bool m_Known = true;  // false for inbound fields
};

// An $in[offset] use, checked against the answered id's registrations at the end.
struct TInboundUse
{
    int m_Line = 0;
    uint16_t m_Trigger = 0;
    // For example, a u32 taken from $in[4] ends at 8, so the message must have at least 8 bytes.
    uint32_t m_End = 0;  // offset + width
};

bool IsNameStart(char c)
{
    // The cast matters: the <cctype> functions are undefined for negative values, which a plain
    // char can have for bytes above 0x7F.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A decimal or 0x-hexadecimal literal with an optional minus sign; hexadecimal takes all
// 64 bits.
bool ParseLiteral(const std::string& text, int64_t& out)
{
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        at = 1;
    if (at >= text.size())
        return false;
    uint64_t value = 0;
    // A bare "0x" has no digit after the prefix, so it falls through to the decimal loop and fails
    // at the "x".
    if (text.size() > at + 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X'))
    {
        at += 2;
        // Sixteen hexadecimal digits fill 64 bits; a seventeenth would push the top ones out.
        // Leading zeros count as digits too.
        if (text.size() - at > 16)
            return false;
        for (; at < text.size(); ++at)
        {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
            value = value * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        // A larger magnitude has no negative counterpart to form by negation, so
        // -0x8000000000000000 is refused.
        if (negative && value > uint64_t(INT64_MAX))
            return false;
        // Without a minus sign the bits are kept as they are: 0xFFFFFFFFFFFFFFFF becomes -1, which
        // Fits accepts for u64 and id.
        out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
        return true;
    }
    for (; at < text.size(); ++at)
    {
        if (!std::isdigit(static_cast<unsigned char>(text[at])))
            return false;
        const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
        // Tests for overflow before it can happen. INT64_MAX ends in 807: with 922337203685477580
        // read so far, a 7 gives the limit 922337203685477580 and passes, while an 8 gives
        // 922337203685477579 and is refused.
        if (value > (uint64_t(INT64_MAX) - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return true;
}

// The table has no entry for ftText, because a text field is written as a quoted string without a
// type name.
bool ParseFieldType(const std::string& text, TFieldType& out)
{
    static const struct
    {
        const char* m_Name;
        TFieldType m_Type;
    } c_Types[] = {{"u8", ftU8}, {"u16", ftU16}, {"u32", ftU32}, {"i32", ftI32}, {"u64", ftU64}, {"id", ftId}, {"hex", ftHex}, {"utf16", ftUtf16}, {"zeros", ftZeros}};
    for (const auto& entry : c_Types)
        if (text == entry.m_Name)
        {
            out = entry.m_Type;
            return true;
        }
    return false;
}

// One parse of one scenario, used once: the constructor resets the result and Run fills it. It
// keeps references to the caller's scenario and error text, which must outlive it.
class CParse
{
public:
    CParse(const std::string& fileName, const TScenarioOptions& options, TScenario& out, std::string& error)
        : m_Scenario(out), m_Error(error)
    {
        m_Scenario = TScenario();
        m_Scenario.m_File = fileName;
        m_CurrentFile = fileName;
        // The first file counts as included, so that a file including itself is refused.
        m_Included.insert(CanonicalName(fileName));
        // The player's id takes slot 0. Its range is a single value, so $player is checked against
        // a field type like a literal.
        AddVariable("player", static_cast<int64_t>(options.m_PlayerId), {static_cast<int64_t>(options.m_PlayerId), static_cast<int64_t>(options.m_PlayerId), true});
        // The bottom entry is the top level and stays for the whole parse; more than one entry
        // means that a loop is open.
        m_Blocks.push_back(&m_Scenario.m_Commands);
    }

    bool Run(const std::string& text)
    {
        if (!RunLines(text))
            return false;
        // Loops still open at the end of the text are reported at the line of the innermost one,
        // since the last line would say little.
        if (m_Blocks.size() > 1)
        {
            m_Line = m_LoopLines.back();
            return Fail("loop without end");
        }
        return Validate();
    }

    // Reads a whole file; false with the file's name when it cannot be read.
    static bool ReadText(const std::string& path, std::string& text)
    {
        // Binary mode keeps the bytes as they are; RunLines removes the carriage returns. The
        // content is appended to `text`, so callers pass an empty string.
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return false;
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, got);
        // fread returns 0 for the end of the file and for an error, and ferror separates the two.
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        return !failed;
    }

private:
    // Gives different spellings of a path, such as "a.txt" and "x/../a.txt", one form for the
    // m_Included set. If the path cannot be resolved, its own text serves as the key.
    static std::string CanonicalName(const std::string& path)
    {
        std::error_code error;
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
        return error ? path : canonical.string();
    }

    // include "<file>": the file's declarations and commands in place of the line; its path is
    // relative to the including file. Each file once, so a cycle is refused too.
    bool ParseInclude(const std::vector<TToken>& tokens)
    {
        if (!AtTopLevel("include"))
            return false;
        if (tokens.size() != 2 || !tokens[1].m_Quoted)
            return Fail("usage: include \"<file>\"");
        // m_CurrentFile is the including file here, so nested includes are resolved against their
        // own folder and not against the first file's.
        const std::filesystem::path base = std::filesystem::path(m_CurrentFile).parent_path();
        const std::string path = (base / tokens[1].m_Text).string();
        const std::string canonical = CanonicalName(path);
        // The name is entered before the file is read, so a cycle is caught at the inner include
        // rather than recursing without end.
        if (!m_Included.insert(canonical).second)
            return Fail(StrPrintf("\"%s\" is included twice or includes itself", tokens[1].m_Text));
        std::string text;
        if (!ReadText(path, text))
            return Fail(StrPrintf("\"%s\" cannot be read", tokens[1].m_Text));
        // RunLines overwrites both while it reads the inner file, so they are kept here and put
        // back.
        const std::string outerFile = m_CurrentFile;
        const int outerLine = m_Line;
        m_CurrentFile = path;
        const bool parsed = RunLines(text);
        m_CurrentFile = outerFile;
        // After a failure the message is already built, so the line is restored just for a
        // successful include.
        if (parsed)
            m_Line = outerLine;
        return parsed;
    }

    // Feeds a text to ParseLine, one logical line at a time. It is entered again for an include,
    // which is why `pending` and `physical` are local: continuation and line count belong to one
    // file.
    bool RunLines(const std::string& text)
    {
        std::string pending;  // a command continued over lines that end in a backslash
        int physical = 0;
        size_t start = 0;
        // With <= a last line without a newline is handled, and a text that ends in a newline
        // yields one more empty line, which ParseLine accepts.
        while (start <= text.size())
        {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            ++physical;
            // Line numbers count over every file read, so each names its file; in a scenario
            // without includes they are its own.
            m_Scenario.m_Locations.push_back({m_CurrentFile, physical});
            // While lines are being joined m_Line stays at the first of them, so an error in a
            // continued command points to where it began.
            if (pending.empty())
                m_Line = static_cast<int>(m_Scenario.m_Locations.size());
            const std::string code = line.substr(0, CodeLength(line));
            const size_t last = code.find_last_not_of(" \t");
            if (last != std::string::npos && code[last] == '\\')
            {
                // Backslash and comment are dropped, and a space takes their place so that the
                // words on both sides stay apart.
                pending += code.substr(0, last) + " ";
                continue;
            }
            pending += line;
            if (!ParseLine(pending))
                return false;
            pending.clear();
        }
        // A backslash on the last line leaves text that no further line completes; it is parsed as
        // it stands.
        if (!pending.empty() && !ParseLine(pending))
            return false;
        return true;
    }

    // Records the message for the current m_Line and returns false, so callers can write "return
    // Fail(...)". Checks that run after reading must set m_Line first, or the message names the
    // wrong place.
    bool Fail(const std::string& message)
    {
        m_Error = StrPrintf("%s: %s", m_Scenario.Where(m_Line), message);
        return false;
    }

    // Characters before the comment ('#' outside quotes).
    static size_t CodeLength(const std::string& line)
    {
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i)
        {
            // Inside quotes the character after a backslash is skipped, so an escaped quote does
            // not end the text, and a "#" behind it is still text.
            if (quoted && line[i] == '\\')
                ++i;
            else if (line[i] == '"')
                quoted = !quoted;
            else if (!quoted && line[i] == '#')
                return i;
        }
        return line.size();
    }

    // Splits at blanks and at quotes. A quote also ends an unquoted word, so text="hi" gives two
    // tokens, text= and the quoted hi; ParseLogin joins them again.
    bool Tokenize(const std::string& line, std::vector<TToken>& out)
    {
        size_t at = 0;
        while (at < line.size())
        {
            const char c = line[at];
            if (c == ' ' || c == '\t')
            {
                ++at;
                continue;
            }
            if (c == '#')
                break;
            TToken token;
            if (c == '"')
            {
                token.m_Quoted = true;
                ++at;
                bool closed = false;
                while (at < line.size())
                {
                    char d = line[at++];
                    if (d == '"')
                    {
                        closed = true;
                        break;
                    }
                    if (d == '\\' && at < line.size() && (line[at] == '"' || line[at] == '\\'))
                        d = line[at++];
                    token.m_Text += d;
                }
                if (!closed)
                    return Fail("text without closing quote");
            }
            else
            {
                // A "#" ends the word even without a blank before it, so "5#x" is the number 5 and
                // a comment.
                while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '#' && line[at] != '"')
                    token.m_Text += line[at++];
            }
            out.push_back(token);
        }
        return true;
    }

    // Names, initial values and ranges grow together, so a slot is an index into all three. Slots
    // are not reused: a counter whose loop has ended keeps its slot and loses its name.
    int AddVariable(const std::string& name, int64_t initial, TRange range)
    {
        const int slot = static_cast<int>(m_Scenario.m_VariableNames.size());
        m_Scenario.m_VariableNames.push_back(name);
        m_Scenario.m_InitialValues.push_back(initial);
        m_Ranges.push_back(range);
        m_Visible[name] = slot;
        return slot;
    }

    bool CheckNewName(const std::string& name)
    {
        if (name.empty() || !IsNameStart(name[0]))
            return Fail(StrPrintf("\"%s\" is not a variable name", name));
        for (char c : name)
            if (!IsNameChar(c))
                return Fail(StrPrintf("\"%s\" is not a variable name", name));
        // ParseValue reads "$in[" as a field of the answered message, so a variable of that name
        // would be confusing next to it.
        if (name == "in")
            return Fail("\"in\" names the answered message and cannot be a variable");
        // Hiding a visible name is refused because "end" erases the counter's name outright, and
        // an outer variable of the same name would be lost with it.
        if (m_Visible.count(name))
            return Fail(StrPrintf("variable $%s is already defined", name));
        return true;
    }

    // A value token: literal, $name, $name+k, $name-k, or $in[offset] inside an answer.
    bool ParseValue(const std::string& text, TValueExpr& out, TRange& range)
    {
        out = TValueExpr();
        range = TRange();
        if (text.empty())
            return Fail("value missing");
        if (text[0] != '$')
        {
            if (!ParseLiteral(text, out.m_Value))
                return Fail(StrPrintf("\"%s\" is not a number", text));
            // A literal is a range of one value, so ParseTypedValue can treat it like a variable.
            range.m_Min = range.m_Max = out.m_Value;
            return true;
        }
        if (text.compare(0, 4, "$in[") == 0)
        {
            // m_Trigger is set while the send part of an "on" line is parsed. Elsewhere there is
            // no message to read from.
            if (m_Trigger < 0)
                return Fail("$in is only known in the answer of an \"on\" line");
            const size_t close = text.find(']');
            int64_t offset = 0;
            // The bracket must be the last character, which refuses "$in[4]+1". The digits start
            // at 4, behind "$in[".
            if (close == std::string::npos || close + 1 != text.size() ||
                !ParseLiteral(text.substr(4, close - 4), offset) || offset < 0 || offset >= c_MaxBody)
                return Fail(StrPrintf("\"%s\": write $in[offset], with no arithmetic", text));
            out.m_Kind = vkInbound;
            out.m_Offset = static_cast<uint32_t>(offset);
            range.m_Known = false;
            return true;
        }
        // The name runs to the first character that cannot belong to one: "$i-3" gives the name i
        // and leaves "-3".
        size_t at = 1;
        while (at < text.size() && IsNameChar(text[at]))
            ++at;
        const std::string name = text.substr(1, at - 1);
        const auto found = m_Visible.find(name);
        if (found == m_Visible.end())
            return Fail(StrPrintf("unknown variable $%s", name));
        out.m_Kind = vkVariable;
        out.m_Slot = found->second;
        if (at < text.size())
        {
            int64_t constant = 0;
            // The sign is taken here and the number behind it must not be negative, so "$i+-3" and
            // "$i--3" are refused.
            if ((text[at] != '+' && text[at] != '-') || !ParseLiteral(text.substr(at + 1), constant) || constant < 0)
                return Fail(StrPrintf("\"%s\": a variable takes only + or - a number", text));
            // Subtraction is stored as a negative constant, so Evaluate has to know just one
            // operation.
            out.m_Value = text[at] == '-' ? -constant : constant;
        }
        // The constant shifts both ends: a counter over 0..9 used as $i+5 ranges over 5..14.
        const TRange& of = m_Ranges[out.m_Slot];
        range.m_Min = of.m_Min + out.m_Value;
        range.m_Max = of.m_Max + out.m_Value;
        return true;
    }

    // Parses a value and makes sure that its type can hold it, so most mistakes show before a run.
    // CBodyEncoder::Encode tests the value again when it writes it.
    bool ParseTypedValue(const std::string& text, TFieldType type, TValueExpr& out)
    {
        TRange range;
        if (!ParseValue(text, out, range))
            return false;
        // The content of a received message is unknown here. What can be checked is its length,
        // and that waits in m_InboundUses until the registrations are complete.
        if (out.m_Kind == vkInbound)
        {
            m_InboundUses.push_back({m_Line, static_cast<uint16_t>(m_Trigger), out.m_Offset + FieldWidth(type)});
            return true;
        }
        // Testing both ends is enough, because the values a type accepts form one unbroken
        // interval. In "loop 300 i" the counter reaches 299, so "u8 $i" is refused although the
        // first 256 rounds would fit.
        if (range.m_Known && (!CBodyEncoder::Fits(type, range.m_Min) || !CBodyEncoder::Fits(type, range.m_Max)))
        {
            if (range.m_Min == range.m_Max)
                return Fail(StrPrintf("%s does not fit %s", text, FieldTypeName(type)));
            return Fail(StrPrintf("%s ranges over %lld..%lld, which does not fit %s", text,
                                  static_cast<long long>(range.m_Min), static_cast<long long>(range.m_Max),
                                  FieldTypeName(type)));
        }
        return true;
    }

    // A plain non-negative number with an upper bound (ids, sizes, counts, times).
    bool ParseCount(const std::string& text, const char* what, int64_t max, int64_t& out)
    {
        // ParseLiteral may have written `out` even when this fails, so callers use it after
        // success alone.
        if (!ParseLiteral(text, out) || out < 0 || out > max)
            return Fail(StrPrintf("%s must be a number from 0 to %lld, not \"%s\"", what, static_cast<long long>(max),
                                  text));
        return true;
    }

    bool ParseId(const std::string& text, uint16_t& out)
    {
        int64_t id = 0;
        if (!ParseCount(text, "a message id", TScenario::c_MaxId, id))
            return false;
        out = static_cast<uint16_t>(id);
        return true;
    }

    // key=value; false when the token is not of that form.
    static bool SplitOption(const std::string& token, std::string& key, std::string& value)
    {
        // Splits at the first "=", so the value may contain more of them. A key is required, while
        // an empty value passes: ParseLogin relies on that for text="...".
        const size_t eq = token.find('=');
        if (eq == std::string::npos || eq == 0)
            return false;
        key = token.substr(0, eq);
        value = token.substr(eq + 1);
        return true;
    }

    // Reads a message from tokens[at] on: the id, then header options in free order, then an
    // optional body. Serves both the send command and the send part of an "on" line. A repeated
    // option replaces the earlier one.
    bool ParseSend(const std::vector<TToken>& tokens, size_t at, TSendSpec& send)
    {
        if (at >= tokens.size())
            return Fail("send needs a message id");
        if (!ParseId(tokens[at].m_Text, send.m_Id))
            return false;
        // Set before the options are read, so a target= among them overrides it.
        send.m_Target.m_Value = static_cast<int64_t>(c_WorldRootId);
        for (++at; at < tokens.size(); ++at)
        {
            const TToken& token = tokens[at];
            // "body:" ends the header: ParseBody takes all remaining tokens, so options cannot
            // follow the body.
            if (!token.m_Quoted && token.m_Text == "body:")
                return ParseBody(tokens, at + 1, send);
            std::string key, value;
            if (token.m_Quoted || !SplitOption(token.m_Text, key, value))
                return Fail(StrPrintf("\"%s\": expected target=, source=, serial=, seq= or body:", token.m_Text));
            if (key == "target" || key == "source")
            {
                if (!ParseTypedValue(value, ftId, key == "target" ? send.m_Target : send.m_Source))
                    return false;
            }
            else if (key == "serial")
            {
                if (!ParseTypedValue(value, ftU32, send.m_Serial))
                    return false;
            }
            else if (key == "seq")
            {
                // Set apart from the value, so that seq=0 can be told from a send without seq=.
                send.m_HasSeq = true;
                if (!ParseTypedValue(value, ftU32, send.m_Seq))
                    return false;
            }
            else
                return Fail(StrPrintf("unknown header field \"%s\"", key));
        }
        return true;
    }

    // Reads fields up to the end of the line and adds up their size for the check against the
    // registrations. For example, u16 5 "abc" zeros 4 is 2 + 3 + 4 = 9 bytes.
    bool ParseBody(const std::vector<TToken>& tokens, size_t at, TSendSpec& send)
    {
        uint64_t size = 0;
        while (at < tokens.size())
        {
            const TToken& token = tokens[at++];
            TBodyField field;
            // A quoted token is a whole field. In the other case the token is a type name, and the
            // next token is its value.
            if (token.m_Quoted)
            {
                field.m_Type = ftText;
                field.m_Bytes.assign(token.m_Text.begin(), token.m_Text.end());
            }
            else
            {
                if (!ParseFieldType(token.m_Text, field.m_Type))
                    return Fail(StrPrintf("unknown field type \"%s\" (u8 u16 u32 i32 u64 id hex utf16 zeros \"text\")",
                                          token.m_Text));
                if (at >= tokens.size())
                    return Fail(StrPrintf("%s needs a value", token.m_Text));
                const TToken& value = tokens[at++];
                if (!ParseFieldValue(field, value))
                    return false;
            }
            // Numeric types have a fixed width and an empty m_Bytes; for the others the prepared
            // bytes give the size.
            size += FieldWidth(field.m_Type) ? FieldWidth(field.m_Type) : field.m_Bytes.size();
            // Tested for each field, so the sum stays small and the cast to 32 bits below loses
            // nothing.
            if (size > c_MaxBody)
                return Fail("body longer than 65535 bytes");
            send.m_Body.push_back(std::move(field));
        }
        send.m_BodySize = static_cast<uint32_t>(size);
        return true;
    }

    // Fills m_Bytes for the byte types and m_Value for the numeric ones, which Encode evaluates
    // when the message is built. The type must be set before the call.
    bool ParseFieldValue(TBodyField& field, const TToken& value)
    {
        switch (field.m_Type)
        {
        case ftHex:
        {
            const std::string& digits = value.m_Text;
            if (value.m_Quoted || digits.empty() || digits.size() % 2 != 0)
                return Fail(StrPrintf("hex needs an even number of hex digits, not \"%s\"", digits));
            // Two digits make one byte, in the order written: 0aff gives 0A FF. The digits are
            // tested on their own first, so that the text put behind "0x" is a plain pair.
            for (size_t i = 0; i < digits.size(); i += 2)
            {
                int64_t byte = 0;
                if (!std::isxdigit(static_cast<unsigned char>(digits[i])) ||
                    !std::isxdigit(static_cast<unsigned char>(digits[i + 1])) ||
                    !ParseLiteral("0x" + digits.substr(i, 2), byte))
                    return Fail(StrPrintf("hex needs an even number of hex digits, not \"%s\"", digits));
                field.m_Bytes.push_back(static_cast<uint8_t>(byte));
            }
            return true;
        }
        case ftUtf16:
        {
            if (!value.m_Quoted)
                return Fail("utf16 needs quoted text");
            // Low byte first, so "A" becomes 41 00. No terminating zero is added; a scenario that
            // needs one writes zeros 2 after it.
            for (char16_t unit : Utf8ToUtf16(value.m_Text))
            {
                field.m_Bytes.push_back(static_cast<uint8_t>(unit));
                field.m_Bytes.push_back(static_cast<uint8_t>(unit >> 8));
            }
            return true;
        }
        case ftZeros:
        {
            int64_t count = 0;
            if (value.m_Quoted || !ParseCount(value.m_Text, "zeros", c_MaxBody, count))
                return false;
            // Encode uses the number of these bytes as the length to write.
            field.m_Bytes.assign(static_cast<size_t>(count), 0);
            return true;
        }
        default:
            if (value.m_Quoted)
                return Fail(StrPrintf("%s needs a number, not text", FieldTypeName(field.m_Type)));
            return ParseTypedValue(value.m_Text, field.m_Type, field.m_Value);
        }
    }

    // Reads one condition of an expect line. target and source are compared as ids and len as u16;
    // anything else must name a place in the body, such as u32@4=7, which means the four bytes
    // from offset 4 hold 7.
    bool ParseCheck(const std::string& text, TFieldCheck& check)
    {
        std::string key, value;
        if (!SplitOption(text, key, value))
            return Fail(StrPrintf("\"%s\": expected timeout=, target=, source=, len= or type@offset=value", text));
        // The text as written is kept so that a message can quote the check, as CheckExpect does.
        check.m_Text = text;
        if (key == "target" || key == "source")
        {
            check.m_Field = key == "target" ? cfTarget : cfSource;
            check.m_Type = ftId;
            return ParseTypedValue(value, ftId, check.m_Value);
        }
        if (key == "len")
        {
            check.m_Field = cfLength;
            check.m_Type = ftU16;
            return ParseTypedValue(value, ftU16, check.m_Value);
        }
        const size_t at = key.find('@');
        int64_t offset = 0;
        // hex, utf16 and zeros are known type names but have width 0, so they are refused here: a
        // check compares numbers.
        if (at == std::string::npos || !ParseFieldType(key.substr(0, at), check.m_Type) || !FieldWidth(check.m_Type))
            return Fail(StrPrintf("\"%s\": a body check is u8@N, u16@N, u32@N, i32@N, u64@N or id@N", key));
        // Limits the start of the field alone. Whether its end lies inside the message is tested
        // in CheckExpect, once the registrations are known.
        if (!ParseCount(key.substr(at + 1), "a body offset", c_MaxBody - 1, offset))
            return false;
        check.m_Field = cfBody;
        check.m_Offset = static_cast<uint32_t>(offset);
        return ParseTypedValue(value, check.m_Type, check.m_Value);
    }

    bool NeedCount(const std::vector<TToken>& tokens, size_t count, const char* usage)
    {
        if (tokens.size() != count)
            return Fail(StrPrintf("usage: %s", usage));
        return true;
    }

    // For commands and declarations that make no sense when repeated, or that must not depend on a
    // loop counter.
    bool AtTopLevel(const char* what)
    {
        if (m_Blocks.size() > 1)
            return Fail(StrPrintf("%s belongs at the top level, not inside a loop", what));
        return true;
    }

    // Appends a command to the innermost open block. The reference holds until the next command is
    // added to the same block, since the vector may then move its elements.
    TCommand& NewCommand(TCommandKind kind)
    {
        std::vector<TCommand>& block = *m_Blocks.back();
        block.emplace_back();
        block.back().m_Kind = kind;
        block.back().m_Line = m_Line;
        return block.back();
    }

    // Parses one logical line. Order rules that depend on earlier commands come first, then the
    // command word picks its branch. An empty line or a mere comment passes.
    bool ParseLine(const std::string& line)
    {
        std::vector<TToken> tokens;
        if (!Tokenize(line, tokens))
            return false;
        if (tokens.empty())
            return true;
        if (tokens[0].m_Quoted)
            return Fail("a line starts with a command");
        const std::string& command = tokens[0].m_Text;
        // Declarations take effect for the whole scenario instead of at a point in its sequence,
        // so they may still follow close or a refused login.
        const bool declaration = command == "register" || command == "set" || command == "ignore" || command == "on";
        if (m_Closed && !declaration)
            return Fail(StrPrintf("\"%s\" after close: close ends the scenario", command));
        // The client closes after a refusal, so nothing but its next connection can follow.
        if (m_AfterRefusal && !declaration && command != "include" && command != "accept" && command != "close")
            return Fail(StrPrintf("\"%s\" after a refused login: only accept or close may follow", command));

        if (command == "include")
            return ParseInclude(tokens);
        if (command == "register")
            return ParseRegister(tokens);
        if (command == "set")
        {
            if (!AtTopLevel("set") || !NeedCount(tokens, 3, "set <name> <value>") || !CheckNewName(tokens[1].m_Text))
                return false;
            TValueExpr value;
            TRange range;
            if (!ParseValue(tokens[2].m_Text, value, range))
                return false;
            // The value is worked out now, not during the run: with a at 10, "set b $a+5" stores
            // 15. ParseValue refuses $in outside an answer, so what is not a literal here has a
            // slot.
            const int64_t initial =
                value.m_Kind == vkLiteral ? value.m_Value : m_Scenario.m_InitialValues[value.m_Slot] + value.m_Value;
            // Added after its value is parsed, so "set a $a+1" fails with an unknown variable.
            AddVariable(tokens[1].m_Text, initial, {initial, initial, true});
            return true;
        }
        if (command == "ignore")
        {
            if (!AtTopLevel("ignore"))
                return false;
            if (tokens.size() < 2)
                return Fail("usage: ignore <id>...");
            for (size_t i = 1; i < tokens.size(); ++i)
            {
                uint16_t id = 0;
                if (!ParseId(tokens[i].m_Text, id))
                    return false;
                m_Scenario.m_Ignored[id] = true;
                // Remembered with its line, so that Validate can report an id that is not
                // registered.
                m_IdUses.push_back({m_Line, id});
            }
            return true;
        }
        if (command == "on")
            return ParseReaction(tokens);
        if (command == "send")
            return ParseSend(tokens, 1, NewCommand(cmSend).m_Send);
        if (command == "expect")
        {
            if (tokens.size() < 2)
                return Fail("usage: expect <id> [timeout=ms] [checks...]");
            TCommand& expect = NewCommand(cmExpect);
            if (!ParseId(tokens[1].m_Text, expect.m_Id))
                return false;
            for (size_t i = 2; i < tokens.size(); ++i)
            {
                if (tokens[i].m_Text.compare(0, 8, "timeout=") == 0 && !tokens[i].m_Quoted)
                {
                    int64_t ms = 0;
                    if (!ParseCount(tokens[i].m_Text.substr(8), "timeout", 86400000, ms))
                        return false;
                    expect.m_TimeoutMs = static_cast<uint32_t>(ms);
                    continue;
                }
                TFieldCheck check;
                // ParseCheck has set the message when it fails, but a quoted token never reaches
                // it. An empty m_Error therefore means that a message is still needed here.
                if (tokens[i].m_Quoted || !ParseCheck(tokens[i].m_Text, check))
                    return m_Error.empty() ? Fail(StrPrintf("\"%s\" is not a check", tokens[i].m_Text)) : false;
                expect.m_Checks.push_back(check);
            }
            m_IdUses.push_back({m_Line, expect.m_Id});
            return true;
        }
        if (command == "loop")
        {
            if (tokens.size() != 2 && tokens.size() != 3)
                return Fail("usage: loop <count> [<counter>]");
            TCommand& loop = NewCommand(cmLoop);
            int64_t count = 0;
            if (!ParseCount(tokens[1].m_Text, "a loop count", 1000000, count))
                return false;
            loop.m_Count = static_cast<uint32_t>(count);
            if (tokens.size() == 3)
            {
                if (!CheckNewName(tokens[2].m_Text))
                    return false;
                // The counter runs from 0 to count - 1. A count of 0 would give an upper end of
                // -1, so the range is then 0..0.
                loop.m_Slot = AddVariable(tokens[2].m_Text, 0, {0, count > 0 ? count - 1 : 0, true});
            }
            // An empty name stands for a loop without a counter, which keeps m_LoopNames,
            // m_LoopLines and m_Blocks in step.
            m_LoopNames.push_back(tokens.size() == 3 ? tokens[2].m_Text : std::string());
            m_LoopLines.push_back(m_Line);
            // This pointer into the parent's vector stays valid because commands go to the
            // innermost block: the parent does not grow until "end" removes this entry.
            m_Blocks.push_back(&loop.m_Body);
            return true;
        }
        if (command == "end")
        {
            if (!NeedCount(tokens, 1, "end"))
                return false;
            if (m_Blocks.size() == 1)
                return Fail("end without loop");
            // The counter goes out of scope, so a later loop may use the same name and gets a new
            // slot.
            if (!m_LoopNames.back().empty())
                m_Visible.erase(m_LoopNames.back());
            m_LoopNames.pop_back();
            m_LoopLines.pop_back();
            m_Blocks.pop_back();
            return true;
        }
        if (command == "tick")
            return ParseTick(tokens);
        if (command == "sleep")
        {
            int64_t ms = 0;
            if (!NeedCount(tokens, 2, "sleep <ms>") || !ParseCount(tokens[1].m_Text, "sleep", 86400000, ms))
                return false;
            NewCommand(cmSleep).m_SleepMs = static_cast<uint32_t>(ms);
            return true;
        }
        if (command == "close")
        {
            if (!NeedCount(tokens, 1, "close") || !AtTopLevel("close"))
                return false;
            NewCommand(cmClose);
            m_Closed = true;
            return true;
        }
        if (command == "login")
            return ParseLogin(tokens);
        if (command == "accept")
        {
            if (!AtTopLevel("accept"))
                return false;
            int64_t ms = 0;
            if (tokens.size() > 2 || (tokens.size() == 2 && (tokens[1].m_Quoted ||
                                                             tokens[1].m_Text.compare(0, 8, "timeout=") != 0)))
                return Fail("usage: accept [timeout=ms]");
            // Without timeout= the value stays 0 and is stored as such.
            if (tokens.size() == 2 && !ParseCount(tokens[1].m_Text.substr(8), "timeout", 86400000, ms))
                return false;
            if (!m_AfterRefusal)
                return Fail("accept follows a refused login (login code=N with N not 0)");
            // Lifts the restriction on commands, since a new connection is now expected.
            m_AfterRefusal = false;
            NewCommand(cmAccept).m_TimeoutMs = static_cast<uint32_t>(ms);
            return true;
        }
        return Fail(StrPrintf("unknown command \"%s\"", command));
    }

    // Reads the options of a login command, in free order and each at most once. The code decides
    // what may follow: 0 lets the client in and needs player=, another value is a refusal.
    bool ParseLogin(const std::vector<TToken>& tokens)
    {
        static const char* const c_Usage =
            "usage: login code=N [player=V] [value=N] [text=\"...\"] [name=\"...\"] [expect-name=\"...\"] "
            "[timeout=ms]";
        if (!AtTopLevel("login"))
            return false;
        TCommand& login = NewCommand(cmLogin);
        TLoginSpec& spec = login.m_Login;
        std::set<std::string> seen;
        for (size_t i = 1; i < tokens.size(); ++i)
        {
            std::string key, value;
            if (tokens[i].m_Quoted || !SplitOption(tokens[i].m_Text, key, value))
                return Fail(c_Usage);
            if (!seen.insert(key).second)
                return Fail(StrPrintf("login: %s given twice", key));
            // key="text": the quoted part is a token of its own.
            const bool quoted = value.empty() && i + 1 < tokens.size() && tokens[i + 1].m_Quoted;
            // Takes the quoted token and steps over it, so the loop does not see it as an option.
            // text="" works too: the value is empty but `quoted` is true.
            if (quoted)
                value = tokens[++i].m_Text;
            const bool wantsText = key == "text" || key == "name" || key == "expect-name";
            // Catches both mix-ups: text=5 without quotes, and code="5" with them.
            if (wantsText != quoted)
                return Fail(StrPrintf("login: %s takes %s", key, wantsText ? "quoted text" : "a number"));
            int64_t number = 0;
            if (key == "code")
            {
                if (!ParseLiteral(value, number) || number < INT32_MIN || number > INT32_MAX)
                    return Fail(StrPrintf("login: code must be a 32-bit number, not \"%s\"", value));
                spec.m_Code = static_cast<int32_t>(number);
            }
            else if (key == "player")
            {
                if (!ParseTypedValue(value, ftId, spec.m_Player))
                    return false;
            }
            else if (key == "value")
            {
                if (!ParseCount(value, "value", 65535, number))
                    return false;
                spec.m_Value = static_cast<uint16_t>(number);
            }
            else if (key == "timeout")
            {
                if (!ParseCount(value, "timeout", 86400000, number))
                    return false;
                login.m_TimeoutMs = static_cast<uint32_t>(number);
            }
            else if (key == "text")
            {
                if (value.size() > CControlFrame::c_MaxAnswerText)
                    return Fail(StrPrintf("login: text of %u bytes, at most %u", static_cast<uint32_t>(value.size()),
                                          static_cast<uint32_t>(CControlFrame::c_MaxAnswerText)));
                spec.m_Text = value;
            }
            else if (key == "name")
            {
                // The limit applies to UTF-16 units after conversion, not to the bytes of the
                // file: a character outside the basic plane counts as two.
                spec.m_Name = Utf8ToUtf16(value);
                if (spec.m_Name.size() > CControlFrame::c_MaxSuggestedName)
                    return Fail(StrPrintf("login: name of %u UTF-16 units, at most %u",
                                          static_cast<uint32_t>(spec.m_Name.size()),
                                          static_cast<uint32_t>(CControlFrame::c_MaxSuggestedName)));
            }
            else if (key == "expect-name")
            {
                if (value.size() > CControlFrame::c_MaxAccountChars)
                    return Fail(StrPrintf("login: a client sends at most %u bytes of name",
                                          static_cast<uint32_t>(CControlFrame::c_MaxAccountChars)));
                // A flag of its own, so that expect-name="" can ask for an empty name.
                spec.m_CheckName = true;
                spec.m_ExpectedName = value;
            }
            else
                return Fail(StrPrintf("login: unknown option \"%s\"", key));
        }
        // seen answers this where the value cannot: a code of 0 is a valid choice and must be
        // written out.
        if (!seen.count("code"))
            return Fail(c_Usage);
        if (spec.m_Code == 0 && !seen.count("player"))
            return Fail("login: code=0 logs the client in and needs player=");
        m_AfterRefusal = spec.m_Code != 0;
        return true;
    }

    // An id may be registered more than once, with different sizes. All entries are kept in order,
    // because SizeAcceptable gives the first one a special role.
    bool ParseRegister(const std::vector<TToken>& tokens)
    {
        if (!AtTopLevel("register"))
            return false;
        if (tokens.size() < 3 || tokens.size() > 5)
            return Fail("usage: register <id> <body size> [variable] [\"name\"]");
        TScenarioRegistration registration;
        int64_t size = 0;
        if (!ParseId(tokens[1].m_Text, registration.m_Id) ||
            !ParseCount(tokens[2].m_Text, "a body size", c_MaxBody, size))
            return false;
        registration.m_BodySize = static_cast<uint16_t>(size);
        // The word variable and the quoted name may come in either order.
        for (size_t i = 3; i < tokens.size(); ++i)
        {
            if (tokens[i].m_Quoted)
                registration.m_Name = tokens[i].m_Text;
            else if (tokens[i].m_Text == "variable")
                registration.m_VariableSize = true;
            else
                return Fail(StrPrintf("\"%s\": expected variable or a quoted name", tokens[i].m_Text));
        }
        m_Scenario.m_Registrations.push_back(registration);
        return true;
    }

    // Reads the automatic answer to a message id: echo, or a send that may use $in. Being at the
    // top level, it can see variables from "set" but no loop counter.
    bool ParseReaction(const std::vector<TToken>& tokens)
    {
        if (!AtTopLevel("on"))
            return false;
        if (tokens.size() < 3)
            return Fail("usage: on <id> echo | on <id> send <id> ...");
        TReaction reaction;
        reaction.m_Line = m_Line;
        if (!ParseId(tokens[1].m_Text, reaction.m_Id))
            return false;
        for (const TReaction& other : m_Scenario.m_Reactions)
            if (other.m_Id == reaction.m_Id)
            {
                // m_Line of a reaction counts over all files read, so it is turned into the line
                // number within its own file; entry n - 1 belongs to line n.
                const int line = other.m_Line > 0 && static_cast<size_t>(other.m_Line) <= m_Scenario.m_Locations.size()
                                     ? m_Scenario.m_Locations[other.m_Line - 1].m_Line
                                     : other.m_Line;
                return Fail(StrPrintf("id %u already has an answer (line %d)", reaction.m_Id, line));
            }
        if (tokens[2].m_Text == "echo" && !tokens[2].m_Quoted)
        {
            if (!NeedCount(tokens, 3, "on <id> echo"))
                return false;
            reaction.m_Echo = true;
        }
        else if (tokens[2].m_Text == "send" && !tokens[2].m_Quoted)
        {
            // Lets ParseValue accept $in and tells ParseTypedValue which id the offset belongs to.
            // It is reset before the result is looked at, so a failure does not leave it set.
            m_Trigger = reaction.m_Id;
            const bool parsed = ParseSend(tokens, 3, reaction.m_Send);
            m_Trigger = -1;
            if (!parsed)
                return false;
        }
        else
            return Fail(StrPrintf("\"%s\": an answer is echo or send", tokens[2].m_Text));
        m_IdUses.push_back({m_Line, reaction.m_Id});
        m_Scenario.m_Reactions.push_back(std::move(reaction));
        return true;
    }

    // Reads a run of numbered messages. count and period are required, while first and id have
    // defaults. Flags record the required two, since 0 is an accepted value for both.
    bool ParseTick(const std::vector<TToken>& tokens)
    {
        TCommand& tick = NewCommand(cmTick);
        tick.m_Id = c_TickId;
        bool haveCount = false, havePeriod = false;
        for (size_t i = 1; i < tokens.size(); ++i)
        {
            std::string key, value;
            int64_t number = 0;
            if (tokens[i].m_Quoted || !SplitOption(tokens[i].m_Text, key, value))
                return Fail("usage: tick count=N period=ms [first=T] [id=16]");
            if (key == "count")
            {
                if (!ParseCount(value, "count", 100000000, number))
                    return false;
                tick.m_Count = static_cast<uint32_t>(number);
                haveCount = true;
            }
            else if (key == "period")
            {
                if (!ParseCount(value, "period", 3600000, number))
                    return false;
                tick.m_PeriodMs = static_cast<uint32_t>(number);
                havePeriod = true;
            }
            else if (key == "first")
            {
                if (!ParseCount(value, "first", 0xFFFFFFFFll, number))
                    return false;
                tick.m_FirstTick = static_cast<uint32_t>(number);
            }
            else if (key == "id")
            {
                if (!ParseId(value, tick.m_Id))
                    return false;
            }
            else
                return Fail(StrPrintf("unknown tick option \"%s\"", key));
        }
        if (!haveCount || !havePeriod)
            return Fail("usage: tick count=N period=ms [first=T] [id=16]");
        // The last number is first + count - 1 and must fit 32 bits: first=4294967295 with count=1
        // just passes, count=2 does not. The sum is formed in 64 bits, as it would wrap in 32.
        if (uint64_t(tick.m_FirstTick) + tick.m_Count > 0x100000000ull)
            return Fail("tick numbers would pass 4294967295");
        m_IdUses.push_back({m_Line, tick.m_Id});
        return true;
    }

    // The earliest registration of an id in reading order, or null if there is none; also used as
    // the test for "registered".
    const TScenarioRegistration* FirstRegistration(uint16_t id) const
    {
        for (const TScenarioRegistration& r : m_Scenario.m_Registrations)
            if (r.m_Id == id)
                return &r;
        return nullptr;
    }

    // Gives 0 for an id without a registration, so Validate tests for registration first to report
    // the real cause.
    uint32_t LargestBody(uint16_t id) const
    {
        uint32_t largest = 0;
        for (const TScenarioRegistration& r : m_Scenario.m_Registrations)
            if (r.m_Id == id && r.m_BodySize > largest)
                largest = r.m_BodySize;
        return largest;
    }

    // As the receiving registry judges it: the first registration decides variable size.
    bool SizeAcceptable(uint16_t id, uint32_t size) const
    {
        const TScenarioRegistration* first = FirstRegistration(id);
        if (!first)
            return false;
        // With sizes 8 and 12 registered, a variable first entry admits everything from 0 to 12;
        // otherwise just 8 and 12 pass.
        if (first->m_VariableSize)
            return size <= LargestBody(id);
        for (const TScenarioRegistration& r : m_Scenario.m_Registrations)
            if (r.m_Id == id && r.m_BodySize == size)
                return true;
        return false;
    }

    // Takes the line as an argument because a send may come from a command or from a reaction. It
    // tests for the registration itself, which is why sent ids are not entered in m_IdUses.
    bool CheckSend(int line, const TSendSpec& send)
    {
        m_Line = line;
        if (!FirstRegistration(send.m_Id))
            return Fail(StrPrintf("id %u is sent but not registered", send.m_Id));
        if (!SizeAcceptable(send.m_Id, send.m_BodySize))
            return Fail(StrPrintf("a body of %u bytes fits no registration of id %u", send.m_BodySize, send.m_Id));
        return true;
    }

    // Finds body checks that no registered size could satisfy: u32@6 ends at 10 and is refused
    // when the largest body has 8 bytes. Checks on target, source and length do not read the body
    // and are passed over.
    bool CheckExpect(const TCommand& expect)
    {
        m_Line = expect.m_Line;
        const uint32_t largest = LargestBody(expect.m_Id);
        for (const TFieldCheck& check : expect.m_Checks)
            if (check.m_Field == cfBody && check.m_Offset + FieldWidth(check.m_Type) > largest)
                return Fail(StrPrintf("%s reaches beyond the largest body of id %u (%u bytes)", check.m_Text,
                                      expect.m_Id, largest));
        return true;
    }

    bool CheckCommands(const std::vector<TCommand>& commands)
    {
        for (const TCommand& command : commands)
        {
            m_Line = command.m_Line;
            switch (command.m_Kind)
            {
            case cmSend:
                if (!CheckSend(command.m_Line, command.m_Send))
                    return false;
                break;
            case cmExpect:
                if (!CheckExpect(command))
                    return false;
                break;
            case cmTick:
                // A tick body is a single 32-bit number, so its id must accept exactly four bytes.
                if (!SizeAcceptable(command.m_Id, 4))
                    return Fail(StrPrintf("tick messages have 4-byte bodies, which fit no registration of id %u",
                                          command.m_Id));
                break;
            case cmLoop:
                // Loop bodies are checked once, whatever the count: body sizes are fixed while
                // parsing and do not change between rounds.
                if (!CheckCommands(command.m_Body))
                    return false;
                break;
            default: break;
            }
        }
        return true;
    }

    // Everything that needs the whole file: registrations may follow their first use.
    bool Validate()
    {
        // Comes first, because the size checks below would see an unregistered id as one with a
        // largest body of 0.
        for (const auto& use : m_IdUses)
        {
            m_Line = use.first;
            if (!FirstRegistration(use.second))
                return Fail(StrPrintf("id %u is not registered", use.second));
        }
        for (size_t id = 0; id <= TScenario::c_MaxId; ++id)
            if (m_Scenario.m_Ignored[id])
                for (const TReaction& reaction : m_Scenario.m_Reactions)
                    if (reaction.m_Id == id)
                    {
                        m_Line = reaction.m_Line;
                        return Fail(StrPrintf("id %u is both ignored and answered", reaction.m_Id));
                    }
        if (!CheckCommands(m_Scenario.m_Commands))
            return false;
        // An echo has no send part to check.
        for (const TReaction& reaction : m_Scenario.m_Reactions)
            if (!reaction.m_Echo && !CheckSend(reaction.m_Line, reaction.m_Send))
                return false;
        for (const TInboundUse& use : m_InboundUses)
        {
            m_Line = use.m_Line;
            // The largest size is the most that can be promised. A shorter message may still
            // arrive, and Evaluate then reports the missing bytes during the run.
            const uint32_t largest = LargestBody(use.m_Trigger);
            if (use.m_End > largest)
                return Fail(StrPrintf("$in reaches byte %u, beyond the largest body of id %u (%u bytes)", use.m_End,
                                      use.m_Trigger, largest));
        }
        return true;
    }

    TScenario& m_Scenario;
    std::string& m_Error;
    std::string m_CurrentFile;         // the file whose lines are being read
    std::set<std::string> m_Included;  // every file read so far, canonical
    // Position in m_Scenario.m_Locations, counted from 1 over all files read; Fail turns it into
    // file and line.
    int m_Line = 0;
    bool m_Closed = false;
    bool m_AfterRefusal = false;                   // the last command was a refused login
    int m_Trigger = -1;                            // the answered id while parsing an "on ... send"
    std::map<std::string, int> m_Visible;          // variable names in scope
    std::vector<TRange> m_Ranges;                  // by slot
    std::vector<std::vector<TCommand>*> m_Blocks;  // the top level, then each open loop
    std::vector<std::string> m_LoopNames;
    // Where each open loop began, for the message about a missing "end".
    std::vector<int> m_LoopLines;
    // Line and id pairs from ignore, expect, on and tick.
    std::vector<std::pair<int, uint16_t>> m_IdUses;
    std::vector<TInboundUse> m_InboundUses;
};
}  // namespace

// `text` is the content of `fileName`, which serves for messages and as the base for includes;
// those are read from disk. After a failure `out` may hold part of a scenario.
bool CScenarioParser::ParseText(const std::string& fileName, const std::string& text,
                                const TScenarioOptions& options, TScenario& out, std::string& error)
{
    // Needed by the parser as well: ParseLine looks at an empty error to tell whether a message
    // has been set.
    error.clear();
    CParse parse(fileName, options, out, error);
    return parse.Run(text);
}

bool CScenarioParser::ParseFile(const std::string& path, const TScenarioOptions& options, TScenario& out,
                                std::string& error)
{
    std::string text;
    if (!CParse::ReadText(path, text))
    {
        // Built by hand because no parse exists yet, and there is no line to name.
        error = StrPrintf("%s: cannot be read", path);
        return false;
    }
    return ParseText(path, text, options, out, error);
}
