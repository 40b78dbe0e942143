/*
 * Keeps parsed ini files in one map under normalised names and answers section and key lookups
 * from them. Loose files, index lists and packs all pass through MakeFile, which parses and
 * indexes the text, and then RegisterLocked, which puts the result in the map. Lookups go through
 * WithFile, which tries the disk for an unknown name. Files are read and parsed before m_Lock is
 * taken exclusively, so readers wait only for the map change.
 */
#include "groundwork/config/CFileConfiguration.h"
#include <algorithm>
#include "groundwork/config/CPackedFile.h"
#include "groundwork/config/ConfigName.h"
#include "groundwork/config/ConfigText.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"
#include "platform/files/CPathResolver.h"
#include "platform/text/Utf16.h"

namespace
{
const char* OrEmpty(const char* text) { return text ? text : ""; }
}  // namespace

CFileConfiguration::CFileConfiguration() : m_Random(PlatformGetTickCount()) {}

CFileConfiguration::~CFileConfiguration() = default;

// The object must come from new, as in ConfigurationCreate.
void CFileConfiguration::Destroy() { delete this; }

// Needs no lock, as it touches only the new object. The index points into m_File of the same
// TLoadedFile, which keeps its heap address while the unique_ptr moves; its sections must not be
// edited afterwards.
std::unique_ptr<CFileConfiguration::TLoadedFile> CFileConfiguration::MakeFile(const std::string& name,
                                                                              std::string_view text, TSource source,
                                                                              const std::string& sourcePath)
{
    auto file = std::make_unique<TLoadedFile>();
    file->m_File.m_Name = name;
    ParseConfigText(text, file->m_File);
    // The sections vector no longer changes, so the index may point into it.
    for (const CConfigSection& section : file->m_File.m_Sections)
    {
        TSectionIndex& index = file->m_Sections[LowerConfigKey(section.m_Name)];
        index.m_Section = &section;
        // emplace keeps the first of duplicate keys, as CConfigSection::Find does: entries Key=1
        // and then key=2 give 1.
        for (const CConfigSection::TEntry& entry : section.m_Entries)
            index.m_Keys.emplace(LowerConfigKey(entry.first), &entry.second);
    }
    file->m_Source = source;
    file->m_SourcePath = sourcePath;
    return file;
}

// Needs m_Lock held exclusively. A file already under this name is destroyed, which ends pointers
// GetConfigurationFile gave out for it. Clearing the misses lets names that failed before be tried
// on disk again.
void CFileConfiguration::RegisterLocked(std::unique_ptr<TLoadedFile> file)
{
    m_Missing.clear();
    const std::string name = file->m_File.m_Name;
    m_Files[name] = std::move(file);
}

const CFileConfiguration::TLoadedFile* CFileConfiguration::FindLocked(const std::string& name) const
{
    auto found = m_Files.find(name);
    return found == m_Files.end() ? nullptr : found->second.get();
}

// Accepts the null file of a failed lookup and treats a null section or key as an empty name. The
// result points into the file, so use it only while m_Lock is held.
const std::u16string* CFileConfiguration::FindValue(const TLoadedFile* file, const char* section, const char* key)
{
    if (!file)
        return nullptr;
    auto found = file->m_Sections.find(LowerConfigKey(OrEmpty(section)));
    if (found == file->m_Sections.end())
        return nullptr;
    auto value = found->second.m_Keys.find(LowerConfigKey(OrEmpty(key)));
    return value == found->second.m_Keys.end() ? nullptr : value->second;
}

// The callback runs under the shared lock: it must not take m_Lock again, and it should copy what
// has to outlive the call.
template <class TUse>
auto CFileConfiguration::WithFile(const char* name, TUse use)
{
    const std::string key = NormaliseConfigName(OrEmpty(name));
    {
        std::shared_lock<std::shared_mutex> read(m_Lock);
        const TLoadedFile* file = FindLocked(key);
        // An empty name or a remembered miss reaches the callback as null without touching the
        // disk.
        if (file || key.empty() || m_Missing.count(key))
            return use(file);
    }
    // First miss: read the file outside the lock, then register it (or the miss).
    std::string text;
    const bool found = FileExists(name) && ReadWholeTextFile(name, text);
    std::unique_ptr<TLoadedFile> loaded = found ? MakeFile(key, text, fsLoose, name) : nullptr;
    {
        std::unique_lock<std::shared_mutex> write(m_Lock);
        // Another thread may have registered the name during the read. Its object is kept and this
        // one discarded, so pointers already given out stay valid.
        if (!FindLocked(key))
        {
            if (loaded)
                RegisterLocked(std::move(loaded));
            else
                m_Missing.insert(key);
        }
    }
    // std::shared_mutex cannot turn an exclusive lock into a shared one. The file may be dropped
    // or replaced between the two locks, so it is looked up again and may be null.
    std::shared_lock<std::shared_mutex> read(m_Lock);
    return use(FindLocked(key));
}

const CConfigFile* CFileConfiguration::GetConfigurationFile(const char* name)
{
    return WithFile(name, [](const TLoadedFile* file) { return file ? &file->m_File : nullptr; });
}

// No miss is remembered for the dropped name, so the next lookup tries the disk again.
bool CFileConfiguration::DropFile(const char* name)
{
    std::unique_lock<std::shared_mutex> write(m_Lock);
    return m_Files.erase(NormaliseConfigName(OrEmpty(name))) != 0;
}

bool CFileConfiguration::LoadPack(const char* name, uint32_t& signature)
{
    std::vector<uint8_t> image;
    if (!ReadWholeFile(OrEmpty(name), image))
    {
        GLog(lmGroundwork, lsSevere, "Configuration: cannot read the packed file %s", OrEmpty(name));
        return false;
    }
    std::vector<TPackedEntry> entries;
    if (!ParsePackImage(image.data(), image.size(), OrEmpty(name), entries, signature))
        return false;
    // All entries are parsed first and registered under one lock, so a reader sees none of the
    // pack or all of it. Of two entries with the same normalised name, the later one stays.
    std::vector<std::unique_ptr<TLoadedFile>> files;
    for (const TPackedEntry& entry : entries)
        files.push_back(MakeFile(NormaliseConfigName(entry.m_Name), entry.m_Content, fsPacked, name));
    std::unique_lock<std::shared_mutex> write(m_Lock);
    for (auto& file : files)
        RegisterLocked(std::move(file));
    return true;
}

uint32_t CFileConfiguration::AddPackedFile(const char* name, uint32_t /*flags*/)
{
    uint32_t signature = 0;
    return LoadPack(name, signature) ? signature : 0;
}

bool CFileConfiguration::AddPackedStringFile(const char* name, uint32_t /*flags*/)
{
    uint32_t signature = 0;
    return LoadPack(name, signature);
}

// An unreadable listed file is logged and skipped while the rest are registered. With three files
// listed and one unreadable, two are added and the result is false, so false does not mean that
// nothing changed.
bool CFileConfiguration::LoadIndex(const char* name, TIndexKind kind, const char* baseDirectory)
{
    std::vector<TIndexEntry> listed;
    if (!ReadIndexFile(OrEmpty(name), kind, baseDirectory, listed))
        return false;
    bool complete = true;
    std::vector<std::unique_ptr<TLoadedFile>> files;
    for (const TIndexEntry& entry : listed)
    {
        std::string text;
        if (!ReadWholeTextFile(entry.m_DiskPath, text))
        {
            GLog(lmGroundwork, lsSevere, "Configuration: cannot read %s listed in %s", entry.m_DiskPath, OrEmpty(name));
            complete = false;
            continue;
        }
        files.push_back(MakeFile(entry.m_Name, text, fsLoose, entry.m_DiskPath));
    }
    std::unique_lock<std::shared_mutex> write(m_Lock);
    for (auto& file : files)
        RegisterLocked(std::move(file));
    return complete;
}

bool CFileConfiguration::AddIndexFile(const char* name) { return LoadIndex(name, ikData, nullptr); }

bool CFileConfiguration::AddStringIndexFile(const char* name, const char* baseDirectory)
{
    return LoadIndex(name, ikStrings, baseDirectory);
}

bool CFileConfiguration::AddIniFile(const char* name)
{
    std::string text;
    if (!ReadWholeTextFile(OrEmpty(name), text))
    {
        GLog(lmGroundwork, lsMinor, "Configuration: no ini file %s", OrEmpty(name));
        return false;
    }
    auto file = MakeFile(NormaliseConfigName(OrEmpty(name)), text, fsLoose, name);
    std::unique_lock<std::shared_mutex> write(m_Lock);
    RegisterLocked(std::move(file));
    return true;
}

// Reads again from the loose path or pack recorded at registration and swaps the new object in
// last. Each failure returns before that, so the old contents stay in use.
bool CFileConfiguration::ReloadFile(const char* name)
{
    const std::string key = NormaliseConfigName(OrEmpty(name));
    TSource source;
    std::string sourcePath;
    {
        std::shared_lock<std::shared_mutex> read(m_Lock);
        const TLoadedFile* file = FindLocked(key);
        if (!file)
            return false;
        // Copied because the file may be dropped or replaced once the shared lock ends.
        source = file->m_Source;
        sourcePath = file->m_SourcePath;
    }
    std::string text;
    if (source == fsLoose)
    {
        if (!ReadWholeTextFile(sourcePath, text))
        {
            GLog(lmGroundwork, lsSevere, "Configuration: cannot reload %s from %s", key, sourcePath);
            return false;
        }
    }
    else
    {
        std::vector<uint8_t> image;
        std::vector<TPackedEntry> entries;
        uint32_t signature = 0;
        if (!ReadWholeFile(sourcePath, image) ||
            !ParsePackImage(image.data(), image.size(), sourcePath.c_str(), entries, signature))
            return false;
        // LoadPack registered the entries under normalised names, so the pack's own names are
        // normalised before comparing.
        auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&](const TPackedEntry& e) { return NormaliseConfigName(e.m_Name) == key; });
        if (entry == entries.end())
        {
            GLog(lmGroundwork, lsSevere, "Configuration: %s is no longer in %s", key, sourcePath);
            return false;
        }
        text = std::move(entry->m_Content);
    }
    auto file = MakeFile(key, text, source, sourcePath);
    std::unique_lock<std::shared_mutex> write(m_Lock);
    RegisterLocked(std::move(file));
    return true;
}

// The default string file and section survive a reset; pointers from GetConfigurationFile do not.
void CFileConfiguration::ResetFileLists()
{
    std::unique_lock<std::shared_mutex> write(m_Lock);
    m_Files.clear();
    m_Missing.clear();
}

void CFileConfiguration::SetDefaultStringFile(const char* name)
{
    std::unique_lock<std::shared_mutex> write(m_Lock);
    m_DefaultFile = OrEmpty(name);
}

void CFileConfiguration::SetDefaultStringSection(const char* section)
{
    std::unique_lock<std::shared_mutex> write(m_Lock);
    m_DefaultSection = OrEmpty(section);
}

// Returns a copy so that the shared lock is released before the caller enters WithFile; a thread
// must not lock a std::shared_mutex it already holds.
std::string CFileConfiguration::StringFileName(const char* file) const
{
    if (file && *file)
        return file;
    std::shared_lock<std::shared_mutex> read(m_Lock);
    return m_DefaultFile;
}

bool CFileConfiguration::HasStringEntry(const char* file, const char* section, const char* key)
{
    return WithFile(StringFileName(file).c_str(),
                    [&](const TLoadedFile* found) { return FindValue(found, section, key) != nullptr; });
}

bool CFileConfiguration::HasDefaultStringEntry(const char* key)
{
    std::string section;
    {
        std::shared_lock<std::shared_mutex> read(m_Lock);
        section = m_DefaultSection;
    }
    return HasStringEntry(nullptr, section.c_str(), key);
}

// A missing file, section or key reads as an empty string, just like an entry with an empty value;
// HasStringEntry tells the two apart. The placeholder text comes only from MissingEntryText.
std::u16string CFileConfiguration::ReadSetting(const char* file, const char* section, const char* key)
{
    return WithFile(file, [&](const TLoadedFile* found) {
        const std::u16string* value = FindValue(found, section, key);
        return value ? *value : std::u16string();
    });
}

std::u16string CFileConfiguration::ReadStringEntry(const char* file, const char* section, const char* key)
{
    return ReadSetting(StringFileName(file).c_str(), section, key);
}

std::u16string CFileConfiguration::ReadDefaultStringEntry(const char* key)
{
    std::string section;
    {
        std::shared_lock<std::shared_mutex> read(m_Lock);
        section = m_DefaultSection;
    }
    return ReadStringEntry(nullptr, section.c_str(), key);
}

std::u16string CFileConfiguration::RandomStringEntry(const char* file, const char* section)
{
    return WithFile(StringFileName(file).c_str(), [&](const TLoadedFile* found) {
        if (!found)
            return std::u16string();
        auto index = found->m_Sections.find(LowerConfigKey(OrEmpty(section)));
        // The distribution below includes both ends, so four entries give picks 0 to 3. With no
        // entries, size() - 1 would wrap round, hence the early return.
        if (index == found->m_Sections.end() || index->second.m_Section->m_Entries.empty())
            return std::u16string();
        const auto& entries = index->second.m_Section->m_Entries;
        size_t pick;
        {
            // Several readers can be here at once under the shared m_Lock, and each draw changes
            // m_Random. The lock order is m_Lock, then m_RandomLock.
            std::lock_guard<std::mutex> guard(m_RandomLock);
            pick = std::uniform_int_distribution<size_t>(0, entries.size() - 1)(m_Random);
        }
        return entries[pick].second;
    });
}

// Section Menu and key Ok give "<Menu:Ok>"; the file plays no part.
std::u16string CFileConfiguration::MissingEntryText(const char* /*file*/, const char* section, const char* key)
{
    return u"<" + Utf8ToUtf16(OrEmpty(section)) + u":" + Utf8ToUtf16(OrEmpty(key)) + u">";
}

std::u16string CFileConfiguration::MissingDefaultEntryText(const char* key)
{
    std::string section;
    {
        std::shared_lock<std::shared_mutex> read(m_Lock);
        section = m_DefaultSection;
    }
    return MissingEntryText(nullptr, section.c_str(), key);
}

// The same seed followed by the same picks from unchanged sections repeats the same results.
void CFileConfiguration::SetRandomSeed(uint32_t seed)
{
    std::lock_guard<std::mutex> guard(m_RandomLock);
    m_Random.seed(seed);
}

std::vector<std::string> CFileConfiguration::GetFileNames() const
{
    std::shared_lock<std::shared_mutex> read(m_Lock);
    std::vector<std::string> names;
    for (const auto& [name, file] : m_Files)
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}
