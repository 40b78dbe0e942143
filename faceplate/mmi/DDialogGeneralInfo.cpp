/*
 * Turns a numeric page parameter into a web request and keeps the page's title in step with what
 * the web view reports. Open settles address and query, hands them to the web view and then calls
 * Refresh, which updates the title and runs the RefreshMap hook. The map page uses that hook to
 * compute an outline from the scroll bars and the radar, which OnRender later draws. Computing and
 * drawing meet only in the stored outline, read and written under m_Lock.
 */
#include "faceplate/mmi/DDialogGeneralInfo.h"
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DRadar.h"
#include "faceplate/mmi/DWebView.h"
#include "faceplate/mmi/DrawOutline.h"
#include "faceplate/mmi/MMIUrls.h"
#include "groundwork/logger/CLogger.h"
#include "platform/device/CGfxDevice.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/world/CPregenWorldMap.h"

namespace
{
// The index is the page parameter itself, so the order matters: NamesElement and c_FirstLoginKey
// refer to entries by number, and moving a name would change which pages get an element or login
// values.
constexpr const char* c_PageKeyNames[DDialogGeneralInfo::c_PageKeys] = {
    "None",
    "FirstConnectionInfo",
    "CityData",
    "ControlMap",
    "PlayerMain",
    "ElementChat",
    "PlayerExtra",
};

// CityData, ElementChat and PlayerExtra are the pages whose query carries an element.
bool NamesElement(int32_t parameter)
{
    return parameter == 2 || parameter == 5 || parameter == 6;
}
}  // namespace

DDialogGeneralInfo::DDialogGeneralInfo() = default;

DDialogGeneralInfo::~DDialogGeneralInfo() = default;

const char* DDialogGeneralInfo::PageKey(int32_t parameter)
{
    return parameter >= 0 && parameter < c_PageKeys ? c_PageKeyNames[parameter] : nullptr;
}

bool DDialogGeneralInfo::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DDialogPage::Create(name, flags, rect, parent, id);
    const TGfxRect r = GetRect();
    // The web view is a child, so its area starts at 0,0: a page spanning 100 to 500 gives a child
    // spanning 0 to 400.
    const TGfxRect area{0, 0, r.m_Right - r.m_Left, r.m_Bottom - r.m_Top};
    m_WebView = new DWebView();
    (void)m_WebView->Create(u"WebView", DS_ENABLED | DS_REND2TEXTR, &area, this, 0);
    if (DMMIHandler* mmi = DMMIHandler::GetInstance())
        m_EmptyTitle = mmi->GetText("Clan Empty");
    return made;
}

void DDialogGeneralInfo::SetOverrides(std::optional<std::u16string> address, std::optional<std::u16string> query)
{
    // Each override works alone, and nullopt leaves that part to the page key. A present but empty
    // string still counts: an empty address stops the navigation.
    m_AddressOverride = std::move(address);
    m_QueryOverride = std::move(query);
}

std::optional<std::u16string> DDialogGeneralInfo::ElementQuery(CBaseElement& element)
{
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    const std::string type = types ? types->GetTypeName(element.GetType()) : std::string();
    // An element that is not a CMapLocatedElement is sent with the default-constructed location.
    CMapLocation where;
    if (auto* located = dynamic_cast<CMapLocatedElement*>(&element))
        where = located->GetPosition();
    char16_t text[c_ElementQueryLength + 1] = {};
    // With a 16-digit id, a 24-character type name and two signed 10-digit numbers the text has 97
    // characters, well below the limit of 128.
    const int written = SNPrintfW(text, c_ElementQueryLength, u"ElementID=%I64X&ElementType=%S&PosX=%ld&PosY=%ld",
                                  element.GetUniqueID(), type, where.x, where.y);
    // A cut query would name another element or none: nothing is asked then.
    if (written < 0 || size_t(written) >= c_ElementQueryLength)
    {
        GLog(lmMMI, lsMinor, "Element query of %I64X does not fit %d characters; the page is shown without it\n",
             element.GetUniqueID(), int(c_ElementQueryLength));
        return std::nullopt;
    }
    // Encoding comes after the length check, so the limit applies to the plain text and the
    // encoded query may be longer.
    return EncodeWebQuery(text);
}

void DDialogGeneralInfo::Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
                              int32_t extra2)
{
    DDialogPage::Open(element, nonPlayer, parameter, extra1, extra2);
    m_AboutID = nonPlayer ? nonPlayer->GetUniqueID() : NullElementID;
    const char* key = PageKey(parameter);
    TRequest request;
    if (m_AddressOverride)
        request.m_Address = *m_AddressOverride;
    else if (key)
        request.m_Address = GetMMIUrl(key);
    if (m_QueryOverride)
        request.m_Query = *m_QueryOverride;
    else if (key)
        request.m_Query = GetMMIUrlCommand(key);
    // Cleared even if no navigation follows, so an override cannot leak into the next Open.
    m_AddressOverride.reset();
    m_QueryOverride.reset();
    // The element is appended to an override query as well, since only the parameter decides.
    if (NamesElement(parameter) && nonPlayer)
    {
        if (const std::optional<std::u16string> about = ElementQuery(*nonPlayer))
        {
            if (!request.m_Query.empty())
                request.m_Query += u'&';
            request.m_Query += *about;
        }
    }
    request.m_LoginValues = parameter >= c_FirstLoginKey;
    // Stored before the address check, so GetLastRequest also shows a request that was never sent.
    m_Request = request;
    if (request.m_Address.empty())
        GLog(lmMMI, lsMinor, "Information page %d has no address\n", parameter);
    else if (m_WebView)
        (void)m_WebView->Navigate(request.m_Address, request.m_Query, request.m_LoginValues);
    Refresh();
    InvalidateDialog();
}

void DDialogGeneralInfo::Refresh()
{
    // Without a tab button the title goes to the dialog's own label, so a hidden page must not
    // write there.
    if (GetTabButton() || IsVisible())
        UpdateTitle();
    RefreshMap();
    DDialogPage::Refresh();
}

void DDialogGeneralInfo::RefreshMap() {}

void DDialogGeneralInfo::InvalidateDialog()
{
    if (m_Parent)
        m_Parent->Invalidate();
}

void DDialogGeneralInfo::UpdateTitle()
{
    DWnd* label = GetTabButton();
    if (!label)
        if (auto* dialog = dynamic_cast<DInfoDialog*>(m_Parent))
            label = dialog->GetTitleLabel();
    if (!label || !m_WebView)
        return;
    // The title is read again at each Refresh, so one that arrives after navigation shows at the
    // next call.
    const std::u16string& title = m_WebView->GetTitle();
    const std::u16string& text = title.empty() ? m_EmptyTitle : title;
    // Skipping an unchanged text saves a repaint of the parent on every refresh.
    if (label->GetText() == text)
        return;
    label->SetText(text);
    InvalidateDialog();
}

DDialogMapInfo::DDialogMapInfo() = default;

DDialogMapInfo::~DDialogMapInfo() = default;

bool DDialogMapInfo::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    return DDialogGeneralInfo::Create(name, flags | DS_RENDERTARGET, rect, parent, id);
}

DDialogMapInfo::TOutline DDialogMapInfo::Outline(const TScroll& h, const TScroll& v, int32_t width, int32_t height,
                                                 int32_t centreX, int32_t centreY, int32_t radarX, int32_t radarY,
                                                 int32_t textureSize, int32_t across)
{
    // 1
    const int32_t x0 = centreX + c_CellsPerPixel * (h.m_Position - (h.m_Page + h.m_Max) / 2);
    const int32_t y0 = centreY + c_CellsPerPixel * (v.m_Position - (v.m_Page + v.m_Max) / 2);
    const int32_t x1 = x0 + c_CellsPerPixel * (width - 10);
    const int32_t y1 = y0 + c_CellsPerPixel * (height - 10);
    // 2
    const int32_t baseX = radarX + textureSize;
    const int32_t baseY = radarY - 2 * textureSize;
    // Integer division: 25 cells across give 12 on each side.
    const int32_t half = across / 2;
    const int32_t corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    // 3
    TOutline outline{};
    for (size_t i = 0; i < 4; ++i)
    {
        // std::clamp needs its lower bound not above the upper, and a page narrower than 10 pixels
        // would give x1 < x0; std::max prevents that.
        const int32_t x = std::clamp(baseX + corners[i][0], x0, std::max(x0, x1));
        const int32_t y = std::clamp(baseY + corners[i][1], y0, std::max(y0, y1));
        // The factor is 1 / c_CellsPerPixel and must change with it. With x0 = -1200 and x1 = 400,
        // a corner at 450 is clamped to 400 and lands on pixel 400, while one at 250 lands on
        // 362.5.
        outline[i] = TPoint{float(x - x0) * 0.25f, float(y - y0) * 0.25f};
    }
    outline[4] = outline[0];
    return outline;
}

DDialogMapInfo::TOutline DDialogMapInfo::GetOutline() const
{
    CCriticalSectionLock hold(m_Lock);
    return m_Outline;
}

void DDialogMapInfo::RefreshMap()
{
    // While anything here is hidden the previous outline stays as it was.
    if (!m_WebView || !IsVisible() || !m_WebView->IsVisible() || !m_Parent || !m_Parent->IsVisible())
        return;
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    DRadar* radar = mmi ? mmi->GetRadar() : nullptr;
    if (!radar)
        return;
    const auto scroll = [&](DWebView::TBar bar) {
        const DWebView::TBarState& state = m_WebView->GetBarState(bar);
        return TScroll{state.m_Position, state.m_Page, state.m_Max};
    };
    const CMapLocation centre = radar->GetCenterLocation();
    const TGfxRect r = GetRect();
    const TOutline outline =
        Outline(scroll(DWebView::wbHorizontal), scroll(DWebView::wbVertical), r.m_Right - r.m_Left,
                r.m_Bottom - r.m_Top, CPregenWorldMap::s_MapCenter.x, CPregenWorldMap::s_MapCenter.y, centre.x,
                centre.y, DRadar::GetMapTextureSize(), radar->GetViewSquares());
    {
        // The outline is computed before the lock is taken, so it is held only for the copy.
        CCriticalSectionLock hold(m_Lock);
        m_Outline = outline;
    }
    InvalidateDialog();
}

void DDialogMapInfo::OnRender(bool intoTexture)
{
    // The base class draws first, otherwise its drawing could cover the outline.
    DWnd::OnRender(intoTexture);
    // The outline goes where the page itself is drawn, over the web view's picture.
    if (intoTexture != ((m_Flags & DS_REND2TEXTR) != 0) || !m_Device || !IsVisible() || !m_WebView ||
        !m_WebView->IsVisible())
        return;
    C3DManager* manager = Manager();
    if (!manager)
        return;
    TOutlineVertices vertices;
    {
        CCriticalSectionLock hold(m_Lock);
        // Outline points are relative to the page, so its screen position for the current target
        // is added here.
        const TGfxRect place = GetScreenRect(intoTexture);
        const float x0 = float(place.m_Left), y0 = float(place.m_Top);
        for (size_t i = 0; i < 5; ++i)
            SetOutlineCorner(vertices, i, x0 + m_Outline[i].m_X, y0 + m_Outline[i].m_Y, c_Inner, c_Outer);
    }
    // The vertices are a local copy, so drawing runs after the lock is released.
    DrawOutline(*m_Device, *manager, vertices, false);
}
