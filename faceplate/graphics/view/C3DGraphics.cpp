/*
 * Sets up, configures and takes down the 3D view of the map. Init builds the content database
 * first, then the device, then the settings and resources that need the device, and registers the
 * view with the graphic core last; Shutdown withdraws the view first and then undoes the rest.
 * Requests such as centre, mouse, preferences and terrain changes are stored under m_ThreadMutex,
 * scroll flags are kept under m_FlagsLock, and reconfiguring, debug keys and activation run under
 * m_RenderLock.
 */
#include "faceplate/settings/SettingsKeys.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/graphics/CAnimation.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/map/CRevPosHTAI.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/graphics/animation/C3DAnimations.h"
#include "faceplate/graphics/camera/C3DTerrainSource.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DMeshObject.h"
#include "faceplate/graphics/terrain/C3DTerrainDrawer.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "faceplate/graphics/view/GfxSettings.h"
#include "rulebook/framework/CContentGlobals.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"
#include "platform/device/CGfxBuffers.h"
#include "platform/device/CGfxDevice.h"
#include "platform/device/CGfxSurface.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/GfxFvf.h"
#include "platform/files/Profile.h"

// Set near the end of Init and cleared by Shutdown, so it is null while no view is ready.
C3DGraphics* C3DGraphics::s_Current = nullptr;

namespace
{
constexpr uint32_t c_QuadFvf = GFVF_XYZ | GFVF_TEX1;
constexpr uint8_t c_MarkerType = 15;
// The same index that GetAffiliationIndex gives graphic elements, so markers use the "non-engine"
// texture variant.
constexpr int32_t c_MarkerAffiliation = 4;

// Debug keys.
enum : int32_t
{
    dkClear = 12,
    dkInsert = 45,
    dkDelete = 46,
    dkA = 65,
    dkE = 69,
    dkF = 70,
    dkI = 73,
    dkJ = 74,
    dkK = 75,
    dkL = 76,
    dkP = 80,
    dkS = 83,
    dkV = 86,
    dkW = 87,
    dkZ = 90,
    dkComma = 188,
};

}  // namespace

void C3DGraphics::SetMarkerInstance(C3DObjectInstance& instance, uint8_t subtype)
{
    instance.SetType(c_MarkerType, subtype, 0);
    instance.SetAffiliation(c_MarkerAffiliation);
}

C3DGraphics::C3DGraphics(CClock* clock) : m_Clock(clock)
{
    m_RevPos = std::make_unique<Graphics::C3DTerrainSquareHash>();
    SetActive(false);
}

C3DGraphics::~C3DGraphics()
{
    // Waits for any holder still inside a call.
    m_RenderLock.Enter();
    m_RenderLock.Leave();
    // The two locks are taken one after the other and never together here, so this wait cannot add
    // a lock order of its own.
    m_FlagsLock.Enter();
    m_FlagsLock.Leave();
    if (m_Initialised)
        Shutdown();
    // The device layer has no shader objects to free: its shaders die with the device.
    m_WaterShader = nullptr;
    m_Terrain.FreeTileLists();
}

uint32_t C3DGraphics::Now()
{
    // A clock handed to the constructor replaces the platform's tick count, which lets the caller
    // control the view's time.
    return m_Clock ? m_Clock->GetTickCount() : PlatformGetTickCount();
}

// Returns false only when there is no window or no device; other failures are logged or ignored
// and the view still starts.
bool C3DGraphics::Init(void* mainWindow)
{
    CGfxWindow* window = static_cast<CGfxWindow*>(mainWindow);
    CGraphicCore* core = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr;
    // 1: the content database, owned by the view until Shutdown.
    m_Content = new C3DContentManager();
    m_Manager = m_Content->GetManager();
    // The factory has to be in place before Create, which is the call that makes the device.
    if (m_DeviceFactory)
        m_Manager->SetDeviceFactory(m_DeviceFactory);
    if (core)
        core->SetContentDatabase(m_Content);
    // The units' equipment comes from the content library's units.
    C3DMeshObject::SetLinkFactsReader(&C3DMeshObject::ReadUnitLinkFacts);
    // 2: resolution and flags.
    m_ResolutionX = uint16_t(ReadSettingInt(SettingsKeys::ResolutionX, 0, 0, c_SettingsFile));
    m_ResolutionY = uint16_t(ReadSettingInt(SettingsKeys::ResolutionY, 0, 0, c_SettingsFile));
    const bool fullScreen = ReadSettingInt(SettingsKeys::FullScreen, 0, 0, c_SettingsFile) != 0;
    const bool antialiasing = ReadSettingInt(SettingsKeys::Antialiasing, 0, 0, c_SettingsFile) != 0;
    const int32_t quality = ReadSettingInt(SettingsKeys::AAQuality, 0, 0, c_SettingsFile);
    // The low four bits carry the antialiasing quality, so a setting of 17 arrives as 1; the two
    // switches are combined with it in the same word.
    const uint32_t flags = (fullScreen ? C3DManager::c_FullScreenFlag : 0u) |
                           (antialiasing ? C3DManager::c_AntialiasingFlag : 0u) | (uint32_t(quality) & 15u);
    // 3: the device; without it nothing else is done.
    if (!window || !m_Manager->Create(*window, m_ResolutionX, m_ResolutionY, flags))
    {
        GLog(lmGraphics, lsSevere, "The 3D view has no device\n");
        // The core was given the database above, so it must let go of it before the delete.
        if (core)
            core->SetContentDatabase(nullptr);
        delete m_Content;
        m_Content = nullptr;
        m_Manager = nullptr;
        return false;
    }
    // 4
    (void)m_Content->Init();
    m_Device = m_Content->GetDevice();
    SetActive(false);
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    m_TickLength = timer ? timer->GetTickPeriod() : 0;
    TDrawableServices services;
    // The core is looked up on each call, not captured, so the function gives 0 when the core is
    // gone.
    services.m_GetLastTick = [] { return CoreGlobals && CoreGlobals->GetGraphicCore()
                                             ? uint32_t(CoreGlobals->GetGraphicCore()->m_LastTick.load())
                                             : 0u; };
    services.m_Content = m_Content;
    CDrawableElement::SetDrawableServices(services);
    // 5
    m_ShowMap = GetPrivateProfileInt("AI", "ShowMap", 0, c_AISettingsFile) != 0 ? 1 : 0;
    // With ShowMap set the view reads the AI's hash instead of the game's main one.
    if (CoreGlobals)
        m_ReadHash = m_ShowMap ? static_cast<CRevPosHTQueries*>(CoreGlobals->GetRevPosHTAI())
                               : CoreGlobals->GetRevPosHT();
    // The cast gives null when the chosen hash is not a cached one, and the terrain source is then
    // built over null.
    m_TerrainSource = std::make_unique<C3DHashTerrainSource>(dynamic_cast<CRevPosHTCached*>(m_ReadHash));
    // 6
    m_FrameEvent.Reset();
    m_FogColourTexture = new C3DRuntimeTexture();
    if (!m_FogColourTexture->Create(1, 1, gfA8R8G8B8))
        GLog(lmGraphics, lsSevere, "The fog colour texture could not be made\n");
    // 7
    m_RevPos->Init();
    // 8
    ReadCameraSettings();
    ReadLightSettings();
    // Until a sun element exists the day starts at its first colour.
    m_Lights.SetCurrentSunColour(m_Lights.GetSunColour(0));
    // Comes after the line above, so that the sun colour is already set when the update runs.
    UpdateSunColour();
    LoadWaterShader();
    LoadTexturesAndTerrainTables();
    ReadGeneralSettings();
    m_General.m_MarkSquares = ReadGfxInt(c_GfxSettingsFile, "General", "MarkSquares", 0);
    m_General.m_MarkClusters = ReadGfxInt(c_GfxSettingsFile, "General", "MarkClusters", 0) != 0;
    SetDefaultRenderStates();
    InitTerrain();
    // 9
    SetMarkerInstance(m_PathMarker, 17);
    m_GraphicElements.clear();
    RegisterAnimationSequences();
    // 10, 12
    CreateFixedResources();
    // 11
    s_Current = this;
    C3DViewServices::SetCurrent(this);
    // 13
    m_Initialised = 1;
    // The flag is set before AddView, because from then on the core knows the view and may use it.
    GLog(lmGraphics, lsDebug, "Init done adding to global graphics\n");
    if (core)
        core->AddView(this);
    return true;
}

// Makes the buffers and the picking surfaces that last until ReleaseResources. Results are mostly
// not checked here, so a missing resource does not stop Init.
void C3DGraphics::CreateFixedResources()
{
    // Position and texture coordinates of a square from -1 to 1. The texture's top left corner
    // lies at (-1, 1): u is (x + 1) / 2 and v is (1 - y) / 2, so the corner (1, -1) gets (1, 1).
    static const TQuadVertex quad[4] = {
        {1.f, -1.f, 0.f, 1.f, 1.f}, {-1.f, -1.f, 0.f, 0.f, 1.f}, {1.f, 1.f, 0.f, 1.f, 0.f}, {-1.f, 1.f, 0.f, 0.f, 0.f}};
    m_Manager->CreateVertexBuffer(&m_UnitQuad, TVertexBuffer::bufStatic, c_QuadFvf,
                                  uint16_t(sizeof(TQuadVertex)), 4);
    m_Manager->FillVertexBuffer(&m_UnitQuad, quad, 4, 0);

    // The size is in bytes, two for each 16-bit index.
    if (GfxSucceeded(m_Device->CreateIndexBuffer(c_GridIndexCount * 2, GUSAGE_WRITEONLY, gfIndex16, gpManaged,
                                                 &m_GridIndices)))
    {
        void* data = nullptr;
        if (GfxSucceeded(m_GridIndices->Lock(0, 0, &data, 0)))
        {
            uint16_t* out = static_cast<uint16_t*>(data);
            for (int32_t r = 0; r < 4; ++r)
            {
                for (int32_t c = 0; c < 4; ++c)
                {
                    // The grid has 5 vertices in a row for 4 cells, so the vertex below is 5
                    // further on and the one diagonally below is 6. Cell r = 1, c = 2 starts at
                    // vertex 7 and gives the triangles 7, 13, 12 and 8, 13, 7. All 16 cells write
                    // 96 indices, which the buffer must have room for.
                    const uint16_t v = uint16_t(5 * r + c);
                    const uint16_t triangles[6] = {v, uint16_t(v + 6), uint16_t(v + 5),
                                                   uint16_t(v + 1), uint16_t(v + 6), v};
                    out = std::copy(std::begin(triangles), std::end(triangles), out);
                }
            }
            (void)m_GridIndices->Unlock();
        }
    }
    m_PickTargetSize = c_PickTargetSize;
    m_PickTarget = m_Manager->CreateTexture(m_PickTargetSize, m_PickTargetSize, TTexture::texTarget,
                                            gfA8R8G8B8);
    (void)CreatePickDepthStencil();
    // Space for four vertices of the same format as the first quad, but changeable and left
    // unfilled here.
    m_Manager->CreateVertexBuffer(&m_SecondQuad, TVertexBuffer::bufMutable, c_QuadFvf,
                                  uint16_t(sizeof(TQuadVertex)), 4);
}

// Kept apart from CreateFixedResources because ResetDevice has to make this surface again after
// each reset.
bool C3DGraphics::CreatePickDepthStencil()
{
    return GfxSucceeded(m_Device->CreateDepthStencilSurface(m_PickTargetSize, m_PickTargetSize, gfD24X8, gmsNone, 0, true,
                                                            &m_PickDepthStencil));
}

void C3DGraphics::ReleaseTextures()
{
    // The loop variable is a reference to the pointer, so each entry is really cleared and a
    // second call releases nothing twice.
    for (C3DTextureObject*& texture : m_Textures)
    {
        if (texture)
            texture->Release();
        texture = nullptr;
    }
}

// Needs m_Manager, so Shutdown calls it before the content database is deleted. Pointers are
// nulled and the pick target goes back to -1, the mark for no texture.
void C3DGraphics::ReleaseResources()
{
    ReleaseTextures();
    for (C3DRuntimeTexture** texture : {&m_ShadowMap, &m_FogColourTexture})
    {
        if (*texture)
            (*texture)->Release();
        *texture = nullptr;
    }
    if (m_PickTarget >= 0)
        m_Manager->ReleaseTexture(m_PickTarget);
    m_PickTarget = -1;
    for (CGfxSurface** surface : {&m_PickDepthStencil, &m_PickReadBack})
    {
        if (*surface)
            (*surface)->Release();
        *surface = nullptr;
    }
    if (m_GridIndices)
        m_GridIndices->Release();
    m_GridIndices = nullptr;
    m_Manager->DestroyVertexBuffer(&m_UnitQuad);
    m_Manager->DestroyVertexBuffer(&m_SecondQuad);
    m_Manager->DestroyVertexBuffer(&m_AIDebugLines);
}

// May be called more than once: the check of m_Initialised under the locks sends a repeated call
// back before it touches anything freed.
void C3DGraphics::Shutdown()
{
    // The core waits for a frame in progress to end: that frame needs the view's locks.
    CGraphicCore* core = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr;
    if (core)
        core->RemoveView(this);
    CCriticalSectionLock render(m_RenderLock);
    CCriticalSectionLock flags(m_FlagsLock);
    if (!m_Initialised)
        return;
    C3DMeshObject::SetLinkFactsReader(nullptr);
    ShutdownTerrain();
    ReleaseResources();
    OnResourcesReleased();
    // The device layer has no shader objects to free: its shaders die with the device.
    m_WaterShader = nullptr;
    // The engine's registrations are the engine's; the squares forget them.
    m_RevPos = std::make_unique<Graphics::C3DTerrainSquareHash>();
    m_VisibleElements.clear();
    m_GraphicElements.clear();
    m_EffectRecords.clear();
    {
        // Other threads add to these queues under this mutex, as OnTerrainChanged does, and not
        // under the render lock.
        CCriticalSectionLock queue(m_ThreadMutex);
        m_Registrations.clear();
        m_TerrainChanges.clear();
    }
    // The services hold a pointer to the content database, so they are emptied before it is
    // deleted.
    CDrawableElement::SetDrawableServices(TDrawableServices{});
    if (core)
        core->SetContentDatabase(nullptr);
    // Another view may have become current since; its registration must stay.
    if (s_Current == this)
    {
        s_Current = nullptr;
        C3DViewServices::SetCurrent(nullptr);
    }
    m_Camera.Attach(nullptr, nullptr);
    // The manager came from this database and the device from it too, so all three pointers are
    // cleared together.
    delete m_Content;
    m_Content = nullptr;
    m_Manager = nullptr;
    m_Device = nullptr;
    m_Initialised = 0;
    // Takes the render lock again while this function still holds it, so that lock has to allow
    // re-entry by the same thread.
    SetActive(false);
}

// True means the device can be used now. A device that is lost but not yet ready for a reset gives
// false, and the caller has to try again later.
bool C3DGraphics::ResetDevice()
{
    if (!m_Device)
        return false;
    const TGfxResult level = m_Device->TestCooperativeLevel();
    if (level == grOk)
        return true;
    if (level != grDeviceNotReset)
        return false;
    CCriticalSectionLock flags(m_FlagsLock);
    // The pick surface is released before the reset. If the reset fails the pointer stays null,
    // and the next attempt skips the release.
    if (m_PickDepthStencil)
        m_PickDepthStencil->Release();
    m_PickDepthStencil = nullptr;
    if (!m_Manager->Reset())
        return false;
    // Lights, shader, render states and camera are set up again because a reset device does not
    // keep them; the camera is applied with force even if it has not moved.
    ReadLightSettings();
    LoadWaterShader();
    SetDefaultRenderStates();
    m_Camera.Apply(true);
    (void)CreatePickDepthStencil();
    m_DeviceLost = 0;
    return true;
}

void C3DGraphics::Refresh()
{
    // ResetDevice takes the same lock again, which therefore has to be re-entrant.
    CCriticalSectionLock flags(m_FlagsLock);
    (void)ResetDevice();
}

void C3DGraphics::SetCenterLocation(const CMapLocation& location)
{
    CCriticalSectionLock hold(m_ThreadMutex);
    // The first request wins: while one is waiting, later centres are dropped until the flag is
    // cleared.
    if (m_PendingCentreSet)
        return;
    m_PendingCentre = location;
    m_PendingCentreSet = 1;
}

CMapLocation C3DGraphics::GetCenterLocation()
{
    return CMapLocation(m_Camera.GetCenterLocation());
}

void C3DGraphics::SetMousePosition(int32_t x, int32_t y)
{
    CCriticalSectionLock hold(m_ThreadMutex);
    m_MouseX = x;
    m_MouseY = y;
}

void C3DGraphics::SetSelectionRect(const TViewRect& rect)
{
    CCriticalSectionLock hold(m_ThreadMutex);
    m_Selection = rect;
}

// Both flags change under one lock, so a reader that holds it never sees left and right, or up and
// down, switched on together by these calls.
void C3DGraphics::SetScroll(uint8_t& on, uint8_t& off)
{
    CCriticalSectionLock hold(m_FlagsLock);
    on = 1;
    off = 0;
}

void C3DGraphics::ScrollLeft() { SetScroll(m_ScrollLeft, m_ScrollRight); }
void C3DGraphics::ScrollRight() { SetScroll(m_ScrollRight, m_ScrollLeft); }
void C3DGraphics::ScrollUp() { SetScroll(m_ScrollUp, m_ScrollDown); }
void C3DGraphics::ScrollDown() { SetScroll(m_ScrollDown, m_ScrollUp); }

void C3DGraphics::StopScrolling()
{
    CCriticalSectionLock hold(m_FlagsLock);
    m_ScrollLeft = m_ScrollRight = m_ScrollUp = m_ScrollDown = 0;
}

void C3DGraphics::OnTerrainChanged(const CMapLocation& location)
{
    CCriticalSectionLock hold(m_ThreadMutex);
    // The change is merely queued, so the caller does not wait for the render lock.
    Graphics::C3DTerrainChangeQueue::Append(m_TerrainChanges, location);
}

// Kind 0 reads the view's own settings again and kind 2 the game's configuration and textures; any
// other value does nothing.
void C3DGraphics::Reconfigure(int32_t kind)
{
    CCriticalSectionLock render(m_RenderLock);
    if (kind == 0)
    {
        ReadCameraSettings();
        ReadLightSettings();
        LoadWaterShader();
        ReadGeneralSettings();
    }
    else if (kind == 2)
    {
        if (CoreGlobals)
            CoreGlobals->ReadConfiguration();
        // The textures and terrain tables are loaded after the configuration and the content, so
        // that they are built with the new values.
        ReloadContentConfiguration();
        LoadTexturesAndTerrainTables();
    }
}

void C3DGraphics::ReloadContentConfiguration()
{
    CContentGlobals* content = CoreGlobals ? CoreGlobals->GetContentGlobals() : nullptr;
    if (!content)
        return;
    content->LoadNameGenerator();
    content->PostLoad();
}

void C3DGraphics::OnDebugKey(int32_t key)
{
    CCriticalSectionLock render(m_RenderLock);
    switch (key)
    {
    case dkClear:
        m_TargetRotation = m_DefaultRotation;
        break;
    case dkInsert:
        m_TargetRotation = m_DefaultRotation - m_MaxRotation;
        break;
    case dkW:
        m_General.m_Wireframe = !m_General.m_Wireframe;
        if (m_Device)
            (void)m_Device->SetRenderState(grsFillMode, m_General.m_Wireframe ? gfmWireframe : gfmSolid);
        [[fallthrough]];
    case dkDelete:
        m_TargetRotation = m_DefaultRotation + m_MaxRotation;
        break;
    case dkA:
        // Switches between showing none and the full number.
        m_MaxAIMachinesToShow = m_MaxAIMachinesToShow ? 0 : TGeneralSettings::c_MaxAIMachinesToShow;
        break;
    case dkE:
        if (m_Manager)
            m_Manager->ToggleAntialiasing();
        break;
    case dkF:
        m_DrawFogOfWar = !m_DrawFogOfWar;
        break;
    case dkI:
        (void)m_Camera.SetElevation(m_Camera.GetElevation() + c_OneDegree, true);
        break;
    case dkJ:
        // Rotation keys set a target, while the elevation keys change the camera at once.
        m_TargetRotation = m_Camera.GetRotation() - c_OneDegree;
        break;
    case dkK:
        (void)m_Camera.SetElevation(0.f, true);
        m_TargetRotation = m_DefaultRotation;
        break;
    case dkL:
        m_TargetRotation = m_Camera.GetRotation() + c_OneDegree;
        break;
    case dkP:
        // Switches between 0, which is off, and 30.
        m_ShowAiPathLength = m_ShowAiPathLength ? 0 : 30;
        break;
    case dkS:
        m_DrawShadows = !m_DrawShadows;
        break;
    // Switches between a slanted view and one straight down. Above 75 degrees it goes to 45,
    // otherwise to 90, so from 60 the first press gives 90 and the second 45.
    case dkV:
        (void)m_Camera.SetElevation(m_Camera.GetElevation() > 75.f * c_OneDegree ? 45.f * c_OneDegree
                                                                                 : 90.f * c_OneDegree,
                                    true);
        break;
    case dkZ:
        m_General.m_UpdateElementsOnZoom = !m_General.m_UpdateElementsOnZoom;
        break;
    case dkComma:
        (void)m_Camera.SetElevation(m_Camera.GetElevation() - c_OneDegree, true);
        break;
    default:
        break;
    }
}

void C3DGraphics::SetElementGraphicFlag(CBaseElement* element, int32_t value)
{
    // An element that cannot be drawn, or one without animations, is passed over silently.
    CDrawableElement* drawable = dynamic_cast<CDrawableElement*>(element);
    if (drawable && drawable->GetAnimations())
        SetPendingAnimation(*drawable->GetAnimations(), value);
}

void C3DGraphics::SetPendingAnimation(CAnimation& record, int32_t animation)
{
    // Records of another type are ignored. The number is cut to one byte, so 257 would arrive as
    // 1.
    if (C3DAnimations* driver = dynamic_cast<C3DAnimations*>(&record))
        driver->SetPendingAnimation(uint8_t(animation));
}

// An inactive view uses the interface's frame rate instead of the player's limit.
int32_t C3DGraphics::GetMaxFPS()
{
    return IsActive() ? m_General.m_FrameRateLimit : m_General.m_UIFrameRate;
}

void C3DGraphics::SetActive(bool active)
{
    CCriticalSectionLock render(m_RenderLock);
    CGraphicView::SetActive(active);
    // Waking up asks for the centre the camera already has, provided it lies on a map. The
    // constructor and Shutdown pass false and so request nothing.
    const CMapLocation centre(m_Camera.GetCenterLocation());
    if (active && centre.Map)
        SetCenterLocation(centre);
}

void C3DGraphics::SetPreferences(const TGraphicsPreferences& preferences)
{
    CCriticalSectionLock hold(m_ThreadMutex);
    // Stored for ApplyPreferences, which does the device work; a second call before that replaces
    // the first.
    m_NewPrefs = preferences;
    m_PrefsChanged = 1;
}

// The preferences are copied and the flag cleared under the mutex, then the slow part runs without
// it, so SetPreferences is not held up while the shadow map is made.
void C3DGraphics::ApplyPreferences()
{
    TGraphicsPreferences prefs;
    {
        CCriticalSectionLock hold(m_ThreadMutex);
        if (!m_PrefsChanged)
            return;
        prefs = m_NewPrefs;
        m_PrefsChanged = 0;
    }
    // The options window sends this: a bad value is clamped, not fatal.
    if (prefs.ShadowResolution < 0 || prefs.ShadowResolution > 2)
    {
        GLog(lmGraphics, lsSevere, "Shadow resolution %d is out of 0..2; clamped\n", int(prefs.ShadowResolution));
        prefs.ShadowResolution = int8_t(std::clamp<int32_t>(prefs.ShadowResolution, 0, 2));
    }
    // The old map is released and a new one made even if the resolution is unchanged.
    if (m_ShadowMap)
        m_ShadowMap->Release();
    // Each step doubles the side: 0 gives 256, 1 gives 512 and 2 gives 1024. The clamp above keeps
    // the shift in that range.
    const uint32_t side = 256u << prefs.ShadowResolution;
    m_ShadowMap = new C3DRuntimeTexture();
    if (!m_ShadowMap->CreateRenderTarget(side, side, gfA8R8G8B8))
        GLog(lmGraphics, lsSevere, "The shadow map of %u texels could not be made\n", side);
    // A limit of 0 or less would stop the graphics thread.
    if (prefs.FrameRateLimit > 0)
        m_General.m_FrameRateLimit = prefs.FrameRateLimit;
    else
        GLog(lmGraphics, lsSevere, "Frame rate limit %d is no frame rate; kept %d\n", int(prefs.FrameRateLimit),
             m_General.m_FrameRateLimit);
}

float C3DGraphics::GetGroundHeight(const AccurateLocation& where) const
{
    return m_Camera.GetGroundHeight(where);
}

void C3DGraphics::SetVisibleCellRect(const CMapLocation& minimum, const CMapLocation& maximum)
{
    // Before the first call the old rectangle has no map, so there are no squares to give back.
    // The old bounds have to be used before they are overwritten below.
    if (m_VisibleMin.Map)
        GiveBackLeavingSquares(m_VisibleMin, m_VisibleMax, minimum, maximum);
    m_VisibleMin = minimum;
    m_VisibleMax = maximum;
}

// May return null when there are no globals, so callers must check the result.
CRevPosHTQueries* C3DGraphics::QueryHash() const
{
    if (!CoreGlobals)
        return nullptr;
    if (m_ShowMap)
    {
        // The AI level answers only where it is a query hash; otherwise the main one does.
        if (m_ReadHash)
            return m_ReadHash;
    }
    return CoreGlobals->GetRevPosHT();
}
