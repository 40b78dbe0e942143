#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/GfxDeviceTypes.h"
#include "platform/font/CGlyphAtlas.h"
#include "platform/font/CTextLayout.h"
#include "platform/font/FontFaceResolver.h"
#include "platform/font/FontFormat.h"

class CFontFace;
class CGfxDevice;
class CGfxTexture;

// A font drawn through the device: text is shaped, its glyphs rasterised once into atlas
// textures (managed pool, so they outlive a reset) and drawn as pre-transformed textured
// quads, one draw per atlas page. Drawing leaves the device's states as it found them.
// Reference-counted like the device's resources: the creator holds the first reference.
// The device must outlive the font. One caller at a time (the window code holds its text
// lock); each draw holds the device lock throughout.
class CGfxFont
{
public:
    // Height above 0 is the cell height in pixels, below 0 the character height, 0 a
    // default. Weights from 600 on are bold. Character set, output precision and pitch and
    // family are accepted for the callers' sake; the face name alone picks the file.
    // Quality 3 (non-antialiased) draws hard-edged glyphs. Mip levels 0 means a full chain.
    // grInvalidCall, with a log line and no font, when no font file can be opened.
    [[nodiscard]] static TGfxResult Create(CGfxDevice& device, int32_t height, uint32_t width, uint32_t weight,
                                           uint32_t mipLevels, bool italic, uint32_t charSet,
                                           uint32_t outputPrecision, uint32_t quality, uint32_t pitchAndFamily,
                                           std::u16string_view faceName, CGfxFont** font,
                                           std::string_view fontFolder = c_DefaultFontFolder);
    CGfxFont(const CGfxFont&) = delete;
    CGfxFont& operator=(const CGfxFont&) = delete;

    uint32_t AddRef();
    uint32_t Release();  // the count left; 0 destroys the font

    // Draws the text into the rectangle (clipped to it unless DT_NOCLIP) in the ARGB colour
    // and returns the text's height in pixels. With DT_CALCRECT nothing is drawn: the
    // rectangle's right and bottom are moved to bound the text. 0 for an empty text or
    // when the device refused a draw.
    int32_t DrawText(std::u16string_view text, TGfxRect& rect, uint32_t format, uint32_t argb);

    // The device is lost, or was reset. The atlas lives in the managed pool, so neither
    // loses glyphs; a draw while the device is lost draws nothing.
    void OnLostDevice();
    void OnResetDevice();

    int32_t GetHeight() const;  // the cell height in pixels
    int32_t GetAtlasPageCount() const { return m_Atlas.PageCount(); }
    uint32_t GetRasterisedGlyphCount() const { return m_RasterisedGlyphs; }
    CGfxTexture* GetAtlasTexture(int32_t page) const { return m_Pages[page]; }  // not counted
    int32_t GetAtlasPageSize() const { return m_Atlas.PageSize(); }

    static constexpr uint32_t c_NonAntialiasedQuality = 3;

private:
    struct TVertex
    {
        float m_X, m_Y, m_Z, m_Rhw;
        uint32_t m_Diffuse;
        float m_U, m_V;
    };

    CGfxFont(CGfxDevice& device, std::unique_ptr<CFontFace> face, int32_t pageSize, uint32_t mipLevels);
    ~CGfxFont();
    // Rasterises what the atlas lacks; false when a page texture could not be made.
    [[nodiscard]] bool PrepareGlyphs();
    [[nodiscard]] bool UploadPages();
    void AddQuad(const TAtlasGlyph& glyph, int32_t x, int32_t y, const TGfxRect* clip, uint32_t argb);
    [[nodiscard]] bool DrawBatches();

    CGfxDevice& m_Device;  // not owned
    std::unique_ptr<CFontFace> m_Face;
    CGlyphAtlas m_Atlas;
    CTextLayout m_Layout;
    uint32_t m_MipLevels;
    std::vector<CGfxTexture*> m_Pages;            // one reference each
    std::vector<std::vector<TVertex>> m_Batches;  // per page, reused between draws
    uint32_t m_RasterisedGlyphs = 0;
    std::atomic<uint32_t> m_RefCount{1};
    bool m_Lost = false;
};
