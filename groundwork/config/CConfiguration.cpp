/*
 * Finds sections and entries by walking the parsed vectors in file order, ignoring case, and
 * creates the CFileConfiguration that callers use through the CConfiguration interface.
 */
#include "groundwork/config/CConfiguration.h"
#include <new>
#include "groundwork/config/CFileConfiguration.h"
#include "platform/text/Utf16.h"

// The first match wins, and a null key is searched for as an empty one. The result points into
// m_Entries, so it lasts only while that vector is unchanged.
const std::u16string* CConfigSection::Find(const char* key) const
{
    const std::string_view wanted = key ? key : "";
    for (const TEntry& entry : m_Entries)
        if (StrIEquals(entry.first, wanted))
            return &entry.second;
    return nullptr;
}

std::vector<std::string> CConfigSection::GetKeyNames() const
{
    std::vector<std::string> names;
    names.reserve(m_Entries.size());
    for (const TEntry& entry : m_Entries)
        names.push_back(entry.first);
    return names;
}

const CConfigSection* CConfigFile::GetSection(const char* name) const
{
    const std::string_view wanted = name ? name : "";
    for (const CConfigSection& section : m_Sections)
        if (StrIEquals(section.m_Name, wanted))
            return &section;
    return nullptr;
}

std::vector<std::string> CConfigFile::GetSectionNames() const
{
    std::vector<std::string> names;
    names.reserve(m_Sections.size());
    for (const CConfigSection& section : m_Sections)
        names.push_back(section.m_Name);
    return names;
}

CConfiguration::~CConfiguration() = default;

bool ConfigurationCreate(CConfiguration** out)
{
    // The nothrow new below turns a failed allocation into null and false.
    if (!out)
        return false;
    *out = new (std::nothrow) CFileConfiguration;
    return *out != nullptr;
}
