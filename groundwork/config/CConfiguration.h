#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "groundwork/GroundworkExport.h"

// One ini-style section: its (key, value) entries in file order. Keys are narrow and
// matched case-insensitively; values are wide (files are UTF-8 on disk).
class GROUNDWORK_API CConfigSection
{
public:
    using TEntry = std::pair<std::string, std::u16string>;

    const std::string& GetName() const { return m_Name; }
    const std::vector<TEntry>& GetEntries() const { return m_Entries; }
    const std::u16string* Find(const char* key) const;  // null when missing
    std::vector<std::string> GetKeyNames() const;

    std::string m_Name;
    std::vector<TEntry> m_Entries;
};

// One file known to the configuration: its sections in file order.
class GROUNDWORK_API CConfigFile
{
public:
    const std::string& GetName() const { return m_Name; }
    const std::vector<CConfigSection>& GetSections() const { return m_Sections; }
    const CConfigSection* GetSection(const char* name) const;  // null when missing
    std::vector<std::string> GetSectionNames() const;

    std::string m_Name;  // as registered
    std::vector<CConfigSection> m_Sections;
};

// The configuration object: every ini, index, packed and string-table file the system reads.
// File names are matched after normalisation (backslashes, case, a leading "../DataFiles/"),
// so "../DataFiles/Content/X.dat" and "Content\x.dat" name one file. Reads are safe from any
// thread at once; adding, dropping and resetting files take the writer side of a lock.
// Results are returned by value so they stay valid whatever another thread does.
// Operation numbers are the order callers know them by.
class GROUNDWORK_API CConfiguration
{
public:
    virtual ~CConfiguration();
    virtual void Destroy() = 0;  // 0
    // The file's object, or null when the configuration knows no such file. The pointer
    // stays valid until the file is dropped or the lists are reset.
    virtual const CConfigFile* GetConfigurationFile(const char* name) = 0;  // 1
    // Drops one file (the content editor re-adds a file it rewrote).
    virtual bool DropFile(const char* name) = 0;  // 2
    // Adds every file of a packed data file; returns the pack's signature (0 on failure).
    virtual uint32_t AddPackedFile(const char* name, uint32_t flags) = 0;  // 3
    // Adds every file an index lists (paths in the index are relative to its own folder).
    virtual bool AddIndexFile(const char* name) = 0;                                                 // 4
    virtual bool AddIniFile(const char* name) = 0;                                                   // 5
    virtual bool ReloadFile(const char* name) = 0;                                                   // 6
    virtual void ResetFileLists() = 0;                                                               // 7
    virtual void Reserved8() {}                                                                      // 8
    virtual void SetDefaultStringFile(const char* name) = 0;                                         // 9
    virtual void SetDefaultStringSection(const char* section) = 0;                                   // 10
    virtual bool HasStringEntry(const char* file, const char* section, const char* key) = 0;         // 11
    virtual bool HasDefaultStringEntry(const char* key) = 0;                                         // 12
    virtual std::u16string ReadSetting(const char* file, const char* section, const char* key) = 0;  // 13
    virtual bool AddPackedStringFile(const char* name, uint32_t flags) = 0;                          // 14
    // String-table index; `baseDirectory` (may be null) is where its relative names start,
    // so nobody has to change the process directory while threads run.
    virtual bool AddStringIndexFile(const char* name, const char* baseDirectory) = 0;                    // 15
    virtual std::u16string ReadStringEntry(const char* file, const char* section, const char* key) = 0;  // 16
    virtual std::u16string ReadDefaultStringEntry(const char* key) = 0;                                  // 17
    // A random entry of the section, empty when it has none.
    virtual std::u16string RandomStringEntry(const char* file, const char* section) = 0;                  // 18
    virtual std::u16string MissingEntryText(const char* file, const char* section, const char* key) = 0;  // 19
    virtual void Reserved20() {}                                                                          // 20
    virtual std::u16string MissingDefaultEntryText(const char* key) = 0;                                  // 21
};

// Creates the configuration object. False (and *out null) when it cannot.
GROUNDWORK_API bool ConfigurationCreate(CConfiguration** out);
