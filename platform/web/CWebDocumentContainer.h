#pragma once
#include <litehtml/litehtml.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font/CFontFace.h"
#include "platform/font/FontFaceResolver.h"
#include "platform/image/Image.h"
#include "platform/web/WebPicture.h"

// One page laid out by litehtml and drawn by us into a picture in memory: backgrounds,
// borders, list markers, pictures and text shaped and rasterised by the text layer. It
// fetches nothing itself: the pictures a page names are handed out as requests and come
// back decoded through AddImage. Scripts are never run. Owner's thread only.
class CWebDocumentContainer final : public litehtml::document_container
{
public:
    explicit CWebDocumentContainer(std::string fontFolder = c_DefaultFontFolder);
    ~CWebDocumentContainer();
    CWebDocumentContainer(const CWebDocumentContainer&) = delete;
    CWebDocumentContainer& operator=(const CWebDocumentContainer&) = delete;

    // Parses a page that came from `url` (its base for relative references) and lays it
    // out at the view's size; what litehtml cannot make sense of is left out.
    void Load(std::string_view html, std::string_view url);
    void Clear();  // no page (about:blank)
    bool HasDocument() const { return m_Document != nullptr; }

    void SetViewSize(int32_t width, int32_t height);  // lays the page out again
    void Render();                                    // after AddImage changed sizes
    // The view's part of the page, scrolled by (scrollX, scrollY), into the picture.
    void Draw(TWebPicture& picture, int32_t scrollX, int32_t scrollY);

    int32_t DocumentWidth() const;
    int32_t DocumentHeight() const;
    const std::string& Title() const { return m_Title; }  // UTF-8, blanks collapsed
    const std::string& BaseUrl() const { return m_BaseUrl; }

    // Pictures the page asked for since the last call, as absolute addresses, each once.
    std::vector<std::string> TakeImageRequests();
    // A decoded A8R8G8B8 picture for an address handed out by TakeImageRequests.
    void AddImage(const std::string& url, TImage image);

    // Page coordinates; client coordinates are the view's (fixed elements use them).
    bool HasElementAt(int32_t x, int32_t y, int32_t clientX, int32_t clientY) const;
    // Clicks the element under the point; false when there is none. A link it follows
    // is handed out by TakeLinkClick, never followed from inside the click.
    bool ClickAt(int32_t x, int32_t y, int32_t clientX, int32_t clientY);
    std::string TakeLinkClick();
    // True when the page's look changed under the pointer (hover styles).
    bool MouseOver(int32_t x, int32_t y, int32_t clientX, int32_t clientY);

    static constexpr size_t c_MaxImages = 64;  // per page
    static constexpr int c_MaxFontSize = 256;  // pixels; larger sizes are clamped

    // litehtml::document_container
    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr font) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                        litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                      bool root) override;
    void set_caption(const litehtml::tchar_t* caption) override;
    void set_base_url(const litehtml::tchar_t* base_url) override;
    void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
    void set_cursor(const litehtml::tchar_t* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
                                                      const litehtml::string_map& attributes,
                                                      const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

private:
    // One face at one size, shared by every font handle that asks for it.
    struct TFace
    {
        std::unique_ptr<CFontFace> m_Face;
        std::map<uint32_t, TGlyphBitmap> m_Glyphs;
    };
    struct TFont
    {
        TFace* m_Face = nullptr;  // not owned: in m_Faces
        uint32_t m_Decoration = 0;
        int32_t m_Size = 0;
        int32_t m_XHeight = 0;
    };
    struct TImageEntry
    {
        bool m_Loaded = false;
        TImage m_Image;
    };

    TFace* FindFace(const std::string& family, int size, bool bold, bool italic);
    std::string ImageUrl(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl) const;
    const TImage* LoadedImage(const std::string& url) const;
    TWebClip CurrentClip(const TWebPicture& picture) const;
    static TWebPicture* Target(litehtml::uint_ptr hdc);

    std::string m_FontFolder;
    litehtml::context m_Context;
    litehtml::document::ptr m_Document;
    std::string m_PageUrl;
    std::string m_BaseUrl;
    std::string m_Title;
    std::string m_LinkClick;
    int32_t m_ViewWidth = 0;
    int32_t m_ViewHeight = 0;

    std::map<std::string, std::string> m_FamilyPaths;       // "family|bold|italic" -> font file
    std::map<std::string, std::unique_ptr<TFace>> m_Faces;  // "file|size|bold|italic"
    std::set<TFont*> m_Fonts;                               // handles given to litehtml
    std::map<std::string, TImageEntry> m_Images;
    std::vector<std::string> m_ImageRequests;
    bool m_ImageLimitLogged = false;
    std::vector<TShapedGlyph> m_Shaped;  // shaping buffer of text_width and draw_text
    std::vector<TWebClip> m_Clips;
};
