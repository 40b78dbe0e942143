#include "platform/files/CPathResolver.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/Utf16.h"

namespace
{
bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` that equals `name` ignoring ASCII case; the smallest such
// name when several do, so the choice does not depend on the directory order.
bool FindCaseInsensitive(const std::string& directory, const std::string& name, std::string& found)
{
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return false;
    bool any = false;
    while (const dirent* entry = readdir(dir))
    {
        const std::string_view candidate(entry->d_name);
        if (StrIEquals(candidate, name) && (!any || candidate < found))
        {
            found = candidate;
            any = true;
        }
    }
    closedir(dir);
    return any;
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
}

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
            continue;                        // "a//b" is "a/b"
        }
        const std::string directory = result;
        std::string next = result + component;
        if (!missing && component != "." && component != ".." && !Exists(next))
        {
            std::string found;
            if (FindCaseInsensitive(directory, component, found))
                next = result + found;
            else
                missing = true;              // the rest is kept as given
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
    if (!ok)
    {
        std::fprintf(stderr, "Cannot write %s: %s\n", target.c_str(), std::strerror(errno));
        unlink(temporary.c_str());
    }
    return ok;
}

bool FileExists(std::string_view path)
{
    struct stat info;
    return stat(ResolvePath(path).c_str(), &info) == 0;
}
