/*
 * Checks how a role number selects log name, allocation settings and services, how a player id
 * enters the log name, and how text becomes a role number. The tables also hold numbers without a
 * name of their own, such as 10 and -1, which fall back to a BlaType(n) log name and the client's
 * allocation settings.
 */
#include <gtest/gtest.h>
#include <string>
#include "bedrock/core/ProcessRole.h"

namespace
{
constexpr uint32_t c_Pid = 4242;

// Inputs first, then the expected setup. Among these cases m_SmallOffline changes only the section
// of role 1 and m_SmallServer only that of roles 5 and 9; the crossed rows, such as role 5 with
// m_SmallOffline, show the other switch being ignored.
struct TRoleCase
{
    int32_t m_Role;
    bool m_SmallOffline;
    bool m_SmallServer;
    const char* m_LogName;
    const char* m_Section;
    const char* m_File;
    bool m_GraphicCore;
    bool m_AIServices;
};

const char* c_Client = "../DataFiles/Client.ini";
const char* c_Srv = "../DataFiles/Srv.ini";

const TRoleCase c_RoleCases[] = {
    {0, false, false, "Client-4242.BLG", "ClientAlloc", c_Client, true, true},
    {1, false, false, "Offline Client-4242.BLG", "OfflineAlloc", c_Client, false, true},
    {1, true, false, "Offline Client-4242.BLG", "OfflineAllocDebug", c_Client, false, true},
    {1, false, true, "Offline Client-4242.BLG", "OfflineAlloc", c_Client, false, true},
    {2, false, false, "History Client-4242.BLG", "HistoryAlloc", c_Client, false, false},
    {3, false, false, "Wizard Client-4242.BLG", "AdminAlloc", c_Client, false, false},
    {4, false, false, "Wizard Client-4242.BLG", "AdminAlloc", c_Client, false, false},
    {5, false, false, "QuelvarisSrv.BLG", "Alloc", c_Srv, false, false},
    {5, false, true, "QuelvarisSrv.BLG", "AllocDebug", c_Srv, false, false},
    {5, true, false, "QuelvarisSrv.BLG", "Alloc", c_Srv, false, false},
    {9, false, true, "QuelvarisSrv.BLG", "AllocDebug", c_Srv, false, false},
    {6, false, false, "BlaType(6) -4242.BLG", "ClientAlloc", c_Client, false, false},
    {7, false, false, "ProtoTypes.BLG", "ProtoAlloc", c_Srv, false, false},
    {8, false, false, "History Client-4242.BLG", "NoCommAlloc", c_Client, false, true},
    {8, true, true, "History Client-4242.BLG", "NoCommAlloc", c_Client, false, true},
    {10, false, false, "BlaType(10) -4242.BLG", "ClientAlloc", c_Client, false, false},
    {-1, false, false, "BlaType(-1) -4242.BLG", "ClientAlloc", c_Client, false, false},
};
}  // namespace

TEST(ProcessRoleTest, EveryRoleChoosesItsLogSectionFileAndServices)
{
    for (const TRoleCase& c : c_RoleCases)
    {
        // Several rows share a role, so the switches are needed to tell a failing row apart.
        SCOPED_TRACE("role " + std::to_string(c.m_Role) + (c.m_SmallOffline ? " SmallOffline" : "") +
                     (c.m_SmallServer ? " SmallServer" : ""));
        const TProcessRoleSetup setup = DescribeProcessRole(c.m_Role, c_Pid, c.m_SmallOffline, c.m_SmallServer);
        EXPECT_EQ(setup.m_LogFileName, c.m_LogName);
        EXPECT_STREQ(setup.m_AllocationSection, c.m_Section);
        EXPECT_STREQ(setup.m_AllocationFile, c.m_File);
        EXPECT_EQ(setup.m_HasGraphicCore, c.m_GraphicCore);
        EXPECT_EQ(setup.m_HasAIServices, c.m_AIServices);
        // Not a table column because it follows from the role alone: only role 0 has it.
        EXPECT_EQ(setup.m_HasAILevelTick, c.m_Role == 0);
    }
}

TEST(ProcessRoleTest, PlayerLogNameCarriesTheIdExceptForTheServer)
{
    // Has a bit above the low 32, so a truncated id would show up. The name carries it in hex
    // without leading zeros: 100002000.
    const uint64_t id = 0x0000000100002000ull;
    const struct
    {
        int32_t m_Role;
        const char* m_Name;
    } cases[] = {
        {0, "Client-100002000.BLG"},
        {1, "Offline Client-100002000.BLG"},
        {2, "History Client-100002000.BLG"},
        {3, "Wizard Client-100002000.BLG"},
        {4, "Wizard Client-100002000.BLG"},
        {5, "QuelvarisSrv.BLG"},
        {8, "BlaType(8)-100002000.BLG"},
        {9, "BlaType(9)-100002000.BLG"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Role);
        EXPECT_EQ(GetPlayerLogFileName(c.m_Role, id), c.m_Name);
    }
}

// Names are matched with case, so "Client" fails, and a number must fill the whole text, so "8x"
// fails. Of the numbers tried, 0, 4 and 6 are accepted, 10 and -1 refused.
TEST(ProcessRoleTest, RolesParseByNameAndNumber)
{
    const struct
    {
        const char* m_Text;
        bool m_Valid;
        int32_t m_Role;
    } cases[] = {
        {"client", true, 0},
        {"offline", true, 1},
        {"history", true, 2},
        {"wizard", true, 3},
        {"server", true, 5},
        {"prototype-dump", true, 7},
        {"nocomm", true, 8},
        {"server2", true, 9},
        {"4", true, 4},
        {"6", true, 6},
        {"0", true, 0},
        {"10", false, 0},
        {"-1", false, 0},
        {"Client", false, 0},
        {"", false, 0},
        {"8x", false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Text);
        // A value no case expects, so a refused text can be seen to leave the output untouched.
        int32_t role = -5;
        EXPECT_EQ(ParseProcessRole(c.m_Text, role), c.m_Valid);
        if (c.m_Valid)
            EXPECT_EQ(role, c.m_Role);
        else
            EXPECT_EQ(role, -5);
    }
}
