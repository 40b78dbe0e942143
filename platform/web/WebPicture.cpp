/*
 * Paints rectangles, coverage masks, ellipses and images into a picture in main memory, pixel by
 * pixel. Each drawing call first narrows its clip to the picture and then, except along an image's
 * repeated axes, to its own shape, and returns if nothing is left. The loops after that rely on
 * this and check no bounds themselves. Translucent and shaped drawing ends in BlendPixel, while
 * plain opaque areas go through FillRows.
 */
#include "platform/web/WebPicture.h"

#include <algorithm>
#include <cstring>

#include "platform/image/Image.h"

namespace
{
// The clip within the picture.
TWebClip Bounded(const TWebPicture& picture, const TWebClip& clip)
{
    return clip.Intersect(TWebClip{0, 0, int32_t(picture.m_Width), int32_t(picture.m_Height)});
}

inline uint8_t Mix(uint32_t source, uint32_t destination, uint32_t alpha)
{
    // Adding 127 rounds to the nearest value instead of down: source 1 over 0 at alpha 128 gives
    // (128 + 127) / 255 = 1.
    return uint8_t((source * alpha + destination * (255 - alpha) + 127) / 255);
}

// Blends colour (bytes B, G, R of argb) with alpha 0..255 into one pixel.
inline void BlendPixel(uint8_t* pixel, uint32_t argb, uint32_t alpha)
{
    if (alpha == 0)
        return;
    if (alpha == 255)
    {
        pixel[0] = uint8_t(argb);
        pixel[1] = uint8_t(argb >> 8);
        pixel[2] = uint8_t(argb >> 16);
        pixel[3] = 255;
        return;
    }
    pixel[0] = Mix(argb & 0xFF, pixel[0], alpha);
    pixel[1] = Mix((argb >> 8) & 0xFF, pixel[1], alpha);
    pixel[2] = Mix((argb >> 16) & 0xFF, pixel[2], alpha);
    pixel[3] = 255;
}

inline int32_t Saturate(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// One row of pixels written, the others copied from it: the page's background and its
// boxes cover most of the picture, so this is the painter's hot path.
void FillRows(uint8_t* first, size_t pitch, uint32_t width, uint32_t height, uint32_t argb)
{
    const uint8_t pixel[4] = {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)};
    // The first row is written whatever the height is, so callers must rule out an empty area
    // beforehand.
    for (uint32_t x = 0; x < width; ++x)
        std::memcpy(first + size_t(x) * 4, pixel, 4);
    for (uint32_t y = 1; y < height; ++y)
        std::memcpy(first + size_t(y) * pitch, first, size_t(width) * 4);
}

// x modulo a positive period, for tiles left of their origin too.
inline int64_t Wrap(int64_t value, int64_t period)
{
    // The remainder takes the sign of value in C++: -3 with period 10 leaves -3, which becomes 7.
    const int64_t rest = value % period;
    return rest < 0 ? rest + period : rest;
}
}  // namespace

void TWebPicture::Resize(uint32_t width, uint32_t height)
{
    m_Width = width;
    m_Height = height;
    // Everything drawn before is lost, and the new pixels are zero in alpha too until Fill or a
    // drawing call sets them.
    m_Pixels.assign(size_t(width) * height * 4, 0);
}

void TWebPicture::Fill(uint32_t argb)
{
    if (m_Width == 0 || m_Height == 0)
        return;
    FillRows(m_Pixels.data(), Pitch(), m_Width, m_Height, argb);
}

uint32_t TWebPicture::PixelAt(uint32_t x, uint32_t y) const
{
    if (x >= m_Width || y >= m_Height)
        return 0;
    const uint8_t* pixel = m_Pixels.data() + size_t(y) * Pitch() + size_t(x) * 4;
    return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[3]) << 24;
}

TWebClip TWebClip::Intersect(const TWebClip& other) const
{
    // Areas that do not overlap give an inverted result: 0 to 10 with 20 to 30 has left 20 and
    // right 10. IsEmpty catches that, so test it before using the differences as unsigned sizes.
    return TWebClip{std::max(m_Left, other.m_Left), std::max(m_Top, other.m_Top), std::min(m_Right, other.m_Right),
                    std::min(m_Bottom, other.m_Bottom)};
}

TWebClip TWebClip::FromRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Page coordinates can be anything a style sheet asks for; keep the sums in range.
    const int64_t right = int64_t(x) + std::max(width, 0);
    // A negative size counts as 0 and gives an empty area. With x at 2147483000 and width 1000,
    // the right edge stops at 2147483647 instead of wrapping round.
    const int64_t bottom = int64_t(y) + std::max(height, 0);
    return TWebClip{x, y, Saturate(right), Saturate(bottom)};
}

void WebFillRect(TWebPicture& picture, const TWebClip& clip, int32_t x, int32_t y, int32_t width, int32_t height,
                 uint32_t argb)
{
    const uint32_t alpha = argb >> 24;
    const TWebClip area = Bounded(picture, clip).Intersect(TWebClip::FromRect(x, y, width, height));
    if (area.IsEmpty() || alpha == 0)
        return;
    uint8_t* first = picture.m_Pixels.data() + size_t(area.m_Top) * picture.Pitch() + size_t(area.m_Left) * 4;
    // An opaque colour hides what is below, so nothing needs to be read back, and its own alpha
    // byte of 255 keeps the picture opaque.
    if (alpha == 255)
    {
        FillRows(first, picture.Pitch(), uint32_t(area.m_Right - area.m_Left), uint32_t(area.m_Bottom - area.m_Top),
                 argb);
        return;
    }
    for (int32_t row = area.m_Top; row < area.m_Bottom; ++row)
    {
        uint8_t* pixel = first + size_t(row - area.m_Top) * picture.Pitch();
        for (int32_t column = area.m_Left; column < area.m_Right; ++column, pixel += 4)
            BlendPixel(pixel, argb, alpha);
    }
}

void WebBlendCoverage(TWebPicture& picture, const TWebClip& clip, int32_t x, int32_t y, const uint8_t* coverage,
                      int32_t width, int32_t height, uint32_t argb)
{
    const uint32_t alpha = argb >> 24;
    const TWebClip area = Bounded(picture, clip).Intersect(TWebClip::FromRect(x, y, width, height));
    if (area.IsEmpty() || alpha == 0 || !coverage)
        return;
    for (int32_t row = area.m_Top; row < area.m_Bottom; ++row)
    {
        // The offset counts from the mask's unclipped corner: with x at -3 and the area starting
        // at column 0, reading begins at the mask's fourth byte. The area lies inside the mask, so
        // both differences stay below its size.
        const uint8_t* source = coverage + size_t(row - y) * size_t(width) + size_t(area.m_Left - x);
        uint8_t* pixel = picture.m_Pixels.data() + size_t(row) * picture.Pitch() + size_t(area.m_Left) * 4;
        for (int32_t column = area.m_Left; column < area.m_Right; ++column, pixel += 4, ++source)
            BlendPixel(pixel, argb, (uint32_t(*source) * alpha + 127) / 255);
    }
}

void WebFillEllipse(TWebPicture& picture, const TWebClip& clip, int32_t x, int32_t y, int32_t width,
                    int32_t height, uint32_t argb, bool ringOnly)
{
    const TWebClip area = Bounded(picture, clip).Intersect(TWebClip::FromRect(x, y, width, height));
    if (area.IsEmpty() || (argb >> 24) == 0)
        return;
    // Each pixel's centre against the ellipse, in units where the ellipse is the unit circle.
    const double rx = width / 2.0, ry = height / 2.0;
    // A non-empty area means width and height are at least 1, so the radii divided by below are
    // never zero.
    const double cx = x + rx, cy = y + ry;
    // A ring keeps about one pixel inside the edge.
    const double inner = ringOnly ? std::max(0.0, 1.0 - 1.0 / std::max(1.0, std::min(rx, ry))) : 0.0;
    for (int32_t row = area.m_Top; row < area.m_Bottom; ++row)
    {
        uint8_t* pixel = picture.m_Pixels.data() + size_t(row) * picture.Pitch() + size_t(area.m_Left) * 4;
        // Adding 0.5 takes the middle of the pixel: for a height of 4 at y 0, row 0 gives (0.5 -
        // 2) / 2 = -0.75.
        const double dy = (row + 0.5 - cy) / ry;
        for (int32_t column = area.m_Left; column < area.m_Right; ++column, pixel += 4)
        {
            const double dx = (column + 0.5 - cx) / rx;
            // This is the squared distance, hence inner squared below. A 10 by 10 ring has radius
            // 5 and inner 0.8, so it keeps 0.64 to 1. At a radius of 1 or less inner is 0 and the
            // ring is a full disc.
            const double distance = dx * dx + dy * dy;
            if (distance <= 1.0 && (!ringOnly || distance >= inner * inner))
                BlendPixel(pixel, argb, argb >> 24);
        }
    }
}

void WebDrawImage(TWebPicture& picture, const TWebClip& clip, const TImage& image, int32_t x, int32_t y,
                  int32_t width, int32_t height, bool repeatX, bool repeatY)
{
    // Width and height become divisors below, and a pixel buffer shorter than its stated size
    // would be read past its end.
    if (width <= 0 || height <= 0 || image.m_Width == 0 || image.m_Height == 0 ||
        image.m_Pixels.size() < size_t(image.m_Width) * image.m_Height * 4)
        return;
    // A repeated axis keeps the clip's whole range; only an axis without repeat is narrowed to the
    // image's one tile.
    TWebClip area = Bounded(picture, clip);
    if (!repeatX)
        area = area.Intersect(TWebClip{x, area.m_Top, Saturate(int64_t(x) + width), area.m_Bottom});
    if (!repeatY)
        area = area.Intersect(TWebClip{area.m_Left, y, area.m_Right, Saturate(int64_t(y) + height)});
    if (area.IsEmpty())
        return;
    // Nearest texel: destination pixel to source texel through the scale, in 64 bits.
    for (int32_t row = area.m_Top; row < area.m_Bottom; ++row)
    {
        // Wrap keeps v within 0 to height - 1, so sourceRow stays below the image's height. For an
        // image 2 rows high drawn 10 high at y 5, row 2 gives v 7 and source row 7 * 2 / 10 = 1.
        const int64_t v = Wrap(int64_t(row) - y, height);
        const size_t sourceRow = size_t(v * image.m_Height / height);
        const uint8_t* source = image.m_Pixels.data() + sourceRow * image.m_Width * 4;
        uint8_t* pixel = picture.m_Pixels.data() + size_t(row) * picture.Pitch() + size_t(area.m_Left) * 4;
        for (int32_t column = area.m_Left; column < area.m_Right; ++column, pixel += 4)
        {
            const int64_t u = Wrap(int64_t(column) - x, width);
            const uint8_t* texel = source + size_t(u * image.m_Width / width) * 4;
            const uint32_t argb = uint32_t(texel[0]) | uint32_t(texel[1]) << 8 | uint32_t(texel[2]) << 16;
            // The texel's alpha goes in separately, which is why argb leaves its top byte empty.
            // Mix multiplies the colour by it, so image colours must not be premultiplied.
            BlendPixel(pixel, argb, texel[3]);
        }
    }
}
