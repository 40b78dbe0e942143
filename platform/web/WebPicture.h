#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct TImage;

// The page's picture in memory: rows top first, tightly packed, 4 bytes a pixel stored
// B, G, R, A (the device's A8R8G8B8 words), so it uploads into an X8R8G8B8 texture row by
// row. Alpha stays 255: the page is opaque.
struct TWebPicture
{
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    std::vector<uint8_t> m_Pixels;

    size_t Pitch() const { return size_t(m_Width) * 4; }
    void Resize(uint32_t width, uint32_t height);
    void Fill(uint32_t argb);
    uint32_t PixelAt(uint32_t x, uint32_t y) const;  // 0xAARRGGBB; 0 outside
};

// A drawing area in picture pixels: left and top inside, right and bottom outside.
struct TWebClip
{
    int32_t m_Left = 0;
    int32_t m_Top = 0;
    int32_t m_Right = 0;
    int32_t m_Bottom = 0;

    bool IsEmpty() const { return m_Right <= m_Left || m_Bottom <= m_Top; }
    TWebClip Intersect(const TWebClip& other) const;
    static TWebClip FromRect(int32_t x, int32_t y, int32_t width, int32_t height);
};

// Drawing primitives over a picture, each limited to the clip (and the picture). Colours
// are 0xAARRGGBB and blend by their alpha; coordinates may lie anywhere, far outside too.
void WebFillRect(TWebPicture& picture, const TWebClip& clip, int32_t x, int32_t y, int32_t width,
                 int32_t height, uint32_t argb);
// 8-bit coverage rows (width bytes each) scale the colour's alpha.
void WebBlendCoverage(TWebPicture& picture, const TWebClip& clip, int32_t x, int32_t y, const uint8_t* coverage,
                      int32_t width, int32_t height, uint32_t argb);
void WebFillEllipse(TWebPicture& picture, const TWebClip& clip, int32_t x, int32_t y, int32_t width,
                    int32_t height, uint32_t argb, bool ringOnly);
// An A8R8G8B8 image scaled to width x height at (x, y), repeated across the clip along
// the axes asked for; its alpha blends.
void WebDrawImage(TWebPicture& picture, const TWebClip& clip, const TImage& image, int32_t x, int32_t y,
                  int32_t width, int32_t height, bool repeatX, bool repeatY);
