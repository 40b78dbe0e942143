/*
 * Draws the mouse cursors as 32 x 32 canvases out of signed distance functions, negative inside a
 * shape, and returns them as named lists of frames. An animated cursor has a drawing function that
 * paints one frame for a phase t; Frames calls it at evenly spaced phases and ToCursor packs each
 * canvas together with its hot spot. Within a drawing function the order of the calls is the
 * stacking order, as later shapes cover earlier ones.
 */
#include <cmath>

#include "tools/assetgen/AssetMmi.h"
#include "tools/assetgen/MmiCanvas.h"

namespace
{
constexpr uint32_t c_Size = 32;
const TMmiRect c_Whole{0, 0, int32_t(c_Size), int32_t(c_Size)};
const TRgba c_Outline{0.f, 0.f, 0.f, 1.f};

// Packs the four bytes of each pixel into one word, byte 0 lowest: the bytes 10 20 30 FF (hex)
// become 0xFF302010. Shifting instead of copying memory gives the same word on any byte order.
TCursorImage ToCursor(const CMmiCanvas& c, uint32_t hotX, uint32_t hotY)
{
    TCursorImage image;
    image.m_Width = c.Width();
    image.m_Height = c.Height();
    image.m_HotX = hotX;
    image.m_HotY = hotY;
    image.m_Pixels.resize(size_t(c.Width()) * c.Height());
    const uint8_t* p = c.Bytes();
    for (size_t i = 0; i < image.m_Pixels.size(); ++i)
        image.m_Pixels[i] =
            uint32_t(p[4 * i + 3]) << 24 | uint32_t(p[4 * i + 2]) << 16 | uint32_t(p[4 * i + 1]) << 8 | p[4 * i];
    return image;
}

// A shape with a black rim one pixel wide.
void Outlined(CMmiCanvas& c, const TRgba& fill, const std::function<float(float, float)>& distance)
{
    // The rim is the same shape grown by 1.2 and must be painted first, so that the fill leaves
    // only the border visible.
    c.Shape(c_Whole, c_Outline, [&](float x, float y) { return distance(x, y) - 1.2f; });
    c.Shape(c_Whole, fill, distance);
}

float Pointer(float x, float y)
{
    // The tip at (1.5, 1.5) is the centre of pixel (1, 1), the hot spot given to the cursors drawn
    // with this outline. Move both together.
    return DistanceToPolygon(x, y,
                             {1.5f, 1.5f, 1.5f, 21.f, 6.5f, 16.5f, 10.f, 24.f, 13.f, 22.5f, 9.5f, 15.5f, 16.f, 15.5f});
}

CMmiCanvas Arrow(const TRgba& fill)
{
    CMmiCanvas c(c_Size, c_Size);
    Outlined(c, fill, Pointer);
    return c;
}

CMmiCanvas Help(bool enabled)
{
    CMmiCanvas c = Arrow(Rgb(0xFFFFFF));
    const TRgba mark = enabled ? Rgb(0xFFD23C) : Rgb(0x909090);
    const TMmiRect box{14, 12, 30, 28};
    c.Shape(box, c_Outline, [](float x, float y) { return GlyphDistance(mgQuestion, x, y, 16.f) - 1.2f; });
    c.Shape(box, mark, [](float x, float y) { return GlyphDistance(mgQuestion, x, y, 16.f); });
    // Coordinates are relative to the box, so the bar runs from (16, 26) to (28, 14) on the
    // canvas. It comes last to strike through the mark.
    if (!enabled)
        c.Shape(box, Rgb(0xD03030),
                [](float x, float y) { return DistanceToSegment(x, y, 2.f, 14.f, 14.f, 2.f) - 1.2f; });
    return c;
}

std::vector<TCursorImage> Frames(int32_t count, uint32_t hotX, uint32_t hotY,
                                 const std::function<void(CMmiCanvas&, float)>& draw)
{
    std::vector<TCursorImage> frames;
    for (int32_t i = 0; i < count; ++i)
    {
        CMmiCanvas c(c_Size, c_Size);
        // The phase never reaches 1: four frames get 0, 0.25, 0.5 and 0.75, so a periodic drawing
        // loops without showing its first frame twice.
        draw(c, float(i) / float(count));
        frames.push_back(ToCursor(c, hotX, hotY));
    }
    return frames;
}

void Hourglass(CMmiCanvas& c, float t)
{
    Outlined(c, Rgb(0xC9A44A), [](float x, float y) {
        return std::min(DistanceToBox(x, y, 8.f, 3.f, 24.f, 6.f), DistanceToBox(x, y, 8.f, 26.f, 24.f, 29.f));
    });
    Outlined(c, Rgb(0xDDE6F0, 0.9f), [](float x, float y) {
        return DistanceToPolygon(x, y, {10.f, 6.f, 22.f, 6.f, 17.f, 16.f, 22.f, 26.f, 10.f, 26.f, 15.f, 16.f});
    });
    // Sand running from the upper bulb to the lower one.
    const float upper = 7.f + 8.f * t, lower = 25.f - 8.f * t;
    // Taking the maximum with a horizontal edge cuts each triangle of sand. At t = 0 the upper
    // sand starts at y = 7 and the lower at 25, the foot of its triangle, so nothing lies below
    // yet; at t = 0.75 they start at 13 and 19.
    c.Shape(c_Whole, Rgb(0xE0B050), [&](float x, float y) {
        const float top = std::max(DistanceToPolygon(x, y, {11.f, 7.f, 21.f, 7.f, 16.f, 15.5f}), upper - y);
        const float bottom = std::max(DistanceToPolygon(x, y, {16.f, 17.f, 21.f, 25.f, 11.f, 25.f}), lower - y);
        return std::min(std::min(top, bottom), DistanceToSegment(x, y, 16.f, 15.f, 16.f, 24.f) - 0.5f);
    });
}

void Crosshair(CMmiCanvas& c, float t, const TRgba& colour)
{
    // Over the four frames the radius is 8, 11, 8 and 5.
    const float radius = 8.f + 3.f * std::sin(t * 6.2831853f);
    Outlined(c, colour, [&](float x, float y) {
        float d = std::fabs(DistanceToCircle(x, y, 16.f, 16.f, radius)) - 1.f;
        d = std::min(d, DistanceToSegment(x, y, 16.f, 2.f, 16.f, 11.f) - 0.8f);
        d = std::min(d, DistanceToSegment(x, y, 16.f, 21.f, 16.f, 30.f) - 0.8f);
        d = std::min(d, DistanceToSegment(x, y, 2.f, 16.f, 11.f, 16.f) - 0.8f);
        return std::min(d, DistanceToSegment(x, y, 21.f, 16.f, 30.f, 16.f) - 0.8f);
    });
}

void Sword(CMmiCanvas& c, float t)
{
    // The mixing weight goes 0.5, 1, 0.5, 0 over the four frames, which makes the glow pulse.
    const TRgba glow = MixRgba(Rgb(0xFF4020, 0.2f), Rgb(0xFF4020, 0.7f), 0.5f + 0.5f * std::sin(t * 6.2831853f));
    c.Shape(c_Whole, glow, [](float x, float y) { return DistanceToSegment(x, y, 3.f, 3.f, 22.f, 22.f) - 4.f; });
    Outlined(c, Rgb(0xE6ECF2), [](float x, float y) {
        return DistanceToPolygon(x, y, {2.f, 2.f, 8.f, 4.f, 22.f, 18.f, 18.f, 22.f, 4.f, 8.f});
    });
    Outlined(c, Rgb(0xC9A44A), [](float x, float y) {
        return std::min(DistanceToSegment(x, y, 16.f, 26.f, 26.f, 16.f) - 1.5f,
                        DistanceToSegment(x, y, 23.f, 23.f, 29.f, 29.f) - 2.f);
    });
}

void Hand(CMmiCanvas& c, float closed, const TRgba& colour)
{
    // An open hand (closed = 0) has fingers 10 long and a closed one 0; the two middle fingers add
    // 2 in either case, and the thumb's tip drops from y = 14 to 18.
    const float reach = 10.f * (1.f - closed);
    Outlined(c, colour, [&](float x, float y) {
        float d = DistanceToBox(x, y, 8.f, 14.f, 24.f, 27.f) - 2.f;
        for (int i = 0; i < 4; ++i)
        {
            const float fx = 10.f + 4.f * float(i);
            d = std::min(d,
                         DistanceToSegment(x, y, fx, 14.f, fx, 14.f - reach - (i == 1 || i == 2 ? 2.f : 0.f)) - 1.6f);
        }
        return std::min(d, DistanceToSegment(x, y, 8.f, 20.f, 4.f, 14.f + 4.f * closed) - 1.8f);
    });
}

void Bubble(CMmiCanvas& c, float t)
{
    Outlined(c, Rgb(0xFFFFFF), Pointer);
    Outlined(c, Rgb(0xF4EEDC), [](float x, float y) {
        return std::min(DistanceToBox(x, y, 12.f, 4.f, 30.f, 17.f) - 2.f,
                        DistanceToPolygon(x, y, {15.f, 17.f, 20.f, 17.f, 14.f, 22.f}));
    });
    // Four frames show 1, 1, 2 and 3 dots; a phase of 1 would add a fourth.
    const int32_t dots = 1 + int32_t(t * 3.f);
    for (int32_t i = 0; i < dots; ++i)
    {
        const float cx = 16.f + 5.f * float(i);
        c.Shape(c_Whole, Rgb(0x303848), [cx](float x, float y) { return DistanceToCircle(x, y, cx, 10.5f, 1.6f); });
    }
}

void Door(CMmiCanvas& c, float t)
{
    Outlined(c, Rgb(0x8A6A3A), [](float x, float y) {
        return std::min(DistanceToBox(x, y, 16.f, 4.f, 28.f, 28.f), DistanceToCircle(x, y, 22.f, 5.f, 6.f));
    });
    c.Shape(c_Whole, Rgb(0x1A1208), [](float x, float y) { return DistanceToBox(x, y, 18.f, 8.f, 26.f, 28.f); });
    // The arrow moves 0, 1, 2 and 3 pixels to the right, then jumps back when the animation
    // repeats.
    const float shift = 4.f * t;
    Outlined(c, Rgb(0x50E070), [&](float x, float y) {
        return std::min(DistanceToSegment(x, y, 2.f + shift, 16.f, 12.f + shift, 16.f) - 1.8f,
                        DistanceToPolygon(x, y, {10.f + shift, 10.f, 17.f + shift, 16.f, 10.f + shift, 22.f}));
    });
}
}  // namespace

std::vector<TMmiCursor> BuildMmiCursors()
{
    std::vector<TMmiCursor> cursors;
    // GenerateMmiPictures chooses the file format by the name's ending and takes just the first
    // frame for a .cur, so the duration of 0 is not used there.
    cursors.push_back({"normal.cur", {ToCursor(Arrow(Rgb(0xFFFFFF)), 1, 1)}, 0});
    cursors.push_back({"hourglass.ani", Frames(4, 16, 16, Hourglass), 12});
    cursors.push_back(
        {"crosstarget.ani", Frames(4, 16, 16, [](CMmiCanvas& c, float t) { Crosshair(c, t, Rgb(0x60F060)); }), 8});
    cursors.push_back({"attack.ani", Frames(4, 2, 2, Sword), 8});
    // The cosine closes the hand by 0, 0.5, 1 and 0.5, so it grips and lets go within one loop.
    cursors.push_back(
        {"pick.ani",
         Frames(4, 16, 12,
                [](CMmiCanvas& c, float t) { Hand(c, 0.5f - 0.5f * std::cos(t * 6.2831853f), Rgb(0xF0C8A0)); }),
         10});
    // The open hand in grey, with the hot spot of pick.ani, so the point that is clicked does not
    // shift when one cursor replaces the other.
    CMmiCanvas greyed(c_Size, c_Size);
    Hand(greyed, 0.f, Rgb(0x8C8C8C));
    cursors.push_back({"pick_Greyed.cur", {ToCursor(greyed, 16, 12)}, 0});
    cursors.push_back({"dialog.ani", Frames(4, 1, 1, Bubble), 15});
    cursors.push_back({"enterplace.ani", Frames(4, 16, 16, Door), 10});
    cursors.push_back({"HelpEnabled.cur", {ToCursor(Help(true), 1, 1)}, 0});
    cursors.push_back({"HelpDisabled.cur", {ToCursor(Help(false), 1, 1)}, 0});
    return cursors;
}
