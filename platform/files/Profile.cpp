/*
 * Answers queries on ini files from parsed copies kept per resolved path, and edits the files line
 * by line. A query resolves the path, compares the file's identity with the kept copy, parses
 * again if it differs, then searches the sections in file order. A write leaves the parsed copy
 * aside: it reads the raw text, classifies each line with the function the parser uses, so both
 * agree on what is a header or a key, and carries over untouched lines with their bytes. One mutex
 * covers both paths, because the parsed data is passed around as bare pointers into the cache.
 */
#include "platform/files/Profile.h"

#include <cstdio>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

#include "platform/files/CPathResolver.h"
#include "platform/text/Utf16.h"

namespace
{
struct TKeyValue
{
    std::string m_Key;
    std::string m_Value;
};

struct TSection
{
    // Empty for the keys that stand before the first header.
    std::string m_Name;
    // In file order with duplicates kept; the lookup relies on that order to let the first one
    // win.
    std::vector<TKeyValue> m_Keys;
};

// A parsed file and the identity of the file it came from; a rename-based rewrite gives
// a new inode, an in-place one a new time or size.
struct TCachedFile
{
    dev_t m_Device = 0;
    ino_t m_Inode = 0;
    int64_t m_ModifiedNs = 0;
    int64_t m_Size = 0;
    std::vector<TSection> m_Sections;
};

// What one line means. lkOther covers blank lines, comments, lines without an equals sign and
// lines with nothing before it: the parser drops them, a rewrite carries them along.
struct TLineInfo
{
    enum TKind
    {
        lkOther,
        lkSection,
        lkKey
    } m_Kind = lkOther;
    std::string m_Name;  // section name or key
    // Filled for lkKey, already trimmed and unquoted; a rewrite looks at kind and name and leaves
    // this alone.
    std::string m_Value;
};

// Guards the cache and serialises rewrites, so two threads writing the same file do not
// lose each other's keys.
std::mutex s_ProfileMutex;
// Keyed by the resolved path, so different spellings of one name share an entry. A pointer to an
// entry survives later insertions but not its erasure, so it must not be used after the mutex is
// released.
std::unordered_map<std::string, TCachedFile> s_ProfileCache;

constexpr std::string_view c_Bom = "\xEF\xBB\xBF";

// The result points into the argument, which must outlive it. Carriage returns are not trimmed, so
// line ends have to be stripped beforehand.
std::string_view Trim(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.substr(begin, end - begin);
}

// Expects a line without its line end. "  LogLevel = 3  " gives the key "LogLevel" with the value
// "3".
TLineInfo ClassifyLine(std::string_view line)
{
    TLineInfo info;
    std::string_view text = Trim(line);
    if (text.empty() || text[0] == ';')
        return info;
    if (text[0] == '[')
    {
        const size_t close = text.find(']');
        info.m_Kind = TLineInfo::lkSection;
        // For "[Map]" the bracket is found at 4, so 3 characters from index 1 form the name. Text
        // after the bracket is ignored, and without a closing bracket the rest of the line is the
        // name.
        info.m_Name = Trim(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return info;
    }
    // The first equals sign splits the line, so "a=b=c" is the key "a" with the value "b=c".
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return info;
    std::string_view key = Trim(text.substr(0, equals));
    if (key.empty())
        return info;
    // Trimming comes before the quotes are removed, so blanks inside quotes survive. A semicolon
    // after the value does not start a comment here; it stays part of the value.
    std::string_view value = Trim(text.substr(equals + 1));
    // A value in matching quotes loses them, as with the Windows functions.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    info.m_Kind = TLineInfo::lkKey;
    info.m_Name = key;
    info.m_Value = value;
    return info;
}

// Lines with their line ends, so a rewrite keeps the file as it was.
std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        // The end moves past the newline so that it stays with its line: "a\nb" gives "a\n" and
        // "b". No element is ever empty, which the rewrite relies on when it looks at the last
        // character.
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.emplace_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::string_view StripLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

std::vector<TSection> Parse(std::string_view text)
{
    // Left in place, the mark would stick to the first line, and a header there would no longer
    // begin with a bracket.
    if (text.starts_with(c_Bom))
        text.remove_prefix(c_Bom.size());
    std::vector<TSection> sections;
    sections.push_back(TSection{});  // keys before the first section header
    for (const std::string& line : SplitLines(text))
    {
        TLineInfo info = ClassifyLine(StripLineEnd(line));
        // A repeated header opens another entry; sections of the same name are brought together
        // when they are searched or listed.
        if (info.m_Kind == TLineInfo::lkSection)
            sections.push_back(TSection{std::move(info.m_Name), {}});
        else if (info.m_Kind == TLineInfo::lkKey)
            sections.back().m_Keys.push_back(TKeyValue{std::move(info.m_Name), std::move(info.m_Value)});
    }
    return sections;
}

// The parsed file, from the cache while the file is unchanged; null when it is missing.
const TCachedFile* LoadLocked(const std::string& resolved)
{
    // The caller must hold s_ProfileMutex for as long as it uses the returned pointer.
    struct stat info;
    if (stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        // Anything but a regular file counts as missing too, and what was parsed from the path
        // earlier is dropped.
        s_ProfileCache.erase(resolved);
        return nullptr;
    }
    const int64_t modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    auto found = s_ProfileCache.find(resolved);
    if (found != s_ProfileCache.end() && found->second.m_Device == info.st_dev && found->second.m_Inode == info.st_ino &&
        found->second.m_ModifiedNs == modified && found->second.m_Size == static_cast<int64_t>(info.st_size))
        return &found->second;
    // The identity was taken before this read. If the file is replaced in between, new contents
    // are stored under the old identity and the next call parses again; the reverse order could
    // keep old contents under the new identity.
    std::string text;
    if (!ReadWholeTextFile(resolved, text))
    {
        s_ProfileCache.erase(resolved);
        return nullptr;
    }
    TCachedFile& entry = s_ProfileCache[resolved];
    entry.m_Device = info.st_dev;
    entry.m_Inode = info.st_ino;
    entry.m_ModifiedNs = modified;
    entry.m_Size = static_cast<int64_t>(info.st_size);
    entry.m_Sections = Parse(text);
    return &entry;
}

// Duplicate sections count as one; the first occurrence of a key wins.
const std::string* FindValue(const TCachedFile* file, std::string_view section, std::string_view key)
{
    if (!file)
        return nullptr;
    // The search goes on past a matching section that lacks the key. With "[DEBUG]" and a later
    // "[Debug]" that holds ExtraKey, the key is found in the second.
    for (const TSection& s : file->m_Sections)
    {
        if (!StrIEquals(s.m_Name, section))
            continue;
        for (const TKeyValue& kv : s.m_Keys)
            if (StrIEquals(kv.m_Key, key))
                return &kv.m_Value;
    }
    return nullptr;
}

// The first spelling is the one listed: "DEBUG" followed by "Debug" yields "DEBUG".
void AppendUnique(std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& known : names)
        if (StrIEquals(known, name))
            return;
    names.push_back(name);
}

// Section names (section null) or the keys of a section (key null).
std::vector<std::string> ListNames(const TCachedFile* file, const char* section)
{
    std::vector<std::string> names;
    if (!file)
        return names;
    for (const TSection& s : file->m_Sections)
    {
        if (!section)
        {
            // Compared by address: the first element is the nameless one that Parse puts in front,
            // and it has no header to list.
            if (&s != &file->m_Sections.front())
                AppendUnique(names, s.m_Name);
        }
        else if (StrIEquals(s.m_Name, section))
            for (const TKeyValue& kv : s.m_Keys)
                AppendUnique(names, kv.m_Key);
    }
    return names;
}

// The value, the list or the default, as the Windows function would copy it (a list
// joined with nulls, without its final terminator).
bool Lookup(const char* section, const char* key, const char* defaultValue, const char* file, std::string& out,
            bool& isList)
{
    isList = !section || !key;
    if (!file)
    {
        out = isList ? "" : (defaultValue ? defaultValue : "");
        return false;
    }
    // Held until out is filled, since the value found below lies inside the cache entry.
    std::lock_guard lock(s_ProfileMutex);
    const TCachedFile* parsed = LoadLocked(ResolvePath(file));
    if (isList)
    {
        out.clear();
        // Each name brings its own null, and the caller adds the last one. A missing file or
        // section gives an empty list and still returns true.
        for (const std::string& name : ListNames(parsed, section))
        {
            out += name;
            out += '\0';
        }
        return true;
    }
    if (const std::string* value = FindValue(parsed, section, key))
    {
        out = *value;
        return true;
    }
    out = defaultValue ? defaultValue : "";
    return false;
}

bool IsHexDigit(char c, uint32_t& digit)
{
    if (c >= '0' && c <= '9')
        digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
        digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        digit = static_cast<uint32_t>(c - 'A' + 10);
    else
        return false;
    return true;
}

// Unsigned wrap-around like the Windows function, whose result is an unsigned int.
int32_t ParseProfileInt(std::string_view text)
{
    // Parsing stops at the first character that is no digit, so "12abc" gives 12 and "abc" gives
    // 0.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    uint32_t value = 0;
    // The sign is already consumed, so "-0x10" arrives here as "0x10" and becomes -16. A bare "0x"
    // has no digits and gives 0.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
    {
        uint32_t digit;
        for (i += 2; i < text.size() && IsHexDigit(text[i], digit); ++i)
            value = value * 16 + digit;
    }
    else
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    // Negated while unsigned, which wraps instead of overflowing: 42 becomes 4294967254, and the
    // cast below turns that into -42.
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

bool HasLineBreak(const char* text)
{
    return text && std::string_view(text).find_first_of("\r\n") != std::string_view::npos;
}
}  // namespace

int32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue, const char* file)
{
    // Lookup would treat a null name as a request for a list, which has no integer value.
    if (!section || !key)
        return defaultValue;
    std::string value;
    bool isList;
    // A key that is present but empty counts as missing here, unlike in the string functions,
    // which return the empty value.
    if (!Lookup(section, key, nullptr, file, value, isList) || value.empty())
        return defaultValue;
    return ParseProfileInt(value);
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                 uint32_t size, const char* file)
{
    std::string value;
    bool isList;
    Lookup(section, key, defaultValue, file, value, isList);
    // Must come before the size arithmetic below, where size - 1 would wrap for a size of 0.
    if (!out || size == 0)
        return 0;
    if (!isList)
    {
        // One place is kept for the terminator, as copy() writes none: 12 characters into a buffer
        // of 5 leave 4 and the null.
        const size_t count = value.size() < size - 1 ? value.size() : size - 1;
        value.copy(out, count);
        out[count] = 0;
        return static_cast<uint32_t>(count);
    }
    // A list ends with a second null; when it does not fit it is cut and still ends so.
    if (value.size() + 1 <= size)
    {
        value.copy(out, value.size());
        out[value.size()] = 0;
        // An empty list has no name that brings a null, so the second one is written here.
        if (value.empty() && size > 1)
            out[1] = 0;
        return static_cast<uint32_t>(value.size());
    }
    // With room for one character, size - 2 below would wrap.
    if (size == 1)
    {
        out[0] = 0;
        return 0;
    }
    // For size 8 and the list "DEBUG", "Affinity", 6 characters are copied, "DEBUG" and its null;
    // two more nulls fill the buffer and 6 is returned.
    value.copy(out, size - 2);
    out[size - 2] = 0;
    out[size - 1] = 0;
    return size - 2;
}

std::string GetPrivateProfileStdString(const char* section, const char* key, const char* defaultValue,
                                       const char* file)
{
    // Nothing is cut here; a list comes back with its nulls inside the string.
    std::string value;
    bool isList;
    Lookup(section, key, defaultValue, file, value, isList);
    return value;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file)
{
    if (!file)
        return false;
    if (!section)
    {
        // Has to run before the lock below is taken: the flush locks the same mutex, which is not
        // recursive.
        FlushPrivateProfileCache();
        return true;
    }
    // A line break would let the written text start a section or key of its own.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        std::string_view(section).find(']') != std::string_view::npos ||
        (key && (std::string_view(key).find('=') != std::string_view::npos || Trim(key).empty())))
    {
        std::fprintf(stderr, "Refused to write a malformed profile entry to %s\n", file);
        return false;
    }

    // Covers reading, editing and replacing as one step.
    std::lock_guard lock(s_ProfileMutex);
    const std::string resolved = ResolvePath(file);
    std::string text;
    struct stat info;
    // A path that cannot be found starts from empty text and is created. One that exists but
    // cannot be read is refused, otherwise its contents would be replaced by the single new entry.
    if (stat(resolved.c_str(), &info) == 0 && !ReadWholeTextFile(resolved, text))
    {
        std::fprintf(stderr, "Cannot read %s to update it\n", resolved.c_str());
        return false;
    }
    std::string bom;
    if (std::string_view(text).starts_with(c_Bom))
    {
        bom = c_Bom;
        text.erase(0, c_Bom.size());
    }
    // One CRLF anywhere makes added lines end in CRLF; a new file gets plain newlines.
    const std::string lineEnd = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<std::string> lines = SplitLines(text);
    // Without this, a line added at the end would be glued to the last one.
    if (!lines.empty() && lines.back().back() != '\n')
        lines.back() += lineEnd;

    // Parallel to lines: index i describes the same line in both.
    std::vector<TLineInfo> infos;
    for (const std::string& line : lines)
        infos.push_back(ClassifyLine(StripLineEnd(line)));
    // inSection[i]: line i is a header or a line of a section with the wanted name.
    std::vector<bool> inSection(lines.size(), false);
    bool current = section[0] == '\0';           // keys before any header form the nameless section
    size_t firstSectionEnd = std::string::npos;  // insertion point in the first matching section
    bool seenFirst = current;
    // A nameless key goes to the top of the file if no other stands there, so a nameless header
    // need not be written.
    if (current)
        firstSectionEnd = 0;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (infos[i].m_Kind == TLineInfo::lkSection)
        {
            current = StrIEquals(infos[i].m_Name, section);
            if (current && !seenFirst)
            {
                seenFirst = true;
                firstSectionEnd = i + 1;
            }
        }
        inSection[i] = current;
    }
    // The first matching section ends after its last key line (blank lines and comments
    // that lead into the next section stay where they are).
    if (firstSectionEnd != std::string::npos)
    {
        // Each key line moves the insertion point behind itself, so after "[Affinity]",
        // "Render=0x3" and a blank line it lies between the key and the blank line.
        for (size_t i = firstSectionEnd; i < lines.size() && infos[i].m_Kind != TLineInfo::lkSection; ++i)
            if (infos[i].m_Kind == TLineInfo::lkKey)
                firstSectionEnd = i + 1;
    }

    std::vector<std::string> output;
    bool changed = false;
    if (!key)
    {
        // Every section of that name goes, with its header, comments and blank lines. From the
        // nameless section just the keys go, so comments at the top of the file stay.
        for (size_t i = 0; i < lines.size(); ++i)
            if (inSection[i] && (infos[i].m_Kind != TLineInfo::lkOther || section[0] != '\0'))
                changed = true;
            else
                output.push_back(lines[i]);
    }
    else if (!value)
    {
        // All duplicates are removed, also in later sections of the same name; otherwise deleting
        // the first would bring the next one's value to light.
        for (size_t i = 0; i < lines.size(); ++i)
            if (inSection[i] && infos[i].m_Kind == TLineInfo::lkKey && StrIEquals(infos[i].m_Name, Trim(key)))
                changed = true;
            else
                output.push_back(lines[i]);
    }
    else
    {
        size_t existing = std::string::npos;
        // Stops at the first match, the same line a query would answer from. Later duplicates stay
        // as they are.
        for (size_t i = 0; i < lines.size() && existing == std::string::npos; ++i)
            if (inSection[i] && infos[i].m_Kind == TLineInfo::lkKey && StrIEquals(infos[i].m_Name, Trim(key)))
                existing = i;
        output = lines;
        changed = true;
        if (existing != std::string::npos)
        {
            const std::string_view oldLine = lines[existing];
            const std::string_view ending = oldLine.substr(StripLineEnd(oldLine).size());
            // Keeps the file's spelling of the key and that line's own line end; the spacing
            // around the equals sign is not kept.
            output[existing] = infos[existing].m_Name + "=" + value + std::string(ending);
        }
        else if (firstSectionEnd != std::string::npos)
            output.insert(output.begin() + static_cast<std::ptrdiff_t>(firstSectionEnd),
                          std::string(Trim(key)) + "=" + value + lineEnd);
        else
        {
            output.push_back("[" + std::string(section) + "]" + lineEnd);
            output.push_back(std::string(Trim(key)) + "=" + value + lineEnd);
        }
    }
    // Nothing matched the deletion, so the file is not touched, nor created if it was missing.
    if (!changed)
        return true;

    std::string result = bom;
    for (const std::string& line : output)
        result += line;
    const bool written = WriteFileAtomically(resolved, result.data(), result.size());
    // Dropped even when the write failed, so the next query goes by what is on disk.
    s_ProfileCache.erase(resolved);
    return written;
}

void FlushPrivateProfileCache()
{
    std::lock_guard lock(s_ProfileMutex);
    s_ProfileCache.clear();
}
