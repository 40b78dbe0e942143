#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/DDialogPage.h"

class CBaseElement;
class DWebView;

// A page of the game's web service inside the info dialog, chosen by a page key of
// MMI/URLS.dat and optionally about an element, whose query then names it; the page's
// title goes to its tab or the dialog's title. Callers with an address of their own (the
// help window) set it before the dialog opens the page.
class FACEPLATE_API DDialogGeneralInfo : public DDialogPage
{
public:
    static constexpr int32_t c_PageKeys = 7;
    static constexpr int32_t c_FirstLoginKey = 4;
    // An id (16 digits), a type name of 24 characters, two 10-digit numbers with their signs.
    static constexpr size_t c_ElementQueryLength = 128;
    static constexpr const char* c_ElementQueryFormat = "ElementID=%I64X&ElementType=%S&PosX=%ld&PosY=%ld";

    // What the last open asked the web view for.
    struct TRequest
    {
        std::u16string m_Address;
        std::u16string m_Query;
        bool m_LoginValues = false;
    };

    DDialogGeneralInfo();
    ~DDialogGeneralInfo() override;                                                                              // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
              int32_t extra2) override;  // 72
    void Refresh() override;             // 73

    // The address and query the next open uses instead of its key's; consumed by it.
    void SetOverrides(std::optional<std::u16string> address, std::optional<std::u16string> query);
    // The page key of a parameter, null outside 0 to 6.
    static const char* PageKey(int32_t parameter);
    // The query that names `element` for the web host, percent-encoded; none (and a log line)
    // when it does not fit.
    static std::optional<std::u16string> ElementQuery(CBaseElement& element);

    DWebView* GetWebView() const { return m_WebView; }
    const TRequest& GetLastRequest() const { return m_Request; }
    const TUniqueID& GetAboutID() const { return m_AboutID; }

protected:
    // Called by Refresh after the title; the map page draws the radar's area here.
    virtual void RefreshMap();
    void InvalidateDialog();

    DWebView* m_WebView = nullptr;  // child

private:
    void UpdateTitle();

    TUniqueID m_AboutID = NullElementID;
    std::optional<std::u16string> m_AddressOverride;
    std::optional<std::u16string> m_QueryOverride;
    TRequest m_Request;
    std::u16string m_EmptyTitle;
};

// The world map page of the web service with the radar's area outlined over it: white, with
// a black line one pixel outside. The map shows 4 cells per pixel around the pregenerated
// world map's centre.
class FACEPLATE_API DDialogMapInfo final : public DDialogGeneralInfo
{
public:
    static constexpr int32_t c_CellsPerPixel = 4;
    static constexpr uint32_t c_Inner = 0xFFFFFFFF;
    static constexpr uint32_t c_Outer = 0xFF000000;

    // A scroll bar as the outline reads it.
    struct TScroll
    {
        int32_t m_Position = 0;
        int32_t m_Page = 0;
        int32_t m_Max = 0;
    };
    struct TPoint
    {
        float m_X = 0.f;
        float m_Y = 0.f;
    };
    using TOutline = std::array<TPoint, 5>;

    DDialogMapInfo();
    ~DDialogMapInfo() override;                                                                                  // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnRender(bool intoTexture) override;                                                                    // 71

    // The radar's square (centre, texture size, cells across) in page pixels of a map page
    // `width` x `height` scrolled by `h` and `v` around the map centre; corners outside the
    // shown part lie on its nearest edge. The fifth point repeats the first.
    static TOutline Outline(const TScroll& h, const TScroll& v, int32_t width, int32_t height, int32_t centreX,
                            int32_t centreY, int32_t radarX, int32_t radarY, int32_t textureSize, int32_t across);
    TOutline GetOutline() const;

protected:
    void RefreshMap() override;

private:
    TOutline m_Outline{};  // under m_Lock
};
