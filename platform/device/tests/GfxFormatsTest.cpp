/*
 * Checks the arithmetic behind vertex strides and texture memory: bytes per vertex from FVF flags,
 * and bytes per row and row counts from a format.
 */
#include <gtest/gtest.h>

#include "platform/device/GfxFormats.h"
#include "platform/device/GfxFvf.h"

TEST(GfxFormatsTest, FvfVertexSizesOfTheRenderersFormats)
{
    struct TCase
    {
        const char* m_Name;
        uint32_t m_Fvf;
        uint32_t m_Size;
    };
    // Sizes add up by component: position 12, normal 12 and two coordinate pairs 16 give 40.
    // Without a position the result is 0.
    const TCase cases[] = {
        {"xyz tex1", GFVF_XYZ | GFVF_TEX1, 12 + 8},
        {"xyz normal tex2", GFVF_XYZ | GFVF_NORMAL | GFVF_TEX2, 12 + 12 + 16},
        {"xyz diffuse tex1", GFVF_XYZ | GFVF_DIFFUSE | GFVF_TEX1, 12 + 4 + 8},
        {"xyz diffuse", GFVF_XYZ | GFVF_DIFFUSE, 16},
        {"xyzrhw diffuse tex1", GFVF_XYZRHW | GFVF_DIFFUSE | GFVF_TEX1, 16 + 4 + 8},
        {"xyzrhw", GFVF_XYZRHW, 16},
        {"no position", GFVF_DIFFUSE, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(GfxFvfVertexSize(c.m_Fvf), c.m_Size);
    }
}

TEST(GfxFormatsTest, PitchesAndRowsCountBlocksForCompressedFormats)
{
    EXPECT_EQ(GfxRowPitch(gfA8R8G8B8, 5), 20u);
    EXPECT_EQ(GfxRowPitch(gfDxt1, 5), 16u);  // two blocks of 8 bytes
    EXPECT_EQ(GfxRowPitch(gfDxt5, 4), 16u);
    // Nine texel rows need three blocks of four, the last partly used.
    EXPECT_EQ(GfxRowCount(gfDxt3, 9), 3u);
    EXPECT_EQ(GfxRowCount(gfX8R8G8B8, 9), 9u);
    EXPECT_EQ(uint32_t(gfD24S8), 75u);
}
