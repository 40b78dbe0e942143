#include "platform/web/WebPicture.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/image/Image.h"

namespace
{
TWebPicture White(uint32_t width, uint32_t height)
{
    TWebPicture picture;
    picture.Resize(width, height);
    picture.Fill(0xFFFFFFFF);
    return picture;
}

const TWebClip c_Everything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// A 2 x 2 image: red, green / blue, half-transparent black.
TImage Checker()
{
    TImage image;
    image.m_Width = 2;
    image.m_Height = 2;
    image.m_Pixels = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 0, 0, 128};
    return image;
}
}  // namespace

TEST(WebPictureTest, FillsStayInsideTheClipAndThePictureWhereverTheyAreAsked)
{
    struct TCase
    {
        const char* m_Name;
        int32_t m_X, m_Y, m_W, m_H;
        TWebClip m_Clip;
        uint32_t m_Expected;  // pixels changed
    };
    const TCase cases[] = {
        {"inside", 1, 1, 2, 2, c_Everything, 4},
        {"over every edge", -5, -5, 100, 100, c_Everything, 64},
        {"far outside", INT32_MAX - 10, INT32_MIN + 10, INT32_MAX, INT32_MAX, c_Everything, 0},
        {"huge size from the origin", 0, 0, INT32_MAX, INT32_MAX, c_Everything, 64},
        {"negative size", 2, 2, -3, -3, c_Everything, 0},
        {"clipped to one column", 0, 0, 8, 8, TWebClip{3, 0, 4, 8}, 8},
        {"empty clip", 0, 0, 8, 8, TWebClip{4, 4, 4, 8}, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TWebPicture picture = White(8, 8);
        WebFillRect(picture, c.m_Clip, c.m_X, c.m_Y, c.m_W, c.m_H, 0xFF102030);
        uint32_t changed = 0;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                changed += picture.PixelAt(x, y) == 0xFF102030 ? 1 : 0;
        EXPECT_EQ(changed, c.m_Expected);
    }
}

TEST(WebPictureTest, ColoursAndCoverageBlendByAlphaAndThePictureStaysOpaque)
{
    TWebPicture picture = White(4, 1);
    WebFillRect(picture, c_Everything, 0, 0, 1, 1, 0x80000000);  // half black
    WebFillRect(picture, c_Everything, 1, 0, 1, 1, 0x00000000);  // transparent: nothing
    const uint8_t coverage[2] = {255, 0};
    WebBlendCoverage(picture, c_Everything, 2, 0, coverage, 2, 1, 0xFF0000FF);
    EXPECT_EQ(picture.PixelAt(0, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(picture.PixelAt(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(picture.PixelAt(2, 0), 0xFF0000FFu);
    EXPECT_EQ(picture.PixelAt(3, 0), 0xFFFFFFFFu);
    // A glyph hanging over the left edge draws only its visible part, from the right column.
    const uint8_t glyph[6] = {10, 20, 255, 10, 20, 255};
    WebBlendCoverage(picture, c_Everything, -2, -1, glyph, 3, 2, 0xFF00FF00);
    EXPECT_EQ(picture.PixelAt(0, 0), 0xFF00FF00u);
}

TEST(WebPictureTest, ImagesScaleRepeatAndBlend)
{
    const TImage image = Checker();
    // Scaled to 4 x 4 at (2, 2): each texel covers 2 x 2 pixels.
    TWebPicture picture = White(8, 8);
    WebDrawImage(picture, c_Everything, image, 2, 2, 4, 4, false, false);
    EXPECT_EQ(picture.PixelAt(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(picture.PixelAt(2, 2), 0xFFFF0000u);
    EXPECT_EQ(picture.PixelAt(3, 3), 0xFFFF0000u);
    EXPECT_EQ(picture.PixelAt(4, 2), 0xFF00FF00u);
    EXPECT_EQ(picture.PixelAt(2, 4), 0xFF0000FFu);
    EXPECT_EQ(picture.PixelAt(5, 5), 0xFF7F7F7Fu);  // half black over white
    EXPECT_EQ(picture.PixelAt(6, 6), 0xFFFFFFFFu);

    // Repeated across x from an origin left of the picture: columns keep the tile's phase.
    picture = White(8, 2);
    WebDrawImage(picture, c_Everything, image, -1, 0, 2, 2, true, false);
    EXPECT_EQ(picture.PixelAt(0, 0), 0xFF00FF00u);
    EXPECT_EQ(picture.PixelAt(1, 0), 0xFFFF0000u);
    EXPECT_EQ(picture.PixelAt(6, 0), 0xFF00FF00u);
    EXPECT_EQ(picture.PixelAt(7, 0), 0xFFFF0000u);

    // A tiny tile over a huge area costs the clip, not the area; a short pixel array draws nothing.
    picture = White(8, 8);
    WebDrawImage(picture, c_Everything, image, INT32_MIN / 2, INT32_MIN / 2, 1, 1, true, true);
    EXPECT_EQ(picture.PixelAt(4, 4), 0xFFFF0000u);
    TImage broken = image;
    broken.m_Pixels.resize(8);
    picture = White(8, 8);
    WebDrawImage(picture, c_Everything, broken, 0, 0, 8, 8, false, false);
    EXPECT_EQ(picture.PixelAt(4, 4), 0xFFFFFFFFu);
}

TEST(WebPictureTest, DiscsFillAndRingsKeepTheirInsideClear)
{
    TWebPicture picture = White(20, 10);
    WebFillEllipse(picture, c_Everything, 0, 0, 10, 10, 0xFF000000, false);
    WebFillEllipse(picture, c_Everything, 10, 0, 10, 10, 0xFF000000, true);
    EXPECT_EQ(picture.PixelAt(5, 5), 0xFF000000u);   // the disc's middle
    EXPECT_EQ(picture.PixelAt(0, 0), 0xFFFFFFFFu);   // its corner
    EXPECT_EQ(picture.PixelAt(15, 5), 0xFFFFFFFFu);  // the ring's middle
    EXPECT_EQ(picture.PixelAt(10, 5), 0xFF000000u);  // its edge
    EXPECT_EQ(picture.PixelAt(10, 0), 0xFFFFFFFFu);
}
