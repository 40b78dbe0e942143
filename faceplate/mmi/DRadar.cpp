/*
 * Shows a small map around a centre location, with markers, coordinates and the outline of what
 * the followed view sees, and turns clicks on it into moves of that view or into actions set from
 * outside. Init makes the texture and registers the radar with the graphics core. UpdatePass does
 * the drawing work: it follows the view, renders the pixels, copies them to the texture and places
 * markers, outline and labels. m_Lock guards this state; rendering, outside actions and moving the
 * view happen without it. Shutdown must end the passes before the texture goes.
 */
#include "faceplate/mmi/DRadar.h"
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/map/CRevPosHTCached.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DMarker.h"
#include "faceplate/mmi/DRadarMarker.h"
#include "faceplate/mmi/DrawOutline.h"
#include "faceplate/mmi/WritePrivateProfileInt.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"
#include "platform/device/CGfxDevice.h"
#include "platform/device/GfxRenderStates.h"
#include "platform/files/Profile.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/world/CNameGenerator.h"
#include "rulebook/world/CRegionalSystem.h"

namespace
{
constexpr uint8_t c_CityPlayerType = 29;
constexpr uint8_t c_WorldMapType = 83;
constexpr TUniqueID c_MainMapID{4, 0};
constexpr TUniqueID c_NeutralCityID{1, 0};
constexpr uint32_t c_LabelFlags = 0x62;
constexpr uint32_t c_White = 0xFFFFFFFF;
constexpr uint32_t c_Black = 0xFF000000;

// Guards s_Actions, one set shared by all radars.
std::mutex s_ActionsLock;
TRadarActions s_Actions;

// Returns a copy, so an action runs after the lock is left. std::mutex is not recursive: an action
// that called SetActions with the lock held would hang.
TRadarActions Actions()
{
    std::lock_guard<std::mutex> hold(s_ActionsLock);
    return s_Actions;
}

CContentGlobals* Content()
{
    return CoreGlobals ? CoreGlobals->GetContentGlobals() : nullptr;
}
}  // namespace

// Replaces the whole set at once; a member left empty is skipped by the callers below.
void DRadar::SetActions(TRadarActions actions)
{
    std::lock_guard<std::mutex> hold(s_ActionsLock);
    s_Actions = std::move(actions);
}

void DRadar::OpenMapPage()
{
    // Tested and called on the same copy, so a SetActions in between cannot empty it.
    if (const TRadarActions actions = Actions(); actions.m_OpenMapPage)
        actions.m_OpenMapPage();
}

void DRadar::StartSignalMode()
{
    if (const TRadarActions actions = Actions(); actions.m_StartSignalMode)
        actions.m_StartSignalMode();
}

void DRadar::ResetAction()
{
    if (const TRadarActions actions = Actions(); actions.m_ResetAction)
        actions.m_ResetAction();
}

// The size is given in bytes but the buffer holds 32-bit pixels, hence the division by 4. It
// starts as zeros.
DRadar::DRadar() : m_Pixels(c_BufferBytes / 4, 0u) {}

DRadar::~DRadar()
{
    // Has to precede the release of the texture, because a pass still running would copy into it.
    Shutdown();
    if (m_MapTexture)
        m_MapTexture->Release();
}

// Only marks the map; the next UpdatePass renders it.
void DRadar::InvalidateMap()
{
    CCriticalSectionLock hold(m_Lock);
    m_Redraw = true;
}

// Reads the marker arrows and makes the two coordinate labels. Without a controller it still runs,
// with no arrow rectangles read and font -1.
bool DRadar::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // The arrows: only their texture rectangles are used.
    if (controller)
    {
        for (size_t i = 0; i < std::size(c_DirectionNames); ++i)
        {
            std::unique_ptr<TGfxRect> texture = controller->ReadRect(c_DirectionNames[i], "texNormal", nullptr);
            // The place in c_DirectionNames is the direction by which PlaceMarker looks the arrow
            // up. A name without a rectangle leaves its entry as it was.
            if (texture)
                m_DirectionRects[i] = *texture;
        }
    }
    const TGfxRect r = GetRect();
    const int32_t w = r.m_Right - r.m_Left;
    const int32_t h = r.m_Bottom - r.m_Top;
    const int32_t font = controller ? controller->GetCurrentFont() : -1;
    // The `made` inside hides the outer one, so the labels do not affect the result of Create.
    const auto label = [&](const char16_t* labelName, const TGfxRect& where, const char16_t* text, uint32_t format) {
        DWnd* made = new DLabel();
        (void)made->Create(labelName, c_LabelFlags, &where, this, 0);
        made->SetText(text);
        made->SetTextFormat(format);
        (void)made->SetFont(font);
        return made;
    };
    // Both labels take the bottom 20 rows, Y on the right and X on the left. At a width of 200, Y
    // spans 110 to 195 and X spans 5 to 90.
    m_YLabel = label(u"YCoord", TGfxRect{w / 2 + 10, h - 20, w - 5, h}, u"0  ", 10);
    m_XLabel = label(u"XCoord", TGfxRect{5, h - 20, w / 2 - 10, h}, u"  0", 8);
    CCriticalSectionLock hold(m_Lock);
    m_ShowCoordinates = true;
    return made;
}

void DRadar::OnDestroy()
{
    // Ends the update passes while the window still exists.
    Shutdown();
    DWnd::OnDestroy();
}

bool DRadar::Init(void*)
{
    C3DRuntimeTexture* texture = new C3DRuntimeTexture();
    // Without its map the radar still runs; the window stays empty.
    if (!texture->Create(c_MapSize, c_MapSize, gfA8R8G8B8))
    {
        GLog(lmMMI, lsSevere, "The radar's map texture %dx%d could not be made; the radar shows no map\n",
             c_MapSize, c_MapSize);
        texture->Release();
        texture = nullptr;
    }
    LoadMapColours(c_GfxFile);
    if (texture)
    {
        // Locked only to learn the pitch; nothing is written here.
        TGfxLockedRect locked;
        texture->Lock(locked, C3DRuntimeTexture::lmWrite, nullptr);
        const int32_t pitch = locked.m_Pitch;
        texture->Unlock();
        SetTexture(texture->GetSlot(), nullptr);
        CCriticalSectionLock hold(m_Lock);
        m_MapTexture = texture;
        m_Pitch = pitch;
    }
    if (CGraphicCore* graphics = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr)
    {
        // The exchange lets only the first Init register. Shutdown clears the same flag, so each
        // AddView is paired with one RemoveView.
        if (!m_Registered.exchange(true))
            graphics->AddView(this);
    }
    // A missing entry gives 1, and a value out of range is moved to the nearer end: -3 becomes 0.
    const int32_t zoom = std::clamp(GetPrivateProfileInt("Radar", "Zoom", 1, c_SettingsFile), 0, c_MaxZoom);
    CCriticalSectionLock hold(m_Lock);
    m_Zoom = zoom;
    // The radar is registered by now, so a pass may already have drawn with the earlier zoom.
    m_Redraw = true;
    return true;
}

// Called by OnDestroy and again by the destructor; the later call finds the flag cleared and
// returns.
void DRadar::Shutdown()
{
    // Not under the radar's lock: RemoveView waits for an update pass, which takes it.
    if (!m_Registered.exchange(false))
        return;
    if (CGraphicCore* graphics = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr)
        graphics->RemoveView(this);
}

int32_t DRadar::GetFarShift() const
{
    // Without a far level the shift is 0, and the far zoom then spans the same c_MapSize squares
    // as zoom 1.
    CRevPosHTCached* far = FarLevel();
    return far ? far->GetTotalZoom() : 0;
}

CRevPosHTCached* DRadar::MainLevel() const
{
    // Null without the core, and also when its object is of another class.
    return CoreGlobals ? dynamic_cast<CRevPosHTCached*>(CoreGlobals->GetRevPosHT()) : nullptr;
}

CRevPosHTCached* DRadar::FarLevel() const
{
    return CoreGlobals ? dynamic_cast<CRevPosHTCached*>(CoreGlobals->GetRevPosHTZoomed()) : nullptr;
}

CGraphicView* DRadar::FollowedView() const
{
    // A view set for this radar goes before the controller's. Callers must expect null when there
    // is neither.
    if (m_FollowedView)
        return m_FollowedView;
    DMMIHandler* controller = DMMIHandler::GetInstance();
    return controller ? controller->GetView() : nullptr;
}

// The caller holds m_Lock, and m_Zoom must already be the zoom to align for.
void DRadar::SetCentreLocked(const CMapLocation& location)
{
    const int32_t a = AlignmentAt(m_Zoom, GetFarShift());
    // A centre below the alignment (the view near the map's origin) is clamped to it.
    const int32_t x = std::max(location.x, a);
    const int32_t y = std::max(location.y, a);
    // Rounds down to a multiple of the alignment: at 8, x = 1003 becomes 1000, and x = 5 was
    // raised to 8 above.
    m_MapCenter = CMapLocation(location.Map, x - x % a, y - y % a);
    m_Redraw = true;
}

void DRadar::SetCenterLocation(const CMapLocation& location)
{
    CCriticalSectionLock hold(m_Lock);
    SetCentreLocked(location);
}

CMapLocation DRadar::GetCenterLocation()
{
    CCriticalSectionLock hold(m_Lock);
    return m_MapCenter;
}

bool DRadar::GetPickInfo(int32_t, int32_t, TPickInfo&)
{
    return false;
}

void DRadar::ScrollLeft()
{
    const CMapLocation c = GetCenterLocation();
    SetCenterLocation(c.Offset(-1, 0));
}

void DRadar::ScrollRight()
{
    const CMapLocation c = GetCenterLocation();
    SetCenterLocation(c.Offset(1, 0));
}

void DRadar::ScrollUp()
{
    const CMapLocation c = GetCenterLocation();
    SetCenterLocation(c.Offset(0, -1));
}

void DRadar::ScrollDown()
{
    const CMapLocation c = GetCenterLocation();
    SetCenterLocation(c.Offset(0, 1));
}

void DRadar::Refresh()
{
    UpdatePass();
}

void DRadar::OnTick()
{
    {
        CCriticalSectionLock hold(m_Lock);
        m_Redraw = true;
        // Makes the coming pass age the markers. Render does not set it, so the lifetimes in
        // m_Markers follow ticks, not frames.
        m_Tick = true;
    }
    UpdatePass();
}

void DRadar::Render(float)
{
    UpdatePass();
}

// The width of the shown square in map squares. UpdatePass and AddMarker call this with m_Lock
// already held, so it relies on the lock letting the same thread in again.
int32_t DRadar::GetViewSquares() const
{
    CCriticalSectionLock hold(m_Lock);
    switch (m_Zoom)
    {
    case 0:
        // One step of the shift doubles the span: a shift of 3 covers eight times c_MapSize.
        return c_MapSize << GetFarShift();
    case 2:
        return c_MapSize / 2;
    default:
        return c_MapSize;
    }
}

int32_t DRadar::GetZoom() const
{
    CCriticalSectionLock hold(m_Lock);
    return m_Zoom;
}

// The settings file is written outside the lock, and not at all when the zoom stays the same.
void DRadar::SetZoom(int32_t zoom)
{
    {
        CCriticalSectionLock hold(m_Lock);
        if (zoom == m_Zoom)
            return;
    }
    (void)WritePrivateProfileInt("Radar", "Zoom", zoom, c_SettingsFile);
    {
        CCriticalSectionLock hold(m_Lock);
        m_Zoom = zoom;
        // The alignment depends on the zoom, so the centre is set again once m_Zoom has changed.
        // This also asks for a redraw.
        SetCentreLocked(m_MapCenter);
    }
    if (m_MapTexture)
    {
        // At zoom 2 the window shows the middle of the texture, 32 to 96 each way. This part must
        // agree with the c_MapSize / 2 squares of GetViewSquares, or markers and clicks would not
        // match the map beneath them.
        const TGfxRect nearRect{32, 32, 96, 96};
        SetTexture(m_MapTexture->GetSlot(), zoom == 2 ? &nearRect : nullptr);
    }
    InvalidateGeometry();
}

void DRadar::ShowCoordinates(bool show)
{
    {
        CCriticalSectionLock hold(m_Lock);
        m_ShowCoordinates = show;
    }
    // The labels are null until Create has run. They are shown and hidden without the radar's
    // lock.
    for (DWnd* label : {m_XLabel, m_YLabel})
    {
        if (!label)
            continue;
        if (show)
            (void)label->Show();
        else
            (void)label->Hide();
    }
    // UpdateLabels skips its work while the coordinates are off, so the texts are brought up to
    // date when they return.
    if (show)
    {
        CCriticalSectionLock hold(m_Lock);
        UpdateLabels();
    }
}

// Tries the window definition of that name first. If it is missing, or makes something other than
// a DRadarMarker, the plain marker below is made.
DRadarMarker* DRadar::MakeMarker(bool stationary)
{
    const char16_t* name = stationary ? u"Radar CityMarker" : u"Radar Marker";
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (controller)
        if (auto* made = dynamic_cast<DRadarMarker*>(controller->CreateWndFromDat(name, this, 0)))
            return made;
    // Without its definition a marker is a plain square of its colour.
    auto* marker = new DRadarMarker();
    const int32_t size = stationary ? 8 : 12;
    const TGfxRect rect{0, 0, size, size};
    (void)marker->Create(name, DS_RENDERTARGET | DS_ENABLED | DS_SHOWBACK | DS_NOTEXTURE, &rect, this, 0);
    return marker;
}

DRadarMarker* DRadar::FreeMarker(std::vector<DRadarMarker*>& markers, bool stationary)
{
    // Searched from the back, because UpdateMarkers shifts the used markers to the front.
    for (size_t i = markers.size(); i-- > 0;)
        if (!markers[i]->IsInUse())
            return markers[i];
    // With none free, a batch of c_MarkerGrowth is made and its first one returned. push_back may
    // move the vector's storage, so this must not run while the same vector is being walked; the
    // markers themselves stay where they are.
    const size_t first = markers.size();
    for (size_t i = 0; i < c_MarkerGrowth; ++i)
        markers.push_back(MakeMarker(stationary));
    return markers[first];
}

// Takes a free marker, overwrites what it carried from its former use and places it at once,
// without waiting for the next pass. CollectStationaryMarkers calls this with m_Lock already held.
void DRadar::AddMarker(const CMapLocation& location, const std::u16string& title, const std::u16string& text,
                       int32_t kind, bool stationary, int32_t lifetime, bool hidden, bool frozen)
{
    CCriticalSectionLock hold(m_Lock);
    // The cities, which are added again and again by the passes, must not count as the last marker
    // or make the list refresh.
    if (!stationary)
    {
        m_LastMarker = location;
        m_HasLastMarker = true;
        m_MarkersChanged = true;
    }
    DRadarMarker& marker = *FreeMarker(stationary ? m_StationaryMarkers : m_Markers, stationary);
    marker.m_Location = location;
    marker.m_Text = text;
    marker.m_Kind = kind;
    marker.m_Stationary = stationary;
    marker.m_Lifetime = lifetime;
    marker.m_Hidden = hidden;
    marker.m_Frozen = frozen;
    marker.m_Inside = true;
    const uint32_t colour = DRadarMarker::KindColour(kind);
    marker.SetBackColors(colour, colour, colour, colour);
    (void)marker.SetHelpText(title);
    const int32_t across = GetViewSquares();
    PlaceMarker(marker, m_MapCenter.x - across / 2, m_MapCenter.y - across / 2, across);
}

// The caller holds m_Lock. `left`, `top` and `across` give the shown square in map squares.
void DRadar::PlaceMarker(DRadarMarker& marker, int32_t left, int32_t top, int32_t across)
{
    if (marker.m_Location.Map != m_MapCenter.Map || !marker.IsInUse() || marker.m_Hidden)
    {
        marker.SetShown(false);
        return;
    }
    const TRadarPlacement placed =
        PlaceAt(marker.m_Location.x, marker.m_Location.y, left, top, across, marker.m_Width, marker.m_Height);
    marker.m_Inside = placed.m_Inside;
    // A stationary marker disappears outside the shown square; the others stay visible and get the
    // arrow for their direction.
    if (marker.m_Stationary && !placed.m_Inside)
    {
        marker.SetShown(false);
        return;
    }
    if (!marker.m_Stationary)
    {
        DMMIHandler* controller = DMMIHandler::GetInstance();
        const int32_t texture = controller ? controller->GetWindowTexture() : -1;
        const TGfxRect& arrow = m_DirectionRects[size_t(placed.m_Direction)];
        const TGfxRect now = marker.GetTextureRect();
        // Compared so that the texture is set only when the arrow changes. Without a controller
        // the number is -1 and the marker keeps the texture it has.
        const bool same = marker.GetTexture() == texture && now.m_Left == arrow.m_Left && now.m_Top == arrow.m_Top &&
                          now.m_Right == arrow.m_Right && now.m_Bottom == arrow.m_Bottom;
        if (texture >= 0 && !same)
            marker.SetTexture(texture, &arrow);
    }
    (void)marker.Move(placed.m_U, placed.m_V, true);
    marker.SetShown(true);
}

void DRadar::UpdateMarkers()
{
    const int32_t across = GetViewSquares();
    const int32_t left = m_MapCenter.x - across / 2;
    const int32_t top = m_MapCenter.y - across / 2;
    // Lifetimes in m_Markers fall only on a tick, and not while m_MarkersLocked is set.
    const bool ageing = m_Tick && !m_MarkersLocked.load(std::memory_order_relaxed);
    bool expired = false;
    // 1: used markers move one place towards the front per pass.
    for (size_t i = 0; i < m_Markers.size(); ++i)
    {
        DRadarMarker& marker = *m_Markers[i];
        if (ageing && marker.IsInUse() && !marker.m_Frozen)
        {
            // A lifetime of 1 ends on the next ageing pass. A negative one neither falls nor
            // reaches 0, so such a marker is not freed here.
            if (marker.m_Lifetime > 0)
                --marker.m_Lifetime;
            if (marker.m_Lifetime == 0)
            {
                marker.Free();
                expired = true;
            }
        }
        PlaceMarker(marker, left, top, across);
        // With one free marker ahead of two used ones, free A B becomes A B free within a single
        // pass. FreeMarker counts on the free ones gathering at the back.
        if (i > 0 && m_Markers[i]->IsInUse() && !m_Markers[i - 1]->IsInUse())
            std::swap(m_Markers[i], m_Markers[i - 1]);
    }
    // 2
    m_Tick = false;
    // 3: the cities around are marked for this pass only.
    CollectStationaryMarkers(left, top, across);
    // Walked only after the collection, which may have grown this vector. These lifetimes fall on
    // each pass that gets here, tick or not.
    for (DRadarMarker* marker : m_StationaryMarkers)
    {
        PlaceMarker(*marker, left, top, across);
        if (!marker->m_Frozen && marker->IsInUse() && --marker->m_Lifetime <= 0)
            marker->Free();
    }
    // 4: the list is told after the radar's lock is left (it takes that lock under its own).
    m_ListChanged = m_ListChanged || m_MarkersChanged || expired;
    // The news now lives in m_ListChanged, which keeps it until UpdatePass takes it over.
    m_MarkersChanged = false;
}

// Asks for the counties under the four corners of the shown square and marks their cities. The
// caller holds m_Lock.
void DRadar::CollectStationaryMarkers(int32_t left, int32_t top, int32_t across)
{
    CContentGlobals* content = Content();
    CRegionalSystem* regions = content ? content->GetRegionalSystem() : nullptr;
    if (!regions || !m_MapCenter.Map)
        return;
    std::vector<TUniqueID> counties;
    for (const auto& [x, y] : {std::pair{left, top}, std::pair{left + across, top},
                               std::pair{left + across, top + across}, std::pair{left, top + across}})
    {
        const TUniqueID county = regions->GetCountyIdAt(CMapLocation(m_MapCenter.Map, x, y));
        // Several corners can lie in one county; without the search its cities would be marked
        // more than once.
        if (county != NullElementID && std::find(counties.begin(), counties.end(), county) == counties.end())
            counties.push_back(county);
    }
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    CDiplomacy* diplomacy = CoreGlobals ? CoreGlobals->GetDiplomacy() : nullptr;
    for (const TUniqueID& county : counties)
    {
        std::vector<CEngineElement*> cities;
        regions->GetCountyCities(county, cities);
        for (CEngineElement* engine : cities)
        {
            auto* city = dynamic_cast<CBaseElement*>(engine);
            if (!city || city->GetType() != c_CityPlayerType)
                continue;
            // The client's own city and the neutral one are settled without asking for hostility.
            // With no client or no diplomacy the kind stays rmkOwnCity.
            int32_t kind = DRadarMarker::rmkOwnCity;
            if (city == client)
                kind = DRadarMarker::rmkOwnCity;
            else if (city->GetUniqueID() == c_NeutralCityID)
                kind = DRadarMarker::rmkCity;
            else if (client && diplomacy)
            {
                // 128 and above is hostile, 32 to 127 a plain city, and below 32 is shown like an
                // own one: 40 gives rmkCity.
                const int32_t hostility = diplomacy->GetHostility(*client, *city);
                kind = hostility >= 128  ? DRadarMarker::rmkHostileCity
                       : hostility >= 32 ? DRadarMarker::rmkCity
                                         : DRadarMarker::rmkOwnCity;
            }
            const std::u16string name = city->GetName();
            AddMarker(city->GetPosition(), name, name, kind, true, c_StationaryLifetime, false, false);
        }
    }
}

// Finds the map locations under the four screen corners and turns them into points on the radar. A
// corner picker, when set, goes before the camera; with neither, the former outline stays.
void DRadar::UpdateOutline(int32_t left, int32_t top, int32_t across)
{
    std::function<CMapLocation(float, float)> pick = m_CornerPicker;
    if (!pick)
    {
        auto* view = dynamic_cast<C3DGraphics*>(FollowedView());
        if (!view)
            return;
        pick = [view](float x, float y) {
            AccurateLocation where;
            view->GetCamera().PickLocation(x, y, false, where, nullptr);
            return where.GetCell();
        };
    }
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // 1024 by 768 serves when there is no controller to give the screen size.
    const auto [width, height] = controller ? controller->GetScreenSize() : std::pair<uint32_t, uint32_t>{1024, 768};
    const float w = float(width), h = float(height);
    const std::array<std::pair<float, float>, 4> corners{{{0.f, 0.f}, {w, 0.f}, {w, h}, {0.f, h}}};
    // At least 1, so that the divisions below are defined.
    const float s = float(std::max(across, 1));
    for (size_t i = 0; i < 4; ++i)
    {
        const CMapLocation at = pick(corners[i].first, corners[i].second);
        // The distance from the left or top edge in squares, scaled to c_MapSize: when `across` is
        // twice c_MapSize, a corner 40 squares in lies at 20.
        m_ViewOutline[i] = {float(at.x - left) * float(c_MapSize) / s, float(at.y - top) * float(c_MapSize) / s};
    }
    EqualiseOutline(m_ViewOutline);
}

// Shows how far the view is from the regional system's map centre. A centre of 500, 500 and a view
// at 470, 520 give "W 30" and "20 S", as y grows towards the south; on the centre line the letter
// is a blank.
void DRadar::UpdateLabels()
{
    if (!m_ShowCoordinates || !m_XLabel || !m_YLabel)
        return;
    CContentGlobals* content = Content();
    CRegionalSystem* regions = content ? content->GetRegionalSystem() : nullptr;
    CGraphicView* followed = FollowedView();
    if (!regions || !followed)
        return;
    const CMapLocation centre = regions->GetMapCenter();
    const CMapLocation view = followed->GetCenterLocation();
    // Widened to 64 bits before subtracting, so coordinates far apart cannot overflow the
    // difference.
    const unsigned long dy = static_cast<unsigned long>(std::llabs(int64_t(view.y) - centre.y));
    const unsigned long dx = static_cast<unsigned long>(std::llabs(int64_t(view.x) - centre.x));
    const char16_t* ns = view.y < centre.y ? u"N" : view.y > centre.y ? u"S"
                                                                      : u" ";
    const char16_t* we = view.x < centre.x ? u"W" : view.x > centre.x ? u"E"
                                                                      : u" ";
    m_YLabel->SetText(StrPrintfW(u"%lu %s", dy, ns));
    m_XLabel->SetText(StrPrintfW(u"%s %lu", we, dx));
}

// Runs on each pass, even when nothing was rendered anew. m_Copying stays set for the whole time
// the texture is locked, which is what UpdateTree tests.
void DRadar::CopyToTexture()
{
    if (!m_MapTexture)
        return;
    m_Copying.store(true);
    TGfxLockedRect locked;
    m_MapTexture->Lock(locked, C3DRuntimeTexture::lmWrite, nullptr);
    // The lock's pitch may be wider than a row of the buffer.
    if (locked.m_Bits && locked.m_Pitch >= c_MapSize * 4)
    {
        // The pixels have their own lock. It is taken here with m_Lock already held, so code that
        // needs both must keep that order.
        CCriticalSectionLock pixels(m_MapLock);
        CopyRows(m_Pixels.data(), static_cast<uint8_t*>(locked.m_Bits), locked.m_Pitch);
    }
    m_Pitch = locked.m_Pitch;
    m_MapTexture->Unlock();
    m_Copying.store(false);
}

// Runs in three stretches: a first look under m_Lock, the render without it, and the rest under it
// again. Centre and zoom may change during the render, so the last stretch reads them anew.
void DRadar::UpdatePass()
{
    DWnd* parent = nullptr;
    DWnd* list = nullptr;
    TMapRequest request;
    bool redraw = false;
    {
        CCriticalSectionLock hold(m_Lock);
        // 1
        m_Level = m_Zoom == 0 ? FarLevel() : MainLevel();
        m_RecentAge = m_Zoom == 0 ? 9 : 3;
        // Logged once, since passes come with each Render and would fill the log.
        if (m_Zoom == 0 && !m_Level && !m_FarLevelLogged)
        {
            GLog(lmMMI, lsMinor, "The radar has no far level: its far zoom shows no map\n");
            m_FarLevelLogged = true;
        }
        const int32_t across = GetViewSquares();
        // 2
        if (CGraphicView* view = FollowedView())
        {
            const CMapLocation centre = view->GetCenterLocation();
            // The centre follows only a move of more than a quarter of the span: at 200 squares
            // across, 50 is still tolerated and 51 recentres. SetCentreLocked sets m_Redraw, so
            // this has to come before the flag is read.
            if (std::abs(centre.x - m_MapCenter.x) > across / 4 || std::abs(centre.y - m_MapCenter.y) > across / 4)
                SetCentreLocked(centre);
        }
        // A redraw asked for while this one renders is kept for the next pass.
        redraw = m_Redraw;
        m_Redraw = false;
        if (redraw)
        {
            CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
            // Carries what the render needs out of the lock; only the low eight bits of the time
            // tick go in.
            request = MapRequestLocked(m_Level, uint8_t(timer ? timer->GetCurrentTimeTick() : 0));
        }
    }
    // 3
    if (redraw)
    {
        const uint32_t start = PlatformGetTickCount();
        RenderMap(request);
        GLog(lmMMI, lsDebug9, "Map render time = %i\n", int32_t(PlatformGetTickCount() - start));
    }
    {
        CCriticalSectionLock hold(m_Lock);
        const int32_t across = GetViewSquares();
        // 4
        CopyToTexture();
        // 5
        if (redraw || m_Redraw || m_Tick)
            UpdateMarkers();
        // 6
        const int32_t left = m_MapCenter.x - across / 2;
        const int32_t top = m_MapCenter.y - across / 2;
        UpdateOutline(left, top, across);
        // 7
        UpdateLabels();
        // 8
        parent = m_Parent;
        // Noted under the lock and used after it. The flag is cleared even when there is no list
        // to tell.
        if (m_ListChanged && m_MarkersList)
            list = m_MarkersList;
        m_ListChanged = false;
    }
    if (list)
        list->Invalidate();
    if (parent)
        parent->Invalidate();
}

// Gives up for this time while a copy is running, instead of waiting for it; the flag is read
// without m_Lock.
bool DRadar::UpdateTree()
{
    // The graphics thread has the texture locked.
    if (m_Copying.load())
        return false;
    return DWnd::UpdateTree();
}

void DRadar::OnRender(bool intoTexture)
{
    DWnd::OnRender(intoTexture);
    // The outline goes where the window itself is drawn.
    if (intoTexture != ((m_Flags & DS_REND2TEXTR) != 0) || !m_Device)
        return;
    C3DManager* manager = Manager();
    if (!manager)
        return;
    // Filled under the lock from the outline that UpdatePass writes, then drawn from this local
    // copy once the lock is left.
    TOutlineVertices vertices;
    {
        CCriticalSectionLock hold(m_Lock);
        const TGfxRect place = GetScreenRect(intoTexture);
        const float x0 = float(place.m_Left), y0 = float(place.m_Top);
        // The outline is relative to the window, so the window's screen position is added to each
        // point.
        for (size_t i = 0; i < 5; ++i)
            SetOutlineCorner(vertices, i, x0 + m_ViewOutline[i].m_U, y0 + m_ViewOutline[i].m_V, c_White, c_Black);
        m_OutlineVertices = vertices;
    }
    DrawOutline(*m_Device, *manager, vertices, true);
}

// Span and centre are read under one lock, so a zoom change cannot come between them and shift the
// result.
CMapLocation DRadar::ScreenToMap(int32_t x, int32_t y) const
{
    const auto [px, py] = ScreenToClient(x, y, false);
    const TGfxRect r = GetRect();
    CCriticalSectionLock hold(m_Lock);
    return MouseToLocation(px, py, r.m_Right - r.m_Left, r.m_Bottom - r.m_Top, GetViewSquares(), m_MapCenter);
}

bool DRadar::OnMouseMove(uint32_t keys, int32_t x, int32_t y)
{
    CContentGlobals* content = Content();
    if (CNameGenerator* names = content ? content->GetNameGenerator() : nullptr)
    {
        const CMapLocation where = ScreenToMap(x, y);
        // A location without a map cannot be named; the former help text stays.
        if (where.Map)
        {
            std::u16string name;
            (void)SetHelpText(names->GetPositionName(name, where));
        }
    }
    return DWnd::OnMouseMove(keys, x, y);
}

void DRadar::CentreView(const CMapLocation& where)
{
    // The view takes its own locks; the radar's is not held.
    if (CGraphicView* view = FollowedView())
        view->SetCenterLocation(where);
}

// Does nothing until SetActions has supplied a handler.
void DRadar::RightClickAt(const CMapLocation& where)
{
    const TRadarActions actions = Actions();
    if (actions.m_WorldRightClick)
        actions.m_WorldRightClick(where);
}

// In click mode 1 or 2, with a handler set, the click goes to that action and the view stays. In
// other cases it centres the followed view.
void DRadar::ClickAt(int32_t x, int32_t y)
{
    const CMapLocation where = ScreenToMap(x, y);
    const TRadarActions actions = Actions();
    const int32_t mode = actions.m_ClickMode ? actions.m_ClickMode() : 0;
    if ((mode == 1 || mode == 2) && actions.m_WorldLeftClick)
    {
        actions.m_WorldLeftClick(where);
        return;
    }
    // The view is centred on the main map. If that element is not found or is not a map, the map
    // the radar is showing is used.
    auto* map = dynamic_cast<CMapLocatedElement*>(FindElementByID(c_MainMapID));
    if (!map || !map->IsElementOfType(eetMap))
        map = where.Map;
    CentreView(CMapLocation(map, where.x, where.y));
}

bool DRadar::OnLButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    ClickAt(x, y);
    return DWnd::OnLButtonDown(keys, x, y);
}

bool DRadar::OnRButtonUp(uint32_t keys, int32_t x, int32_t y)
{
    RightClickAt(ScreenToMap(x, y));
    return DWnd::OnRButtonUp(keys, x, y);
}

// Moves the view to the latest marker that was added as not stationary. False when there was none,
// or when no world map lies above it.
bool DRadar::CenterOnLastMarker()
{
    CMapLocation where;
    {
        // Copied out under the lock, so that m_Lock is free when CentreView is called.
        CCriticalSectionLock hold(m_Lock);
        if (!m_HasLastMarker)
            return false;
        where = m_LastMarker;
    }
    // Up the chain of maps and containers to the world map.
    for (int guard = 0; where.Map && guard < 64; ++guard)
    {
        // A marker on a map that itself lies inside something takes that map's own position, and
        // so on upwards until the world map is reached. The bound of 64 steps ends a chain that
        // runs in a circle.
        if (where.Map->GetType() == c_WorldMapType)
        {
            CentreView(where);
            return true;
        }
        where = where.Map->GetPosition();
    }
    return false;
}
