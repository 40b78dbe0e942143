#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include "faceplate/FaceplateExport.h"

// The direct test server's sections of Connection.ini. The login writes [connection]
// DemoDirectServer, and for a direct account ("guest<n>", "admin<n>", "offline<n>") a section
// of that name with its server address, local port, element id and server port.
inline constexpr const char* c_ConnectionIni = "../DataFiles/Connection.ini";

struct TDirectAccount
{
    enum TKind
    {
        daGuest,
        daAdmin,
        daOffline,
    };
    TKind m_Kind = daGuest;
    int32_t m_Number = 0;
};

// The name is exactly "guest", "admin" or "offline" followed by decimal digits only, with a
// number from 1 (admin up to 10, offline up to 20, guest while its local port stays below
// 65536). Anything else is no direct account, so a typed name never becomes another section
// or key.
FACEPLATE_API std::optional<TDirectAccount> ParseDirectAccount(std::string_view accountName);

// Owner read and write are added to the file's mode first (nothing is taken away). False
// when a write was refused or failed (logged).
FACEPLATE_API bool WriteDirectConnectionIni(const char* serverAddress, const char* accountName,
                                            const char* file = c_ConnectionIni);
