#include <gtest/gtest.h>
#include "groundwork/allocator/CAllocator.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/world/CRegionalSystem.h"

class CRegionalSystemTest : public TContentFixture
{
};

TEST_F(CRegionalSystemTest, GridComesFromRegionDatOrItsDefaults)
{
    const struct
    {
        const char* m_Name;
        const char* m_File;
        int32_t m_Rows;
        int32_t m_Columns;
    } cases[] = {
        {"sample", nullptr, 128, 64},
        {"own sizes", "[REGION GLOBALS]\nRowLogSize=3\nColLogSize=0x2\n", 8, 4},
        {"missing keys", "[REGION GLOBALS]\n", 128, 64},
        {"empty values", "[REGION GLOBALS]\nRowLogSize=\nColLogSize=\n", 128, 64},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        if (c.m_File)
            WriteDataFile("Content/Region/Region.dat", c.m_File);
        Start(prNoCommClient);
        const CRegionalSystem& regions = *m_Content->GetRegionalSystem();
        EXPECT_EQ(regions.GetRows(), c.m_Rows);
        EXPECT_EQ(regions.GetColumns(), c.m_Columns);
        EXPECT_EQ(regions.GetBucketCount(), static_cast<size_t>(c.m_Rows * c.m_Columns));
        EXPECT_STREQ(regions.GetEntryAllocator().GetName(), "Counties Allocator");
        EXPECT_EQ(regions.GetEntryAllocator().ChunkSize(), sizeof(TCountyEntry));
        EXPECT_GE(regions.GetEntryAllocator().GetTotalChunks(), static_cast<uint32_t>(c.m_Rows * c.m_Columns));
        Stop();
    }
}

TEST_F(CRegionalSystemTest, AGridTooLargeForMemoryStopsTheStartUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteDataFile("Content/Region/Region.dat", "[REGION GLOBALS]\nRowLogSize=31\nColLogSize=6\n");
    EXPECT_DEATH(Start(prNoCommClient), "log size within 0..12");
}
