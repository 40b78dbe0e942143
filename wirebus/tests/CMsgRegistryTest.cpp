/*
 * Checks the table of message types: which body sizes an id accepts, which registration supplies
 * its name and handler type, and which ids are refused. Each test fills a registry of its own, so
 * no communication object is needed and no state passes between tests. An id may be registered
 * repeatedly, and the lookups combine its registrations.
 */
#include <gtest/gtest.h>
#include "wirebus/CMsgRegistry.h"

TEST(CMsgRegistryTest, BodySizesAcceptedPerRegistration)
{
    CMsgRegistry registry;
    ASSERT_TRUE(registry.RegisterMsg(20, 12, 1, 15, false, false, 2, 0, 1, "Update Instance"));
    ASSERT_TRUE(registry.RegisterMsg(20, 16, 0, 0, false, false, 2, 0, 1, "Update Instance B"));
    // The sixth argument marks the type as variable in size. The largest size is registered second
    // of three, so an implementation that kept just the first or the last size would fail.
    ASSERT_TRUE(registry.RegisterMsg(19, 113, 1, 10, false, true, 9, 3, 3, "Create Instance"));
    ASSERT_TRUE(registry.RegisterMsg(19, 133, 0, 0, false, true, 9, 3, 3, "Create Instance"));
    ASSERT_TRUE(registry.RegisterMsg(19, 125, 0, 0, false, true, 9, 3, 3, "Create Instance"));
    struct TCase
    {
        const char* m_Name;
        uint16_t m_Id;
        uint32_t m_Body;
        bool m_Accepted;
    };
    // A fixed type accepts exactly its registered sizes, so 14 fails between 12 and 16. A variable
    // type accepts everything from 0 to its largest size. The last row has 20 in its low ten bits,
    // and would pass if the id were masked instead of checked.
    const TCase cases[] = {
        {"fixed, first size", 20, 12, true},
        {"fixed, second size", 20, 16, true},
        {"fixed, between the sizes", 20, 14, false},
        {"fixed, shorter", 20, 11, false},
        {"fixed, longer than all", 20, 17, false},
        {"variable, empty", 19, 0, true},
        {"variable, largest (registered second)", 19, 133, true},
        {"variable, one above the largest", 19, 134, false},
        {"unregistered", 21, 0, false},
        {"beyond 10 bits", 1024 + 20, 12, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(registry.IsBodySizeAcceptable(c.m_Id, c.m_Body), c.m_Accepted);
    }
    EXPECT_EQ(registry.GetLargestBodySize(19), 133);
    EXPECT_EQ(registry.GetLargestBodySize(20), 16);
    EXPECT_EQ(registry.GetLargestBodySize(21), 0);
}

TEST(CMsgRegistryTest, EveryRegistrationIsKeptAndTheFirstNamesTheType)
{
    CMsgRegistry registry;
    ASSERT_TRUE(registry.RegisterMsg(133, 10, 1, 2, true, false, 4, 5, 6, "First"));
    ASSERT_TRUE(registry.RegisterMsg(133, 20, 0, 0, false, false, 4, 0, 0, "Second"));
    ASSERT_TRUE(registry.RegisterMsg(133, 30, 0, 0, false, false, 4, 0, 0, "Third"));
    ASSERT_TRUE(registry.RegisterMsg(132, 172, 50, 50, true, false, 0, 0, 0, nullptr));
    const std::vector<TMsgRegistration> all = registry.GetRegistrations(133);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_STREQ(all[1].m_Name, "Second");
    EXPECT_EQ(all[2].m_BodySize, 30);
    // The third and ninth arguments come back as given, which shows that the parameters are stored
    // per registration and not merged.
    EXPECT_EQ(all[0].m_P3, 1u);
    EXPECT_EQ(all[0].m_P9, 6);
    EXPECT_STREQ(registry.GetName(133), "First");
    EXPECT_EQ(registry.GetHandlerType(133), 4);
    // A null name reads back as an empty string, and so does the name of an unregistered id. Only
    // IsRegistered tells the two apart.
    EXPECT_STREQ(registry.GetName(132), "");
    EXPECT_STREQ(registry.GetName(7), "");
    EXPECT_TRUE(registry.IsRegistered(132));
    EXPECT_FALSE(registry.IsRegistered(7));
}

TEST(CMsgRegistryTest, NameIsCopiedAtRegistration)
{
    CMsgRegistry registry;
    char name[] = "Transient";
    ASSERT_TRUE(registry.RegisterMsg(40, 4, 0, 0, false, false, 0, 0, 0, name));
    // Changing the caller's buffer afterwards would show through if the registry had kept the
    // pointer.
    name[0] = 'X';
    EXPECT_STREQ(registry.GetName(40), "Transient");
}

TEST(CMsgRegistryTest, IdsBeyondTenBitsAreRefused)
{
    CMsgRegistry registry;
    EXPECT_TRUE(registry.RegisterMsg(1023, 4, 0, 0, false, false, 0, 0, 0, "Last"));
    EXPECT_FALSE(registry.RegisterMsg(1024, 4, 0, 0, false, false, 0, 0, 0, "Too far"));
    // 1024 & 0x3FF is 0, so this makes sure that the refused id did not land in slot 0.
    EXPECT_FALSE(registry.IsRegistered(1024 & 0x3FF));
}
