#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "groundwork/config/CConfiguration.h"
#include "groundwork/config/CIndexFile.h"

// The configuration object behind ConfigurationCreate. Every file, whatever it came from (an
// ini file, an index, a pack), is one entry under its normalised name; string tables and
// settings files are looked up alike. A name it does not know is looked for on disk once
// and, when found, added as an ini file; a miss is remembered until files are added or the
// lists reset. Reads take m_Lock shared, changes take it exclusive; the random source has
// its own lock. Missing entries read as "<section:key>".
class CFileConfiguration final : public CConfiguration
{
public:
    CFileConfiguration();
    ~CFileConfiguration() override;

    void Destroy() override;
    const CConfigFile* GetConfigurationFile(const char* name) override;
    bool DropFile(const char* name) override;
    uint32_t AddPackedFile(const char* name, uint32_t flags) override;
    bool AddIndexFile(const char* name) override;
    bool AddIniFile(const char* name) override;
    bool ReloadFile(const char* name) override;
    void ResetFileLists() override;
    void SetDefaultStringFile(const char* name) override;
    void SetDefaultStringSection(const char* section) override;
    bool HasStringEntry(const char* file, const char* section, const char* key) override;
    bool HasDefaultStringEntry(const char* key) override;
    std::u16string ReadSetting(const char* file, const char* section, const char* key) override;
    bool AddPackedStringFile(const char* name, uint32_t flags) override;
    bool AddStringIndexFile(const char* name, const char* baseDirectory) override;
    std::u16string ReadStringEntry(const char* file, const char* section, const char* key) override;
    std::u16string ReadDefaultStringEntry(const char* key) override;
    std::u16string RandomStringEntry(const char* file, const char* section) override;
    std::u16string MissingEntryText(const char* file, const char* section, const char* key) override;
    std::u16string MissingDefaultEntryText(const char* key) override;

    void SetRandomSeed(uint32_t seed);
    // Registered names in sorted order (for tests and tools).
    std::vector<std::string> GetFileNames() const;

private:
    enum TSource
    {
        fsLoose,  // an ini file, or a file listed by an index
        fsPacked,
    };
    struct TSectionIndex
    {
        const CConfigSection* m_Section;
        std::unordered_map<std::string, const std::u16string*> m_Keys;  // lower-case keys
    };
    struct TLoadedFile
    {
        CConfigFile m_File;
        std::unordered_map<std::string, TSectionIndex> m_Sections;  // lower-case names
        TSource m_Source;
        std::string m_SourcePath;  // the loose file, or the pack
    };

    static std::unique_ptr<TLoadedFile> MakeFile(const std::string& name, std::string_view text, TSource source,
                                                 const std::string& sourcePath);
    void RegisterLocked(std::unique_ptr<TLoadedFile> file);
    const TLoadedFile* FindLocked(const std::string& name) const;
    static const std::u16string* FindValue(const TLoadedFile* file, const char* section, const char* key);
    // Looks the file up (loading it from disk on a first miss) and calls `use` with it, or
    // with null, while the shared lock is held.
    template <class TUse>
    auto WithFile(const char* name, TUse use);
    bool LoadPack(const char* name, uint32_t& signature);
    bool LoadIndex(const char* name, TIndexKind kind, const char* baseDirectory);
    std::string StringFileName(const char* file) const;

    mutable std::shared_mutex m_Lock;
    std::unordered_map<std::string, std::unique_ptr<TLoadedFile>> m_Files;
    std::unordered_set<std::string> m_Missing;
    std::string m_DefaultFile;
    std::string m_DefaultSection;
    std::mutex m_RandomLock;
    std::mt19937 m_Random;
};
