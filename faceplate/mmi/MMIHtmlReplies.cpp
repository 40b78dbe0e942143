/*
 * Turns a web reply into one result struct per request kind. Each parser puts cursors on the text,
 * finds a key and reads the number or quoted string behind it, returning at the first piece that
 * cannot be read. m_Ok is set last, so a result may hold some fields already read while m_Ok is
 * still false. The cursors only view the reply, which must outlive them; the strings in the
 * results are copies.
 */
#include "faceplate/mmi/MMIHtmlReplies.h"
#include <limits>
#include <optional>
#include "platform/text/Utf16.h"

namespace
{
// The comparison is strict: a difference of 19 counts as online, 20 does not, and a negative one
// does.
constexpr int32_t c_OnlineTimeDiff = 20;

bool IsBlank(char c)
{
    // The six characters are compared directly, so neither the locale nor a negative char changes
    // the outcome, as they could with isspace.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A cursor over the reply that reads numbers as the C scanner's conversions do (leading
// blanks skipped, a sign, "0x" before hexadecimal digits), refusing values that overflow.
class CReplyCursor
{
public:
    explicit CReplyCursor(std::string_view text) : m_Text(text) {}

    // Moves past the first "key" in the reply.
    bool Find(std::string_view key)
    {
        // The search starts at the beginning of the text, not at the cursor, and matches the key
        // anywhere, even at the end of a longer word. On a miss the cursor stays where it was.
        const size_t at = m_Text.find(key);
        if (at == std::string_view::npos)
            return false;
        m_At = at + key.size();
        return true;
    }
    bool Literal(char c)
    {
        // No blanks are skipped here, though the number readers skip them: "1. 2" passes as two
        // parts of a version, "1 .2" does not.
        if (m_At >= m_Text.size() || m_Text[m_At] != c)
            return false;
        ++m_At;
        return true;
    }
    std::optional<int32_t> Decimal()
    {
        SkipBlanks();
        const bool negative = Sign();
        int64_t value = 0;
        size_t digits = 0;
        while (m_At < m_Text.size() && m_Text[m_At] >= '0' && m_Text[m_At] <= '9')
        {
            value = value * 10 + (m_Text[m_At++] - '0');
            // One more than the int32 maximum is let through because the sign is applied later:
            // -2147483648 is valid, while 2147483648 is refused after the loop. Checking at each
            // digit also keeps the 64-bit value from overflowing, however many digits follow.
            if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
                return std::nullopt;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        value = negative ? -value : value;
        if (value > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        return int32_t(value);
    }
    // Up to `bits` bits of hexadecimal digits.
    std::optional<uint64_t> Hex(int bits)
    {
        SkipBlanks();
        const bool negative = Sign();
        // The prefix is skipped only when a hexadecimal digit follows. Otherwise "0x" reads as the
        // number 0 and the cursor stops at the "x".
        if (m_At + 1 < m_Text.size() && m_Text[m_At] == '0' && (m_Text[m_At + 1] == 'x' || m_Text[m_At + 1] == 'X') &&
            m_At + 2 < m_Text.size() && HexDigit(m_Text[m_At + 2]) >= 0)
            m_At += 2;
        uint64_t value = 0;
        size_t digits = 0;
        while (m_At < m_Text.size() && HexDigit(m_Text[m_At]) >= 0)
        {
            // Refuses a further digit once the top four of the `bits` bits are in use, since the
            // shift would push them out. With 32 bits, 0x0FFFFFFF takes another digit and
            // 0x10000000 does not; leading zeros do not count.
            if (bits < 64 ? (value >> (bits - 4)) != 0 : (value >> 60) != 0)
                return std::nullopt;
            value = (value << 4) | uint64_t(HexDigit(m_Text[m_At++]));
            ++digits;
        }
        // A minus sign is consumed and then refused, whatever the digits; a plus sign is accepted.
        if (digits == 0 || negative)
            return std::nullopt;
        return value;
    }
    // "\"...\"" right after the key (blanks allowed before it), cut to c_MaxQuotedBytes.
    std::optional<std::u16string> Quoted()
    {
        SkipBlanks();
        if (!Literal('"'))
            return std::nullopt;
        // The value ends at the very next double quote, as there is no escape for one. An empty
        // pair of quotes gives an empty string, which is not a failure.
        const size_t end = m_Text.find('"', m_At);
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string_view value = m_Text.substr(m_At, end - m_At);
        if (value.size() > c_MaxQuotedBytes)
            value = value.substr(0, c_MaxQuotedBytes);
        // The cursor moves past the closing quote even when the value was cut.
        m_At = end + 1;
        return Utf8ToUtf16(value);
    }

private:
    void SkipBlanks()
    {
        while (m_At < m_Text.size() && IsBlank(m_Text[m_At]))
            ++m_At;
    }
    bool Sign()
    {
        if (m_At < m_Text.size() && (m_Text[m_At] == '-' || m_Text[m_At] == '+'))
            return m_Text[m_At++] == '-';
        return false;
    }

    std::string_view m_Text;
    size_t m_At = 0;
};

// A key that is absent reads as absent; one that is present must carry a whole quoted value.
bool OptionalQuoted(std::string_view reply, std::string_view key, std::u16string& value)
{
    CReplyCursor cursor(reply);
    // True without touching `value` tells the caller that the key is missing, which is allowed;
    // only a key with an unreadable value gives false.
    if (!cursor.Find(key))
        return true;
    const std::optional<std::u16string> text = cursor.Quoted();
    if (!text)
        return false;
    value = *text;
    return true;
}

std::optional<TUniqueID> PlayerId(std::string_view reply)
{
    CReplyCursor cursor(reply);
    if (!cursor.Find("PlayerID="))
        return std::nullopt;
    const std::optional<uint64_t> id = cursor.Hex(64);
    if (!id)
        return std::nullopt;
    return TUniqueID::From64(*id);
}
}  // namespace

TServerStatusReply ParseServerStatusReply(std::string_view reply)
{
    TServerStatusReply status;
    CReplyCursor serverOk(reply);
    // ServerOk only has to be a readable number; its value is not used.
    if (!serverOk.Find("ServerOk=") || !serverOk.Decimal())
        return status;
    CReplyCursor data(reply);
    if (!data.Find("ServerData="))
        return status;
    const std::optional<int32_t> major = data.Decimal();
    if (!major)
        return status;
    // Fields are stored as they are read. "ServerData=1.2.x" leaves major 1 and minor 2 in a
    // result whose m_Ok is false.
    status.m_Major = *major;
    if (!data.Literal('.'))
        return status;
    const std::optional<int32_t> minor = data.Decimal();
    if (!minor)
        return status;
    status.m_Minor = *minor;
    if (!data.Literal('.'))
        return status;
    const std::optional<int32_t> build = data.Decimal();
    if (!build)
        return status;
    status.m_Build = *build;
    if (!data.Literal('.'))
        return status;
    const std::optional<uint64_t> compatibility = data.Hex(32);
    if (!compatibility)
        return status;
    status.m_Compatibility = uint32_t(*compatibility);
    // A new cursor for each key makes the parse independent of the order of the keys in the reply.
    CReplyCursor timeDiff(reply);
    if (!timeDiff.Find("TimeDiff="))
        return status;
    const std::optional<int32_t> difference = timeDiff.Decimal();
    if (!difference)
        return status;
    status.m_Online = *difference < c_OnlineTimeDiff;
    CReplyCursor motd(reply);
    if (!motd.Find("MOTD="))
        return status;
    const std::optional<std::u16string> message = motd.Quoted();
    if (!message)
        return status;
    status.m_Motd = *message;
    status.m_Ok = true;
    return status;
}

TClanInfoReply ParseClanInfoReply(std::string_view reply)
{
    TClanInfoReply clan;
    const std::optional<TUniqueID> id = PlayerId(reply);
    if (!id)
        return clan;
    clan.m_Player = *id;
    if (!OptionalQuoted(reply, "ClanName=", clan.m_ClanName) || !OptionalQuoted(reply, "FullName=", clan.m_FullName))
        return clan;
    // Reached also when both names are absent; they are then empty strings in a good result.
    clan.m_Ok = true;
    return clan;
}

TCreateResultReply ParseCreateResultReply(std::string_view reply)
{
    TCreateResultReply created;
    CReplyCursor ok(reply);
    if (!ok.Find("Ok="))
        return created;
    const std::optional<int32_t> result = ok.Decimal();
    if (!result)
        return created;
    created.m_Result = *result;
    CReplyCursor text(reply);
    if (!text.Find("ResultStr="))
        return created;
    const std::optional<std::u16string> value = text.Quoted();
    if (!value)
        return created;
    created.m_Text = *value;
    // m_Ok says that both values were read, not that the avatar was made: "Ok=0" with a quoted
    // text gives m_Ok true and m_Result 0.
    created.m_Ok = true;
    return created;
}

TPlayerLookupReply ParsePlayerLookupReply(std::string_view reply)
{
    TPlayerLookupReply lookup;
    const std::optional<TUniqueID> id = PlayerId(reply);
    if (!id || *id == NullElementID)
        return lookup;
    // A player's own id: the low 13 bits clear, the high word only the 8-bit high part.
    if ((id->GetLowPart() & TUniqueID::c_PlayerElementBits) != 0 || id->GetHighWord() > 0xFF)
        return lookup;
    // The id is stored only after all the checks, so a refused lookup carries a default m_Player.
    lookup.m_Player = *id;
    lookup.m_Ok = true;
    return lookup;
}
