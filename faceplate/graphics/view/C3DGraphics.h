#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "bedrock/containers/CSafeChunkBasedList.h"
#include "bedrock/graphics/CGraphicView.h"
#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/camera/AccurateLocation.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/motion/C3DViewServices.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/graphics/view/C3DLightSettings.h"
#include "faceplate/graphics/view/C3DTerrainTables.h"
#include "faceplate/graphics/view/C3DViewSettings.h"
#include "faceplate/graphics/view/CRevPosHTGraphic.h"
#include "platform/threads/CCriticalSection.h"
#include "platform/threads/CEvent.h"

class C3DAnimation;
class C3DContentManager;
class C3DObjectDefinition;
class C3DHashTerrainSource;
class C3DTerrainSource;
class C3DRuntimeTexture;
class C3DTextureObject;
class CAnimation;
class CClock;
class CDrawableElement;
class CGfxIndexBuffer;
class CGfxPixelShader;
class CGfxSurface;
class CMapLocatedElement;
class CRevPosHTCached;
class CRevPosHTQueries;
struct CAnimationAction;
namespace Graphics
{
class C3DFogOfWar;
class C3DTerrainDrawer;
class C3DTerrainSquare;
class C3DTerrainSquareHash;
}  // namespace Graphics

// What the options window hands the view; applied at the next frame.
struct TGraphicsPreferences
{
    int8_t ShadowResolution = 0;  // 0..2: 256 << n texels
    int16_t FrameRateLimit = TGeneralSettings::c_DefaultFrameRate;
};

// The second base: only its deleting destructor is virtual.
class FACEPLATE_API C3DGraphicsBase
{
public:
    virtual ~C3DGraphicsBase() = default;
};

// The one 3D view of the world. The interface thread makes it, calls Init with the main
// window and its input operations; the graphics core's thread calls OnTick and Render.
// Locks: the render lock (tick, frame, debug keys, reconfiguration), m_ThreadMutex (values
// other threads hand to the frame, held briefly) and the flags lock (scroll flags, device
// resets). Orders: render lock, timer's lock, m_ThreadMutex; render lock, m_ThreadMutex,
// flags lock; MoveCamera never with m_ThreadMutex held.
class FACEPLATE_API C3DGraphics : public CGraphicView, public C3DGraphicsBase, public C3DViewServices
{
public:
    static constexpr uint32_t c_PickTargetSize = 1;
    static constexpr int32_t c_GridIndexCount = 96;
    static constexpr int32_t c_AIDebugLineBytes = 32768;
    static constexpr int32_t c_VisibleMargin = 16;
    static constexpr float c_OneDegree = 0.017453292f;
    static constexpr int32_t c_EffectActionKind = 11;
    static constexpr uint8_t c_EffectParameter = 3;
    static constexpr uint8_t c_EffectSequence = 7;
    static constexpr const char* c_SettingsFile = "../DataFiles/Settings.ini";
    static constexpr const char* c_AISettingsFile = "../DataFiles/Quelvaris.ini";

    // A vertex of the unit quad: position and one texture coordinate.
    struct TQuadVertex
    {
        float x, y, z, u, v;
    };

    // `clock` (not owned) gives the tick clock's time; null takes the process clock.
    explicit C3DGraphics(CClock* clock = nullptr);
    ~C3DGraphics() override;

    // Slots in the order of the view base.
    bool Init(void* mainWindow) override;                                                          // 1
    void Shutdown() override;                                                                      // 2
    void SetCenterLocation(const CMapLocation& location) override;                                 // 3
    CMapLocation GetCenterLocation() override;                                                     // 4
    bool GetPickInfo(int32_t x, int32_t y, TPickInfo& info) override;                              // 5
    void SetMousePosition(int32_t x, int32_t y) override;                                          // 6
    void GetElementsInRect(const TViewRect& rect, std::vector<CBaseElement*>& elements) override;  // 7
    void SetSelectionRect(const TViewRect& rect) override;                                         // 8
    void ScrollLeft() override;                                                                    // 9
    void ScrollRight() override;                                                                   // 10
    void ScrollUp() override;                                                                      // 11
    void ScrollDown() override;                                                                    // 12
    void StopScrolling() override;                                                                 // 13
    void Invalidate() override {}                                                                  // 14
    void Refresh() override;                                                                       // 15
    void OnTick() override;                                                                        // 16
    void Render(float secondsSinceLastFrame) override;                                             // 17
    void OnTerrainChanged(const CMapLocation& location) override;                                  // 18
    CMapLocation ScreenToLocation(int32_t x, int32_t y) override;                                  // 19
    // As ScreenToLocation, but false at once while a frame holds the render lock: for callers
    // that hold the interface's lock, which the frame waits for.
    bool TryScreenToLocation(int32_t x, int32_t y, CMapLocation& outWhere);
    void Zoom(int32_t steps) override;                                                  // 20
    void Reconfigure(int32_t kind) override;                                            // 21
    void OnDebugKey(int32_t key) override;                                              // 22
    void SetElementGraphicFlag(CBaseElement* element, int32_t value) override;          // 23
    int32_t GetMaxFPS() override;                                                       // 24
    void SetActive(bool active) override;                                               // 25
    void AddGraphicElement(CBaseElement* element) override;                             // 26
    void RemoveGraphicElement(CBaseElement* element) override;                          // 27
    CEvent* GetFrameEvent() override { return &m_FrameEvent; }                          // 28
    virtual int32_t UpdateElementAnimations(CDrawableElement* element, uint32_t time);  // 29

    // The render lock, for the particle editor.
    void Lock() { m_RenderLock.Enter(); }
    void Unlock() { m_RenderLock.Leave(); }
    // m_ThreadMutex, for the terrain-change queue.
    void EnterThreadMutex() { m_ThreadMutex.Enter(); }
    void LeaveThreadMutex() { m_ThreadMutex.Leave(); }
    void SetPreferences(const TGraphicsPreferences& preferences);
    // Called by the frame: the pending preference record, if any.
    void ApplyPreferences();
    // False while the device stays lost or cannot be reset.
    bool ResetDevice();
    void CollectVisibleElements();
    // Moves the camera's centre; takes the timer's lock, so never with m_ThreadMutex held.
    void MoveCamera(const AccurateLocation& where);
    // One frame's camera motion: height, rotation, scrolling, distance.
    void UpdateCamera(float seconds);
    // True when the visible cell rectangle changed.
    bool UpdateVisibleSquares();
    void AdvanceAnimations(uint32_t time);
    // The frame's object passes.
    virtual void DrawElements(uint32_t time);
    virtual void DrawEffects(uint32_t time);
    virtual void DrawWaterAndShadows(uint32_t time);
    void DrawMarkerAt(const CMapLocation& location);
    // Channel by channel from a to b, c of d of the way; d of 0 gives b.
    static uint32_t InterpolateColour(uint32_t a, uint32_t b, int32_t c, int32_t d);
    // The next frame writes its picture to `path` (PNG) before it is presented; false when
    // no frame did so within `timeoutMs` or the file could not be written.
    bool RequestScreenshot(const std::string& path, uint32_t timeoutMs);
    void SetTargetHeight(float height) { m_TargetHeight = height; }
    float GetTargetHeight() const { return m_TargetHeight; }
    float GetCurrentHeight() const { return m_CurrentHeight; }
    void SetTargetRotation(float rotation) { m_TargetRotation = rotation; }
    bool WasHiddenElementDrawn() const { return m_HiddenElementDrawn != 0; }
    C3DObjectInstance* GetHoveredInstance() const { return m_HoveredInstance; }
    const std::vector<CMapLocatedElement*>& GetDrawnElements() const { return m_DrawnElements; }
    struct TSquareRange
    {
        CMapLocatedElement* m_Map = nullptr;
        int32_t m_X0 = 0, m_Y0 = 0, m_X1 = -1, m_Y1 = -1;
        bool operator==(const TSquareRange&) const = default;
    };
    const TSquareRange& GetSquareRange() const { return m_SquareRange; }
    TGeneralSettings& EditGeneralSettings() { return m_General; }
    void SetActionTargetPosition(int32_t x, int32_t y);
    // The element's location and height relative to the camera centre (positioned sound);
    // false when neither it nor its map's element lies on the camera's map.
    bool ProjectLocation(const CMapLocatedElement& element, float out[3]);
    // The screen point `factor` of the model's height above the element; false when it is
    // not drawn on the camera's map or, when asked, not visible.
    bool GetElementScreenPosition(CMapLocatedElement& element, float factor, int32_t& outX, int32_t& outY,
                                  bool mustBeVisible);

    // Configuration readers.
    void ReadCameraSettings();
    void ReadLightSettings();
    void ReadGeneralSettings();
    void LoadWaterShader();
    void LoadTexturesAndTerrainTables();
    void SetDefaultRenderStates();
    void SetSamplerStates();
    void ApplyLightGroup(C3DLightSettings::TGroup group);
    void UpdateSunColour();

    // C3DViewServices.
    float GetGroundHeight(const AccurateLocation& where) const override;
    uint32_t GetTickLength() const override { return m_TickLength; }
    int32_t GetMoveMode() const override { return m_MoveMode; }
    float GetFlightHeight() const override { return m_General.m_FlightHeight; }
    uint32_t GetGraphicsTick() const override { return m_ViewTick; }
    const C3DCamera* GetCamera() const override { return &m_Camera; }
    CCriticalSection* GetRenderLock() override { return &m_RenderLock; }
    void GetElementLocation(const CMapLocatedElement& element, AccurateLocation& outLocation,
                            float* outHeight) const override;

    // Read by tests and the frame.
    bool IsInitialised() const { return m_Initialised != 0; }
    bool IsDeviceLost() const { return m_DeviceLost != 0; }
    void SetDeviceLost(bool lost) { m_DeviceLost = lost ? 1 : 0; }
    C3DContentManager* GetContentDatabase() const { return m_Content; }
    C3DManager* GetManager() const { return m_Manager; }
    C3DCamera& GetCamera() { return m_Camera; }
    Graphics::CRevPosHTGraphic& GetSquareHash() { return *m_RevPos; }
    const TCameraSettings& GetCameraSettings() const { return m_CameraSettings; }
    const TGeneralSettings& GetGeneralSettings() const { return m_General; }
    const C3DLightSettings& GetLightSettings() const { return m_Lights; }
    const C3DTerrainTables& GetTerrainTables() const { return m_Terrain; }
    float GetTargetRotation() const { return m_TargetRotation; }
    bool IsShowMap() const { return m_ShowMap != 0; }
    bool DrawsFogOfWar() const { return m_DrawFogOfWar != 0; }
    bool DrawsShadows() const { return m_DrawShadows != 0; }
    int32_t GetMaxAIMachinesToShow() const { return m_MaxAIMachinesToShow; }
    int32_t GetShowAiPathLength() const { return m_ShowAiPathLength; }
    bool IsPendingCentre() const { return m_PendingCentreSet != 0; }
    CMapLocation GetPendingCentre() const { return m_PendingCentre; }
    C3DRuntimeTexture* GetShadowMap() const { return m_ShadowMap; }
    CGfxIndexBuffer* GetGridIndexBuffer() const { return m_GridIndices; }
    const TVertexBuffer& GetUnitQuad() const { return m_UnitQuad; }
    CGfxSurface* GetPickDepthStencil() const { return m_PickDepthStencil; }
    C3DTextureObject* GetTexture(int32_t index) const { return m_Textures[static_cast<size_t>(index)]; }
    // Tick clock.
    uint32_t GetViewTick() const { return m_ViewTick; }
    uint32_t GetExpectedTick() const { return m_ExpectedTick; }
    uint32_t GetTickTime() const { return m_TickTime; }
    uint32_t GetActionsEndTime() const { return m_ActionsEndTime; }
    const std::vector<CMapLocatedElement*>& GetVisibleElements() const { return m_VisibleElements; }
    const std::vector<CMapLocatedElement*>& GetGraphicElements() const { return m_GraphicElements; }
    const std::vector<CAnimation*>& GetEffectRecords() const { return m_EffectRecords; }
    size_t GetPendingTerrainChanges();
    size_t GetPendingRegistrations();
    const CMapLocation& GetVisibleMin() const { return m_VisibleMin; }
    const CMapLocation& GetVisibleMax() const { return m_VisibleMax; }
    // The frame sets it from the camera; tests and the benchmark set it without a frame.
    // Squares of the old range that leave it give their fog textures back.
    void SetVisibleCellRect(const CMapLocation& minimum, const CMapLocation& maximum);

    // The ground (C3DGraphics_Terrain.cpp), for the frame under the render lock.
    // Every visible square built when it is not and its fog brought to `time`.
    void UpdateVisibleTerrain(uint32_t time);
    // The ground pass: the visible squares with their shadows, decals and ground markers.
    virtual void DrawTerrainPass(uint32_t time);
    // The squares of the range [oldMin, oldMax] outside [newMin, newMax] give back their fog
    // textures.
    void GiveBackLeavingSquares(const CMapLocation& oldMin, const CMapLocation& oldMax, const CMapLocation& newMin,
                                const CMapLocation& newMax);
    bool IsLocationVisible(const CMapLocation& where);
    bool IsElementVisible(const CMapLocatedElement& element);
    Graphics::C3DTerrainSquareHash& GetTerrainHash();
    // The terrain the ground, the fog and the camera read instead of the engine's hash (tests
    // and tools); null goes back to the hash. After Init.
    void SetTerrainSource(C3DTerrainSource* source);
    // Null before Init and after Shutdown.
    Graphics::C3DFogOfWar* GetFogOfWar() const;
    Graphics::C3DTerrainDrawer* GetTerrainDrawer() const;
    // The hover marker's location as the frame's pick left it; the frame sets it.
    void SetHoverLocation(const AccurateLocation& where, bool onGround);
    // Whether a targeting action is armed (no hover circle then); the frame sets it.
    void SetTargetingArmed(bool armed) { m_TargetingArmed = armed ? 1 : 0; }

    // Device resources the view keeps, in one list: the order Shutdown releases them.
    enum TTextureSlot : int32_t
    {
        vtTerrain,
        vtTerrainAlpha,
        vtWater,
        vtDefaultShadow,
        vtUnitShadow,
        vtUnitSelected,
        vtUnitHighlighted,
        vtParticles,
        vtCount
    };

    // The device the view's Init creates (tests: the recording device); before Init.
    void SetDeviceFactory(C3DManager::TDeviceFactory factory) { m_DeviceFactory = std::move(factory); }

    // The view being initialised or running; null before Init and after Shutdown.
    static C3DGraphics* GetCurrent() { return s_Current; }

protected:
    // Seams to the element animation driver (plain records the view owns before the
    // content database exists).
    // The element's record for the tick, made on first use.
    virtual CAnimation* TakeElementRecord(CDrawableElement& element, bool isGraphic);
    // Hands the element's queued actions of the tick to its record.
    virtual void StartTickActions(CAnimation& record, CDrawableElement& element, uint32_t time);
    // A record for one world effect at a location.
    virtual CAnimation* TakeEffectRecord(uint8_t effectObject, const CMapLocation& where);
    // The record's second visibility flag, cleared for visible elements but graphic ones.
    virtual void ClearSecondVisibility(CAnimation& record);
    // Registers the animation sequences with the command units (the driver's table).
    virtual void RegisterAnimationSequences();
    // Builds the square's ground when it or a neighbour changed.
    virtual void UpdateTerrainSquare(Graphics::CRevPosHTGraphicSquare& square);
    // A one-off graphic animation for the record (accepted only while it stands idle).
    virtual void SetPendingAnimation(CAnimation& record, int32_t animation);
    // Shutdown has released the view's device resources; the device still lives.
    virtual void OnResourcesReleased() {}
    // Kind 2 of Reconfigure: the content library's name generator and post-load step.
    virtual void ReloadContentConfiguration();
    // Frame hooks of the terrain and fog passes (C3DGraphics_Terrain.cpp).
    virtual void UpdateSquareFog(Graphics::CRevPosHTGraphicSquare& square, uint32_t now);
    virtual void ReleaseSquareFog(Graphics::CRevPosHTGraphicSquare& square);
    // Draws the square's water surface; false when it has none.
    virtual bool DrawSquareWater(Graphics::CRevPosHTGraphicSquare& square);
    virtual bool IsElementShown(const CMapLocatedElement& element);
    virtual bool IsLocationShown(const CMapLocation& location);
    // The element under the mouse, picked once a frame.
    virtual void PickHoverElement(uint32_t now);
    // The texture factor the next draw uses.
    virtual void SetTextureFactor(uint32_t argb);
    // The cells of list 1 at a location, for translucent cover.
    virtual bool HasCoverNeighbour(const CMapLocation& cell);
    // Every draw of the passes goes through these two.
    virtual void DrawRecord(C3DAnimation& record, uint32_t time, int32_t mode);
    virtual void DrawInstance(C3DObjectInstance& instance, int32_t mode, uint32_t time);

private:
    struct TRegistration
    {
        CMapLocatedElement* m_Element;
        CMapLocation m_Where;
        bool m_Add;
    };

    static void SetMarkerInstance(C3DObjectInstance& instance, uint8_t subtype);
    // Steps of the frame.
    void TakeFrameInputs(std::optional<CMapLocation>& centre);
    void DrawBackgroundOnly();
    void SyncWithTicks();
    void UpdateFrameSquares(uint32_t now);
    void DrawSilhouettes();
    void PresentFrame();
    void WriteRequestedScreenshot();
    void PlaceActionTarget();
    void PostListenerPosition();
    void ForEachVisibleSquare(const std::function<void(Graphics::CRevPosHTGraphicSquare&)>& visit);
    void RunEffectStep(C3DAnimation& record, uint32_t time, std::vector<C3DAnimation*>& made);
    void AddAIDebugLines(CMapLocatedElement& element, const AccurateLocation& drawnAt, std::vector<float>& out);
    void DrawAIPathMarkers();
    void DrawWaterShadows(uint32_t time);
    void SetWorldAt(const AccurateLocation& where, float z, float scale);
    bool IsClientControlled(const CMapLocatedElement& element) const;
    bool ShowsThroughCover(CMapLocatedElement& element) const;
    // The element's graphic record, null for none or a plain one.
    static C3DAnimation* RecordOf(CMapLocatedElement& element);
    // The same for an element that must have a record (it stops the program when not).
    static C3DAnimation* RequiredRecordOf(CMapLocatedElement& element);
    void CreateElementGraphic(CDrawableElement& element);
    void ApplyRegistration(CMapLocatedElement& element, const CMapLocation& where, bool add);
    // Registrations queued by other threads, applied under the render lock.
    void DrainRegistrations();
    void DrainTerrainChanges();
    void UpdateTickClock(uint32_t now);
    void TakeWorldEffects();
    void CreateFixedResources();
    void ReleaseResources();
    void ReleaseTextures();
    bool CreatePickDepthStencil();
    void SetScroll(uint8_t& on, uint8_t& off);
    CRevPosHTQueries* QueryHash() const;
    // The ground's parts, made at Init and gone at Shutdown (C3DGraphics_Terrain.cpp).
    struct TTerrainParts;
    struct TTerrainPartsDelete
    {
        void operator()(TTerrainParts* parts) const;
    };
    void InitTerrain();
    void ShutdownTerrain();
    CMapLocatedElement* PlaceTerrainElement(uint8_t subtype, const CMapLocation& where);
    // The square of `corner`, its ground built when it is not.
    Graphics::C3DTerrainSquare& BuiltSquare(const CMapLocation& corner);
    void DrawSquareShadows(uint32_t time, const CMapLocation& corner, Graphics::C3DTerrainSquare& square,
                           const std::vector<CMapLocatedElement*>& elements);
    uint32_t Now();
    void StampRecord(CAnimation& record);

    // The node allocator of the spatial hash's query lists, held while the view lives.
    TChunkBasedListReference<CMapLocatedElement*> m_QueryNodes{256, 256, "View query list allocator"};

    // Members in the object's order.
    C3DObjectInstance m_PathMarker;                    // 1
    int32_t m_MoveMode = -1;                           // 2
    float m_LastDistance = 0.f, m_LastRotation = 0.f;  // 3
    uint8_t m_PrefsChanged = 0;                        // 4
    TGraphicsPreferences m_NewPrefs;
    int32_t m_PickMask = -1;  // 5
    uint32_t m_PickTargetSize = c_PickTargetSize;
    int32_t m_PickTarget = -1;  // a device texture slot
    CGfxSurface* m_PickReadBack = nullptr;
    CGfxSurface* m_PickDepthStencil = nullptr;
    uint16_t m_ResolutionX = 1024, m_ResolutionY = 768;  // 6
    uint32_t m_TickLength = 0;                           // 7
    uint32_t m_BackgroundColour = 0xFF0000FFu;           // 8
    C3DLightSettings m_Lights;                           // 9, 12 (sun colours)
    TGeneralSettings m_General;                          // 10, 15
    TCameraSettings m_CameraSettings;
    float m_DefaultRotation = 0.f, m_MaxRotation = 0.f, m_TargetRotation = 0.f;  // 11
    uint8_t m_DrawFogOfWar = 1;                                                  // 13
    C3DRuntimeTexture* m_FogColourTexture = nullptr;                             // one use
    TVertexBuffer m_UnitQuad;
    uint8_t m_Initialised = 0, m_DeviceLost = 0;                                        // 15
    uint32_t m_ViewTick = 0, m_ExpectedTick = 0, m_TickTime = 0, m_ActionsEndTime = 0;  // 16
    float m_TickLengthFactor = 1.f;
    CRevPosHTQueries* m_ReadHash = nullptr;  // 17
    uint8_t m_ShowMap = 0;
    std::unique_ptr<C3DHashTerrainSource> m_TerrainSource;
    int32_t m_MouseX = -1, m_MouseY = -1;  // 18
    TViewRect m_Selection{-1, 0, 0, 0};
    C3DObjectInstance m_UnitShadow;                          // 19
    uint8_t m_DrawShadows = 1, m_AlwaysDrawTreeShadows = 0;  // 20
    AccurateLocation m_Hover;                                // 21
    CGfxPixelShader* m_WaterShader = nullptr;
    uint8_t m_WaterShaderSwitch = 1;
    C3DObjectInstance m_SelectedShadow, m_HoverMarker;  // 22
    int32_t m_ShowAiPathLength = 0;                     // 24
    CMapLocatedElement* m_AIPathElement = nullptr;
    int32_t m_MaxAIMachinesToShow = 0;
    TVertexBuffer m_AIDebugLines;
    std::unique_ptr<Graphics::CRevPosHTGraphic> m_RevPos;  // 26
    std::vector<CMapLocatedElement*> m_VisibleElements;    // 27
    std::vector<CMapLocatedElement*> m_GraphicElements;
    std::vector<CAnimation*> m_EffectRecords;
    C3DTerrainTables m_Terrain;                                                     // 28
    uint8_t m_ScrollLeft = 0, m_ScrollRight = 0, m_ScrollUp = 0, m_ScrollDown = 0;  // 30
    C3DCamera m_Camera;                                                             // 31
    CMapLocation m_PendingCentre;                                                   // 33
    uint8_t m_PendingCentreSet = 0;
    CMapLocation m_VisibleMin, m_VisibleMax;  // 34
    C3DContentManager* m_Content = nullptr;   // owned until Shutdown
    C3DManager* m_Manager = nullptr;
    CGfxDevice* m_Device = nullptr;                       // 35
    std::array<C3DTextureObject*, vtCount> m_Textures{};  // 37
    C3DRuntimeTexture* m_ShadowMap = nullptr;
    TVertexBuffer m_SecondQuad;  // 38
    CGfxIndexBuffer* m_GridIndices = nullptr;
    std::vector<CMapLocation> m_TerrainChanges;  // 39
    std::vector<TRegistration> m_Registrations;
    CCriticalSection m_FlagsLock, m_RenderLock, m_ThreadMutex;  // 41
    CEvent m_FrameEvent{false, false};

    // The frame's own state.
    float m_CurrentHeight = 20.f;             // 32
    std::atomic<float> m_TargetHeight{20.f};  // Zoom writes it from the MMI thread
    int32_t m_FrameMouseX = -1, m_FrameMouseY = -1;
    TViewRect m_FrameSelection{-1, 0, 0, 0};
    int32_t m_ActionTargetX = -1, m_ActionTargetY = -1;  // 23, pending
    int32_t m_FrameActionX = -1, m_FrameActionY = -1;
    int32_t m_ActionTargetSubtype = 2;
    uint8_t m_HoverOnWater = 0;
    C3DObjectInstance* m_HoveredInstance = nullptr;
    uint8_t m_HiddenElementDrawn = 0;
    std::vector<CMapLocatedElement*> m_DrawnElements;
    std::vector<C3DAnimation*> m_NewEffectRecords;
    TSquareRange m_SquareRange;
    float m_RangeDistance = 0.f, m_RangeRotation = 0.f;
    bool m_SquareCapLogged = false;
    float m_ListenerX = 0.f, m_ListenerY = 0.f, m_ListenerZ = 0.f;  // 40
    uint32_t m_CollectedTick = 0;
    std::string m_ScreenshotPath;     // under m_ThreadMutex
    uint64_t m_ScreenshotSerial = 0;  // under m_ThreadMutex
    std::string m_FrameScreenshotPath;
    uint64_t m_FrameScreenshotSerial = 0;
    std::mutex m_ScreenshotLock;
    std::condition_variable m_ScreenshotDoneSignal;
    uint64_t m_ScreenshotDone = 0;  // under m_ScreenshotLock
    bool m_ScreenshotWritten = false;

    CClock* m_Clock;
    C3DManager::TDeviceFactory m_DeviceFactory;
    std::vector<std::unique_ptr<CAnimation>> m_OwnRecords;  // the default records
    std::unique_ptr<TTerrainParts, TTerrainPartsDelete> m_TerrainParts;
    uint8_t m_HoverOnGround = 0, m_TargetingArmed = 0;
    static C3DGraphics* s_Current;
};
