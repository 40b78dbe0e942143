#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "bedrock/graphics/CGraphicView.h"
#include "faceplate/mmi/controls/DWnd.h"

class C3DRuntimeTexture;
class CBaseElement;
class CEngineElement;
class CMapLocatedElement;
class CRevPosHTCached;
class DMarker;
class DRadarMarker;

// What the radar's clicks ask of the controller's click modes and world clicks. Parts left
// empty do nothing; the click mode then reads 0 (none).
struct TRadarActions
{
    std::function<int32_t()> m_ClickMode;
    std::function<void(const CMapLocation&)> m_WorldLeftClick;
    std::function<void(const CMapLocation&)> m_WorldRightClick;
    std::function<void()> m_StartSignalMode;
    std::function<void()> m_ResetAction;
    // The element dialog's map page, with no element.
    std::function<void()> m_OpenMapPage;
};

// What an element dot's colour depends on.
struct TRadarDot
{
    bool m_Item = false;
    bool m_Place = false;
    bool m_OwnerCounty = false;
    bool m_OwnerMonster = false;
    bool m_OwnerClient = false;
    int32_t m_Hostility = -1;  // the client's towards the owner; -1 without a relation
};

// Where one marker goes on the 128 x 128 map: its corner, the arrow (0 inside, 1-8 the edge
// directions from left clockwise) and whether it lies inside.
struct TRadarPlacement
{
    int32_t m_U = 0;
    int32_t m_V = 0;
    int32_t m_Direction = 0;
    bool m_Inside = false;
};

struct TRadarPoint
{
    float m_U = 0.f;
    float m_V = 0.f;
};

// The view base with its Invalidate renamed, so that the window's Invalidate (which parents
// call on their children) stays the window's and only the view's redraws the map.
class FACEPLATE_API DRadarView : public CGraphicView
{
public:
    void Invalidate() final { InvalidateMap(); }  // 14
    virtual void InvalidateMap() = 0;
};

// The radar: a window and the second view the graphics core drives. The graphics thread
// runs OnTick, Render and the update pass (map, texture, markers, outline, labels); the
// interface thread the window operations, AddMarker, SetZoom and the clicks. All radar
// state is guarded by the window's lock; squares are read under their own locks after it.
// OnDestroy and Shutdown remove the view without that lock (RemoveView waits for a pass).
class FACEPLATE_API DRadar final : public DWnd, public DRadarView
{
public:
    static constexpr int32_t c_MapSize = 128;
    static constexpr uint32_t c_PixelBytes = 65536;
    static constexpr uint32_t c_BufferBytes = 131072;
    static constexpr int32_t c_Alignment = 16;
    static constexpr int32_t c_OrdinaryLifetime = 15;
    static constexpr int32_t c_StationaryLifetime = 1;
    static constexpr size_t c_MarkerGrowth = 8;
    static constexpr int32_t c_SquareReaderCode = 21;
    static constexpr int32_t c_MaxZoom = 2;
    static constexpr const char* c_SettingsFile = "..\\DataFiles\\settings.ini";
    static constexpr const char* c_GfxFile = "../DataFiles/Gfx.ini";
    static constexpr const char* c_DirectionNames[9] = {
        "Radar Marker Inside", "Radar Marker Left", "Radar Marker TopLeft",
        "Radar Marker Top", "Radar Marker TopRight", "Radar Marker Right",
        "Radar Marker BottomRight", "Radar Marker Bottom", "Radar Marker BottomLeft"};

    DRadar();
    ~DRadar() override;

    // Window slots.
    using DWnd::Invalidate;
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;
    void OnDestroy() override;
    bool OnMouseMove(uint32_t keys, int32_t x, int32_t y) override;
    bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y) override;
    bool OnRButtonUp(uint32_t keys, int32_t x, int32_t y) override;
    bool UpdateTree() override;
    void OnRender(bool intoTexture) override;

    // View slots.
    bool Init(void* setupData) override;                               // 1
    void Shutdown() override;                                          // 2
    void SetCenterLocation(const CMapLocation& location) override;     // 3
    CMapLocation GetCenterLocation() override;                         // 4
    bool GetPickInfo(int32_t x, int32_t y, TPickInfo& info) override;  // 5
    void ScrollLeft() override;                                        // 9
    void ScrollRight() override;                                       // 10
    void ScrollUp() override;                                          // 11
    void ScrollDown() override;                                        // 12
    void StopScrolling() override {}                                   // 13
    void InvalidateMap() override;                                     // 14
    void Refresh() override;                                           // 15
    void OnTick() override;                                            // 16
    void Render(float secondsSinceLastFrame) override;                 // 17
    void AddGraphicElement(CBaseElement*) override {}                  // 26
    void RemoveGraphicElement(CBaseElement*) override {}               // 27
    CEvent* GetFrameEvent() override { return nullptr; }               // 28

    // Named operations.
    void SetZoom(int32_t zoom);
    int32_t GetZoom() const;
    void ShowCoordinates(bool show);
    static int32_t GetMapTextureSize() { return c_MapSize; }
    // Cells across the radar at the current zoom.
    int32_t GetViewSquares() const;
    // Interface thread. Markers never run out: their arrays grow by 8.
    void AddMarker(const CMapLocation& location, const std::u16string& title, const std::u16string& text,
                   int32_t kind, bool stationary, int32_t lifetime, bool hidden, bool frozen);
    // The 3D view centres on the last ordinary marker's world-map location; false when there
    // was none or its chain of containers reaches no world map.
    bool CenterOnLastMarker();

    // Seams (set before Init): the view the radar follows and centres (null: the controller's
    // 3D view), how a screen corner maps to the ground (empty: that view's camera), the
    // actions of the clicks (shared by every radar), the LockMarker button's state.
    void SetFollowedView(CGraphicView* view) { m_FollowedView = view; }
    void SetCornerPicker(std::function<CMapLocation(float, float)> picker) { m_CornerPicker = std::move(picker); }
    static void SetActions(TRadarActions actions);
    static void OpenMapPage();
    static void StartSignalMode();
    static void ResetAction();
    void SetMarkersLocked(bool locked) { m_MarkersLocked.store(locked, std::memory_order_relaxed); }
    void SetMarkersList(DMarker* list) { m_MarkersList = list; }

    // Pieces of the update pass, public for tests.
    // The 64 bright and dim colours from `file` [MapColor].
    static void LoadMapColours(const char* file);
    static uint32_t BrightColour(uint32_t index) { return s_Bright[index & 63]; }
    static uint32_t DimColour(uint32_t index) { return s_Dim[index & 63]; }
    static uint32_t DotColour(const TRadarDot& dot);
    // The map around the centre from `level` at 8-bit tick `tick`, into the pixel buffer.
    void RenderMap(CRevPosHTCached* level, uint8_t tick);
    // One cell's pixel: `word` the cell, `below` the cell under it; `dim` is set for a dim cell.
    static uint32_t CellPixel(uint32_t word, uint32_t below, bool active, uint8_t tick, int32_t recentAge,
                              int32_t brightShift, int32_t dimShift, bool& dim);
    static TRadarPlacement PlaceAt(int32_t x, int32_t y, int32_t left, int32_t top, int32_t across, int32_t width,
                                   int32_t height);
    // The two side edges made equally long, every coordinate clamped to 0..128, point 4 = 0.
    static void EqualiseOutline(std::array<TRadarPoint, 5>& points);
    // 128 rows of 512 bytes into rows `pitch` bytes apart.
    static void CopyRows(const uint32_t* pixels, uint8_t* bits, int32_t pitch);
    // The cell under a client point of a radar `width` x `height` showing `across` cells.
    static CMapLocation MouseToLocation(int32_t px, int32_t py, int32_t width, int32_t height, int32_t across,
                                        const CMapLocation& centre);
    // The alignment of the centre at `zoom` with the far level's shift.
    static int32_t AlignmentAt(int32_t zoom, int32_t farShift) { return zoom == 0 ? c_Alignment << farShift : c_Alignment; }

    // Read under the lock, for tests and the markers list.
    const std::vector<DRadarMarker*>& GetMarkers() const { return m_Markers; }
    const std::vector<DRadarMarker*>& GetStationaryMarkers() const { return m_StationaryMarkers; }
    const uint32_t* GetPixels() const { return m_Pixels.data(); }
    const std::array<TRadarPoint, 5>& GetViewOutline() const { return m_ViewOutline; }
    bool IsRegistered() const { return m_Registered.load(); }
    bool HasMapTexture() const { return m_MapTexture != nullptr; }
    int32_t GetRowPitch() const { return m_Pitch; }
    int32_t GetFarShift() const;
    DWnd* GetXLabel() const { return m_XLabel; }
    DWnd* GetYLabel() const { return m_YLabel; }
    bool IsRedrawSet() const { return m_Redraw; }
    // The cell under a screen point.
    CMapLocation ScreenToMap(int32_t x, int32_t y) const;
    // The same as a left click on the radar at a screen point.
    void ClickAt(int32_t x, int32_t y);
    // Centres the followed view on `where`.
    void CentreView(const CMapLocation& where);
    // A right click of the world at `where`.
    void RightClickAt(const CMapLocation& where);

private:
    // What one map render draws, taken under the radar's lock so that the render itself
    // need not hold it: markers and clicks would wait a whole render for it.
    struct TMapRequest
    {
        CRevPosHTCached* m_Level = nullptr;
        CMapLocation m_Centre;
        int32_t m_Zoom = 1;
        int32_t m_RecentAge = 3;
        uint8_t m_Tick = 0;
        uint64_t m_Serial = 0;
    };
    // One element's fields that its dot needs, read in a tight loop before any is drawn.
    struct TDotSource
    {
        const CEngineElement* m_Owner;
        int32_t m_X;
        int32_t m_Y;
        uint8_t m_Type;
        int32_t m_State;
    };
    TMapRequest MapRequestLocked(CRevPosHTCached* level, uint8_t tick);
    void RenderMap(const TMapRequest& request);
    void UpdatePass();
    void UpdateMarkers();
    void PlaceMarker(DRadarMarker& marker, int32_t left, int32_t top, int32_t across);
    void CollectStationaryMarkers(int32_t left, int32_t top, int32_t across);
    void UpdateOutline(int32_t left, int32_t top, int32_t across);
    void UpdateLabels();
    void CopyToTexture();
    void SetCentreLocked(const CMapLocation& location);
    DRadarMarker* MakeMarker(bool stationary);
    DRadarMarker* FreeMarker(std::vector<DRadarMarker*>& markers, bool stationary);
    CGraphicView* FollowedView() const;
    CRevPosHTCached* MainLevel() const;
    CRevPosHTCached* FarLevel() const;

    CMapLocation m_MapCenter;
    CRevPosHTCached* m_Level = nullptr;  // not owned: the hash level of the last pass
    int32_t m_RecentAge = 3;
    int32_t m_Zoom = 1;
    std::atomic<bool> m_Copying{false};
    std::vector<DRadarMarker*> m_Markers;            // children
    std::vector<DRadarMarker*> m_StationaryMarkers;  // children
    std::array<TGfxRect, 9> m_DirectionRects{};      // texture rectangles of the arrows
    CMapLocation m_LastMarker;
    bool m_HasLastMarker = false;
    DWnd* m_XLabel = nullptr;  // child
    DWnd* m_YLabel = nullptr;  // child
    bool m_Redraw = true;
    bool m_Tick = false;
    bool m_MarkersChanged = false;
    bool m_ShowCoordinates = false;
    std::array<TMMIVertex, 10> m_OutlineVertices{};
    std::array<TRadarPoint, 5> m_ViewOutline{};
    // The pixel buffer and the render's scratch; taken after the radar's lock, before a square's.
    mutable CCriticalSection m_MapLock;
    std::vector<uint32_t> m_Pixels;
    std::vector<TDotSource> m_DotSources;
    uint64_t m_RequestSerial = 0;   // under the radar's lock
    uint64_t m_RenderedSerial = 0;  // under the map lock
    int32_t m_Pitch = 512;
    C3DRuntimeTexture* m_MapTexture = nullptr;  // one use held
    std::atomic<bool> m_Registered{false};
    std::atomic<bool> m_MarkersLocked{false};
    CGraphicView* m_FollowedView = nullptr;  // not owned
    std::function<CMapLocation(float, float)> m_CornerPicker;
    DMarker* m_MarkersList = nullptr;  // not owned
    bool m_FarLevelLogged = false;
    bool m_ListChanged = false;

    static std::array<uint32_t, 64> s_Bright;
    static std::array<uint32_t, 64> s_Dim;
};
