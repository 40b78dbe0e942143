#include "platform/files/CPathResolver.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <set>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock/CClock.h"
#include "platform/text/Utf16.h"

namespace
{
bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// What one directory held when it was read, by case-folded name; the smallest name of a
// fold answers a case-insensitive match, so the choice does not depend on the directory order.
struct TDirectoryListing
{
    uint32_t m_ReadAt = 0;  // platform tick count
    std::unordered_map<std::string, std::set<std::string>> m_ByFoldedName;
};

std::unique_ptr<TDirectoryListing> ReadListing(const std::string& directory)
{
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return nullptr;
    auto listing = std::make_unique<TDirectoryListing>();
    listing->m_ReadAt = PlatformGetTickCount();
    while (const dirent* entry = readdir(dir))
    {
        const std::string name(entry->d_name);
        if (name != "." && name != "..")
            listing->m_ByFoldedName[StrAsciiLower(name)].insert(name);
    }
    closedir(dir);
    return listing;
}

// The key of a directory as the resolver spells it ("a/./b/" and "a/b/" are one).
std::string DirectoryKey(std::string_view directory)
{
    std::string key;
    size_t start = 0;
    if (!directory.empty() && directory[0] == '/')
    {
        key = "/";
        start = 1;
    }
    while (start < directory.size())
    {
        size_t end = directory.find('/', start);
        if (end == std::string_view::npos)
            end = directory.size();
        const std::string_view component = directory.substr(start, end - start);
        if (!component.empty() && component != ".")
        {
            key.append(component);
            key += '/';
        }
        start = end + 1;
    }
    return key;
}

enum TListingAnswer
{
    laFound,
    laAbsent,
    laUnreadable,
};

class CDirectoryCache
{
public:
    // `name` in `directory` as listed (read on first use, or again when `reread`).
    TListingAnswer Find(const std::string& directory, const std::string& name, bool reread, std::string& found,
                        uint32_t& readAt)
    {
        const std::string key = DirectoryKey(directory);
        if (!reread)
        {
            std::shared_lock<std::shared_mutex> lock(m_Lock);
            const auto at = m_Listings.find(key);
            if (at != m_Listings.end())
                return Look(*at->second, name, found, readAt);
        }
        std::unique_ptr<TDirectoryListing> listing = ReadListing(directory);
        std::unique_lock<std::shared_mutex> lock(m_Lock);
        if (!listing)
        {
            m_Listings.erase(key);
            return laUnreadable;
        }
        auto& kept = m_Listings[key];
        kept = std::move(listing);
        return Look(*kept, name, found, readAt);
    }

    // The client made or removed `path`: its directory's listing follows (when kept), and
    // whatever was kept below it is dropped.
    void Note(std::string_view path, bool exists)
    {
        const std::string own = DirectoryKey(path);
        if (own.empty() || own == "/")
            return;
        const size_t slash = own.find_last_of('/', own.size() - 2);
        const std::string parent = slash == std::string::npos ? std::string() : own.substr(0, slash + 1);
        const std::string name = own.substr(parent.size(), own.size() - parent.size() - 1);
        std::unique_lock<std::shared_mutex> lock(m_Lock);
        DropBelow(own);
        if (name == "..")
        {
            m_Listings.clear();
            return;
        }
        const auto at = m_Listings.find(parent);
        if (at != m_Listings.end())
        {
            TDirectoryListing& listing = *at->second;
            const std::string folded = StrAsciiLower(name);
            if (exists)
                listing.m_ByFoldedName[folded].insert(name);
            else if (const auto names = listing.m_ByFoldedName.find(folded); names != listing.m_ByFoldedName.end())
            {
                names->second.erase(name);
                if (names->second.empty())
                    listing.m_ByFoldedName.erase(names);
            }
        }
        // A key that climbs with ".." may name the same directory by another spelling.
        std::erase_if(m_Listings, [](const auto& entry) { return entry.first.find("/../") != std::string::npos; });
    }

    void Clear()
    {
        std::unique_lock<std::shared_mutex> lock(m_Lock);
        m_Listings.clear();
    }

private:
    static TListingAnswer Look(const TDirectoryListing& listing, const std::string& name, std::string& found,
                               uint32_t& readAt)
    {
        readAt = listing.m_ReadAt;
        const auto names = listing.m_ByFoldedName.find(StrAsciiLower(name));
        if (names == listing.m_ByFoldedName.end())
            return laAbsent;
        found = names->second.count(name) ? name : *names->second.begin();
        return laFound;
    }

    void DropBelow(const std::string& key)
    {
        for (auto at = m_Listings.lower_bound(key); at != m_Listings.end() && at->first.starts_with(key);)
            at = m_Listings.erase(at);
    }

    std::shared_mutex m_Lock;
    std::map<std::string, std::unique_ptr<TDirectoryListing>> m_Listings;
};

CDirectoryCache& DirectoryCache()
{
    static CDirectoryCache* s_Cache = new CDirectoryCache;  // outlives every static that resolves
    return *s_Cache;
}

// A listing that missed a name is read again after this long, so a file that another program
// adds in another case than asked for is found in the end.
constexpr uint32_t c_ListingMissRereadMs = 1000;

// The on-disk spelling of `name` in `directory`: the name itself when it is there, else
// the smallest name equal to it ignoring ASCII case.
bool FindInDirectory(const std::string& directory, const std::string& name, std::string& found)
{
    uint32_t readAt = 0;
    const TListingAnswer answer = DirectoryCache().Find(directory, name, false, found, readAt);
    if (answer == laFound)
        return true;
    // A miss costs one look at the name itself: another program may have made it since.
    if (Exists(directory + name))
    {
        if (answer == laAbsent)
            (void)DirectoryCache().Find(directory, name, true, found, readAt);
        found = name;
        return true;
    }
    if (answer == laUnreadable || TickElapsed(readAt, PlatformGetTickCount()) < c_ListingMissRereadMs)
        return false;
    return DirectoryCache().Find(directory, name, true, found, readAt) == laFound;
}

std::string PathWithSlashes(std::string_view path)
{
    std::string given(path);
    for (char& c : given)
        if (c == '\\')
            c = '/';
    return given;
}

bool ReadAll(const std::string& path, std::string& out)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    char buffer[65536];
    for (;;)
    {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            close(fd);
            return false;
        }
        if (got == 0)
            break;
        out.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return true;
}
}  // namespace

std::string ResolvePath(std::string_view path)
{
    std::string given(path);
    for (char& c : given)
        if (c == '\\')
            c = '/';

    std::string result;
    size_t start = 0;
    if (!given.empty() && given[0] == '/')
    {
        result = "/";
        start = 1;
    }
    bool missing = false;
    while (start <= given.size())
    {
        size_t end = given.find('/', start);
        if (end == std::string::npos)
            end = given.size();
        const std::string component = given.substr(start, end - start);
        const bool last = end == given.size();
        start = end + 1;
        if (component.empty())
        {
            if (last)
                break;
            continue;  // "a//b" is "a/b"
        }
        std::string next = result + component;
        if (!missing && component != "." && component != "..")
        {
            std::string found;
            if (FindInDirectory(result, component, found))
                next = result + found;
            else
                missing = true;  // the rest is kept as given
        }
        result = next;
        if (!last)
            result += '/';
    }
    return result;
}

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& bytes)
{
    std::string text;
    if (!ReadWholeTextFile(path, text))
        return false;
    bytes.assign(text.begin(), text.end());
    return true;
}

bool ReadWholeTextFile(std::string_view path, std::string& text)
{
    return ReadAll(ResolvePath(path), text);
}

bool WriteFileAtomically(std::string_view path, const void* data, size_t size)
{
    const std::string target = ResolvePath(path);
    static std::atomic<uint32_t> s_Serial{0};
    const std::string temporary =
        target + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(s_Serial.fetch_add(1));
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        std::fprintf(stderr, "Cannot create %s: %s\n", temporary.c_str(), std::strerror(errno));
        return false;
    }
    // A rewritten file keeps the permissions of the one it replaces.
    struct stat previous;
    if (stat(target.c_str(), &previous) == 0)
        (void)fchmod(fd, previous.st_mode & 07777);
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    bool ok = true;
    while (written < size)
    {
        const ssize_t put = write(fd, bytes + written, size - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
        {
            ok = false;
            break;
        }
        written += static_cast<size_t>(put);
    }
    // The data must be on disk before the rename makes it the file.
    if (ok && fsync(fd) != 0)
        ok = false;
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(temporary.c_str(), target.c_str()) != 0)
        ok = false;
    if (ok)
        NoteFileCreated(target);
    if (!ok)
    {
        std::fprintf(stderr, "Cannot write %s: %s\n", target.c_str(), std::strerror(errno));
        unlink(temporary.c_str());
    }
    return ok;
}

void NoteFileCreated(std::string_view path)
{
    const int error = errno;  // callers report the failure of what they just did
    DirectoryCache().Note(PathWithSlashes(path), true);
    errno = error;
}

void NoteFileRemoved(std::string_view path)
{
    const int error = errno;
    DirectoryCache().Note(PathWithSlashes(path), false);
    errno = error;
}

void ForgetResolvedPaths()
{
    DirectoryCache().Clear();
}

bool FileExists(std::string_view path)
{
    struct stat info;
    return stat(ResolvePath(path).c_str(), &info) == 0;
}
