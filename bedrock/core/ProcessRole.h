#pragma once
#include <cstdint>
#include <string>
#include "bedrock/BedrockExport.h"

// What the process role selects at start-up: the log file, where the allocation keys are
// read, and which role-bound services are built.
struct TProcessRoleSetup
{
    std::string m_LogFileName;
    const char* m_AllocationSection = "";
    const char* m_AllocationFile = "";
    bool m_HasGraphicCore = false;  // role 0
    bool m_HasAIServices = false;   // roles 0, 1, 8: AI database, AI flag, zoomed levels
    bool m_HasAILevelTick = false;  // role 0, when AI is active
};

// The switches are "SmallOffline" and "SmallServer" of section "Debug" in Debug.ini.
BEDROCK_API TProcessRoleSetup DescribeProcessRole(int32_t role, uint32_t processId, bool smallOffline,
                                                  bool smallServer);
// Log file name once the player's id is known (printed as one 64-bit hexadecimal number).
BEDROCK_API std::string GetPlayerLogFileName(int32_t role, uint64_t playerId);

// Role by name ("client", "offline", "history", "wizard", "server", "prototype-dump",
// "nocomm", "server2") or by number 0 to 9. False for anything else.
[[nodiscard]] BEDROCK_API bool ParseProcessRole(const char* text, int32_t& role);
// Name of a role for messages ("role 6" style text for roles without one).
BEDROCK_API std::string GetProcessRoleName(int32_t role);

// What a settings file gives: read, not there, there without any section that parses (a
// truncated or garbled file), or without the section asked for.
enum TSettingsFileState
{
    sfRead,
    sfMissing,
    sfUnreadable,
    sfNoSection,
};
BEDROCK_API TSettingsFileState CheckSettingsFile(const char* file, const char* section);

// The nine allocation keys of the role's section.
struct TAllocationSettings
{
    int32_t m_MaxElementSize = 0;  // 0: the size of the largest element class
    int32_t m_EstimatedNoElements = 0;
    int32_t m_NoElementsGrowth = 952;
    int32_t m_SizeOfRevPosDataTable = 4096;
    int32_t m_LogSizeOfRevPosHT = 15;
    int32_t m_SizeOfRevPosZoomedDataTable = 4096;
    int32_t m_LogSizeOfZoomedRevPosHT = 15;
    int32_t m_SizeOfRevPosCountyDataTable = 16;
    int32_t m_LogSizeOfCountyRevPosHT = 4;
};

BEDROCK_API TAllocationSettings ReadAllocationSettings(const char* section, const char* file);
