/*
 * Draws one frame of the 3D view and keeps the state that spans frames. Render copies the inputs
 * left by other threads, moves the camera, brings the visible square range and element lists up to
 * date, advances the animations, runs the scene passes and lets the interface draw on top before
 * presenting. Two locks and a tick lock frame this work: game state is read under all of them,
 * while the interface is drawn with only the flags lock left. Camera moves lead to
 * UpdateVisibleSquares, whose result decides whether the elements are collected again. Effect
 * records live in one list, which AdvanceAnimations extends and prunes.
 */
#include <algorithm>
#include <cmath>
#include <thread>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/graphics/CAnimPU.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/graphics/animation/C3DAnimation.h"
#include "faceplate/graphics/animation/C3DAnimations.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/device/CGfxDevice.h"

namespace
{
constexpr int32_t c_SquareSide = 16;
constexpr float c_HeightStep = 1.f;
constexpr float c_RotationStep = 0.075f;
constexpr float c_CentreTolerance = 0.01f;
// Square of a distance of 1.6, so PostListenerPosition can compare without taking a root.
constexpr float c_ListenerDistanceSquared = 2.5600002f;
constexpr float c_ZoomRecompute = 0.1f;
constexpr int32_t c_BorderSteps = 8;
constexpr uint8_t c_ActionMarkerType = 14;
constexpr uint8_t c_SetParameterCommand = 4;
constexpr uint8_t c_MarkerParameterSequence = 7;
constexpr uint32_t c_ClearAll = GCLEAR_TARGET | GCLEAR_ZBUFFER | GCLEAR_STENCIL;
constexpr int32_t c_SilhouetteSetup = 20;
// The mask picks the stencil bits that take part in the compare: 5 tests bits 0 and 2, and 6 below
// tests bits 1 and 2.
constexpr uint32_t c_SilhouetteMask = 5;
constexpr uint32_t c_HoveredMask = 6;

// Rounds down to a multiple of 16 for negative values too, where plain integer division would
// round towards zero: 17 gives 16, -1 gives -16 and -16 stays -16.
int32_t FloorToSquare(int32_t value)
{
    return value >= 0 ? value / c_SquareSide * c_SquareSide : -((-value + c_SquareSide - 1) / c_SquareSide) * c_SquareSide;
}

// Leaves multiples of 16 as they are: 16 becomes FloorToSquare(31) = 16, while 17 becomes
// FloorToSquare(32) = 32.
int32_t CeilToSquare(int32_t value)
{
    return FloorToSquare(value + c_SquareSide - 1);
}

// A left edge of -1 marks the absence of a drag rectangle; the other three edges are not looked
// at.
bool SelectionSet(const TViewRect& rect)
{
    return rect.m_Left != -1;
}
}  // namespace

// Runs the frame in a fixed order, because each stage uses what the one before it settled: the
// camera before the picks, the visible elements before the animations, the animations before the
// drawing. The flags lock is entered by hand here and left in PresentFrame, so a new way out after
// that point must pass through PresentFrame or leave the lock itself.
void C3DGraphics::Render(float seconds)
{
    // 1
    if (!m_Initialised || m_DeviceLost)
        return;
    // 2
    std::optional<CCriticalSectionLock> render;
    render.emplace(m_RenderLock);
    // Checked again because the view may have been shut down while this thread waited for the
    // lock.
    if (!m_Initialised)
        return;
    std::optional<CMapLocation> centre;
    TakeFrameInputs(centre);
    m_FlagsLock.Enter();
    std::optional<CTickLockScope> tickLock;
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    if (timer)
        tickLock.emplace(*timer, tlhViewTick);
    // Elements that the tick moved or collected since the view last looked are dropped first.
    SyncWithTicks();
    // 3
    if (centre)
        MoveCamera(AccurateLocation(*centre, 0.f, 0.f));
    // 4
    PlaceActionTarget();
    // 5
    ApplyPreferences();
    (void)m_Device->SetRenderState(grsStencilEnable, 0);
    (void)m_Device->SetRenderState(grsStencilFunc, gcmpAlways);
    // 6: nothing to show yet; the interface draws over the background.
    if (!IsActive() || m_Camera.GetCenterLocation().x == 0 || m_Camera.GetCenterLocation().y == 0)
    {
        // Released by hand so that the game's ticks are not held up while the interface draws and
        // the frame is presented.
        tickLock.reset();
        DrawBackgroundOnly();
        m_FrameEvent.Set();
        return;
    }
    // 7
    m_Manager->SetAntialiasing(true);
    UpdateCamera(seconds);
    // 8
    if (m_FrameMouseX >= 0)
    {
        // With a negative mouse position the pick is skipped, and the hover location and water
        // flag keep their values from an earlier frame.
        bool onWater = false;
        m_Camera.PickLocation(float(m_FrameMouseX), float(m_FrameMouseY), true, m_Hover, &onWater);
        m_HoverOnWater = onWater ? 1 : 0;
    }
    // 9
    const uint32_t now = Now();
    // The expected tick moves on by at most one per frame. With a tick time of 1000 and a length
    // of 800, a frame at 1900 sets the tick time to 1800; a frame at exactly 1800 changes nothing
    // yet.
    if (m_ExpectedTick != 0 && m_TickTime != 0 && m_TickTime + m_TickLength < now)
    {
        m_TickTime += m_TickLength;
        ++m_ExpectedTick;
    }
    // 10, 11
    UpdateFrameSquares(now);
    // With a smoothed height the picked area can differ although the camera got no new target, so
    // the range is worked out once more. The elements are gathered again only if the cell box
    // changed.
    if (m_Camera.SmoothHeight() && UpdateVisibleSquares())
        CollectVisibleElements();
    // 12
    m_HoveredInstance = nullptr;
    // Rebuilt from nothing in each full frame, so it holds just the elements that pass the
    // visibility test below.
    m_DrawnElements.clear();
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    const TGfxRect selection{m_FrameSelection.m_Left, m_FrameSelection.m_Top, m_FrameSelection.m_Right,
                             m_FrameSelection.m_Bottom};
    for (CMapLocatedElement* element : m_VisibleElements)
    {
        C3DAnimation* record = RequiredRecordOf(*element);
        if (!record)
            continue;
        const bool visible = IsElementShown(*element);
        // An animation with sub-animations has to be told through its own method; for a plain
        // record setting the field is enough.
        if (C3DAnimations* driver = dynamic_cast<C3DAnimations*>(record))
            driver->SetVisible(visible, 0);
        else
            record->m_Visible = visible ? 1 : 0;
        const C3DObjectDefinition* definition = record->GetInstance().GetDefinition();
        const bool always = definition && definition->m_AlwaysVisible;
        const bool inFog = definition && definition->m_SeenInFog;
        // An element hidden by fog still goes on the list if its definition says it is visible at
        // all times or seen in fog. Without a definition, only the record's own visibility counts.
        if (!always && !record->IsVisible() && !inFog)
            continue;
        m_DrawnElements.push_back(element);
        // Highlights only elements the client player controls, and only while a rectangle is being
        // dragged. Without a client player there is no highlight at all.
        record->m_Highlight = SelectionSet(m_FrameSelection) && client && element->GetController() == client &&
                                      record->GetInstance().IsCentreInRect(m_Camera, selection)
                                  ? 1
                                  : 0;
    }
    // 13
    AdvanceAnimations(now);
    UpdateSunColour();
    SetSamplerStates();
    m_Content->SetRenderTime(now);
    // 14
    (void)m_Device->BeginScene();
    // No single element is picked under the mouse while a drag rectangle is open. After the reset
    // above, the hovered instance then stays null.
    if (!SelectionSet(m_FrameSelection))
        PickHoverElement(now);
    // 15
    (void)m_Device->SetRenderState(grsZEnable, gzbTrue);
    (void)m_Device->SetRenderState(grsZWriteEnable, 1);
    (void)m_Device->Clear(c_ClearAll, m_BackgroundColour, 1.f, 0);
    // 16
    if (m_General.Draws(TGeneralSettings::pbTerrain))
        DrawTerrainPass(now);
    // 17
    m_Content->BeginDeferred();
    // Cleared ahead of the element pass so that the silhouette step further down reacts to this
    // frame alone.
    m_HiddenElementDrawn = 0;
    // 18
    if (m_General.Draws(TGeneralSettings::pbElements))
    {
        m_Manager->SetAntialiasing(true);
        DrawElements(now);
        (void)m_Device->SetRenderState(grsStencilEnable, 0);
    }
    // 19
    if (m_General.Draws(TGeneralSettings::pbEffects))
        DrawEffects(now);
    // 20, 21: what follows draws at once.
    m_Content->StopDeferring();
    if (m_General.Draws(TGeneralSettings::pbWaterAndShadows))
        DrawWaterAndShadows(now);
    // 22
    m_Content->FlushDeferred();
    // 23
    if (m_HiddenElementDrawn && m_General.m_HiddenObjectColor != 0)
        DrawSilhouettes();
    // 24: the interface's windows read no game state through the view.
    m_Manager->ApplyNamedSetup(-1);
    // The tick lock goes first and the render lock second, the reverse of the order in which they
    // were taken. The flags lock stays held until PresentFrame.
    tickLock.reset();
    render.reset();
    // 25
    m_Manager->SetAntialiasing(false);
    m_Lights.ApplyLightGroup(*m_Manager, C3DLightSettings::lgMMI);
    if (DMMIHandlerInterface* mmi = GetMMIController())
        mmi->RenderFrame(1);
    PresentFrame();
    m_FrameEvent.Set();
}

// Copies everything under one hold of the mutex, so the frame works with a consistent set of
// values even if another thread changes them a moment later. One-shot requests (new centre, action
// target, screenshot) are cleared as they are taken, so each is served once.
void C3DGraphics::TakeFrameInputs(std::optional<CMapLocation>& centre)
{
    CCriticalSectionLock hold(m_ThreadMutex);
    if (m_PendingCentreSet)
    {
        m_PendingCentreSet = 0;
        centre = m_PendingCentre;
    }
    m_FrameMouseX = m_MouseX;
    m_FrameMouseY = m_MouseY;
    m_FrameSelection = m_Selection;
    // When no new target was set, the frame's own copy is left untouched; PlaceActionTarget resets
    // it once it has been used.
    if (m_ActionTargetX != -1)
    {
        m_FrameActionX = m_ActionTargetX;
        m_FrameActionY = m_ActionTargetY;
        m_ActionTargetX = m_ActionTargetY = -1;
    }
    if (!m_ScreenshotPath.empty())
    {
        // Swapping avoids copying the string. The serial is taken in the same hold, so path and
        // serial belong to the same request.
        m_FrameScreenshotPath.swap(m_ScreenshotPath);
        m_ScreenshotPath.clear();
        m_FrameScreenshotSerial = m_ScreenshotSerial;
    }
}

void C3DGraphics::DrawBackgroundOnly()
{
    // Called with the render lock and the flags lock held; leaves both.
    m_RenderLock.Leave();
    (void)m_Device->BeginScene();
    (void)m_Device->Clear(c_ClearAll, m_BackgroundColour, 1.f, 0);
    m_Manager->ApplyNamedSetup(-1);
    m_Manager->SetAntialiasing(false);
    m_Lights.ApplyLightGroup(*m_Manager, C3DLightSettings::lgMMI);
    if (DMMIHandlerInterface* mmi = GetMMIController())
        mmi->RenderFrame(1);
    PresentFrame();
    // Taken again because the caller's scoped lock leaves it once more on return; without this the
    // lock would be left twice.
    m_RenderLock.Enter();
}

// Ends the scene, serves a screenshot request, presents, and leaves the flags lock that Render
// entered. The screenshot comes before Present, while the finished picture is still in the back
// buffer.
void C3DGraphics::PresentFrame()
{
    (void)m_Device->EndScene();
    WriteRequestedScreenshot();
    if (m_Device->Present() == grDeviceLost)
    {
        GLog(lmGraphics, lsMinor, "The 3D view lost its device\n");
        // From now on Render returns at its first test until this flag is cleared again.
        m_DeviceLost = 1;
    }
    m_FlagsLock.Leave();
}

void C3DGraphics::WriteRequestedScreenshot()
{
    if (m_FrameScreenshotPath.empty())
        return;
    const bool written = m_Device->SaveScreenshot(m_FrameScreenshotPath.c_str());
    if (!written)
        GLog(lmGraphics, lsSevere, "The screenshot %s could not be written\n", m_FrameScreenshotPath.c_str());
    m_FrameScreenshotPath.clear();
    {
        // The result has its own mutex, so a waiting caller does not block threads that post mouse
        // or camera input under m_ThreadMutex.
        std::lock_guard<std::mutex> hold(m_ScreenshotLock);
        m_ScreenshotDone = m_FrameScreenshotSerial;
        m_ScreenshotWritten = written;
    }
    // Wakes every waiter, since several threads may be waiting for different serials; each one
    // checks its own.
    m_ScreenshotDoneSignal.notify_all();
}

// Hands the path to the next frame and blocks until that frame reports back or the time runs out;
// a timeout returns false. It must not be called on the thread that runs Render, as the frame it
// waits for could then not be drawn.
bool C3DGraphics::RequestScreenshot(const std::string& path, uint32_t timeoutMs)
{
    uint64_t serial = 0;
    {
        CCriticalSectionLock hold(m_ThreadMutex);
        serial = ++m_ScreenshotSerial;
        m_ScreenshotPath = path;
    }
    std::unique_lock<std::mutex> wait(m_ScreenshotLock);
    // The predicate is tested before sleeping too, so a frame that finishes between the two locks
    // is not missed, and a spurious wake-up does not end the wait.
    const bool done = m_ScreenshotDoneSignal.wait_for(wait, std::chrono::milliseconds(timeoutMs),
                                                      [&] { return m_ScreenshotDone >= serial; });
    return done && m_ScreenshotWritten;
}

// Brings the lists into line with changes made since the last frame. Queued records are taken over
// first, then the visible elements are collected again, and only then are the records freed, so
// that no list still points to them at that moment.
void C3DGraphics::SyncWithTicks()
{
    // Records of elements destroyed on other threads wait for this frame.
    if (m_Content)
        m_Content->GetCaches().SetGraphicsThread(std::this_thread::get_id());
    bool registered = false;
    {
        CCriticalSectionLock hold(m_ThreadMutex);
        // Noted before the drain, because the collection below must run if anything was waiting
        // here.
        registered = !m_Registrations.empty();
    }
    DrainRegistrations();
    std::vector<C3DAnimation*> released;
    if (m_Content)
        released = m_Content->GetCaches().TakeQueuedReleases();
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    const uint32_t tick = timer ? timer->GetCurrentTimeTick() : 0;
    // No list may keep an element that a tick deleted or a registration took away.
    if (tick != m_CollectedTick || registered || !released.empty())
    {
        m_CollectedTick = tick;
        CollectVisibleElements();
    }
    for (C3DAnimation* record : released)
        m_Content->GetCaches().FreeRecord(record);
}

// Turns a click into a marker record at the picked map location. The record joins the effect list,
// so AdvanceAnimations steps it in the same frame and frees it once it reports itself deleted.
void C3DGraphics::PlaceActionTarget()
{
    if (m_FrameActionX == -1)
        return;
    AccurateLocation where;
    m_Camera.PickLocation(float(m_FrameActionX), float(m_FrameActionY), true, where, nullptr);
    // Reset before the map test, so a click that hits no map is dropped instead of being tried
    // again in each frame.
    m_FrameActionX = m_FrameActionY = -1;
    if (!m_Content || !where.Map)
        return;
    C3DObjectCaches& caches = m_Content->GetCaches();
    C3DAnimation* record = caches.TakeGraphicRecord(c_ActionMarkerType, uint8_t(m_ActionTargetSubtype));
    CMovement* movement = caches.CreateMovement(0);
    movement->Attach(nullptr, true, false);
    movement->SetLocation(where);
    movement->SetFacingDirection(TFacing{0.f, 1.f}, 0);
    record->GetInstance().SetMovement(movement);
    CAnimPU* unit = record->GetAP();
    if (!unit->AddCommand(c_SetParameterCommand, m_ActionTargetSubtype) || !unit->AddSequence(c_MarkerParameterSequence))
        GLog(lmGraphics, lsSevere, "The action target marker could not start its sequence\n");
    m_EffectRecords.push_back(record);
}

void C3DGraphics::UpdateFrameSquares(uint32_t now)
{
    ForEachVisibleSquare([&](Graphics::CRevPosHTGraphicSquare& square) { UpdateSquareFog(square, now); });
}

// Visits the range row by row in steps of 16 cells. The upper bounds are inclusive and name the
// last cell of the last square: with X0 = 32 and X1 = 63 the squares at 32 and 48 are visited. A
// range without a map means that none has been worked out, and nothing is visited.
void C3DGraphics::ForEachVisibleSquare(const std::function<void(Graphics::CRevPosHTGraphicSquare&)>& visit)
{
    if (!m_SquareRange.m_Map)
        return;
    for (int32_t y = m_SquareRange.m_Y0; y <= m_SquareRange.m_Y1; y += c_SquareSide)
    {
        for (int32_t x = m_SquareRange.m_X0; x <= m_SquareRange.m_X1; x += c_SquareSide)
        {
            Graphics::CRevPosHTGraphicSquare* square =
                m_RevPos->FindOrGenerateSquare(CMapLocation(m_SquareRange.m_Map, x, y));
            // Terrain graphics are built on the first visit, so the visitor can rely on them being
            // there.
            if (!square->m_GraphicsInited)
                UpdateTerrainSquare(*square);
            visit(*square);
        }
    }
}

// Colours the pixels that the earlier passes marked in the stencil buffer by drawing a
// screen-sized quad through the stencil test. Depth testing is off, so nothing in front can hide
// the colour. The states changed here are set back at the end for the drawing that follows.
void C3DGraphics::DrawSilhouettes()
{
    (void)m_Device->SetRenderState(grsStencilEnable, 1);
    (void)m_Device->SetRenderState(grsStencilMask, c_SilhouetteMask);
    (void)m_Device->SetRenderState(grsStencilFunc, gcmpEqual);
    (void)m_Device->SetRenderState(grsStencilPass, gsoKeep);
    (void)m_Device->SetRenderState(grsZEnable, gzbFalse);
    SetTextureFactor(m_General.m_HiddenObjectColor);
    m_Manager->ApplyNamedSetup(c_SilhouetteSetup);
    // The top byte of the colour is its alpha: 0x80FF0000 gives 0x80, below 0xff, and turns
    // blending on; a fully opaque colour is drawn without it.
    m_Manager->SetBlendMode((m_General.m_HiddenObjectColor >> 24) < 0xffu ? 1 : 0);
    struct TScreenVertex
    {
        float x, y, z, rhw;
    };
    const float w = float(m_ResolutionX), h = float(m_ResolutionY);
    // The corners are already in screen pixels, so no camera transform applies. Their zigzag order
    // lets a strip of two triangles cover the whole screen.
    const TScreenVertex quad[4] = {{0.f, 0.f, 0.f, 1.f}, {w, 0.f, 0.f, 1.f}, {0.f, h, 0.f, 1.f}, {w, h, 0.f, 1.f}};
    m_Manager->SetVertexFormat(GFVF_XYZRHW, -1);
    (void)m_Device->DrawPrimitiveUP(gptTriangleStrip, 2, quad, sizeof(TScreenVertex));
    // The quad dropped the stream binding; the mirror must not think it is still there.
    m_Manager->SetStreamSource(nullptr, 0, 0, 0);
    // The hovered element is drawn once more in its affiliation's colour, under the other stencil
    // mask, unless its definition marks it as hiding.
    if (m_HoveredInstance && !SelectionSet(m_FrameSelection))
    {
        const C3DObjectDefinition* definition = m_HoveredInstance->GetDefinition();
        if (!(definition && definition->m_Hiding))
        {
            (void)m_Device->SetRenderState(grsStencilMask, c_HoveredMask);
            SetTextureFactor(m_Content->GetAffiliationColour(m_HoveredInstance->GetAffiliation()));
            DrawInstance(*m_HoveredInstance, 0, m_Content->GetRenderTime());
        }
    }
    (void)m_Device->SetRenderState(grsZEnable, gzbTrue);
    (void)m_Device->SetRenderState(grsStencilFunc, gcmpAlways);
    (void)m_Device->SetRenderState(grsStencilPass, gsoReplace);
    (void)m_Device->SetRenderState(grsStencilEnable, 0);
}

// Moves height and rotation one step per call towards their targets, then scrolls, then sets the
// new distance. The height and rotation steps do not depend on the frame time, whereas scrolling
// is scaled by the seconds passed.
void C3DGraphics::UpdateCamera(float seconds)
{
    // 1
    const float before = m_CurrentHeight;
    // Relaxed order is enough, because no other data is read on the strength of this value.
    const float goal = m_TargetHeight.load(std::memory_order_relaxed);
    if (m_CurrentHeight < goal)
        m_CurrentHeight = std::min(m_CurrentHeight + c_HeightStep, goal);
    else if (m_CurrentHeight > goal)
        m_CurrentHeight = std::max(m_CurrentHeight - c_HeightStep, goal);
    if (m_CurrentHeight != before)
    {
        const TCameraSettings& c = m_CameraSettings;
        const float span = c.m_MaxHeight - c.m_MinHeight;
        // Maps the height linearly onto the elevation range. For heights 10 to 30 and elevations
        // 0.5 to 1.3, a height of 15 gives a share of 0.25 and an elevation of 0.7. Equal height
        // limits give a share of 0 instead of a division by zero.
        const float share = span != 0.f ? (m_CurrentHeight - c.m_MinHeight) / span : 0.f;
        // The settings keep the elevations in radians already.
        (void)m_Camera.SetElevation(c.m_MinElevation + (c.m_MaxElevation - c.m_MinElevation) * share, false);
    }
    // 2
    bool recompute = false;
    const float rotation = m_Camera.GetRotation();
    if (rotation != m_TargetRotation)
    {
        // Clamping to the target stops the rotation from swinging back and forth around it, and
        // lets the inequality test above become false in the end.
        const float next = rotation < m_TargetRotation ? std::min(rotation + c_RotationStep, m_TargetRotation)
                                                       : std::max(rotation - c_RotationStep, m_TargetRotation);
        (void)m_Camera.SetRotation(next);
        recompute = true;
    }
    // 3
    float dx = 0.f, dy = 0.f;
    {
        // Scroll directions follow the screen, so they are turned by the camera's rotation. At
        // rotation 0, left is (-1, 0) and up is (0, -1). Left wins over right and up over down
        // when both are set.
        const float r = m_Camera.GetRotation();
        const float c = std::cos(r), s = std::sin(r);
        if (m_ScrollLeft)
        {
            dx = -c;
            dy = s;
        }
        else if (m_ScrollRight)
        {
            dx = c;
            dy = -s;
        }
        if (m_ScrollUp)
        {
            dx -= s;
            dy -= c;
        }
        else if (m_ScrollDown)
        {
            dx += s;
            dy += c;
        }
    }
    // Scrolling is faster from further away, by the root of the distance. At 20.25 the factor is
    // 4.5 / 4.5 = 1, so one second covers exactly the scroll speed; at 81 it covers twice that.
    const float step = std::sqrt(m_Camera.GetDistance()) / 4.5f * seconds * float(m_CameraSettings.m_ScrollSpeed);
    AccurateLocation target = m_Camera.GetCenterLocation();
    target.AddOffset(dx * step, dy * step);
    MoveCamera(target);
    // 4
    if (m_CurrentHeight != m_Camera.GetDistance())
    {
        m_Camera.SetDistance(m_CurrentHeight);
        // Compared with the distance at which the range was last worked out, not with the last
        // frame's, so small changes add up until they reach 0.1.
        if (m_General.m_UpdateElementsOnZoom && std::fabs(m_CurrentHeight - m_RangeDistance) >= c_ZoomRecompute)
            recompute = true;
    }
    if (recompute && UpdateVisibleSquares())
        CollectVisibleElements();
}

// Reports the camera's eye position once it is more than 1.6 away from the last one posted.
// Measuring from the posted position lets slow movement add up. A shift of (1, 1, 0) gives 2 and
// is held back; (1.2, 1.2, 0) gives 2.88 and is posted.
void C3DGraphics::PostListenerPosition()
{
    const TGfxVector3& eye = m_Camera.GetEye();
    const float dx = eye.x - m_ListenerX, dy = eye.y - m_ListenerY, dz = eye.z - m_ListenerZ;
    if (dx * dx + dy * dy + dz * dz <= c_ListenerDistanceSquared)
        return;
    TMMIVector3 position{eye.x, eye.y, eye.z};
    (void)MMIPostMessage(mmcListenerPosition, reinterpret_cast<TMMIParam>(&position), 0);
    m_ListenerX = eye.x;
    m_ListenerY = eye.y;
    m_ListenerZ = eye.z;
}

// Centres the camera and refreshes the square range, then the visible elements if the cell box
// changed. The caller must not hold m_ThreadMutex; Render meets this because TakeFrameInputs lets
// go of it on return.
void C3DGraphics::MoveCamera(const AccurateLocation& where)
{
    // 1
    QV_ASSERT_TEXT(!m_ThreadMutex.IsLockedByThisThread(), "m_ThreadMutex.OwningThread != (HANDLE)threadID", lmGraphics);
    // 2
    PostListenerPosition();
    // 3
    if (!IsActive())
    {
        m_Camera.SetCenter(where);
        // Without a map the tolerance test below cannot succeed, so the first move after the view
        // becomes active works out the range in full.
        m_SquareRange.m_Map = nullptr;
        return;
    }
    // 4
    const AccurateLocation& current = m_Camera.GetCenterLocation();
    // UpdateCamera calls this in each active frame, scrolling or not, and this test keeps a
    // resting camera cheap.
    if (m_SquareRange.m_Map && where.GetCell() == current.GetCell() &&
        std::fabs(where.m_FractionX - current.m_FractionX) <= c_CentreTolerance &&
        std::fabs(where.m_FractionY - current.m_FractionY) <= c_CentreTolerance)
        return;
    // 5
    m_Camera.SetCenter(where);
    const int32_t fudge = m_CameraSettings.m_Fudge;
    if (fudge > 0)
        m_Camera.SetDistanceOffset(-float(fudge));
    const bool changed = UpdateVisibleSquares();
    // The empty visitor is deliberate: the walk itself generates missing squares and builds their
    // terrain graphics.
    ForEachVisibleSquare([](Graphics::CRevPosHTGraphicSquare&) {});
    if (fudge > 0)
        m_Camera.SetDistanceOffset(float(fudge));
    // 6
    if (changed)
    {
        GLog(lmCore, lsDebug, "***************Timer, TRY locked at:%d\n", int(tlhCameraMove));
        CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
        std::optional<CTickLockScope> hold;
        // Render gets here with its own tick lock held, so this scope has to work nested on the
        // same thread.
        if (timer)
            hold.emplace(*timer, tlhCameraMove);
        CollectVisibleElements();
        GLog(lmCore, lsDebug, "***************Timer, try unlocked at:%d\n", int(tlhCameraMove));
    }
    // 7
    m_FrameEvent.Set();
}

// Picks map locations along the screen's border, takes the box around them and widens it to whole
// squares. The return value tells whether the box in cells changed, not the square range: a shift
// by one cell may leave the squares as they were and still return true, since elements are
// collected by cell.
bool C3DGraphics::UpdateVisibleSquares()
{
    // 1
    static const std::array<std::pair<int32_t, int32_t>, 4 * c_BorderSteps> border = [this] {
        std::array<std::pair<int32_t, int32_t>, 4 * c_BorderSteps> points{};
        const int32_t w = m_ResolutionX, h = m_ResolutionY;
        for (int32_t k = 0; k < c_BorderSteps; ++k)
        {
            // Each side contributes its starting corner and seven points between, going once round
            // the screen, so no corner is listed twice. With a width of 800 the top edge gives 0,
            // 100, 200 and on to 700.
            points[size_t(k)] = {w * k / c_BorderSteps, 0};
            points[size_t(c_BorderSteps + k)] = {w, h * k / c_BorderSteps};
            points[size_t(2 * c_BorderSteps + k)] = {w * (c_BorderSteps - k) / c_BorderSteps, h};
            points[size_t(3 * c_BorderSteps + k)] = {0, h * (c_BorderSteps - k) / c_BorderSteps};
        }
        return points;
    }();
    // 2
    CMapLocatedElement* map = m_Camera.GetCenterLocation().Map;
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    auto extend = [&](const CMapLocation& at) {
        minX = std::min(minX, at.x);
        minY = std::min(minY, at.y);
        maxX = std::max(maxX, at.x);
        maxY = std::max(maxY, at.y);
    };
    for (const auto& [px, py] : border)
    {
        AccurateLocation at;
        bool onWater = false;
        m_Camera.PickLocation(float(px), float(py), false, at, &onWater);
        extend(at);
        // A border point over water is picked a second time without the water flag, and both
        // locations widen the box.
        if (onWater)
        {
            m_Camera.PickLocation(float(px), float(py), false, at, nullptr);
            extend(at);
        }
    }
    // 3: at the map's edge the rectangle stops at cell 1 instead of stopping the program.
    minX = std::max(minX - 1, 1);
    minY = std::max(minY - 1, 1);
    // Keeps the box from turning inside out when the picks lie below cell 1: picks from -5 to -3
    // give a minimum of 1 and a maximum of 1.
    maxX = std::max(maxX + 1, minX);
    maxY = std::max(maxY + 1, minY);
    // 4
    TSquareRange range{map, FloorToSquare(minX), FloorToSquare(minY), CeilToSquare(maxX) - 1,
                       CeilToSquare(maxY) - 1};
    // The inclusive upper bound makes the + 1 necessary. A box from 21 to 50 becomes 16 to 63,
    // which is 48 cells or 3 columns.
    int32_t columns = (range.m_X1 - range.m_X0 + 1) / c_SquareSide;
    int32_t rows = (range.m_Y1 - range.m_Y0 + 1) / c_SquareSide;
    const int32_t pool = int32_t(m_RevPos->GetDataTableSize());
    if (int64_t(columns) * rows > pool)
    {
        // A wide zoom or tilt sees more squares than the hash holds: keep those around the centre.
        if (!m_SquareCapLogged)
        {
            GLog(lmGraphics, lsSevere, "%d squares are visible, the square hash holds %d; the range is cut\n",
                 columns * rows, pool);
            m_SquareCapLogged = true;
        }
        const int32_t side = std::max(1, int32_t(std::sqrt(double(pool))));
        const CMapLocation& cell = m_Camera.GetCenterLocation();
        const int32_t cx = FloorToSquare(cell.x), cy = FloorToSquare(cell.y);
        // Rows may use whatever the columns leave free. For a pool of 256 and 40 by 10 squares,
        // side is 16, so 16 columns and all 10 rows are kept.
        const int32_t keepX = std::min(columns, side), keepY = std::min(rows, pool / std::min(columns, side));
        // Centres the kept part on the camera but holds it inside the original range. With 40
        // columns from 0 to 639, 16 of them kept and the centre at 320, the start is 320 - 128 =
        // 192 and the end is 447.
        range.m_X0 = std::clamp(cx - keepX / 2 * c_SquareSide, range.m_X0, range.m_X1 + 1 - keepX * c_SquareSide);
        range.m_Y0 = std::clamp(cy - keepY / 2 * c_SquareSide, range.m_Y0, range.m_Y1 + 1 - keepY * c_SquareSide);
        range.m_X1 = range.m_X0 + keepX * c_SquareSide - 1;
        range.m_Y1 = range.m_Y0 + keepY * c_SquareSide - 1;
        columns = keepX;
        rows = keepY;
    }
    GLog(lmGraphics, lsDebug9, "@@@ Number of squares displayed: %d\n", columns * rows);
    // 5
    if (!(range == m_SquareRange))
    {
        const TSquareRange old = m_SquareRange;
        if (old.m_Map)
        {
            for (int32_t y = old.m_Y0; y <= old.m_Y1; y += c_SquareSide)
            {
                for (int32_t x = old.m_X0; x <= old.m_X1; x += c_SquareSide)
                {
                    const bool inside = old.m_Map == range.m_Map && x >= range.m_X0 && x <= range.m_X1 &&
                                        y >= range.m_Y0 && y <= range.m_Y1;
                    if (inside)
                        continue;
                    // FindSquare is used so that a square which is leaving the view is not
                    // generated just to release its fog.
                    if (Graphics::CRevPosHTGraphicSquare* square = m_RevPos->FindSquare(CMapLocation(old.m_Map, x, y)))
                        ReleaseSquareFog(*square);
                }
            }
        }
        m_SquareRange = range;
    }
    // 6
    const CMapLocation lower(map, minX, minY), upper(map, maxX, maxY);
    const bool changed = !(lower == m_VisibleMin) || !(upper == m_VisibleMax);
    if (changed)
    {
        m_VisibleMin = lower;
        m_VisibleMax = upper;
    }
    // UpdateCamera measures its zoom threshold against this distance.
    m_RangeDistance = m_Camera.GetDistance();
    m_RangeRotation = m_Camera.GetRotation();
    return changed;
}

// Steps one effect and sets its visibility; effects already deleted or due to start later are left
// alone. While fog of war is drawn, an effect without a movement has no location to test and is
// hidden.
void C3DGraphics::RunEffectStep(C3DAnimation& record, uint32_t time, std::vector<C3DAnimation*>& made)
{
    if (record.IsDeleted() || record.GetStartTime() > time)
        return;
    record.Process(time, m_ActionsEndTime, made);
    bool visible = true;
    if (m_DrawFogOfWar)
    {
        CMovement* movement = record.GetInstance().GetCurrentMovement();
        visible = movement && IsLocationShown(movement->GetLocation());
    }
    record.m_Visible = visible ? 1 : 0;
}

// Steps the visible elements, the graphic elements that are not static, and the effects, all to
// the same time. New effects gather in m_NewEffectRecords instead of going straight into
// m_EffectRecords, which would invalidate the loop running over it.
void C3DGraphics::AdvanceAnimations(uint32_t time)
{
    // 1
    m_NewEffectRecords.clear();
    // 2
    for (CMapLocatedElement* element : m_VisibleElements)
    {
        if (C3DAnimation* record = RequiredRecordOf(*element))
            record->Process(time, m_ActionsEndTime, m_NewEffectRecords);
    }
    // 3
    for (CMapLocatedElement* element : m_GraphicElements)
    {
        C3DAnimation* record = RecordOf(*element);
        if (!record)
            continue;
        const C3DObjectDefinition* definition = record->GetInstance().GetDefinition();
        if (!(definition && definition->m_Static))
            record->Process(time, m_ActionsEndTime, m_NewEffectRecords);
    }
    // 4
    for (CAnimation* animation : m_EffectRecords)
    {
        if (C3DAnimation* record = dynamic_cast<C3DAnimation*>(animation))
            RunEffectStep(*record, time, m_NewEffectRecords);
    }
    // 5: effects made by new effects wait for the next round.
    while (!m_NewEffectRecords.empty())
    {
        std::vector<C3DAnimation*> round;
        // The swap empties the shared list, so effects made during this round land there and the
        // loop over round stays valid.
        round.swap(m_NewEffectRecords);
        for (C3DAnimation* record : round)
        {
            RunEffectStep(*record, time, m_NewEffectRecords);
            m_EffectRecords.push_back(record);
        }
    }
    // 6
    const auto finished = std::remove_if(m_EffectRecords.begin(), m_EffectRecords.end(), [this](CAnimation* animation) {
        if (!animation->IsDeleted())
            return false;
        // The cache drops the record's command unit with it.
        if (C3DAnimation* record = dynamic_cast<C3DAnimation*>(animation); record && m_Content)
            m_Content->GetCaches().FreeRecord(record);
        return true;
    });
    m_EffectRecords.erase(finished, m_EffectRecords.end());
}
