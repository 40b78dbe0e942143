/*
 * Turns a process role into the choices made at start-up: the log file name, the ini file and
 * section with the allocation keys, and the services to build. ParseProcessRole gives the role
 * number from text, DescribeProcessRole maps it to a setup, and the section and file in that setup
 * are what CheckSettingsFile and ReadAllocationSettings take. The functions keep no state; parsing
 * and naming share one constant table, so a role added there works in both directions.
 */
#include "bedrock/core/ProcessRole.h"
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include "bedrock/core/CCoreGlobals.h"
#include "platform/files/CPathResolver.h"
#include "platform/files/Profile.h"
#include "platform/text/SNPrintf.h"

namespace
{
const char* c_ClientIni = "../DataFiles/Client.ini";
const char* c_SrvIni = "../DataFiles/Srv.ini";
constexpr size_t c_LogNameSize = 100;

struct TRoleName
{
    const char* m_Name;
    int32_t m_Role;
};

// Searched by name in ParseProcessRole (exact, case-sensitive) and by number in
// GetProcessRoleName. prWizardClient2 has no row because it shares the name "wizard".
const TRoleName c_RoleNames[] = {
    {"client", prClient},
    {"offline", prOfflineClient},
    {"history", prHistoryClient},
    {"wizard", prWizardClient},
    {"server", prServer},
    {"prototype-dump", prPrototypeDump},
    {"nocomm", prNoCommClient},
    {"server2", prServer2},
};

// `withRole` must agree with `format`: when true the role is passed before the process id,
// otherwise the id is the first argument and `role` is unused.
std::string FormatLogName(const char* format, int32_t role, uint32_t processId, bool withRole)
{
    char name[c_LogNameSize];
    if (withRole)
        SNPrintf(name, sizeof name, format, role, processId);
    else
        SNPrintf(name, sizeof name, format, processId);
    return name;
}
}  // namespace

// Starts from the client ini with every service off, so a case sets only what differs.
// `smallOffline` counts for the offline role alone, `smallServer` for the two server roles. The
// section and file pointers refer to literals, so the result may be kept.
TProcessRoleSetup DescribeProcessRole(int32_t role, uint32_t processId, bool smallOffline, bool smallServer)
{
    TProcessRoleSetup setup;
    setup.m_AllocationFile = c_ClientIni;
    switch (role)
    {
    case prClient:
        setup.m_LogFileName = FormatLogName("Client-%ld.BLG", role, processId, false);
        setup.m_AllocationSection = "ClientAlloc";
        setup.m_HasGraphicCore = true;
        setup.m_HasAIServices = true;
        setup.m_HasAILevelTick = true;
        break;
    case prOfflineClient:
        setup.m_LogFileName = FormatLogName("Offline Client-%ld.BLG", role, processId, false);
        setup.m_AllocationSection = smallOffline ? "OfflineAllocDebug" : "OfflineAlloc";
        setup.m_HasAIServices = true;
        break;
    case prHistoryClient:
        setup.m_LogFileName = FormatLogName("History Client-%ld.BLG", role, processId, false);
        setup.m_AllocationSection = "HistoryAlloc";
        break;
    case prWizardClient:
    case prWizardClient2:
        setup.m_LogFileName = FormatLogName("Wizard Client-%ld.BLG", role, processId, false);
        setup.m_AllocationSection = "AdminAlloc";
        break;
    // The server's log name is fixed; no process id tells two servers in one folder apart.
    case prServer:
    case prServer2:
        setup.m_LogFileName = "QuelvarisSrv.BLG";
        setup.m_AllocationSection = smallServer ? "AllocDebug" : "Alloc";
        setup.m_AllocationFile = c_SrvIni;
        break;
    case prPrototypeDump:
        setup.m_LogFileName = "ProtoTypes.BLG";
        setup.m_AllocationSection = "ProtoAlloc";
        setup.m_AllocationFile = c_SrvIni;
        break;
    case prNoCommClient:
        setup.m_LogFileName = FormatLogName("History Client-%ld.BLG", role, processId, false);
        setup.m_AllocationSection = "NoCommAlloc";
        setup.m_HasAIServices = true;
        break;
    // An unknown role still gets a usable setup, with its number in the log name: role 42 in
    // process 1234 gives "BlaType(42) -1234.BLG".
    default:
        setup.m_LogFileName = FormatLogName("BlaType(%d) -%ld.BLG", role, processId, true);
        setup.m_AllocationSection = "ClientAlloc";
        break;
    }
    return setup;
}

// Same prefixes for the client roles as at start-up, with the player id in place of the process
// id: id 0x100006000 in role prClient gives "Client-100006000.BLG".
std::string GetPlayerLogFileName(int32_t role, uint64_t playerId)
{
    char name[c_LogNameSize];
    switch (role)
    {
    case prClient: SNPrintf(name, sizeof name, "Client-%I64X.BLG", playerId); break;
    case prOfflineClient: SNPrintf(name, sizeof name, "Offline Client-%I64X.BLG", playerId); break;
    case prHistoryClient: SNPrintf(name, sizeof name, "History Client-%I64X.BLG", playerId); break;
    case prWizardClient:
    case prWizardClient2: SNPrintf(name, sizeof name, "Wizard Client-%I64X.BLG", playerId); break;
    case prServer: SNPrintf(name, sizeof name, "QuelvarisSrv.BLG"); break;
    default: SNPrintf(name, sizeof name, "BlaType(%d)-%I64X.BLG", role, playerId); break;
    }
    return name;
}

// `role` is written only on success, so a caller's default survives a refusal.
bool ParseProcessRole(const char* text, int32_t& role)
{
    if (!text || !*text)
        return false;
    for (const TRoleName& entry : c_RoleNames)
        if (std::strcmp(entry.m_Name, text) == 0)
        {
            role = entry.m_Role;
            return true;
        }
    // The number must end at the terminator: "3x" stops at 'x' and is refused. Text without digits
    // leaves `end` at its first character, and an overflowing number comes back as the largest or
    // smallest long, outside 0 to 9.
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (*end != 0 || number < 0 || number > 9)
        return false;
    role = static_cast<int32_t>(number);
    return true;
}

std::string GetProcessRoleName(int32_t role)
{
    // Without this the second wizard role would print as a number, having no row in the table.
    if (role == prWizardClient2)
        return "wizard";
    for (const TRoleName& entry : c_RoleNames)
        if (entry.m_Role == role)
            return entry.m_Name;
    return StrPrintf("role %d", role);
}

// A missing file is told apart first, since the profile call would also give an empty list for it.
TSettingsFileState CheckSettingsFile(const char* file, const char* section)
{
    if (!FileExists(file))
        return sfMissing;
    char names[4096] = {};
    // A null section lists the section names, each terminated.
    if (GetPrivateProfileString(nullptr, nullptr, "", names, sizeof names, file) == 0 || names[0] == 0)
        return sfUnreadable;
    // Steps over one name and its terminator at a time until the empty name that ends the list:
    // with "Alloc" and "Debug" it moves 6 bytes twice, then stops. Case is ignored, as in the
    // profile functions.
    for (const char* at = names; *at; at += std::strlen(at) + 1)
        if (strcasecmp(at, section) == 0)
            return sfRead;
    return sfNoSection;
}

TAllocationSettings ReadAllocationSettings(const char* section, const char* file)
{
    // Each key falls back to the value the struct starts with: a section without NoElementsGrowth
    // gives 952.
    TAllocationSettings s;
    s.m_MaxElementSize = GetPrivateProfileInt(section, "MaxElementSize", s.m_MaxElementSize, file);
    s.m_EstimatedNoElements = GetPrivateProfileInt(section, "EstimatedNoElements", s.m_EstimatedNoElements, file);
    s.m_NoElementsGrowth = GetPrivateProfileInt(section, "NoElementsGrowth", s.m_NoElementsGrowth, file);
    s.m_SizeOfRevPosDataTable = GetPrivateProfileInt(section, "SizeOfRevPosDataTable", s.m_SizeOfRevPosDataTable, file);
    s.m_LogSizeOfRevPosHT = GetPrivateProfileInt(section, "LogSizeOfRevPosHT", s.m_LogSizeOfRevPosHT, file);
    s.m_SizeOfRevPosZoomedDataTable =
        GetPrivateProfileInt(section, "SizeOfRevPosZoomedDataTable", s.m_SizeOfRevPosZoomedDataTable, file);
    s.m_LogSizeOfZoomedRevPosHT = GetPrivateProfileInt(section, "LogSizeOfZoomedRevPosHT", s.m_LogSizeOfZoomedRevPosHT, file);
    s.m_SizeOfRevPosCountyDataTable =
        GetPrivateProfileInt(section, "SizeOfRevPosCountyDataTable", s.m_SizeOfRevPosCountyDataTable, file);
    s.m_LogSizeOfCountyRevPosHT = GetPrivateProfileInt(section, "LogSizeOfCountyRevPosHT", s.m_LogSizeOfCountyRevPosHT, file);
    return s;
}
