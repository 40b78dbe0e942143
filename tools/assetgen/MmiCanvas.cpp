/*
 * Paints pictures in software into a byte buffer, pixel by pixel, from colour callbacks, signed
 * distances, frames and digits. All painting ends in Set, which clips to the picture and rounds to
 * bytes. Blending first reads the pixel back through Get, so later paint lies over earlier paint
 * and the order of calls matters. Shape turns a distance in pixels into coverage, and
 * GlyphDistance supplies such distances by joining and cutting segments, circles, boxes and
 * polygons. Gutter copies finished edge pixels, so it has to run after its rectangle is painted.
 */
#include "tools/assetgen/MmiCanvas.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// Clamping comes before the cast, so a value beyond 0 to 1 saturates instead of wrapping round.
// Rounding goes to the nearest byte: 0.5 gives 127.5 and is stored as 128.
uint8_t ToByte(float v)
{
    return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

// 3 x 5 digits, one row per entry, bit 2 the left column.
constexpr uint8_t c_Digits[10][5] = {
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 2, 2, 2},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
};

// The smaller distance wins, so a point inside either shape stays negative.
float Union(float a, float b)
{
    return std::min(a, b);
}

// Negating b turns it inside out, and the maximum keeps what is in a and outside b. With a = -3
// and b = -1 the result is 1, so the point is cut away.
float Subtract(float a, float b)
{
    return std::max(a, -b);
}

// The width is centred on the radius: radius 0.2 with width 0.12 covers 0.14 to 0.26 from the
// centre.
float Ring(float x, float y, float cx, float cy, float radius, float width)
{
    return std::fabs(DistanceToCircle(x, y, cx, cy, radius)) - width / 2.f;
}

// Half the width lies on either side of the line. The ends come out round, because beyond them the
// distance is measured to the end point.
float Stroke(float x, float y, float ax, float ay, float bx, float by, float width)
{
    return DistanceToSegment(x, y, ax, ay, bx, by) - width / 2.f;
}
}  // namespace

// t is not clamped: 0 gives x, 1 gives y, and a value outside that range runs past them until Set
// clamps the channels.
TRgba MixRgba(const TRgba& x, const TRgba& y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Takes 0xRRGGBB and ignores the top eight bits; alpha comes from the second argument alone.
// 0xFF8000 gives r = 1, g = 128/255 and b = 0.
TRgba Rgb(uint32_t rgb, float alpha)
{
    return {float((rgb >> 16) & 0xFF) / 255.f, float((rgb >> 8) & 0xFF) / 255.f, float(rgb & 0xFF) / 255.f, alpha};
}

// The cast makes the whole product a size_t rather than a 32-bit one. Zero bytes mean that a new
// picture is fully transparent black.
CMmiCanvas::CMmiCanvas(uint32_t width, uint32_t height)
    : m_Width(width), m_Height(height), m_Bytes(size_t(width) * height * 4, 0)
{}

TRgba CMmiCanvas::Get(int32_t x, int32_t y) const
{
    // The signs are tested before the casts, since a negative number cast to uint32_t turns into a
    // huge one. Outside the picture reads as clear, so callers need not clip.
    if (x < 0 || y < 0 || uint32_t(x) >= m_Width || uint32_t(y) >= m_Height)
        return {0.f, 0.f, 0.f, 0.f};
    const uint8_t* p = &m_Bytes[(size_t(y) * m_Width + uint32_t(x)) * 4];
    return {float(p[2]) / 255.f, float(p[1]) / 255.f, float(p[0]) / 255.f, float(p[3]) / 255.f};
}

void CMmiCanvas::Set(int32_t x, int32_t y, const TRgba& c)
{
    if (x < 0 || y < 0 || uint32_t(x) >= m_Width || uint32_t(y) >= m_Height)
        return;
    // Replaces the pixel together with its alpha and mixes nothing; Blend is the call that
    // respects what is already there.
    uint8_t* p = &m_Bytes[(size_t(y) * m_Width + uint32_t(x)) * 4];
    p[0] = ToByte(c.b);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.r);
    p[3] = ToByte(c.a);
}

// Source-over for straight alpha: both colours are weighted by their share of the alpha and the
// sum is divided by the resulting alpha. Over a clear pixel d.a is 0, so the colour comes out as c
// unchanged and the black stored there does not darken it. Half coverage of an opaque c over an
// opaque pixel gives the plain average.
void CMmiCanvas::Blend(int32_t x, int32_t y, const TRgba& c, float coverage)
{
    const float a = std::clamp(c.a * coverage, 0.f, 1.f);
    if (a <= 0.f)
        return;
    const TRgba d = Get(x, y);
    const float outA = a + d.a * (1.f - a);
    if (outA <= 0.f)
        return;
    auto channel = [&](float s, float t) { return (s * a + t * d.a * (1.f - a)) / outA; };
    Set(x, y, {channel(c.r, d.r), channel(c.g, d.g), channel(c.b, d.b), outA});
}

void CMmiCanvas::Fill(const TMmiRect& r, const std::function<TRgba(float u, float v)>& shade)
{
    const float w = float(r.Width()), h = float(r.Height());
    for (int32_t y = r.m_Top; y < r.m_Bottom; ++y)
        for (int32_t x = r.m_Left; x < r.m_Right; ++x)
            Set(x, y, shade((float(x - r.m_Left) + 0.5f) / w, (float(y - r.m_Top) + 0.5f) / h));
}

void CMmiCanvas::FillSolid(const TMmiRect& r, const TRgba& c)
{
    // Goes through Set, so a transparent colour erases what was there.
    Fill(r, [&](float, float) { return c; });
}

void CMmiCanvas::Shape(const TMmiRect& r, const TRgba& c, const std::function<float(float x, float y)>& distance)
{
    for (int32_t y = r.m_Top; y < r.m_Bottom; ++y)
        for (int32_t x = r.m_Left; x < r.m_Right; ++x)
        {
            const float d = distance(float(x - r.m_Left) + 0.5f, float(y - r.m_Top) + 0.5f);
            // The edge is half covered at d = 0, full from d = -0.5 inwards and empty from d = 0.5
            // outwards; d = 0.25 gives a quarter. This holds only for distances in pixels, so
            // shapes laid out in other units must be scaled first.
            const float coverage = std::clamp(0.5f - d, 0.f, 1.f);
            if (coverage > 0.f)
                Blend(x, y, c, coverage);
        }
}

void CMmiCanvas::Frame(const TMmiRect& r, int32_t width, const TRgba& c)
{
    for (int32_t y = r.m_Top; y < r.m_Bottom; ++y)
        for (int32_t x = r.m_Left; x < r.m_Right; ++x)
        {
            // Steps to the nearest side, 0 on the outermost pixels; right and bottom are
            // exclusive, hence the -1. Testing the minimum visits each pixel once, so a
            // translucent colour is not laid twice at the corners.
            const int32_t edge = std::min({x - r.m_Left, y - r.m_Top, r.m_Right - 1 - x, r.m_Bottom - 1 - y});
            if (edge < width)
                Blend(x, y, c, 1.f);
        }
}

// A digit takes three columns and one gap, and the gap after the last is taken off: 12 at scale 2
// gives 2 * 4 * 2 - 2 = 14. The outline reaches one pixel further on each side and is not counted.
int32_t CMmiCanvas::NumberWidth(int32_t value, int32_t scale)
{
    const int32_t digits = int32_t(std::to_string(value).size());
    return digits * 4 * scale - scale;
}

// value must be zero or more, since each character of its text is used as an index into the digit
// table.
void CMmiCanvas::Number(int32_t x, int32_t y, int32_t value, int32_t scale, const TRgba& c)
{
    const std::string text = std::to_string(value);
    const TRgba outline{0.f, 0.f, 0.f, 0.85f};
    // The outline of the whole number is laid before any digit colour. In a single pass the
    // outline of a later pixel would darken neighbours that already have their colour.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < text.size(); ++i)
        {
            const uint8_t* rows = c_Digits[text[i] - '0'];
            const int32_t left = x + int32_t(i) * 4 * scale;
            for (int32_t row = 0; row < 5; ++row)
                for (int32_t column = 0; column < 3; ++column)
                {
                    // Column 0 tests bit 2. The second row of the digit 1 is 6, binary 110, so its
                    // left and middle columns are painted.
                    if (!((rows[row] >> (2 - column)) & 1))
                        continue;
                    for (int32_t dy = 0; dy < scale; ++dy)
                        for (int32_t dx = 0; dx < scale; ++dx)
                        {
                            const int32_t px = left + column * scale + dx, py = y + row * scale + dy;
                            if (pass == 0)
                            {
                                for (int32_t oy = -1; oy <= 1; ++oy)
                                    for (int32_t ox = -1; ox <= 1; ++ox)
                                        Blend(px + ox, py + oy, outline, 1.f);
                            }
                            else
                            {
                                // Set, not Blend, so the dark outline under the digit does not
                                // show through.
                                Set(px, py, c);
                            }
                        }
                }
        }
}

// Writes outside r, into column m_Right and row m_Bottom, so the layout has to leave them free.
// Where they fall outside the picture, Set drops the pixels.
void CMmiCanvas::Gutter(const TMmiRect& r)
{
    for (int32_t y = r.m_Top; y < r.m_Bottom; ++y)
        Set(r.m_Right, y, Get(r.m_Right - 1, y));
    // Runs up to and including m_Right, so the corner pixel is copied from the column written just
    // above. The column therefore has to come first.
    for (int32_t x = r.m_Left; x <= r.m_Right; ++x)
        Set(x, r.m_Bottom, Get(x, r.m_Bottom - 1));
}

// Finds the nearest point of the segment by projection. A segment has no inside, so the result is
// never negative; Stroke gives it a body.
float DistanceToSegment(float x, float y, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float length = dx * dx + dy * dy;
    // length is the squared length, so the division gives the position along the segment without a
    // square root. From (0, 0) to (4, 0) the point (6, 0) gives 24 / 16 = 1.5, clamped to 1, and a
    // distance of 2. A segment of no length counts as its start point.
    const float t = length > 0.f ? std::clamp(((x - ax) * dx + (y - ay) * dy) / length, 0.f, 1.f) : 0.f;
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

float DistanceToCircle(float x, float y, float cx, float cy, float radius)
{
    return std::hypot(x - cx, y - cy) - radius;
}

float DistanceToBox(float x, float y, float left, float top, float right, float bottom)
{
    const float cx = (left + right) / 2.f, cy = (top + bottom) / 2.f;
    const float hx = (right - left) / 2.f, hy = (bottom - top) / 2.f;
    const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    // qx and qy tell how far the point lies beyond the half size on each axis. Outside, the
    // positive parts form the distance: 3 and 4 give 5. Inside, both are negative and the one
    // nearer to zero counts: -2 and -0.5 give -0.5.
    return std::hypot(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f);
}

// The size comes from the nearest edge, the sign from counting crossings, so the winding direction
// does not matter. The last point is joined to the first. With no points the loop does not run and
// the result is 1e9, far outside.
float DistanceToPolygon(float x, float y, const std::vector<float>& points)
{
    const size_t n = points.size() / 2;
    float best = 1e9f;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++)
    {
        const float xi = points[2 * i], yi = points[2 * i + 1], xj = points[2 * j], yj = points[2 * j + 1];
        best = std::min(best, DistanceToSegment(x, y, xi, yi, xj, yj));
        // Counts edges crossed by a ray running right from the point. The comparison is strict on
        // one side only, so a corner at exactly height y is not counted for both edges passing
        // through it. It also rejects level edges before the division by yj - yi.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside ? -best : best;
}

float GlyphDistance(TMmiGlyph glyph, float x, float y, float s)
{
    // Shapes are laid out on a unit box and scaled; w is a stroke of about a tenth.
    const float u = x / s, v = y / s, w = 0.12f;
    // Distances found in the unit box go back to pixels, or the soft edge in Shape would have the
    // wrong width: 0.01 at size 32 is 0.32 pixels.
    auto scaled = [s](float d) { return d * s; };
    switch (glyph)
    {
    // Far outside at every point, so Shape gets no coverage and paints nothing.
    case mgNone:
        return 1e9f;
    case mgClose:
        return scaled(Union(Stroke(u, v, 0.28f, 0.28f, 0.72f, 0.72f, w * 1.3f),
                            Stroke(u, v, 0.72f, 0.28f, 0.28f, 0.72f, w * 1.3f)));
    case mgMinus:
        return scaled(Stroke(u, v, 0.25f, 0.5f, 0.75f, 0.5f, w * 1.4f));
    case mgPlus:
        return scaled(
            Union(Stroke(u, v, 0.25f, 0.5f, 0.75f, 0.5f, w * 1.4f), Stroke(u, v, 0.5f, 0.25f, 0.5f, 0.75f, w * 1.4f)));
    case mgArrowUp:
        // y grows downwards, so the tip is the point with the smallest v.
        return scaled(DistanceToPolygon(u, v, {0.5f, 0.28f, 0.76f, 0.66f, 0.24f, 0.66f}));
    case mgArrowDown:
        return scaled(DistanceToPolygon(u, v, {0.24f, 0.34f, 0.76f, 0.34f, 0.5f, 0.72f}));
    case mgArrowLeft:
        return scaled(DistanceToPolygon(u, v, {0.28f, 0.5f, 0.66f, 0.24f, 0.66f, 0.76f}));
    case mgArrowRight:
        return scaled(DistanceToPolygon(u, v, {0.34f, 0.24f, 0.72f, 0.5f, 0.34f, 0.76f}));
    case mgZoomIn:
    case mgZoomOut:
    {
        // The handle starts about 0.198 from the ring's centre, close to its middle line at 0.2,
        // so the two join without a gap.
        float d = Union(Ring(u, v, 0.42f, 0.42f, 0.2f, w), Stroke(u, v, 0.56f, 0.56f, 0.78f, 0.78f, w * 1.4f));
        d = Union(d, Stroke(u, v, 0.32f, 0.42f, 0.52f, 0.42f, w * 0.8f));
        if (glyph == mgZoomIn)
            d = Union(d, Stroke(u, v, 0.42f, 0.32f, 0.42f, 0.52f, w * 0.8f));
        return scaled(d);
    }
    case mgLock:
        // The wide box cuts off everything of the ring below v = 0.44 and leaves the upper arch.
        return scaled(Union(DistanceToBox(u, v, 0.28f, 0.46f, 0.72f, 0.78f),
                            Subtract(Ring(u, v, 0.5f, 0.44f, 0.15f, w), DistanceToBox(u, v, 0.f, 0.44f, 1.f, 1.f))));
    case mgFlag:
        return scaled(Union(Stroke(u, v, 0.3f, 0.2f, 0.3f, 0.82f, w),
                            DistanceToPolygon(u, v, {0.3f, 0.2f, 0.76f, 0.33f, 0.3f, 0.48f})));
    case mgFlagEnd:
        return scaled(
            Union(Stroke(u, v, 0.3f, 0.2f, 0.3f, 0.82f, w), Subtract(DistanceToBox(u, v, 0.3f, 0.2f, 0.76f, 0.5f),
                                                                     DistanceToBox(u, v, 0.42f, 0.28f, 0.54f, 0.38f))));
    case mgList:
        return scaled(Union(Union(Stroke(u, v, 0.26f, 0.3f, 0.74f, 0.3f, w), Stroke(u, v, 0.26f, 0.5f, 0.74f, 0.5f, w)),
                            Stroke(u, v, 0.26f, 0.7f, 0.74f, 0.7f, w)));
    case mgGear:
    {
        float d = Ring(u, v, 0.5f, 0.5f, 0.2f, w * 1.2f);
        for (int i = 0; i < 8; ++i)
        {
            // 0.785398 is an eighth of a turn. The teeth start at 0.22, within the ring's band of
            // 0.128 to 0.272, so they are joined to it.
            const float a = float(i) * 0.785398f;
            d = Union(d, Stroke(u, v, 0.5f + 0.22f * std::cos(a), 0.5f + 0.22f * std::sin(a),
                                0.5f + 0.32f * std::cos(a), 0.5f + 0.32f * std::sin(a), w));
        }
        return scaled(d);
    }
    case mgQuestion:
        // Cutting the lower left quarter leaves a hook that ends at the ring's bottom, 0.38 + 0.15
        // = 0.53, where the short stroke begins. The dot is a circle of its own.
        return scaled(
            Union(Union(Subtract(Ring(u, v, 0.5f, 0.38f, 0.15f, w), DistanceToBox(u, v, 0.f, 0.38f, 0.5f, 1.f)),
                        Stroke(u, v, 0.5f, 0.53f, 0.5f, 0.62f, w)),
                  DistanceToCircle(u, v, 0.5f, 0.76f, 0.06f)));
    case mgPerson:
        // The lower circle is cut at its centre height, which leaves a half disc for the
        // shoulders.
        return scaled(
            Union(DistanceToCircle(u, v, 0.5f, 0.33f, 0.13f),
                  Subtract(DistanceToCircle(u, v, 0.5f, 0.82f, 0.3f), DistanceToBox(u, v, 0.f, 0.82f, 1.f, 1.f))));
    case mgGroup:
        return scaled(Union(
            Union(DistanceToCircle(u, v, 0.34f, 0.38f, 0.1f), DistanceToCircle(u, v, 0.66f, 0.38f, 0.1f)),
            Subtract(Union(DistanceToCircle(u, v, 0.34f, 0.78f, 0.2f), DistanceToCircle(u, v, 0.66f, 0.78f, 0.2f)),
                     DistanceToBox(u, v, 0.f, 0.78f, 1.f, 1.f))));
    case mgMove:
        return scaled(Union(Stroke(u, v, 0.22f, 0.5f, 0.62f, 0.5f, w * 1.4f),
                            DistanceToPolygon(u, v, {0.56f, 0.3f, 0.8f, 0.5f, 0.56f, 0.7f})));
    case mgSword:
        return scaled(
            Union(Union(Stroke(u, v, 0.26f, 0.74f, 0.74f, 0.26f, w * 1.1f), Stroke(u, v, 0.22f, 0.6f, 0.4f, 0.78f, w)),
                  Stroke(u, v, 0.2f, 0.8f, 0.28f, 0.72f, w * 1.6f)));
    case mgShield:
        return scaled(
            DistanceToPolygon(u, v, {0.26f, 0.24f, 0.5f, 0.18f, 0.74f, 0.24f, 0.72f, 0.52f, 0.5f, 0.8f, 0.28f, 0.52f}));
    case mgHand:
        return scaled(
            Union(DistanceToBox(u, v, 0.3f, 0.45f, 0.7f, 0.78f),
                  Union(Union(Stroke(u, v, 0.36f, 0.25f, 0.36f, 0.5f, w), Stroke(u, v, 0.5f, 0.2f, 0.5f, 0.5f, w)),
                        Stroke(u, v, 0.64f, 0.25f, 0.64f, 0.5f, w))));
    case mgCoin:
        return scaled(Union(Ring(u, v, 0.5f, 0.5f, 0.26f, w), DistanceToCircle(u, v, 0.5f, 0.5f, 0.1f)));
    case mgFormation:
        return scaled(
            Union(Union(DistanceToCircle(u, v, 0.5f, 0.28f, 0.09f), DistanceToCircle(u, v, 0.3f, 0.66f, 0.09f)),
                  DistanceToCircle(u, v, 0.7f, 0.66f, 0.09f)));
    case mgStar:
    {
        std::vector<float> points;
        for (int i = 0; i < 10; ++i)
        {
            // Starts straight up, since y grows downwards, and goes on in steps of a tenth of a
            // turn, with the radius alternating between tip and notch. The first point is (0.5,
            // 0.17).
            const float a = -1.5708f + float(i) * 0.628319f;
            const float r = i % 2 ? 0.15f : 0.36f;
            points.push_back(0.5f + r * std::cos(a));
            points.push_back(0.53f + r * std::sin(a));
        }
        return scaled(DistanceToPolygon(u, v, points));
    }
    case mgRace:
        return scaled(Union(DistanceToCircle(u, v, 0.38f, 0.42f, 0.14f), Ring(u, v, 0.62f, 0.58f, 0.14f, w)));
    case mgHeart:
        return scaled(
            Union(Union(DistanceToCircle(u, v, 0.38f, 0.4f, 0.13f), DistanceToCircle(u, v, 0.62f, 0.4f, 0.13f)),
                  DistanceToPolygon(u, v, {0.26f, 0.46f, 0.74f, 0.46f, 0.5f, 0.78f})));
    case mgCity:
        return scaled(Union(DistanceToBox(u, v, 0.22f, 0.45f, 0.78f, 0.78f),
                            DistanceToPolygon(u, v, {0.18f, 0.47f, 0.5f, 0.2f, 0.82f, 0.47f})));
    case mgClan:
        return scaled(
            Union(Ring(u, v, 0.5f, 0.5f, 0.28f, w), DistanceToPolygon(u, v, {0.5f, 0.3f, 0.66f, 0.62f, 0.34f, 0.62f})));
    case mgWar:
        return scaled(Union(Stroke(u, v, 0.24f, 0.76f, 0.76f, 0.24f, w * 1.2f),
                            Stroke(u, v, 0.24f, 0.24f, 0.76f, 0.76f, w * 1.2f)));
    case mgNeutral:
        return scaled(Ring(u, v, 0.5f, 0.5f, 0.24f, w * 1.2f));
    case mgPeace:
        // A dove: body, raised wing, head and tail.
        return scaled(
            Union(Union(DistanceToCircle(u, v, 0.46f, 0.58f, 0.17f), DistanceToCircle(u, v, 0.7f, 0.44f, 0.09f)),
                  Union(DistanceToPolygon(u, v, {0.36f, 0.52f, 0.56f, 0.18f, 0.6f, 0.5f}),
                        DistanceToPolygon(u, v, {0.32f, 0.58f, 0.12f, 0.46f, 0.16f, 0.72f}))));
    case mgCross:
        return scaled(
            Union(DistanceToBox(u, v, 0.4f, 0.18f, 0.6f, 0.82f), DistanceToBox(u, v, 0.18f, 0.4f, 0.82f, 0.6f)));
    case mgHouse:
        return scaled(Union(DistanceToBox(u, v, 0.28f, 0.5f, 0.72f, 0.8f),
                            DistanceToPolygon(u, v, {0.2f, 0.52f, 0.5f, 0.2f, 0.8f, 0.52f})));
    case mgLevel:
        return scaled(Union(DistanceToPolygon(u, v, {0.5f, 0.16f, 0.8f, 0.5f, 0.2f, 0.5f}),
                            DistanceToBox(u, v, 0.38f, 0.48f, 0.62f, 0.82f)));
    case mgPath:
        return scaled(Union(Union(Stroke(u, v, 0.2f, 0.75f, 0.45f, 0.5f, w), Stroke(u, v, 0.45f, 0.5f, 0.6f, 0.62f, w)),
                            Stroke(u, v, 0.6f, 0.62f, 0.82f, 0.3f, w)));
    case mgSleep:
        return scaled(Union(Union(Stroke(u, v, 0.3f, 0.3f, 0.7f, 0.3f, w), Stroke(u, v, 0.7f, 0.3f, 0.3f, 0.7f, w)),
                            Stroke(u, v, 0.3f, 0.7f, 0.7f, 0.7f, w)));
    case mgClock:
        return scaled(Union(Ring(u, v, 0.5f, 0.5f, 0.3f, w),
                            Union(Stroke(u, v, 0.5f, 0.5f, 0.5f, 0.3f, w), Stroke(u, v, 0.5f, 0.5f, 0.64f, 0.58f, w))));
    case mgTimer:
        return scaled(Union(DistanceToPolygon(u, v, {0.3f, 0.22f, 0.7f, 0.22f, 0.5f, 0.5f}),
                            DistanceToPolygon(u, v, {0.5f, 0.5f, 0.7f, 0.78f, 0.3f, 0.78f})));
    case mgTarget:
        return scaled(
            Union(Ring(u, v, 0.5f, 0.5f, 0.28f, w * 0.9f), Union(Stroke(u, v, 0.5f, 0.12f, 0.5f, 0.88f, w * 0.8f),
                                                                 Stroke(u, v, 0.12f, 0.5f, 0.88f, 0.5f, w * 0.8f))));
    case mgLoop:
        // The upper right quarter of the ring is cut out, and the triangle sits at the upper end
        // of the remaining arc and points into the gap.
        return scaled(
            Union(Subtract(Ring(u, v, 0.5f, 0.5f, 0.26f, w * 1.2f), DistanceToBox(u, v, 0.5f, 0.f, 1.f, 0.5f)),
                  DistanceToPolygon(u, v, {0.5f, 0.1f, 0.72f, 0.24f, 0.5f, 0.38f})));
    case mgEye:
        return scaled(
            Union(Subtract(DistanceToCircle(u, v, 0.5f, 0.5f, 0.34f), DistanceToCircle(u, v, 0.5f, 0.5f, 0.22f)),
                  DistanceToCircle(u, v, 0.5f, 0.5f, 0.1f)));
    }
    // A value without a case above draws nothing, as mgNone does.
    return 1e9f;
}
