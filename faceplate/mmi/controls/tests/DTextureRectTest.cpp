/*
 * Checks how a texture rectangle turns texel edges into texture coordinates, adding half a texel
 * and dividing by the texture size, and how a width or height of zero gives it the default values
 * instead.
 */
#include <gtest/gtest.h>
#include "faceplate/mmi/controls/DTextureRect.h"

TEST(DTextureRectTest, CoordinatesSampleTexelCentresAndASizeOfZeroGivesTheDefaults)
{
    const DTextureRect fresh;
    EXPECT_EQ(fresh.m_Width, 1);
    EXPECT_EQ(fresh.m_Texture, -1);
    EXPECT_FLOAT_EQ(fresh.m_U0, 0.5f);
    EXPECT_FLOAT_EQ(fresh.m_V1, 1.5f);
    EXPECT_EQ(fresh.m_Rect.m_Right, 1);

    struct TCase
    {
        const char* m_Name;
        int32_t m_Width, m_Height;
        bool m_WithRect;
        TGfxRect m_Rect;
        float m_U0, m_V0, m_U1, m_V1;
        int32_t m_Texture;
    };
    // For the piece, u0 is (16 + 0.5) / 256 and u1 is (48 + 0.5) / 256. A null rectangle stands
    // for the whole texture, so its right edge of 64 gives 64.5 / 64, a little above 1.
    const TCase cases[] = {
        {"a piece", 256, 128, true, {16, 32, 48, 64}, 16.5f / 256, 32.5f / 128, 48.5f / 256, 64.5f / 128, 7},
        {"the whole texture", 64, 64, false, {0, 0, 64, 64}, 0.5f / 64, 0.5f / 64, 64.5f / 64, 64.5f / 64, 7},
        {"width 0", 0, 64, true, {0, 0, 1, 1}, 0.5f, 0.5f, 1.5f, 1.5f, -1},
        {"height 0", 64, 0, false, {0, 0, 1, 1}, 0.5f, 0.5f, 1.5f, 1.5f, -1},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        DTextureRect rect;
        rect.SetTexture(7, c.m_Width, c.m_Height, c.m_WithRect ? &c.m_Rect : nullptr);
        EXPECT_EQ(rect.m_Texture, c.m_Texture);
        EXPECT_EQ(rect.m_Rect.m_Left, c.m_Rect.m_Left);
        EXPECT_EQ(rect.m_Rect.m_Bottom, c.m_Rect.m_Bottom);
        EXPECT_FLOAT_EQ(rect.m_U0, c.m_U0);
        EXPECT_FLOAT_EQ(rect.m_V0, c.m_V0);
        EXPECT_FLOAT_EQ(rect.m_U1, c.m_U1);
        EXPECT_FLOAT_EQ(rect.m_V1, c.m_V1);
    }
}
