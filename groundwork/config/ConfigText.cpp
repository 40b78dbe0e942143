/*
 * Parses ini-style text in one pass, line by line, into the sections and entries of a CConfigFile
 * in file order. Lower-cased copies of the names serve only to find repeats; the spelling stored
 * is the first one met. `out` must arrive without sections, because its section numbers also index
 * keysSeen.
 */
#include "groundwork/config/ConfigText.h"
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include "groundwork/config/ConfigName.h"
#include "platform/text/Utf16.h"

namespace
{
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}
}  // namespace

void ParseConfigText(std::string_view text, CConfigFile& out)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::unordered_map<std::string, size_t> sectionIndex;
    std::vector<std::unordered_set<std::string>> keysSeen;
    size_t section = SIZE_MAX;
    while (!text.empty())
    {
        size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // Without a final line break find gives npos; the line is then the whole rest, and
        // emptying the text ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[')
        {
            const size_t close = line.find(']');
            if (close == std::string_view::npos)
                continue;
            const std::string_view name = Trim(line.substr(1, close - 1));
            // emplace leaves an existing entry alone: after "[Zeta]" and "[Alpha]" a later
            // "[zeta]" gets number 0 back, so its entries join the first section.
            auto [at, added] = sectionIndex.emplace(LowerConfigKey(name), out.m_Sections.size());
            if (added)
            {
                out.m_Sections.emplace_back();
                out.m_Sections.back().m_Name = std::string(name);
                keysSeen.emplace_back();
            }
            section = at->second;
            continue;
        }
        const size_t equals = line.find('=');
        if (section == SIZE_MAX || equals == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, equals));
        if (key.empty() || !keysSeen[section].insert(LowerConfigKey(key)).second)
            continue;
        out.m_Sections[section].m_Entries.emplace_back(std::string(key), Utf8ToUtf16(Trim(line.substr(equals + 1))));
    }
}
