/*
 * Checks, encodes, resolves and shortens address text without opening a connection. SplitHostPort
 * builds on IsHostCharacter and ParsePort, while ResolveUrl encodes both its inputs with
 * EncodeRequestTarget before libcurl's URL parser joins them. The functions share no state and can
 * be called in any order.
 */
#include "platform/http/HttpUrl.h"

#include <curl/curl.h>

#include "platform/text/Utf16.h"

namespace
{
// A colon passes here; SplitHostPort tests for it separately.
bool IsHostCharacter(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7F)
        return false;
    switch (c)
    {
    case '/':
    case '\\':
    case '@':
    case '?':
    case '#':
    case '[':
    case ']':
    case '"':
    case '<':
    case '>':
    case '%':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return false;
    default:
        return true;
    }
}

bool ParsePort(std::string_view digits, uint16_t& port)
{
    // Five digits at most keep the value below 100000, so it cannot overflow; "65536" gets past
    // this line and fails the range check. port is written only on success.
    if (digits.empty() || digits.size() > 5)
        return false;
    uint32_t value = 0;
    for (char c : digits)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint32_t(c - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    port = uint16_t(value);
    return true;
}

// Owns what curl hands back.
struct TCurlText
{
    char* m_Text = nullptr;
    // curl_free accepts null, so a failed curl_url_get needs no extra handling.
    ~TCurlText() { curl_free(m_Text); }
};
}  // namespace

std::string EncodeRequestTarget(std::string_view text)
{
    static const char c_Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text)
    {
        const unsigned char c = static_cast<unsigned char>(ch);
        // "%" is not encoded, so text that is already encoded passes unchanged. Byte 0xE9 has the
        // halves 14 and 9 and becomes "%E9".
        if (c <= 0x20 || c >= 0x7F)
        {
            out += '%';
            out += c_Hex[c >> 4];
            out += c_Hex[c & 15];
        }
        else
        {
            out += ch;
        }
    }
    return out;
}

// Writes host and port only when it returns true.
bool SplitHostPort(std::string_view text, uint16_t defaultPort, std::string& host, uint16_t& port)
{
    std::string_view name = text;
    std::string_view portText;
    bool hasPort = false;
    if (!text.empty() && text.front() == '[')
    {
        const size_t close = text.find(']');
        // A position of 1 means empty brackets, "[]".
        if (close == std::string_view::npos || close == 1)
            return false;
        name = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty())
        {
            if (rest.front() != ':')
                return false;
            portText = rest.substr(1);
            hasPort = true;
        }
        for (char c : name)
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'))
                return false;
    }
    else
    {
        // Splits at the last colon, so an unbracketed "::1" leaves the name ":" and is refused by
        // the loop below.
        const size_t colon = text.rfind(':');
        if (colon != std::string_view::npos)
        {
            name = text.substr(0, colon);
            portText = text.substr(colon + 1);
            hasPort = true;
        }
        if (name.empty())
            return false;
        for (char c : name)
            if (!IsHostCharacter(static_cast<unsigned char>(c)) || c == ':')
                return false;
    }
    uint16_t value = defaultPort;
    // "host:" has a port marker but no digits, so it is refused and does not fall back to the
    // default. A default of 0 is refused below.
    if (hasPort && !ParsePort(portText, value))
        return false;
    if (value == 0)
        return false;
    host.assign(name);
    port = value;
    return true;
}

std::string UrlForLog(std::string_view url)
{
    // Cutting here first keeps a "/" or "@" inside the query from misleading the searches below.
    const size_t end = url.find_first_of("?#");
    std::string_view shown = url.substr(0, end);
    const size_t scheme = shown.find("://");
    if (scheme == std::string_view::npos)
        return std::string(shown);
    const size_t authority = scheme + 3;
    const size_t pathStart = std::min(shown.find('/', authority), shown.size());
    std::string_view host = shown.substr(authority, pathStart - authority);
    const size_t at = host.rfind('@');
    if (at != std::string_view::npos)
        host = host.substr(at + 1);
    std::string out(shown.substr(0, authority));
    out += host;
    out += shown.substr(pathStart);
    return out;
}

std::string ResolveUrl(std::string_view base, std::string_view reference)
{
    // A browser ignores blanks around an href; inside it they are encoded like the rest.
    while (!reference.empty() && static_cast<unsigned char>(reference.front()) <= 0x20)
        reference.remove_prefix(1);
    while (!reference.empty() && static_cast<unsigned char>(reference.back()) <= 0x20)
        reference.remove_suffix(1);
    CURLU* handle = curl_url();
    if (!handle)
        return {};
    const std::string encodedBase = EncodeRequestTarget(base);
    const std::string encodedReference = EncodeRequestTarget(reference);
    std::string out;
    // Lets schemes libcurl cannot fetch be parsed as well, so a result still needs IsHttpUrl
    // before fetching.
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME;
    // Setting a second URL on the same handle resolves it against the first. With an empty base
    // the first step is skipped, and the reference has to be absolute.
    if ((encodedBase.empty() || curl_url_set(handle, CURLUPART_URL, encodedBase.c_str(), flags) == CURLUE_OK) &&
        curl_url_set(handle, CURLUPART_URL, encodedReference.c_str(), flags) == CURLUE_OK)
    {
        TCurlText text;
        if (curl_url_get(handle, CURLUPART_URL, &text.m_Text, 0) == CURLUE_OK && text.m_Text)
            out = text.m_Text;
    }
    curl_url_cleanup(handle);
    return out;
}

bool IsHttpUrl(std::string_view url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return false;
    const std::string_view name = url.substr(0, scheme);
    return StrIEquals(name, "http") || StrIEquals(name, "https");
}
