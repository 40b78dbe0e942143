#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/assetgen/MmiAtlas.h"

// A colour with straight (not premultiplied) alpha, each channel 0 to 1.
struct TRgba
{
    float r = 0.f;
    float g = 0.f;
    float b = 0.f;
    float a = 1.f;
};

TRgba MixRgba(const TRgba& x, const TRgba& y, float t);
TRgba Rgb(uint32_t rgb, float alpha = 1.f);

// An A8R8G8B8 picture (bytes B, G, R, A per pixel, top row first) that the interface pictures
// are painted into: rectangles, gradients, shapes given by a signed distance (drawn with
// smooth edges), a small digit font and the gutters the atlas needs. Not thread-safe; the
// generator owns one per picture.
class CMmiCanvas
{
public:
    CMmiCanvas(uint32_t width, uint32_t height);

    uint32_t Width() const { return m_Width; }
    uint32_t Height() const { return m_Height; }
    const uint8_t* Bytes() const { return m_Bytes.data(); }

    TRgba Get(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y, const TRgba& c);
    // Paints c over the pixel with coverage `coverage` (0 to 1), source-over.
    void Blend(int32_t x, int32_t y, const TRgba& c, float coverage);

    // Calls shade(u, v) with u, v from 0 to 1 across the rectangle, pixel centres, and stores
    // the result.
    void Fill(const TMmiRect& r, const std::function<TRgba(float u, float v)>& shade);
    void FillSolid(const TMmiRect& r, const TRgba& c);
    // Blends `c` where distance(x, y) is at most 0, with a one-pixel soft edge; coordinates
    // are pixels relative to the rectangle's top left.
    void Shape(const TMmiRect& r, const TRgba& c, const std::function<float(float x, float y)>& distance);
    // A rectangular frame `width` pixels wide along the inside of r.
    void Frame(const TMmiRect& r, int32_t width, const TRgba& c);
    // Digits of `value`, 3 x 5 pixels each scaled by `scale`, one scaled pixel apart, with
    // their top left at (x, y); a one-pixel dark outline keeps them readable on any ground.
    void Number(int32_t x, int32_t y, int32_t value, int32_t scale, const TRgba& c);
    static int32_t NumberWidth(int32_t value, int32_t scale);
    // Copies the last column and row of r into the column and row after it.
    void Gutter(const TMmiRect& r);

private:
    uint32_t m_Width;
    uint32_t m_Height;
    std::vector<uint8_t> m_Bytes;
};

// Signed distances (negative inside) for the shapes the pictures are built from.
float DistanceToSegment(float x, float y, float ax, float ay, float bx, float by);
float DistanceToCircle(float x, float y, float cx, float cy, float radius);
float DistanceToBox(float x, float y, float left, float top, float right, float bottom);
// A convex or concave polygon (points in order).
float DistanceToPolygon(float x, float y, const std::vector<float>& points);

// The glyph of a button or sign as a distance in a box of `size` pixels (0 to size).
float GlyphDistance(TMmiGlyph glyph, float x, float y, float size);
