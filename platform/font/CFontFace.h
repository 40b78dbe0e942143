#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_font_t hb_font_t;
typedef struct hb_buffer_t hb_buffer_t;

// One glyph of shaped text. Advance and offsets are in 1/64 pixel; the cluster is the index
// of the first UTF-16 unit of the text the glyph stands for.
struct TShapedGlyph
{
    uint32_t m_Glyph = 0;
    uint32_t m_Cluster = 0;
    int32_t m_XAdvance = 0;
    int32_t m_XOffset = 0;
    int32_t m_YOffset = 0;
    bool m_Hidden = false;  // a control character: no ink, no advance
};

// A rasterised glyph: 8-bit coverage, top row first. Left and top place it relative to the
// pen position on the baseline (top counts upwards).
struct TGlyphBitmap
{
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Left = 0;
    int32_t m_Top = 0;
    std::vector<uint8_t> m_Coverage;
};

// A font file opened at one size: FreeType rasterises, HarfBuzz shapes. Owns its FreeType
// library, so faces on different threads share nothing. Not thread-safe itself.
class CFontFace
{
public:
    // Height above 0 is the cell height in pixels (ascent plus descent), below 0 the
    // character height (the em), 0 a default. Width 0 keeps the face's proportions,
    // otherwise it is the average character width. Null (and one log line) on failure.
    static std::unique_ptr<CFontFace> Open(const std::string& path, int height, int width, int weight,
                                           bool italic, bool antialiased);
    ~CFontFace();
    CFontFace(const CFontFace&) = delete;
    CFontFace& operator=(const CFontFace&) = delete;

    int32_t Ascent() const { return m_Ascent; }          // pixels above the baseline
    int32_t LineHeight() const { return m_LineHeight; }  // the cell height
    uint32_t GlyphCount() const;

    // Shapes one run of text; control characters keep their cluster but draw nothing.
    void Shape(std::u16string_view text, std::vector<TShapedGlyph>& glyphs);
    [[nodiscard]] bool Rasterise(uint32_t glyph, TGlyphBitmap& bitmap);

    static constexpr int c_DefaultCellHeight = 16;

private:
    CFontFace() = default;

    FT_Library m_Library = nullptr;
    FT_Face m_Face = nullptr;
    hb_font_t* m_Font = nullptr;
    hb_buffer_t* m_Buffer = nullptr;
    int32_t m_LoadFlags = 0;
    bool m_Antialiased = true;
    bool m_SynthesiseBold = false;
    bool m_SynthesiseItalic = false;
    int32_t m_Ascent = 0;
    int32_t m_LineHeight = 0;
};
