/*
 * Splits a direct account name into kind and number and writes the connection settings derived
 * from them. The server address is written for any name; the account's own section follows only
 * when ParseDirectAccount accepts the name. The kind picks a row of c_Kinds with its ports and
 * first id, and the number then offsets the local port and the element id.
 */
#include "faceplate/mmi/DirectConnectionIni.h"
#include <filesystem>
#include <string>
#include "groundwork/logger/CLogger.h"
#include "platform/files/CPathResolver.h"
#include "platform/files/Profile.h"
#include "platform/text/SNPrintf.h"

namespace
{
struct TAccountKind
{
    const char* m_Prefix;
    TDirectAccount::TKind m_Kind;
    int32_t m_ServerPort;
    int32_t m_LocalPortBase;
    const char* m_FirstIdKey;
    int32_t m_FirstIdDefault;
    int32_t m_MaxNumber;
};
constexpr int32_t c_MaxPort = 65535;
// In the order of TKind, since KindOf uses the kind as index. Guest numbers end at 65535 - 1439 =
// 64096, which makes the last local port 65535.
constexpr TAccountKind c_Kinds[] = {
    {"guest", TDirectAccount::daGuest, 7878, 1439, "FirstGuestID", 0x26000, c_MaxPort - 1439},
    {"admin", TDirectAccount::daAdmin, 5891, 1339, "FirstAdminID", 0x6000, 10},
    {"offline", TDirectAccount::daOffline, 6879, 1239, "FirstOfflineID", 0x10000, 20},
};
constexpr uint64_t c_PlayerBlock = 8192;

const TAccountKind& KindOf(TDirectAccount::TKind kind)
{
    return c_Kinds[size_t(kind)];
}

bool Write(const char* section, const char* key, const std::string& value, const char* file)
{
    if (WritePrivateProfileString(section, key, value.c_str(), file))
        return true;
    // The section may be the account's name, which is not logged.
    GLog(lmMMI, lsSevere, "Connection settings: %s could not be written to %s\n", key, file);
    return false;
}
}  // namespace

std::optional<TDirectAccount> ParseDirectAccount(std::string_view accountName)
{
    for (const TAccountKind& kind : c_Kinds)
    {
        const std::string_view prefix = kind.m_Prefix;
        if (accountName.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view digits = accountName.substr(prefix.size());
        // Nine digits at most, so the sum below cannot overflow: 999999999 still fits an int32_t.
        if (digits.empty() || digits.size() > 9)
            return std::nullopt;
        int32_t number = 0;
        for (const char c : digits)
        {
            if (c < '0' || c > '9')
                return std::nullopt;
            number = number * 10 + (c - '0');
        }
        // Leading zeros are accepted: guest007 is number 7, but its section keeps the name as
        // typed.
        if (number < 1 || number > kind.m_MaxNumber)
            return std::nullopt;
        return TDirectAccount{kind.m_Kind, number};
    }
    return std::nullopt;
}

bool WriteDirectConnectionIni(const char* serverAddress, const char* accountName, const char* file)
{
    // A null pointer becomes an empty string, as a std::string must not be built from null.
    const std::string address = serverAddress ? serverAddress : "";
    const std::string name = accountName ? accountName : "";
    // 1: the owner may read and write it; other bits stay as they are.
    std::error_code error;
    // The overload with an error code reports failure there instead of throwing; the code is not
    // read, and the writes are tried regardless.
    std::filesystem::permissions(ResolvePath(file),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, error);
    // 2
    if (!Write("connection", "DemoDirectServer", address, file))
        return false;
    // 3
    const int32_t serverId = GetPrivateProfileInt("connection", "DemoDirectServerID", 5, file);
    // 4, 5
    const std::optional<TDirectAccount> account = ParseDirectAccount(name);
    // Not being a direct account is no failure: the shared server address is already written.
    if (!account)
        return true;
    const TAccountKind& kind = KindOf(account->m_Kind);
    // 6
    const std::string localPort = StrPrintf("%d", kind.m_LocalPortBase + account->m_Number);
    // 7: each account has its own block of 8192 element ids.
    const uint32_t firstId = uint32_t(GetPrivateProfileInt("Connection", kind.m_FirstIdKey, kind.m_FirstIdDefault, file));
    // The server id fills the high 32 bits. For guest2 with server id 5 and the default first id:
    // 0x500000000 + 0x26000 + 1 * 0x2000 = 0x500028000.
    const uint64_t elementId =
        (uint64_t(uint32_t(serverId)) << 32) + firstId + uint64_t(account->m_Number - 1) * c_PlayerBlock;
    const std::string elementText = StrPrintf("0x%I64x", elementId);
    // 8
    return Write(name.c_str(), "ServerAddr", address, file) && Write(name.c_str(), "LocalPort", localPort, file) &&
           Write(name.c_str(), "ElementID", elementText, file) &&
           Write(name.c_str(), "ServerPort", StrPrintf("%d", kind.m_ServerPort), file);
}
