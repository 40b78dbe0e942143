/*
 * Computes the sample textures texel by texel from hash noise and formulas and writes them, with
 * two small text files and the sample models, into one folder. Most pictures are a shading
 * function of (u, v) that Draw evaluates at every texel; the sheets and atlases loop over their
 * texels themselves because the cell decides the content. Both ways end in Pack, which makes the
 * 32-bit texel, and in CWriter, which picks the file format. A failed write does not stop the run:
 * CWriter remembers it and GenerateSampleMedia returns it at the end.
 */
#include "tools/assetgen/AssetGen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/files/CPathResolver.h"
#include "platform/image/ImageWriters.h"
#include "platform/image/PngWriter.h"
#include "tools/assetgen/AssetModels.h"

namespace
{
// A8R8G8B8 pixels, top row first.
struct TPicture
{
    uint32_t m_Width;
    uint32_t m_Height;
    std::vector<uint32_t> m_Pixels;

    // The product is formed in size_t so that it does not wrap at 32 bits. Texels start as 0,
    // which is transparent black.
    TPicture(uint32_t width, uint32_t height) : m_Width(width), m_Height(height), m_Pixels(size_t(width) * height) {}
    // On a little-endian machine each texel reads as blue, green, red, alpha. The pointer is good
    // only while the picture lives and its pixel vector is not resized.
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(m_Pixels.data()); }
};

struct TColour
{
    float r, g, b, a;
};

// Clamps before rounding, so shading functions may overshoot [0, 1] without one channel spilling
// into the next. Red 1, green 0.5, blue 0 and alpha 1 give 0xFFFF8000, as 127.5 rounds up to 128.
uint32_t Pack(const TColour& c)
{
    auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Mixes alpha along with the colour. The weight t is not clamped, so a value outside [0, 1]
// extrapolates and is cut off only in Pack.
TColour Mix(const TColour& a, const TColour& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Integer hash noise: the same numbers on every machine.
float Lattice(int32_t x, int32_t y, uint32_t seed)
{
    // Unsigned arithmetic wraps in a defined way, so negative coordinates and overflowing products
    // are fine here. Changing any constant changes every noisy picture.
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return float(h & 0xFFFFu) / 65535.f;
}

// Smooth value noise that tiles every `period` lattice cells.
float Noise(float x, float y, int32_t period, uint32_t seed)
{
    // Rounds down rather than towards zero, so -0.25 lies in cell -1 at fraction 0.75. Water needs
    // this, as it passes negative v for its second layer.
    const int32_t x0 = int32_t(std::floor(x));
    const int32_t y0 = int32_t(std::floor(y));
    const float fx = x - float(x0);
    const float fy = y - float(y0);
    // The curve has zero slope at 0 and 1, which hides the borders between cells; a fraction of
    // 0.25 becomes 0.15625.
    const float sx = fx * fx * (3.f - 2.f * fx);
    const float sy = fy * fy * (3.f - 2.f * fy);
    auto at = [&](int32_t ix, int32_t iy) {
        // The remainder of a negative number is negative in C++, hence the second one: with period
        // 4, -1 becomes 3 and 4 becomes 0. The last cell thus blends into the first, and that
        // makes the noise tile.
        return Lattice(((ix % period) + period) % period, ((iy % period) + period) % period, seed);
    };
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Four octaves that tile over the unit square; about [0, 1].
float Fractal(float u, float v, uint32_t seed)
{
    float sum = 0.f;
    float weight = 0.5f;
    int32_t period = 4;
    for (int32_t octave = 0; octave < 4; ++octave)
    {
        // The period doubles together with the scale of u and v, so each octave still spans a
        // whole number of its periods over the unit square. The octave is added to the seed to
        // give each layer a lattice of its own.
        sum += weight * Noise(u * float(period), v * float(period), period, seed + uint32_t(octave));
        weight *= 0.5f;
        period *= 2;
    }
    // The weights 0.5, 0.25, 0.125 and 0.0625 add up to 0.9375; dividing by that brings the range
    // back to 0 to 1.
    return sum / 0.9375f;
}

// Calls shade at the texel centres, row by row from the top: at size 64 the first texel gets u = v
// = 0.5 / 64. Neither coordinate ever reaches 0 or 1.
TPicture Draw(uint32_t size, const std::function<TColour(float u, float v)>& shade)
{
    TPicture picture(size, size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            picture.m_Pixels[size_t(y) * size + x] =
                Pack(shade((float(x) + 0.5f) / float(size), (float(y) + 0.5f) / float(size)));
    return picture;
}

// Joins file names to one folder and gathers the results of all writes in a single flag, so that
// callers need to ask only once, after the last file.
class CWriter
{
public:
    explicit CWriter(std::string folder) : m_Folder(std::move(folder)) {}

    void Png(const char* name, const TPicture& p) { Check(name, WritePngFile(Path(name), p.Bytes(), p.m_Width, p.m_Height, size_t(p.m_Width) * 4, true)); }
    void Jpeg(const char* name, const TPicture& p) { Check(name, WriteJpegFile(Path(name), p.Bytes(), p.m_Width, p.m_Height, 90)); }
    void Bmp(const char* name, const TPicture& p) { Check(name, WriteBmpFile(Path(name), p.Bytes(), p.m_Width, p.m_Height)); }
    void Tga(const char* name, const TPicture& p) { Check(name, WriteTgaFile(Path(name), p.Bytes(), p.m_Width, p.m_Height)); }
    void Dds(const char* name, const TPicture& p, TGfxFormat format)
    {
        Check(name, WriteDdsFile(Path(name), p.Bytes(), p.m_Width, p.m_Height, format));
    }
    void Text(const char* name, const std::string& text)
    {
        Check(name, WriteFileAtomically(Path(name), text.data(), text.size()));
    }
    void Bytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        Check(name.c_str(), WriteFileAtomically(Path(name.c_str()), bytes.data(), bytes.size()));
    }
    bool Succeeded() const { return m_Ok; }

private:
    std::string Path(const char* name) const { return m_Folder + "/" + name; }
    // Only ever clears the flag, so a later success cannot hide an earlier failure.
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

// Affiliation tints: neutral, own, friend, foe.
const TColour c_Tints[4] = {{0.75f, 0.72f, 0.66f, 1.f}, {0.25f, 0.75f, 0.30f, 1.f}, {0.25f, 0.45f, 0.90f, 1.f}, {0.85f, 0.20f, 0.18f, 1.f}};

// A unit's skin: noisy cloth in the affiliation's colour with stitched bands.
TPicture UnitSkin(const TColour& tint, uint32_t seed)
{
    return Draw(64, [&](float u, float v) {
        const float n = Fractal(u, v, seed);
        // Eight bands over 64 rows are 8 rows each, and the first row of each lies at fraction
        // 0.0625, the next at 0.1875. The limit of 0.12 therefore picks a single row as the
        // stitching.
        const bool band = std::fmod(v * 8.f, 1.f) < 0.12f;
        TColour c = Mix(TColour{tint.r * 0.55f, tint.g * 0.55f, tint.b * 0.55f, 1.f}, tint, n);
        return band ? Mix(c, TColour{0.15f, 0.12f, 0.1f, 1.f}, 0.6f) : c;
    });
}

// A building's walls: bricks with mortar, roof stripe in the affiliation's colour.
TPicture HouseSkin(const TColour& tint, uint32_t seed)
{
    return Draw(64, [&](float u, float v) {
        if (v < 0.25f)
            return Mix(tint, TColour{0.1f, 0.1f, 0.1f, 1.f}, 0.3f * Fractal(u, v, seed));
        // Sixteen courses over the height are 4 rows each, the first of them mortar. Odd courses
        // shift by half a brick, which is 4 texels, so the upright joints do not line up. The top
        // four courses never show, as the roof stripe has already returned.
        const float row = v * 16.f;
        const float shifted = u * 8.f + (int32_t(row) % 2 ? 0.5f : 0.f);
        const bool mortar = std::fmod(row, 1.f) < 0.15f || std::fmod(shifted, 1.f) < 0.08f;
        const float n = Fractal(u, v, seed + 7);
        return mortar ? TColour{0.8f, 0.78f, 0.72f, 1.f} : Mix(TColour{0.55f, 0.25f, 0.18f, 1.f}, TColour{0.75f, 0.40f, 0.28f, 1.f}, n);
    });
}

// A ring on transparent ground.
TPicture Ring(const TColour& colour, float inner, float outer, bool glow)
{
    return Draw(64, [&](float u, float v) {
        // The radius is 0 in the centre, 1 at the middle of each side and about 1.41 in the
        // corners, so inner and outer are fractions of half the picture.
        const float r = std::hypot(u - 0.5f, v - 0.5f) * 2.f;
        float alpha = 0.f;
        // Alpha is 1 midway between inner and outer and 0.6 at both edges. With glow it also rises
        // with the square of the radius, from 0 in the centre to 0.35 just inside the ring.
        if (r >= inner && r <= outer)
            alpha = 1.f - std::fabs((r - inner) / (outer - inner) * 2.f - 1.f) * 0.4f;
        else if (glow && r < inner)
            alpha = 0.35f * (r / inner) * (r / inner);
        // Transparent texels keep the ring's colour, so filtering along its edge does not mix in
        // black.
        return TColour{colour.r, colour.g, colour.b, alpha};
    });
}

TPicture Water(int32_t frame)
{
    const float phase = float(frame) / 8.f;
    return Draw(64, [&](float u, float v) {
        // Two noise layers drifting in opposite directions, so the loop closes after 8 frames.
        const float a = Fractal(u + phase, v, 31);
        const float b = Fractal(u, v - phase, 47);
        // One step of the phase from 0 to 1 is two whole waves, as is one step of u or v, so the
        // ripple tiles and closes its loop like the noise. The weights 0.45, 0.35 and 0.2 below
        // add up to 1.
        const float ripple = 0.5f + 0.5f * std::sin((u + v + phase) * 6.2831853f * 2.f);
        const float t = 0.45f * a + 0.35f * b + 0.2f * ripple;
        return Mix(TColour{0.05f, 0.18f, 0.35f, 0.85f}, TColour{0.35f, 0.65f, 0.85f, 0.85f}, t);
    });
}
// Metal on the left half (blades, heads), leather and wood on the right (grips, shafts).
TPicture MetalSkin()
{
    return Draw(64, [](float u, float v) {
        if (u < 0.5f)
        {
            const float sheen = 0.5f + 0.5f * std::cos((v - 0.3f) * 6.2831853f);
            return Mix(TColour{0.45f, 0.47f, 0.5f, 1.f}, TColour{0.85f, 0.87f, 0.9f, 1.f}, sheen * 0.8f + 0.2f * Fractal(u, v, 131));
        }
        // Twelve waves along v make the grain; the noise shifts them by up to one wave, which
        // bends the lines.
        const float grain = 0.5f + 0.5f * std::sin((v * 12.f + Fractal(u, v, 137)) * 6.2831853f);
        return Mix(TColour{0.3f, 0.18f, 0.08f, 1.f}, TColour{0.5f, 0.32f, 0.16f, 1.f}, grain);
    });
}

// Leaves on the top half, bark on the bottom half.
TPicture TreeSkin()
{
    return Draw(64, [](float u, float v) {
        if (v < 0.5f)
            return Mix(TColour{0.08f, 0.3f, 0.08f, 1.f}, TColour{0.3f, 0.6f, 0.2f, 1.f}, Fractal(u, v, 149));
        const float grain = 0.5f + 0.5f * std::sin((u * 10.f + Fractal(u, v, 151) * 2.f) * 6.2831853f);
        return Mix(TColour{0.25f, 0.16f, 0.09f, 1.f}, TColour{0.45f, 0.31f, 0.18f, 1.f}, grain);
    });
}

// Speckled grey stone.
TPicture RockSkin()
{
    return Draw(64, [](float u, float v) {
        const float n = Fractal(u, v, 157);
        return Mix(TColour{0.32f, 0.31f, 0.3f, 1.f}, TColour{0.68f, 0.66f, 0.62f, 1.f}, n);
    });
}

// A line of foam along one edge of the square that fades towards the open water.
TPicture WaveFoam()
{
    return Draw(32, [](float u, float v) {
        const float crest = 0.5f + 0.5f * std::sin((u * 3.f + Fractal(u, v, 163) * 0.5f) * 6.2831853f);
        // Falls from 1 at v = 0 to 0 at v = 0.5, so the lower half is fully transparent. With the
        // crest the alpha is at most 0.85.
        const float edge = std::max(0.f, 1.f - v * 2.f);
        return TColour{0.9f, 0.95f, 1.f, edge * (0.35f + 0.5f * crest)};
    });
}

// Planks inside an iron rim with a boss in the middle.
TPicture ShieldSkin()
{
    return Draw(64, [](float u, float v) {
        const float r = std::hypot(u - 0.5f, v - 0.5f) * 2.f;
        // The corners, with a radius above 1, count as rim too, so the square has no transparent
        // part; a round outline has to come from whatever shape wears it.
        if (r > 0.85f || r < 0.2f)
            return Mix(TColour{0.35f, 0.35f, 0.38f, 1.f}, TColour{0.7f, 0.7f, 0.72f, 1.f}, Fractal(u, v, 157));
        const bool seam = std::fmod(u * 6.f, 1.f) < 0.08f;
        const TColour wood = Mix(TColour{0.45f, 0.28f, 0.12f, 1.f}, TColour{0.62f, 0.42f, 0.2f, 1.f}, Fractal(u, v, 163));
        return seam ? Mix(wood, TColour{0.1f, 0.06f, 0.03f, 1.f}, 0.6f) : wood;
    });
}

// Cloth of the side's colour with a pale diamond; the pole strip on the right.
TPicture BannerSkin(const TColour& tint)
{
    return Draw(64, [&](float u, float v) {
        if (u >= 0.9f)
            return TColour{0.4f, 0.27f, 0.13f, 1.f};
        // The cloth takes only 0.9 of the width, so u is stretched back to centre the diamond on
        // the cloth at u = 0.45. The sum of the two distances, rather than their hypotenuse, gives
        // the straight sides.
        const float diamond = std::fabs(u / 0.9f - 0.5f) + std::fabs(v - 0.5f);
        const TColour cloth = Mix(TColour{tint.r * 0.6f, tint.g * 0.6f, tint.b * 0.6f, 1.f}, tint, Fractal(u, v, 167));
        return diamond < 0.25f ? Mix(cloth, TColour{0.95f, 0.92f, 0.8f, 1.f}, 0.8f) : cloth;
    });
}

// A chevron pointing up, on transparent ground.
TPicture PathMarker()
{
    return Draw(32, [](float u, float v) {
        const float x = std::fabs(u - 0.5f);
        // The line starts at v = 0.25 in the middle and falls by 1.2 per unit to the side,
        // reaching 0.73 at x = 0.4. Alpha fades to 0 at a vertical distance of 0.125 from it.
        const float distance = std::fabs((v - 0.25f) - x * 1.2f);
        const float alpha = v > 0.2f && v < 0.85f && x < 0.4f ? std::clamp(1.f - distance * 8.f, 0.f, 1.f) : 0.f;
        return TColour{1.f, 0.9f, 0.3f, alpha};
    });
}

// A ring with four ticks: where an order goes.
TPicture TargetMarker()
{
    return Draw(64, [](float u, float v) {
        const float dx = u - 0.5f, dy = v - 0.5f;
        const float r = std::hypot(dx, dy) * 2.f;
        const bool ring = r > 0.6f && r < 0.72f;
        // A tick lies near either axis and shows only between the radii 0.3 and 0.95, so it
        // crosses the ring but leaves the centre open.
        const bool tick = (std::fabs(dx) < 0.025f || std::fabs(dy) < 0.025f) && r > 0.3f && r < 0.95f;
        return TColour{0.95f, 0.25f, 0.2f, ring || tick ? 0.9f : 0.f};
    });
}

// The particle sheet: cells 0 to 15 an eighth of the sheet (two rows of eight at the top),
// cells 16 to 207 a sixteenth (twelve rows of sixteen below). Each cell a soft blob, spark
// or ring of its own colour; cell 14, the smoke emitter's puff, a white blob its colours tint.
TPicture ParticleSheet()
{
    constexpr uint32_t c_Size = 256;
    TPicture sheet(c_Size, c_Size);
    // Returns the cell's number and sets u and v within the cell. The texel (200, 40) lies in the
    // second large row: 1 * 8 + 6 is cell 14 at (0.25, 0.25). The texel (20, 64) is in the first
    // small row: 16 + 0 + 1 is cell 17.
    auto cellOf = [](uint32_t x, uint32_t y, float& u, float& v) {
        if (y < c_Size / 4)
        {
            u = float(x % 32) / 32.f;
            v = float(y % 32) / 32.f;
            return int32_t((y / 32) * 8 + x / 32);
        }
        u = float(x % 16) / 16.f;
        v = float(y % 16) / 16.f;
        return int32_t(16 + (y - c_Size / 4) / 16 * 16 + x / 16);
    };
    for (uint32_t y = 0; y < c_Size; ++y)
        for (uint32_t x = 0; x < c_Size; ++x)
        {
            float u = 0.f, v = 0.f;
            const int32_t cell = cellOf(x, y, u, v);
            const float dx = u - 0.5f + 0.5f / 32.f, dy = v - 0.5f + 0.5f / 32.f;
            // Capped at 1 because the blob's squared falloff would otherwise rise again in the
            // corners of the cell, where the radius goes beyond 1.
            const float r = std::min(1.f, std::hypot(dx, dy) * 2.f);
            const float hue = float(cell % 7) / 7.f;
            constexpr int32_t c_SmokeCell = 14;
            const TColour colour = cell == c_SmokeCell ? TColour{1.f, 1.f, 1.f, 1.f}
                                                       : TColour{0.5f + 0.5f * std::cos(6.2831853f * hue),
                                                                 0.5f + 0.5f * std::cos(6.2831853f * (hue - 0.33f)),
                                                                 0.5f + 0.5f * std::cos(6.2831853f * (hue - 0.67f)), 1.f};
            float alpha = 0.f;
            // 14 % 3 is 2, which would make the smoke cell a ring, so it is sent to the blob by
            // hand.
            switch (cell == c_SmokeCell ? 0 : cell % 3)
            {
            case 0:  // soft blob
                alpha = (1.f - r) * (1.f - r);
                break;
            case 1:  // four-pointed spark
                alpha = std::clamp(1.f - r * 1.5f - std::min(std::fabs(dx), std::fabs(dy)) * 6.f, 0.f, 1.f);
                break;
            default:  // ring
                alpha = std::clamp(1.f - std::fabs(r - 0.6f) * 6.f, 0.f, 1.f);
                break;
            }
            sheet.m_Pixels[size_t(y) * c_Size + x] = Pack({colour.r, colour.g, colour.b, alpha});
        }
    return sheet;
}
}  // namespace

namespace
{
// The ground tiles: 8 x 8 terrain types of 32 x 32 texels at a pitch of 1/8, each tile four
// variants (its quarters in u and v) of the type's colour with their own noise.
TPicture TerrainAtlas()
{
    constexpr uint32_t c_Size = 256;
    const TColour dark[4] = {{0.16f, 0.38f, 0.12f, 1.f}, {0.45f, 0.36f, 0.22f, 1.f}, {0.5f, 0.5f, 0.52f, 1.f}, {0.7f, 0.62f, 0.4f, 1.f}};
    const TColour light[4] = {{0.42f, 0.66f, 0.24f, 1.f}, {0.62f, 0.5f, 0.32f, 1.f}, {0.72f, 0.72f, 0.74f, 1.f}, {0.92f, 0.84f, 0.6f, 1.f}};
    TPicture picture(c_Size, c_Size);
    for (uint32_t y = 0; y < c_Size; ++y)
        for (uint32_t x = 0; x < c_Size; ++x)
        {
            // The texel (40, 70) gives type 2 * 8 + 1 = 17 and variant 0. Its colours are those of
            // 17 % 4 = 1, and as 17 / 4 = 4 is even it gets the darker shade of 0.85.
            const uint32_t type = (y / 32) * 8 + x / 32;
            const uint32_t variant = ((y % 32) / 16) * 2 + (x % 32) / 16;
            // Both run over a full unit in each 16-texel quarter, so the noise wraps within the
            // quarter and each variant tiles on its own.
            const float u = float(x % 16) / 16.f, v = float(y % 16) / 16.f;
            const float n = Fractal(u, v, 101 + type * 4 + variant);
            const float shade = 0.85f + 0.15f * float((type / 4) % 2);
            TColour c = Mix(dark[type % 4], light[type % 4], n);
            c.r *= shade;
            c.g *= shade;
            c.b *= shade;
            picture.m_Pixels[size_t(y) * c_Size + x] = Pack(c);
        }
    return picture;
}

// The blend masks: 16 x 16 masks of 16 x 16 texels; the column is the mask of the corners an
// overlay covers (bit 0 (0, 0), 1 (1, 0), 2 (0, 1), 3 (1, 1)), the row how soft its edge is.
TPicture TerrainAlphaMasks()
{
    constexpr uint32_t c_Size = 256;
    TPicture picture(c_Size, c_Size);
    for (uint32_t y = 0; y < c_Size; ++y)
        for (uint32_t x = 0; x < c_Size; ++x)
        {
            const uint32_t mask = x / 16;
            const uint32_t row = y / 16;
            const float u = (float(x % 16) + 0.5f) / 16.f, v = (float(y % 16) + 0.5f) / 16.f;
            const auto bit = [mask](uint32_t corner) { return (mask >> corner) & 1u ? 1.f : 0.f; };
            // Blends the four corner bits across the cell. Mask 5 sets the two left corners, so
            // its value is 1 - u on every line: covered on the left, fading to the right.
            const float top = bit(0) + (bit(1) - bit(0)) * u;
            const float bottom = bit(2) + (bit(3) - bit(2)) * u;
            float a = top + (bottom - top) * v;
            // Harder edges further down, a little noise on the rough rows.
            const float sharpness = 1.f + float(row) * 0.6f;
            // Stretches the contrast around 0.5, so the edge's middle stays in place while it
            // hardens. In row 5 the factor is 4 and a value of 0.6 becomes 0.9. From row 8 on the
            // noise moves the result by up to 0.15 either way.
            a = std::clamp((a - 0.5f) * sharpness + 0.5f + (row >= 8 ? (Fractal(u, v, 7 + row) - 0.5f) * 0.3f : 0.f),
                           0.f, 1.f);
            // Pins the full and the empty mask to exactly 1 and 0, independent of sharpness and
            // noise, so a fully covered tile has no holes and an uncovered one no specks.
            if (mask == 15)
                a = 1.f;
            else if (mask == 0)
                a = 0.f;
            picture.m_Pixels[size_t(y) * c_Size + x] = Pack({1.f, 1.f, 1.f, a});
        }
    return picture;
}
}  // namespace

bool GenerateSampleMedia(const std::string& folder)
{
    std::error_code error;
    // This overload reports through error instead of throwing. A folder that could not be made
    // shows up in the writes that fail below.
    std::filesystem::create_directories(folder, error);
    CWriter out(folder);

    // Model texture sets: variants by index, and variants by suffix.
    out.Png("SampleUnit.png", UnitSkin(c_Tints[0], 11));
    const char* unitNames[3] = {"SampleUnit-1.png", "SampleUnit-2.png", "SampleUnit-3.png"};
    // The tint index is i + 1 because 0 is the neutral tint of the plain file. The seed stays the
    // same, so the variants differ in colour and not in weave.
    for (int32_t i = 0; i < 3; ++i)
        out.Png(unitNames[i], UnitSkin(c_Tints[i + 1], 11));
    out.Png("SampleHouse.png", HouseSkin(c_Tints[0], 23));
    // The order of the suffixes has to follow c_Tints from entry 1 on: own, friend, foe.
    const char* houseNames[3] = {"SampleHouse-self.png", "SampleHouse-friend.png", "SampleHouse-foe.png"};
    for (int32_t i = 0; i < 3; ++i)
        out.Png(houseNames[i], HouseSkin(c_Tints[i + 1], 23));

    // The view's textures.
    out.Png("Shadow.png", Draw(64, [](float u, float v) {
                const float r = std::min(1.f, std::hypot(u - 0.5f, v - 0.5f) * 2.f);
                return TColour{0.f, 0.f, 0.f, 0.6f * (1.f - r * r)};
            }));
    const TColour green{0.2f, 0.9f, 0.3f, 1.f};
    const TColour highlight{1.f, 0.95f, 0.6f, 1.f};
    out.Png("circle-green.png", Ring(green, 0.78f, 0.95f, false));
    out.Png("circle-highlight.png", Ring(highlight, 0.72f, 0.95f, true));
    const char* greenNames[3] = {"circle-green-1.png", "circle-green-2.png", "circle-green-3.png"};
    const char* highlightNames[3] = {"circle-highlight-1.png", "circle-highlight-2.png", "circle-highlight-3.png"};
    for (int32_t i = 0; i < 3; ++i)
    {
        out.Png(greenNames[i], Ring(c_Tints[i + 1], 0.78f, 0.95f, false));
        out.Png(highlightNames[i], Ring(Mix(c_Tints[i + 1], highlight, 0.5f), 0.72f, 0.95f, true));
    }

    // The animated water.
    out.Text("Water.fca", "[Animation]\r\nTimeMillis=1000\r\nFrames=8\r\nFiles=Water??.png\r\n");
    for (int32_t frame = 0; frame < 8; ++frame)
    {
        char name[16];
        std::snprintf(name, sizeof name, "Water%02d.png", frame);
        out.Png(name, Water(frame));
    }

    // One file of each other format the readers take.
    out.Dds("Rock.dds", Draw(64, [](float u, float v) {
                const float n = Fractal(u, v, 59);
                return Mix(TColour{0.3f, 0.3f, 0.32f, 1.f}, TColour{0.62f, 0.6f, 0.58f, 1.f}, n);
            }),
            gfDxt1);
    // Alpha runs from 0.25 to 0.85 here. DXT1 can hold no more than one bit of alpha, so this
    // picture needs DXT5, while the opaque rock does not.
    out.Dds("Glass.dds", Draw(64, [](float u, float v) {
                const float stripe = 0.5f + 0.5f * std::sin((u * 2.f + v) * 6.2831853f * 3.f);
                return TColour{0.6f, 0.85f, 0.95f, 0.25f + 0.6f * stripe};
            }),
            gfDxt5);
    out.Jpeg("Sand.jpg", Draw(64, [](float u, float v) {
                 const float dunes = 0.5f + 0.5f * std::sin((v * 3.f + Fractal(u, v, 71) * 0.6f) * 6.2831853f);
                 return Mix(TColour{0.76f, 0.66f, 0.45f, 1.f}, TColour{0.9f, 0.82f, 0.6f, 1.f}, dunes);
             }));
    out.Bmp("Grass.bmp", Draw(64, [](float u, float v) {
                const float n = Fractal(u, v, 83);
                return Mix(TColour{0.16f, 0.38f, 0.12f, 1.f}, TColour{0.42f, 0.66f, 0.24f, 1.f}, n);
            }));
    out.Tga("Bark.tga", Draw(64, [](float u, float v) {
                const float grain = 0.5f + 0.5f * std::sin((u * 10.f + Fractal(u, v, 97) * 2.f) * 6.2831853f);
                return Mix(TColour{0.25f, 0.16f, 0.09f, 1.f}, TColour{0.45f, 0.31f, 0.18f, 1.f}, grain);
            }));
    out.Text("Dirt.ref", "[Reference]\r\nFile=Sand\r\n");

    // The models and their textures; flat squares take their texture by the model's name.
    out.Png("SampleMetal.png", MetalSkin());
    out.Png("SampleTree.png", TreeSkin());
    out.Png("SampleRock.png", RockSkin());
    out.Png("Wave.png", WaveFoam());
    out.Png("SampleShield.png", ShieldSkin());
    out.Png("SampleBanner.png", BannerSkin(c_Tints[0]));
    const char* bannerNames[3] = {"SampleBanner-1.png", "SampleBanner-2.png", "SampleBanner-3.png"};
    for (int32_t i = 0; i < 3; ++i)
        out.Png(bannerNames[i], BannerSkin(c_Tints[i + 1]));
    out.Png("Terrains.png", TerrainAtlas());
    out.Png("TerrainAlpha.png", TerrainAlphaMasks());
    out.Png("PathMarker.png", PathMarker());
    out.Png("TargetMarker.png", TargetMarker());
    out.Png("Particles.png", ParticleSheet());
    for (const TSampleModel& model : BuildSampleModels())
        out.Bytes(model.m_Name, model.m_Bytes);
    return out.Succeeded();
}
