/*
 * Seals short values under a key file and opens them again, using libsodium for the cipher and
 * plain POSIX calls for the files. Protect reads the key, makes one only when the file is missing,
 * and encrypts; Unprotect decodes and checks the length first, then reads the key and decrypts.
 * ReadKey is the single gate for both: even a key just made goes back through it before use.
 * Helpers report problems to standard error and return a status, so the two public methods only
 * decide whether to go on.
 */
#include "platform/secret/CUserSecret.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t c_KeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t c_NonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t c_TagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// The stored format and the "32 bytes" message below rely on these sizes, so a library with others
// must fail to build.
static_assert(c_KeyBytes == 32 && c_NonceBytes == 24 && c_TagBytes == 16);

// The key in memory: wiped when it goes.
struct TKey
{
    // Both wipes use sodium_memzero because a plain memset on memory about to die may be optimised
    // away. Copying is disabled so that no second copy of the key can outlive this one.
    unsigned char m_Bytes[c_KeyBytes];
    TKey() { sodium_memzero(m_Bytes, sizeof(m_Bytes)); }
    ~TKey() { sodium_memzero(m_Bytes, sizeof(m_Bytes)); }
    TKey(const TKey&) = delete;
    TKey& operator=(const TKey&) = delete;
};

enum TKeyRead
{
    krRead,
    // The one result that lets Protect make a key; a refused file is left in place.
    krMissing,
    krRefused,  // there, but not to be used (already reported)
};

bool Ready()
{
    // sodium_init returns 1 when it has already run, so only a negative result is a failure and
    // calling this before each operation is fine.
    if (sodium_init() < 0)
    {
        std::fprintf(stderr, "Secret store: the cryptography library did not start\n");
        return false;
    }
    return true;
}

TKeyRead ReadKey(const std::string& path, TKey& key)
{
    // O_NOFOLLOW covers only the last part of the path: a key file that is a link fails with
    // ELOOP, while linked folders above it still work.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == ENOENT)
            return krMissing;
        if (errno == ELOOP)
        {
            std::fprintf(stderr, "Secret store: refused the key file %s: a link\n", path.c_str());
            return krRefused;
        }
        std::fprintf(stderr, "Secret store: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return krRefused;
    }
    struct stat info;
    const char* refusal = nullptr;
    // The checks use the open descriptor, not the path, so the file examined is the very file read
    // below even if the name is changed meanwhile.  For the mode, 0640 & 077 leaves 040 and is
    // refused, while 0600 and 0400 leave 0.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        refusal = "not a regular file";
    else if (info.st_uid != geteuid())
        refusal = "another user owns it";
    else if ((info.st_mode & 077) != 0)
        refusal = "others may read or write it";
    else if (info.st_size != static_cast<off_t>(c_KeyBytes))
        refusal = "not a key of 32 bytes";
    size_t got = 0;
    // A refusal skips the loop. A read may return fewer bytes than asked, so it goes on from
    // `got`; a return of 0 means the file ended early and counts as a failure.
    while (!refusal && got < c_KeyBytes)
    {
        const ssize_t n = read(fd, key.m_Bytes + got, c_KeyBytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            refusal = "it cannot be read";
        else
            got += static_cast<size_t>(n);
    }
    close(fd);
    if (refusal)
    {
        std::fprintf(stderr, "Secret store: refused the key file %s: %s\n", path.c_str(), refusal);
        return krRefused;
    }
    return krRead;
}

// Every missing folder of `folder` with mode 0700; folders already there are left as they are.
bool MakeFolders(const std::string& folder)
{
    // Starts at 1 so that the leading slash does not give an empty name. For "/a/b" the parts
    // tried are "/a" at 2 and "/a/b" at 4.
    for (size_t at = 1; at <= folder.size(); ++at)
    {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        {
            std::fprintf(stderr, "Secret store: cannot make the folder %s: %s\n", part.c_str(), std::strerror(errno));
            return false;
        }
    }
    // EEXIST is also what mkdir gives for a plain file of that name, so the end result is checked.
    // stat follows links, so a link to a folder is accepted.
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        std::fprintf(stderr, "Secret store: %s is not a folder\n", folder.c_str());
        return false;
    }
    return true;
}

// A new key, written whole to a file of its own and then linked into place, so a reader
// never sees half a key and two processes making one at once end with the same key.
TKeyRead MakeKey(const std::string& folder, const std::string& path, TKey& key)
{
    if (!MakeFolders(folder))
        return krRefused;
    // Kept beside the final file because a hard link cannot cross file systems. mkstemp writes the
    // chosen name over the X characters, so the string must be modifiable.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());  // mode 0600
    if (fd < 0)
    {
        std::fprintf(stderr, "Secret store: cannot write in %s: %s\n", folder.c_str(), std::strerror(errno));
        return krRefused;
    }
    TKey fresh;
    randombytes_buf(fresh.m_Bytes, sizeof(fresh.m_Bytes));
    size_t written = 0;
    while (written < c_KeyBytes)
    {
        const ssize_t n = write(fd, fresh.m_Bytes + written, c_KeyBytes - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    // The bytes are flushed before the link gives them their final name, so that name is not given
    // to a key whose write or flush failed.
    const bool complete = written == c_KeyBytes && fsync(fd) == 0;
    close(fd);
    int linkError = complete ? 0 : EIO;
    // link fails with EEXIST where rename would replace the file, so a key that already seals
    // values is not lost. The error is saved at once because unlink may change errno.
    if (complete && link(temporary.c_str(), path.c_str()) != 0)
        linkError = errno;
    unlink(temporary.c_str());
    if (linkError != 0 && linkError != EEXIST)
    {
        std::fprintf(stderr, "Secret store: cannot make the key file %s: %s\n", path.c_str(),
                     std::strerror(linkError));
        return krRefused;
    }
    // Linked, or another process was first: either way the file in place is the key.
    return ReadKey(path, key);
}

// Takes both letter cases and returns -1 for any other character, which Unprotect uses to reject
// the value.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string CUserSecret::GetDefaultFolder()
{
    // A relative XDG_CONFIG_HOME is to be ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/" + c_FolderName;
    // When HOME is unset or relative, the account database is asked instead. If that gives no
    // absolute path either, the result is empty, and Protect and Unprotect both refuse an empty
    // folder.
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
    {
        const passwd* entry = getpwuid(getuid());
        home = entry && entry->pw_dir && entry->pw_dir[0] == '/' ? entry->pw_dir : nullptr;
    }
    return home ? std::string(home) + "/.config/" + c_FolderName : std::string();
}

CUserSecret::CUserSecret(std::string folder) : m_Folder(std::move(folder))
{
    // "/a/b//" becomes "/a/b", so joined paths have one slash. The size test keeps a lone "/" from
    // turning into an empty folder.
    while (m_Folder.size() > 1 && m_Folder.back() == '/')
        m_Folder.pop_back();
}

std::string CUserSecret::GetKeyPath() const
{
    return m_Folder + "/" + c_KeyFileName;
}

bool CUserSecret::Protect(const std::string& clear, std::string& hex) const
{
    if (m_Folder.empty() || m_Folder[0] != '/')
    {
        std::fprintf(stderr, "Secret store: no configuration folder for the key\n");
        return false;
    }
    if (!Ready())
        return false;
    TKey key;
    TKeyRead read = ReadKey(GetKeyPath(), key);
    if (read == krMissing)
        read = MakeKey(m_Folder, GetKeyPath(), key);
    if (read != krRead)
        return false;
    // Laid out as nonce, ciphertext, tag: "hunter2" takes 24 + 7 + 16 = 47 bytes, which become 94
    // digits.
    std::vector<unsigned char> sealed(c_NonceBytes + clear.size() + c_TagBytes);
    randombytes_buf(sealed.data(), c_NonceBytes);
    unsigned long long sealedLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data() + c_NonceBytes, &sealedLength,
                                               reinterpret_cast<const unsigned char*>(clear.data()), clear.size(),
                                               nullptr, 0, nullptr, sealed.data(), key.m_Bytes);
    // sodium_bin2hex also writes a terminating zero, hence the extra character that is dropped
    // afterwards. The caller's string is assigned last, so earlier failures leave it as it was.
    std::string digits(sealed.size() * 2 + 1, '\0');
    sodium_bin2hex(digits.data(), digits.size(), sealed.data(), sealed.size());
    digits.pop_back();
    hex = std::move(digits);
    return true;
}

bool CUserSecret::Unprotect(const std::string& hex, std::string& clear) const
{
    // The shortest sealed value, that of an empty text, has 2 * (24 + 16) = 80 digits. This bound
    // also keeps the size subtractions further down from wrapping, and ordinary short text is
    // turned away before the key file is opened.
    if (hex.size() % 2 != 0 || hex.size() < 2 * (c_NonceBytes + c_TagBytes) || m_Folder.empty())
        return false;
    std::vector<unsigned char> sealed(hex.size() / 2);
    for (size_t i = 0; i < sealed.size(); ++i)
    {
        const int high = HexValue(hex[2 * i]);
        const int low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // "3f" gives 3 * 16 + 15 = 63.
        sealed[i] = static_cast<unsigned char>(high * 16 + low);
    }
    if (!Ready())
        return false;
    TKey key;
    // A missing key is a plain failure here: a new one could not open anything sealed earlier.
    if (ReadKey(GetKeyPath(), key) != krRead)
        return false;
    // Never empty, so the library always has somewhere to write.
    std::vector<unsigned char> opened(std::max<size_t>(1, sealed.size() - c_NonceBytes - c_TagBytes));
    unsigned long long openedLength = 0;
    const bool genuine = crypto_aead_xchacha20poly1305_ietf_decrypt(
                             opened.data(), &openedLength, nullptr, sealed.data() + c_NonceBytes,
                             sealed.size() - c_NonceBytes, nullptr, 0, sealed.data(), key.m_Bytes) == 0;
    if (genuine)
        clear.assign(reinterpret_cast<const char*>(opened.data()), static_cast<size_t>(openedLength));
    // The decrypted copy is wiped whether or not the tag matched, after the caller's string has
    // taken its bytes.
    sodium_memzero(opened.data(), opened.size());
    return genuine;
}
