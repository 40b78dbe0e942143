/*
 * Paints the interface's texture atlases, the loading pictures and the cursors and writes them as
 * DDS, JPEG, CUR and ANI files. For each atlas PaintTexture takes the list of pieces and then the
 * icon sheets; those tables say where things lie, while PaintPiece and PaintIcon decide how they
 * look. Functions given to Shape get pixels relative to the rectangle's corner, those given to
 * Fill get fractions u and v of it, so the Fill code multiplies by w or h where it needs pixels.
 * Variation comes from hashes of fixed numbers, which keeps the pictures repeatable.
 */
#include "tools/assetgen/AssetMmi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/files/CPathResolver.h"
#include "platform/image/ImageWriters.h"
#include "tools/assetgen/CursorWriter.h"
#include "tools/assetgen/MmiAtlas.h"
#include "tools/assetgen/MmiCanvas.h"

namespace
{
const TRgba c_Gold = Rgb(0xC9A44A);
const TRgba c_GoldLight = Rgb(0xF0D78A);
const TRgba c_GoldDark = Rgb(0x6E5520);
const TRgba c_Clear{0.f, 0.f, 0.f, 0.f};

// Built from wrapping unsigned steps; the low 16 bits become a number from 0 to 1, both included.
// An input of 0 gives 0.
float Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return float(x & 0xFFFFu) / 65535.f;
}

// Smooth 1-D noise, the same on every machine.
float Noise1(float x, uint32_t seed)
{
    const float x0 = std::floor(x);
    const float t = x - x0;
    const float s = t * t * (3.f - 2.f * t);
    // The cast goes through int32_t because turning a negative float straight into an unsigned
    // number is undefined. The second value belongs to the next whole x, where the next cell
    // starts, so neighbouring cells meet without a jump.
    const float a = Hash(uint32_t(int32_t(x0)) * 0x9E3779B1u + seed);
    const float b = Hash(uint32_t(int32_t(x0) + 1) * 0x9E3779B1u + seed);
    return a + (b - a) * s;
}

// A colour of hue h (0 to 1) at the given saturation and value.
TRgba Hue(float h, float saturation, float value, float alpha = 1.f)
{
    // Each channel is a clamped ramp around the colour wheel: h = 0 gives (1, 0, 0), and h = 1/3
    // gives (0, 1, 0). Because of fmod a hue above 1 goes round again, which callers use when they
    // add an offset; a negative hue does not wrap like that.
    const float r = std::clamp(std::fabs(std::fmod(h * 6.f, 6.f) - 3.f) - 1.f, 0.f, 1.f);
    const float g = std::clamp(2.f - std::fabs(std::fmod(h * 6.f, 6.f) - 2.f), 0.f, 1.f);
    const float b = std::clamp(2.f - std::fabs(std::fmod(h * 6.f, 6.f) - 4.f), 0.f, 1.f);
    // Saturation 0 gives grey at the given value, saturation 1 the pure hue.
    auto mix = [&](float c) { return value * (1.f - saturation + saturation * c); };
    return {mix(r), mix(g), mix(b), alpha};
}

// Caps the channels at 1, since callers also lighten with factors above 1, and leaves alpha as it
// is.
TRgba Scale(const TRgba& c, float f)
{
    return {std::min(c.r * f, 1.f), std::min(c.g * f, 1.f), std::min(c.b * f, 1.f), c.a};
}

TMmiRect Inset(const TMmiRect& r, int32_t by)
{
    return TMmiRect{r.m_Left + by, r.m_Top + by, r.m_Right - by, r.m_Bottom - by};
}

// Blends over the picture already there, so a translucent colour lets it show through. The right
// and bottom edges are not part of the rectangle.
void BlendRect(CMmiCanvas& c, const TMmiRect& r, const TRgba& colour)
{
    for (int32_t y = r.m_Top; y < r.m_Bottom; ++y)
        for (int32_t x = r.m_Left; x < r.m_Right; ++x)
            c.Blend(x, y, colour, 1.f);
}

// A bevelled face: light upper and left edge, dark lower and right edge (swapped when
// sunk), a vertical gradient between.
void Bevel(CMmiCanvas& c, const TMmiRect& r, const TRgba& top, const TRgba& bottom, bool sunk, int32_t edge = 1)
{
    c.Fill(r, [&](float, float v) { return MixRgba(top, bottom, v); });
    const TRgba light = MixRgba(top, Rgb(0xFFF2C0), 0.55f), dark = Scale(bottom, 0.35f);
    for (int32_t y = r.m_Top; y < r.m_Bottom; ++y)
        for (int32_t x = r.m_Left; x < r.m_Right; ++x)
        {
            const int32_t fromLeft = x - r.m_Left, fromTop = y - r.m_Top;
            const int32_t fromRight = r.m_Right - 1 - x, fromBottom = r.m_Bottom - 1 - y;
            // The distances to the lit sides and to the dark sides decide the colour. In the lower
            // left and upper right corners both are 0, and the strict comparison counts such a tie
            // as dark, or as light when the face is sunk.
            const int32_t nearLight = std::min(fromLeft, fromTop), nearDark = std::min(fromRight, fromBottom);
            // Pixels at least edge away from all four sides keep the gradient painted above.
            if (std::min(nearLight, nearDark) >= edge)
                continue;
            const bool lit = nearLight < nearDark;
            c.Set(x, y, (lit != sunk) ? light : dark);
        }
}

// The face colours of a button look.
void ButtonColours(int32_t look, TRgba& top, TRgba& bottom)
{
    // Look 0 and any number not listed fall to the default, the normal face, so top and bottom are
    // set in every case.
    switch (look)
    {
    case 1:  // pressed
        top = Rgb(0x2E2412);
        bottom = Rgb(0x4C3C1E);
        break;
    case 2:  // over
        top = Rgb(0x86703E);
        bottom = Rgb(0x4E3E1E);
        break;
    case 3:  // disabled
        top = Rgb(0x4A4A4A);
        bottom = Rgb(0x2E2E2E);
        break;
    default:
        top = Rgb(0x6A5830);
        bottom = Rgb(0x3A2E16);
        break;
    }
}

TRgba GlyphColour(int32_t look)
{
    if (look == 3)
        return Rgb(0x8A8A8A);
    return look == 2 ? Rgb(0xFFF0B0) : c_GoldLight;
}

void Glyph(CMmiCanvas& c, const TMmiRect& r, TMmiGlyph glyph, const TRgba& colour, float shrink = 0.f)
{
    // The glyph is a square fitted to the shorter side and centred. In a rectangle of 32 x 20 with
    // shrink 0.1 the size is 18, and the offsets are 7 across and 1 down.
    const float size = float(std::min(r.Width(), r.Height())) * (1.f - shrink);
    const float ox = (float(r.Width()) - size) / 2.f, oy = (float(r.Height()) - size) / 2.f;
    c.Shape(r, colour, [&](float x, float y) { return GlyphDistance(glyph, x - ox, y - oy, size); });
}

// A glyph with a dark rim so that it reads on any ground.
void OutlinedGlyph(CMmiCanvas& c, const TMmiRect& r, TMmiGlyph glyph, const TRgba& colour, float shrink = 0.f)
{
    const float size = float(std::min(r.Width(), r.Height())) * (1.f - shrink);
    const float ox = (float(r.Width()) - size) / 2.f, oy = (float(r.Height()) - size) / 2.f;
    // The rim is the glyph grown by one pixel and has to go first, or it would cover the glyph.
    c.Shape(r, TRgba{0.f, 0.f, 0.f, 0.8f},
            [&](float x, float y) { return GlyphDistance(glyph, x - ox, y - oy, size) - 1.f; });
    c.Shape(r, colour, [&](float x, float y) { return GlyphDistance(glyph, x - ox, y - oy, size); });
}

void NumberAt(CMmiCanvas& c, const TMmiRect& r, int32_t value, bool centred)
{
    // Digits are 5 pixels high, doubled once the shorter side has 30 pixels. When not centred, the
    // number keeps 2 pixels from the right and bottom edges: in a 40 x 40 cell it starts 28 pixels
    // down.
    const int32_t scale = std::min(r.Width(), r.Height()) >= 30 ? 2 : 1;
    const int32_t w = CMmiCanvas::NumberWidth(value, scale), h = 5 * scale;
    const int32_t x = centred ? r.m_Left + (r.Width() - w) / 2 : r.m_Right - w - 2;
    const int32_t y = centred ? r.m_Top + (r.Height() - h) / 2 : r.m_Bottom - h - 2;
    c.Number(x, y, value, scale, Rgb(0xFFFFFF));
}

// A ring with wings and a star, drawn over what is there (no letters: the interface
// writes its texts with its fonts).
void Emblem(CMmiCanvas& c, const TMmiRect& r)
{
    // The sizes are fixed in pixels: the wings reach 62 to either side and the disc 34 up and
    // down, so the whole emblem needs a rectangle of at least 124 x 68.
    const float cx = float(r.Width()) / 2.f, cy = float(r.Height()) / 2.f;
    c.Shape(r, Rgb(0x1A2230, 0.85f), [&](float x, float y) { return DistanceToCircle(x, y, cx, cy, 34.f); });
    c.Shape(r, c_Gold, [&](float x, float y) { return std::fabs(DistanceToCircle(x, y, cx, cy, 32.f)) - 2.f; });
    // Side -1 mirrors the wing, which also reverses the order of its corners, so the polygon
    // distance has to work for both directions.
    for (int side = -1; side <= 1; side += 2)
        c.Shape(r, c_GoldDark, [&](float x, float y) {
            const float s = float(side);
            return DistanceToPolygon(
                x, y,
                {cx + s * 36.f, cy - 10.f, cx + s * 62.f, cy - 22.f, cx + s * 54.f, cy + 4.f, cx + s * 36.f, cy + 8.f});
        });
    // Shape counts from the rectangle's corner, but Glyph takes a rectangle on the canvas, so r's
    // corner is added back here.
    const TMmiRect inner{r.m_Left + int32_t(cx) - 24, r.m_Top + int32_t(cy) - 24, r.m_Left + int32_t(cx) + 24,
                         r.m_Top + int32_t(cy) + 24};
    Glyph(c, inner, mgStar, c_GoldLight);
}

const TRgba c_SunColours[7] = {Rgb(0x3A4C9A), Rgb(0xE0744A), Rgb(0xF2C84A), Rgb(0xFFF3A0),
                               Rgb(0xF0A838), Rgb(0xC2502E), Rgb(0x6A6AAA)};
const TRgba c_RankColours[4] = {Rgb(0xC07A44), Rgb(0xC8D0DA), Rgb(0xF0C840), Rgb(0xE6F6FF)};
const TRgba c_SignColours[7] = {Rgb(0xD03030), Rgb(0x3070D0), Rgb(0x30B040), Rgb(0xE0B030),
                                Rgb(0x40A060), Rgb(0xC89A30), Rgb(0x30B8C8)};
// This table and the glyphs below share one index, the diplomacy level, so they must keep the same
// order and length.
const TRgba c_DiplomacyColours[5] = {Rgb(0xD02A2A), Rgb(0xE08A2A), Rgb(0xC8C8C8), Rgb(0x3AB04A), Rgb(0x3A7AE0)};
const TMmiGlyph c_DiplomacyGlyphs[5] = {mgWar, mgSword, mgFlag, mgPeace, mgClan};

// Paints one piece into its rectangle; m_Paint selects the kind, m_Look the state of a control and
// m_Index a variant, with a meaning that differs from case to case. Cases whose shape leaves part
// of the rectangle free clear it first, so that those parts end up transparent. A kind without a
// case paints nothing.
void PaintPiece(CMmiCanvas& c, const TMmiPiece& piece)
{
    const TMmiRect& r = piece.m_Rect;
    const int32_t w = r.Width(), h = r.Height();
    switch (piece.m_Paint)
    {
    case mpPanel:
    {
        const TRgba top = piece.m_Index ? Rgb(0x36424F, 0.93f) : Rgb(0x28323F, 0.95f);
        const TRgba bottom = piece.m_Index ? Rgb(0x1E2630, 0.93f) : Rgb(0x121820, 0.95f);
        c.Fill(r, [&](float, float v) { return MixRgba(top, bottom, v); });
        break;
    }
    case mpGlass:
        c.FillSolid(r, Rgb(0x0C1118, piece.m_Index ? 0.55f : 0.62f));
        break;
    case mpHeader:
        // 1024 x 204 pixels of the top bar at a quarter: the bar (rows 0 to 7, a whole row of
        // compressed blocks) and, below it, the chat column (x below 144). Elsewhere the bar
        // is clear, so hit tests on it let the clicks through to the world.
        c.Fill(r, [&](float u, float v) {
            const float row = v * float(h), column = u * float(w);
            if (row < 7.f)
                return MixRgba(Rgb(0x3C4858), Rgb(0x1A212B), row / 7.f);
            if (row < 8.f)
                return c_Gold;
            if (column < 144.f)
                return Rgb(0x0C1118, 0.35f);
            return c_Clear;
        });
        break;
    case mpChatTop:
        c.Fill(r, [&](float, float v) { return v * float(h) < 2.f ? c_Gold : Rgb(0x0C1118, 0.62f); });
        break;
    case mpBlock:
        c.FillSolid(r, Rgb(0x1C2530, 0.95f));
        c.Frame(r, 1, c_GoldDark);
        break;
    case mpBar:
        c.Fill(r, [&](float, float v) { return MixRgba(Rgb(0x303C4C, 0.94f), Rgb(0x141A22, 0.94f), v); });
        c.FillSolid(TMmiRect{r.m_Left, r.m_Top, r.m_Right, r.m_Top + 1}, c_Gold);
        break;
    case mpPlate:
        c.Fill(r, [&](float, float v) { return MixRgba(Rgb(0x544222), Rgb(0x261E10), v); });
        c.Frame(r, 1, c_Gold);
        break;
    case mpLogo:
        c.FillSolid(r, c_Clear);
        Emblem(c, r);
        break;
    case mpCard:
        c.FillSolid(r, c_Clear);
        c.Shape(r, Rgb(0x1E2836, 0.95f),
                [&](float x, float y) { return DistanceToBox(x, y, 2.f, 2.f, float(w) - 2.f, float(h) - 2.f) - 2.f; });
        c.Shape(r, c_GoldDark, [&](float x, float y) {
            return std::fabs(DistanceToBox(x, y, 2.f, 2.f, float(w) - 2.f, float(h) - 2.f) - 2.f) - 0.6f;
        });
        break;
    case mpField:
        Bevel(c, r, Rgb(0x080B10, 0.92f), Rgb(0x141A22, 0.92f), true);
        break;
    case mpTrough:
        Bevel(c, r, Rgb(0x06080C), Rgb(0x101418), true);
        break;
    case mpFill:
        // Plain grey without a hue: full white in the top fifth, then falling from 0.9 to 0.7 at
        // the bottom.
        c.Fill(r, [&](float, float v) {
            const float l = v < 0.2f ? 1.f : 0.95f - 0.25f * v;
            return TRgba{l, l, l, 1.f};
        });
        break;
    case mpSliderTrack:
        c.Fill(r, [&](float, float v) {
            const float row = v * float(h);
            // Three dark rows with one light row below look like a groove cut into the track; the
            // remaining rows are nearly transparent.
            if (row >= 10.f && row < 13.f)
                return Rgb(0x05070A);
            if (row >= 13.f && row < 14.f)
                return Rgb(0x5A6A80);
            return Rgb(0x0C1118, 0.25f);
        });
        break;
    case mpKnob:
    {
        TRgba top, bottom;
        ButtonColours(2, top, bottom);
        Bevel(c, r, top, bottom, false);
        break;
    }
    case mpThumbV:
    case mpThumbH:
    {
        TRgba top, bottom;
        ButtonColours(0, top, bottom);
        Bevel(c, r, top, bottom, false);
        // Grip lines at the middle, which the scroll bar keeps when it shortens the thumb.
        const bool vertical = piece.m_Paint == mpThumbV;
        // Three lines of one pixel, 3 apart, around the middle: at h / 2 - 3, h / 2 and h / 2 + 3
        // for the upright thumb.
        for (int32_t i = -1; i <= 1; ++i)
        {
            const TMmiRect line =
                vertical
                    ? TMmiRect{r.m_Left + 4, r.m_Top + h / 2 + 3 * i, r.m_Right - 4, r.m_Top + h / 2 + 3 * i + 1}
                    : TMmiRect{r.m_Left + w / 2 + 3 * i, r.m_Top + 4, r.m_Left + w / 2 + 3 * i + 1, r.m_Bottom - 4};
            c.FillSolid(line, c_GoldLight);
        }
        break;
    }
    case mpTrackV:
    case mpTrackH:
        Bevel(c, r, Rgb(0x080A0E, 0.85f), Rgb(0x141820, 0.85f), true);
        break;
    case mpButton:
    {
        TRgba top, bottom;
        ButtonColours(piece.m_Look, top, bottom);
        Bevel(c, r, top, bottom, piece.m_Look == 1, 2);
        break;
    }
    case mpTab:
    {
        TRgba top, bottom;
        ButtonColours(piece.m_Look, top, bottom);
        c.FillSolid(r, c_Clear);
        // The box ends 3 pixels below the piece, so its lower corners and lower border fall
        // outside and the tab stays open at the foot, where it meets its page.
        c.Shape(r, top,
                [&](float x, float y) { return DistanceToBox(x, y, 3.f, 3.f, float(w) - 3.f, float(h) + 3.f) - 3.f; });
        // The gradient fills only the lower half and begins with the flat colour above it, so no
        // seam shows. The border is drawn last because the fill would cover it.
        c.Fill(TMmiRect{r.m_Left + 3, r.m_Top + h / 2, r.m_Right - 3, r.m_Bottom},
               [&](float, float v) { return MixRgba(top, bottom, v); });
        c.Shape(r, piece.m_Look == 3 ? Rgb(0x6A6A6A) : c_Gold, [&](float x, float y) {
            return std::fabs(DistanceToBox(x, y, 3.f, 3.f, float(w) - 3.f, float(h) + 3.f) - 3.f) - 0.6f;
        });
        break;
    }
    case mpCheck:
    {
        Bevel(c, r, Rgb(0x080B10), Rgb(0x161C24), true, 2);
        // The looks mean something else here than on buttons: 1 is ticked, 2 has the extra inner
        // frame and 3 is greyed. The tick's corners scale with the width; in a box of 16 its
        // lowest point is at about (6.9, 11.5).
        if (piece.m_Look == 2)
            c.Frame(Inset(r, 2), 1, c_GoldDark);
        if (piece.m_Look == 1)
            c.Shape(r, c_GoldLight, [&](float x, float y) {
                const float s = float(w);
                return std::min(DistanceToSegment(x, y, s * 0.25f, s * 0.52f, s * 0.43f, s * 0.72f),
                                DistanceToSegment(x, y, s * 0.43f, s * 0.72f, s * 0.76f, s * 0.28f)) -
                       1.4f;
            });
        if (piece.m_Look == 3)
            c.FillSolid(Inset(r, 2), Rgb(0x3A3A3A));
        break;
    }
    case mpGlyphButton:
    {
        TRgba top, bottom;
        ButtonColours(piece.m_Look, top, bottom);
        // Small buttons get a bevel of one pixel, as two would eat into the glyph.
        Bevel(c, r, top, bottom, piece.m_Look == 1, w >= 20 ? 2 : 1);
        if (piece.m_Glyph != mgNone)
            Glyph(c, r, piece.m_Glyph, GlyphColour(piece.m_Look), 0.08f);
        break;
    }
    case mpSun:
    {
        c.FillSolid(r, c_Clear);
        // Only the colour repeats after seven; the number drawn below is the full index.
        const TRgba colour = c_SunColours[piece.m_Index % 7];
        const float cx = float(w) / 2.f, cy = float(h) / 2.f;
        c.Shape(r, colour, [&](float x, float y) {
            float d = DistanceToCircle(x, y, cx, cy, 6.5f);
            for (int i = 0; i < 8; ++i)
            {
                // 0.785398 is an eighth of a turn, so the eight rays are evenly spaced. Each runs
                // from 8.5 to 11 pixels from the centre, clear of the disc of 6.5.
                const float a = float(i) * 0.785398f;
                d = std::min(d, DistanceToSegment(x, y, cx + 8.5f * std::cos(a), cy + 8.5f * std::sin(a),
                                                  cx + 11.f * std::cos(a), cy + 11.f * std::sin(a)) -
                                    1.f);
            }
            return d;
        });
        c.Number(r.m_Left + 1, r.m_Top + 1, piece.m_Index, 1, Rgb(0xFFFFFF));
        break;
    }
    case mpRank:
    {
        c.FillSolid(r, c_Clear);
        const TRgba colour = c_RankColours[piece.m_Index % 4];
        // Both directions scale with the width, so the piece has to be square. The hexagon in the
        // darkened colour goes first, as the ground for the chevron.
        const float s = float(w);
        c.Shape(r, Scale(colour, 0.4f), [&](float x, float y) {
            return DistanceToPolygon(x, y,
                                     {0.05f * s, 0.3f * s, 0.5f * s, 0.05f * s, 0.95f * s, 0.3f * s, 0.95f * s,
                                      0.7f * s, 0.5f * s, 0.95f * s, 0.05f * s, 0.7f * s});
        });
        c.Shape(r, colour, [&](float x, float y) {
            return std::min(DistanceToSegment(x, y, 0.2f * s, 0.62f * s, 0.5f * s, 0.38f * s),
                            DistanceToSegment(x, y, 0.5f * s, 0.38f * s, 0.8f * s, 0.62f * s)) -
                   0.11f * s;
        });
        break;
    }
    case mpRadarArrow:
    {
        c.FillSolid(r, c_Clear);
        // White, so the marker's colour tints it; a direction points out of the map.
        static const float c_Directions[9][2] = {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
        // The index is not reduced here, unlike the colour indices, so it must be 0 to 8. Entry 0
        // has no direction; the others go clockwise from left, with y pointing down.
        const float dx = c_Directions[piece.m_Index][0], dy = c_Directions[piece.m_Index][1];
        const float cx = float(w) / 2.f, cy = float(h) / 2.f;
        c.Shape(r, Rgb(0xFFFFFF), [&](float x, float y) {
            // The diamond for index 0 must return before the division below, where the length
            // would be 0.
            if (piece.m_Index == 0)
                return std::fabs(x - cx) + std::fabs(y - cy) - 5.f;
            // Dividing by the length makes diagonal arrows as long as straight ones. The tip lies
            // 7 pixels ahead of the centre and the base 4 behind it, 6 to either side along the
            // perpendicular (px, py).
            const float length = std::hypot(dx, dy);
            const float ux = dx / length, uy = dy / length, px = -uy, py = ux;
            return DistanceToPolygon(x, y,
                                     {cx + ux * 7.f, cy + uy * 7.f, cx - ux * 4.f + px * 6.f, cy - uy * 4.f + py * 6.f,
                                      cx - ux * 4.f - px * 6.f, cy - uy * 4.f - py * 6.f});
        });
        break;
    }
    case mpDot:
        c.FillSolid(r, c_Clear);
        c.Shape(r, Rgb(0xFFFFFF), [&](float x, float y) {
            return std::fabs(x - float(w) / 2.f) + std::fabs(y - float(h) / 2.f) - float(w) / 2.f + 0.5f;
        });
        break;
    case mpSign:
        c.FillSolid(r, c_Clear);
        c.Shape(r, c_SignColours[piece.m_Index % 7], [&](float x, float y) {
            return DistanceToCircle(x, y, float(w) / 2.f, float(h) / 2.f, float(w) / 2.f - 0.5f);
        });
        Glyph(c, r, piece.m_Glyph, Rgb(0xFFFFFF), 0.1f);
        break;
    case mpTreeIcon:
        c.FillSolid(r, Rgb(0x141A22, 0.9f));
        c.Frame(r, 1, c_GoldDark);
        Glyph(c, r, piece.m_Glyph, c_GoldLight, 0.15f);
        if (piece.m_Glyph == mgFormation || piece.m_Glyph == mgShield)
            c.Number(r.m_Right - 4, r.m_Bottom - 6, piece.m_Index, 1, Rgb(0xFFFFFF));
        break;
    case mpDiplomacy:
    {
        // Indices 0 to 4 are the levels in full colour and 5 to 9 the same levels dimmed: index 7
        // is level 2 at 0.55 of its brightness.
        const int32_t level = piece.m_Index % 5;
        const TRgba colour = piece.m_Index >= 5 ? Scale(c_DiplomacyColours[level], 0.55f) : c_DiplomacyColours[level];
        c.FillSolid(r, c_Clear);
        c.Shape(r, colour, [&](float x, float y) {
            return DistanceToCircle(x, y, float(w) / 2.f, float(h) / 2.f, float(w) / 2.f - 0.5f);
        });
        Glyph(c, r, c_DiplomacyGlyphs[level], Rgb(0xFFFFFF), 0.2f);
        break;
    }
    case mpDiplomacyState:
    {
        const TRgba colour = c_DiplomacyColours[piece.m_Index % 5];
        Bevel(c, r, Scale(colour, 0.7f), Scale(colour, 0.35f), false, 2);
        OutlinedGlyph(c, Inset(r, 6), c_DiplomacyGlyphs[piece.m_Index % 5], Rgb(0xFFFFFF));
        break;
    }
    case mpHighlight:
    {
        const TRgba colour = piece.m_Index ? Rgb(0xFF3020) : Rgb(0xFFD040);
        c.Fill(r, [&](float u, float v) {
            // The distance to the nearest side is scaled by the width alone, so it is in pixels
            // only for a square piece. The frame is solid for 2 pixels, then fades by 0.25 per
            // pixel from 0.7: 0.45 at 3 pixels, nothing from 4.8 on.
            const float edge = std::min({u, v, 1.f - u, 1.f - v}) * float(w);
            const float alpha = edge < 2.f ? 1.f : std::max(0.f, 0.7f - (edge - 2.f) * 0.25f);
            return TRgba{colour.r, colour.g, colour.b, alpha};
        });
        break;
    }
    case mpSideTab:
    {
        TRgba top, bottom;
        ButtonColours(piece.m_Look, top, bottom);
        Bevel(c, r, top, bottom, piece.m_Look == 1);
        // A square as wide as the tab, centred on its height, so the arrow is not placed by the
        // tab's full length.
        const TMmiRect arrow{r.m_Left, r.m_Top + h / 2 - w / 2, r.m_Right, r.m_Top + h / 2 + w / 2};
        Glyph(c, arrow, mgArrowRight, GlyphColour(piece.m_Look));
        break;
    }
    case mpSeparator:
        c.Fill(r, [&](float u, float v) {
            // Index 2 is the upright separator, so u and v swap roles. Both ends fade in over an
            // eighth of the length.
            const float along = piece.m_Index == 2 ? v : u;
            const float across = piece.m_Index == 2 ? u : v;
            const float fade = std::min(1.f, std::min(along, 1.f - along) * 8.f);
            const TRgba colour = MixRgba(c_GoldLight, c_GoldDark, across);
            return TRgba{colour.r, colour.g, colour.b, fade};
        });
        break;
    case mpSkin:
        // A non-zero index turns the strip upside down: the gradient reverses and the gold line
        // moves from the bottom to the top edge.
        c.Fill(r, [&](float, float v) { return MixRgba(Rgb(0x4A3A1E), Rgb(0x20180C), piece.m_Index ? 1.f - v : v); });
        c.FillSolid(
            TMmiRect{r.m_Left, r.m_Top + (piece.m_Index ? 0 : h - 2), r.m_Right, r.m_Top + (piece.m_Index ? 2 : h)},
            c_Gold);
        // Studs sit 16 pixels apart, starting at x = 8, each in a square of 10 x 10 with its
        // centre at (5, 5).
        for (int32_t x = 8; x + 8 < w; x += 16)
            c.Shape(TMmiRect{r.m_Left + x - 5, r.m_Top + h / 2 - 5, r.m_Left + x + 5, r.m_Top + h / 2 + 5}, c_GoldDark,
                    [](float px, float py) { return std::fabs(px - 5.f) + std::fabs(py - 5.f) - 4.f; });
        break;
    case mpStrip:
    {
        c.FillSolid(r, c_Clear);
        static const TMmiGlyph c_Development[7] = {mgCoin, mgLock, mgGear, mgHeart, mgEye, mgStar, mgShield};
        // The cells are 32 pixels square at a pitch of 45, starting 6 down. The last one ends at
        // 45 * 6 + 38 = 308, so the piece must be at least that high. A non-zero index moves the
        // hues half round the wheel and shows persons instead of the symbols.
        for (int32_t i = 0; i < 7; ++i)
        {
            const TMmiRect cell{r.m_Left + 2, r.m_Top + 45 * i + 6, r.m_Left + 34, r.m_Top + 45 * i + 38};
            const TRgba colour = Hue(float(i) / 7.f + (piece.m_Index ? 0.5f : 0.f), 0.55f, 0.6f);
            c.Shape(cell, colour, [](float x, float y) { return DistanceToCircle(x, y, 16.f, 16.f, 15.5f); });
            OutlinedGlyph(c, Inset(cell, 6), piece.m_Index ? mgPerson : c_Development[i], Rgb(0xFFFFFF));
        }
        break;
    }
    case mpBanner:
    {
        // Dividing by the number of banners spreads the hues evenly, so no two banners share one.
        const TRgba cloth = Hue(float(piece.m_Index) / float(c_MmiBannerCount), 0.7f, 0.75f);
        c.FillSolid(r, c_Clear);
        c.Shape(r, cloth, [&](float x, float y) {
            return DistanceToPolygon(x, y, {4.f, 3.f, 32.f, 3.f, 32.f, 28.f, 18.f, 34.f, 4.f, 28.f});
        });
        c.Shape(r, Rgb(0xF4EAC8), [&](float x, float y) {
            return GlyphDistance(piece.m_Index % 2 ? mgStar : mgShield, x - 8.f, y - 6.f, 20.f);
        });
        // Shown counting from 1, although the index starts at 0.
        NumberAt(c, r, piece.m_Index + 1, false);
        break;
    }
    case mpAiMode:
    {
        TRgba top, bottom;
        ButtonColours(0, top, bottom);
        Bevel(c, r, top, bottom, false, 2);
        Glyph(c, r, piece.m_Glyph, c_GoldLight, 0.1f);
        break;
    }
    case mpLoginBack:
    {
        // Sky, two mountain ranges and a framed panel where the login window's fields lie
        // (the window is the whole screen, this picture its half size).
        c.Fill(r, [&](float u, float v) {
            const float x = u * float(w), y = v * float(h);
            // With y pointing down, the far ridge lies between 120 and 210 and the near one
            // between 235 and 300, so the two never cross. Larger amplitudes could make them do
            // so.
            const float far = 210.f - 60.f * Noise1(x / 40.f, 7) - 30.f * Noise1(x / 13.f, 9);
            const float near = 300.f - 50.f * Noise1(x / 60.f, 11) - 15.f * Noise1(x / 17.f, 13);
            // The near range is tested first because every point below its ridge is also below the
            // far ridge.
            if (y > near)
                return MixRgba(Rgb(0x1A2418), Rgb(0x0A0E0A), (y - near) / 120.f);
            if (y > far)
                return MixRgba(Rgb(0x3A4C64), Rgb(0x222C3A), (y - far) / 100.f);
            // Here y is at most 210, so the base of the power stays below 1; the exponent keeps
            // most of the sky dark and gathers the warm colour near the ridge.
            return MixRgba(Rgb(0x0E1A34), Rgb(0xC07A50), std::pow(y / 260.f, 2.2f));
        });
        const TMmiRect panel{r.m_Left + 132, r.m_Top + 125, r.m_Left + 380, r.m_Top + 280};
        // Blended rather than filled, so that the landscape shows faintly through the panel. The
        // frames follow so that they stay at full strength.
        BlendRect(c, panel, Rgb(0x101620, 0.88f));
        c.Frame(panel, 1, c_Gold);
        c.Frame(Inset(panel, 2), 1, c_GoldDark);
        Emblem(c, TMmiRect{r.m_Left + 192, r.m_Top + 24, r.m_Left + 320, r.m_Top + 104});
        break;
    }
    case mpLoginField:
        c.FillSolid(r, Rgb(0x101620));
        Bevel(c, Inset(r, 2), Rgb(0x05080C), Rgb(0x121820), true);
        c.Frame(r, 1, c_GoldDark);
        break;
    }
}

// One cell of an icon sheet: a shape of the sheet's kind in a colour of its own, and the
// cell's number, so that the rectangle a window asked for can be read off the screen.
void PaintIcon(CMmiCanvas& c, const TMmiIconSheet& sheet, int32_t sheetIndex, int32_t n, const TMmiRect& r)
{
    // The factor 977 keeps the hash inputs of different sheets apart as long as a sheet has no
    // more than 977 cells, so equal cell numbers in two sheets usually differ in colour.
    const TRgba colour = Hue(Hash(uint32_t(sheetIndex * 977 + n)), 0.55f, 0.55f);
    if (sheet.m_Texture == mtPictures)
    {
        // Element pictures: a portrait frame with a figure on a sky of the cell's colour.
        c.Fill(r, [&](float, float v) { return MixRgba(Scale(colour, 1.4f), Scale(colour, 0.45f), v); });
        c.Shape(r, Rgb(0x101418, 0.85f), [&](float x, float y) {
            return GlyphDistance(sheet.m_Glyph, x - 6.f, y - 2.f, float(r.Width()) - 12.f);
        });
        c.Frame(r, 2, c_Gold);
    }
    else
    {
        c.FillSolid(r, c_Clear);
        c.Shape(r, colour, [&](float x, float y) {
            return DistanceToBox(x, y, 1.f, 1.f, float(r.Width()) - 1.f, float(r.Height()) - 1.f) - 1.f;
        });
        c.Shape(r, c_GoldDark, [&](float x, float y) {
            return std::fabs(DistanceToBox(x, y, 1.f, 1.f, float(r.Width()) - 1.f, float(r.Height()) - 1.f) - 1.f) -
                   0.5f;
        });
        Glyph(c, r, sheet.m_Glyph, Rgb(0xFFFFFF, 0.45f), 0.2f);
    }
    // Cells narrower than 20 pixels have the number in the middle; in larger ones it goes to the
    // lower right corner and leaves the glyph readable.
    NumberAt(c, r, n, r.Width() < 20);
}

void PaintSheets(CMmiCanvas& c, TMmiTexture texture)
{
    for (int32_t s = 0; s < c_MmiIconSheets; ++s)
    {
        const TMmiIconSheet& sheet = GetMmiIconSheet(s);
        // Goes through all sheets and keeps those of this texture, so a new table entry is painted
        // without a change here.
        if (sheet.m_Texture != texture)
            continue;
        for (int32_t n = 0; n < sheet.m_PerRow * sheet.m_Rows; ++n)
        {
            const TMmiRect r = GetMmiIconRect(s, n);
            PaintIcon(c, sheet, s, n, r);
            c.Gutter(r);
        }
    }
}

CMmiCanvas PaintTexture(TMmiTexture texture)
{
    const TMmiTextureInfo& info = GetMmiTextureInfo(texture);
    CMmiCanvas canvas(info.m_Width, info.m_Height);
    // Pieces go on in the order of their table and the icon sheets after them, so a sheet would
    // cover a piece that it overlapped.
    for (const TMmiPiece& piece : GetMmiPieces(texture))
    {
        PaintPiece(canvas, piece);
        canvas.Gutter(piece.m_Rect);
    }
    PaintSheets(canvas, texture);
    return canvas;
}

// The loading pictures: a landscape per picture, a darker band at the bottom where the
// splash screen's texts lie. 00 to 05 are also the avatar kinds' backgrounds, 06 the
// avatar selection's.
CMmiCanvas LoadingPicture(int32_t index)
{
    CMmiCanvas c(512, 384);
    // The seven pictures divide the colour wheel evenly. The land and sky colours are fixed
    // offsets from this hue, so each picture keeps the same contrast between them.
    const float hue = float(index) / 7.f;
    const TRgba skyTop = Hue(hue + 0.55f, 0.6f, 0.22f), skyBottom = Hue(hue + 0.05f, 0.5f, 0.85f);
    const TRgba far = Hue(hue + 0.6f, 0.35f, 0.35f), nearLand = Hue(hue + 0.3f, 0.45f, 0.2f);
    c.Fill(TMmiRect{0, 0, 512, 384}, [&](float u, float v) {
        const float x = u * 512.f, y = v * 384.f;
        // Each ridge has its own range of seeds (17 to 23, 31 to 37, 43 to 49, 59 to 65), so no
        // picture repeats another's outline. The far line stays between 110 and 200 and the near
        // one between 208 and 260, so they do not cross.
        const float farLine =
            200.f - 70.f * Noise1(x / 50.f, uint32_t(17 + index)) - 20.f * Noise1(x / 15.f, uint32_t(31 + index));
        const float nearLine =
            260.f - 40.f * Noise1(x / 70.f, uint32_t(43 + index)) - 12.f * Noise1(x / 19.f, uint32_t(59 + index));
        TRgba colour;
        if (y > nearLine)
            colour = MixRgba(nearLand, Scale(nearLand, 0.4f), (y - nearLine) / 130.f);
        else if (y > farLine)
            colour = MixRgba(far, Scale(far, 0.6f), (y - farLine) / 120.f);
        else
            colour = MixRgba(skyTop, skyBottom, std::pow(y / 250.f, 1.6f));
        // Darkens the finished colour, whichever layer it came from, so the landscape still shows
        // inside the band.
        if (y > 292.f)
            colour = Scale(colour, 0.55f);
        return colour;
    });
    // A sun or moon.
    const float sx = 90.f + 50.f * float(index), sy = 70.f + 8.f * float(index % 3);
    // Its centre moves 50 pixels to the right per picture, from 90 to 390, and is never lower than
    // 86. With a radius of 18 it ends at 104, above the highest far ridge at 110, so drawing it
    // last does not put it in front of a mountain.
    c.Shape(TMmiRect{0, 0, 512, 384}, Hue(hue + 0.12f, 0.3f, 1.f, 0.9f),
            [&](float x, float y) { return DistanceToCircle(x, y, sx, sy, 18.f); });
    c.Frame(TMmiRect{0, 0, 512, 384}, 2, c_GoldDark);
    return c;
}

class CWriter
{
public:
    explicit CWriter(std::string folder) : m_Folder(std::move(folder)) {}

    void Dds(const char* name, const CMmiCanvas& c, TGfxFormat format)
    {
        Check(name, WriteDdsFile(Path(name), c.Bytes(), c.Width(), c.Height(), format));
    }
    void Jpeg(const std::string& name, const CMmiCanvas& c)
    {
        Check(name.c_str(), WriteJpegFile(Path(name.c_str()), c.Bytes(), c.Width(), c.Height(), 85));
    }
    void Bytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // An empty buffer counts as a failure, and the short circuit then keeps an empty file from
        // being written.
        Check(name.c_str(), !bytes.empty() && WriteFileAtomically(Path(name.c_str()), bytes.data(), bytes.size()));
    }
    bool Succeeded() const { return m_Ok; }

private:
    std::string Path(const char* name) const { return m_Folder + "/" + name; }
    void Check(const char* name, bool written)
    {
        if (!written)
        {
            std::fprintf(stderr, "assetgen: cannot write %s\n", name);
            m_Ok = false;
        }
    }

    std::string m_Folder;
    bool m_Ok = true;
};
}  // namespace

bool GenerateMmiPictures(const std::string& folder)
{
    std::error_code error;
    // Creates the folder and its subfolder in one call and does not throw. If that fails, the
    // writes below report it.
    std::filesystem::create_directories(folder + "/CRSRS", error);
    CWriter out(folder);
    // The window pictures need real alpha (translucent panels); icons, pictures and the
    // login background are opaque or clear, which the smaller format holds.
    out.Dds(GetMmiTextureInfo(mtWindow).m_File, PaintTexture(mtWindow), gfDxt5);
    out.Dds(GetMmiTextureInfo(mtIcons).m_File, PaintTexture(mtIcons), gfDxt1);
    out.Dds(GetMmiTextureInfo(mtPictures).m_File, PaintTexture(mtPictures), gfDxt1);
    out.Dds(GetMmiTextureInfo(mtLogin).m_File, PaintTexture(mtLogin), gfDxt1);
    for (int32_t i = 0; i < 7; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "loading%02d.jpg", i);
        out.Jpeg(name, LoadingPicture(i));
    }
    for (const TMmiCursor& cursor : BuildMmiCursors())
    {
        // The length is checked first because size() - 4 would wrap round for a shorter name and
        // substr would throw.
        const bool animated = cursor.m_Name.size() > 4 && cursor.m_Name.substr(cursor.m_Name.size() - 4) == ".ani";
        // Only the chosen builder runs. The still one takes front(), so each cursor needs at least
        // one frame.
        out.Bytes("CRSRS/" + cursor.m_Name,
                  animated ? BuildAniFile(cursor.m_Frames, cursor.m_Jiffies) : BuildCurFile(cursor.m_Frames.front()));
    }
    return out.Succeeded();
}
