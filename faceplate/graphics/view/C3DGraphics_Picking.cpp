/*
 * Converts between screen and map positions and finds the element under the mouse.
 * PickHoverElement renders the candidates into a small target around the mouse, tests which of
 * them the ground leaves visible, and keeps the winner in m_HoveredInstance, where GetPickInfo
 * reads it. Several of the queries take m_RenderLock because they use the camera and lists that
 * drawing uses too. GetElementLocation supplies the place and height on which ProjectLocation
 * builds.
 */
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "faceplate/graphics/animation/C3DAnimation.h"
#include "faceplate/graphics/animation/C3DAnimations.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/terrain/C3DTerrainSquare.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/graphics/view/TPickInfo.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/device/CGfxDevice.h"
#include "platform/device/CGfxQuery.h"
#include "platform/device/CGfxSurface.h"
#include "platform/device/CGfxTexture.h"
#include "platform/gfxmath/GfxMath.h"

namespace
{
constexpr int32_t c_SquareSide = 16;
constexpr uint8_t c_UnitType = 33;      // cetUnit
constexpr uint8_t c_GraphicsType = 14;  // cetGraphics
constexpr int32_t c_DeadAtOrBelow = 15;
constexpr int32_t c_PickSetup = 20;
// In this surface format the lowest byte of a pixel is blue. It is 255 here and 0 in the
// depth-only colour, so the read-back test can look at that one byte.
constexpr uint32_t c_PickOpaque = 0xff0000ffu;
constexpr uint32_t c_PickDepthOnly = 0xff000000u;
// A query that never gets ready (a hung driver) must not hang the frame.
constexpr int32_t c_MaxQueryPolls = 1000000;

// Whether the query counted any sample; a lost device or an endless wait counts as none.
bool QueryShows(CGfxQuery& query)
{
    // Polls without sleeping, so a slow query holds up the calling thread until a result, an error
    // or the limit ends the loop.
    for (int32_t poll = 0; poll < c_MaxQueryPolls; ++poll)
    {
        uint32_t count = 0;
        const TGfxResult result = query.GetData(count);
        if (result == grNotReady)
            continue;
        if (result != grOk)
        {
            GLog(lmGraphics, lsMinor, "Pick query failed (%d); the candidate counts as hidden\n", int32_t(result));
            return false;
        }
        // A single sample that passed the depth test is enough.
        return count > 0;
    }
    GLog(lmGraphics, lsMinor, "Pick query never became ready; the candidate counts as hidden\n");
    return false;
}
}  // namespace

// Both coordinates change under one lock, so a reader holding m_ThreadMutex can't see the x of one
// call with the y of another.
void C3DGraphics::SetActionTargetPosition(int32_t x, int32_t y)
{
    CCriticalSectionLock hold(m_ThreadMutex);
    m_ActionTargetX = x;
    m_ActionTargetY = y;
}

// Changes the target height, not the camera itself. From 30, three steps of 2 ask for 36, and a
// maximum of 35 cuts that to 35. The minimum is applied last and wins if the two limits ever
// cross. Relaxed ordering is enough because no other data is published along with the height.
void C3DGraphics::Zoom(int32_t steps)
{
    float target = m_TargetHeight.load(std::memory_order_relaxed) + float(steps) * m_CameraSettings.m_ZoomStep;
    target = std::min(target, m_CameraSettings.m_MaxHeight);
    target = std::max(target, m_CameraSettings.m_MinHeight);
    m_TargetHeight.store(target, std::memory_order_relaxed);
}

// Waits for the render lock and may therefore block while a frame is being drawn;
// TryScreenToLocation is the variant that doesn't wait.
CMapLocation C3DGraphics::ScreenToLocation(int32_t x, int32_t y)
{
    // The window may be larger than the resolution, and the mouse may leave it.
    if (x < 0 || y < 0 || x >= int32_t(m_ResolutionX) || y >= int32_t(m_ResolutionY))
        return NULLPOINT;
    CCriticalSectionLock render(m_RenderLock);
    AccurateLocation where;
    m_Camera.PickLocation(float(x), float(y), true, where, nullptr);
    return where.GetCell();
}

// False means just that the render lock was busy and the caller may ask again. A position off the
// screen is a valid answer: true, with NULLPOINT as the place.
bool C3DGraphics::TryScreenToLocation(int32_t x, int32_t y, CMapLocation& outWhere)
{
    outWhere = NULLPOINT;
    if (x < 0 || y < 0 || x >= int32_t(m_ResolutionX) || y >= int32_t(m_ResolutionY))
        return true;
    if (!m_RenderLock.TryEnter())
        return false;
    AccurateLocation where;
    m_Camera.PickLocation(float(x), float(y), true, where, nullptr);
    // The lock was entered by hand, so it has to be left by hand before returning. The result is
    // in a local by now and needs no lock.
    m_RenderLock.Leave();
    outWhere = where.GetCell();
    return true;
}

// An x of 0 in m_Hover is taken as no place under the mouse and gives false. Otherwise the
// location is filled in even if no element is hovered. Elements are appended, so the caller's list
// keeps what it held.
bool C3DGraphics::GetPickInfo(int32_t, int32_t, TPickInfo& info)
{
    if (m_Hover.x == 0)
        return false;
    CCriticalSectionLock render(m_RenderLock);
    // While a selection rectangle is open the hovered element is left out and the location alone
    // is reported.
    if (m_HoveredInstance && m_FrameSelection.m_Left == -1)
    {
        if (CBaseElement* element = dynamic_cast<CBaseElement*>(m_HoveredInstance->GetElement()))
            info.m_Elements.push_back(element);
    }
    info.m_Location = m_Hover.GetCell();
    return true;
}

// Appends the drawn elements whose centre lies in the rectangle; one that merely overlaps it isn't
// taken. The call also ends the selection by setting both copies of the rectangle to -1.
void C3DGraphics::GetElementsInRect(const TViewRect& rect, std::vector<CBaseElement*>& elements)
{
    CCriticalSectionLock render(m_RenderLock);
    const TGfxRect screen{rect.m_Left, rect.m_Top, rect.m_Right, rect.m_Bottom};
    for (CMapLocatedElement* element : m_DrawnElements)
    {
        C3DAnimation* record = RequiredRecordOf(*element);
        CBaseElement* base = dynamic_cast<CBaseElement*>(element);
        if (base && record && record->GetInstance().IsCentreInRect(m_Camera, screen))
            elements.push_back(base);
    }
    m_FrameSelection = TViewRect{-1, 0, 0, 0};
    // m_ThreadMutex is taken while m_RenderLock is held. Code that needs both must keep this
    // order, or two threads can block each other.
    CCriticalSectionLock hold(m_ThreadMutex);
    m_Selection = TViewRect{-1, 0, 0, 0};
}

// Prefers the movement's location, which can lie between cells, and falls back to the middle of
// the element's cell. outHeight may be null, and then no height is worked out.
void C3DGraphics::GetElementLocation(const CMapLocatedElement& element, AccurateLocation& outLocation,
                                     float* outHeight) const
{
    QV_ASSERT_TEXT(!element.IsElementOfType(c_GraphicsType), "!inElement->IsElementOfType(cetGraphics)", lmGraphics);
    C3DAnimation* record = RecordOf(const_cast<CMapLocatedElement&>(element));
    CMovement* movement = record ? record->GetInstance().GetCurrentMovement() : nullptr;
    // The movement counts only if the record carries the current view tick; a record from an
    // earlier view may hold an outdated place.
    if (record && movement && uint32_t(record->m_RendererWord0) == m_ViewTick)
    {
        outLocation = movement->GetLocation();
        if (outHeight)
            *outHeight = record->GetInstance().GetHeight(m_Camera);
        return;
    }
    outLocation = AccurateLocation(element.GetPosition(), 0.5f, 0.5f);
    if (!outHeight)
        return;
    *outHeight = m_Camera.GetGroundHeight(outLocation);
    const CDrawableElement* drawable = dynamic_cast<const CDrawableElement*>(&element);
    if (!drawable || !m_Content)
        return;
    // There is no up-to-date instance on this path, so the definition is looked up by graphic type
    // and subtype.
    const C3DObjectDefinition* definition =
        m_Content->GetDefinition(drawable->GetGraphicType(), drawable->GetGraphicSubtype());
    // Something hovering on water isn't placed on the bed below it: ground at -2 and water at 0
    // give 0.
    if (definition && definition->m_HoverMode == hmWater)
        *outHeight = std::max(*outHeight, m_Camera.GetWaterLevel());
}

// The result is an offset from the camera's centre plus a height, not a pixel position. On false,
// out is left untouched.
bool C3DGraphics::ProjectLocation(const CMapLocatedElement& element, float out[3])
{
    AccurateLocation where;
    float height = 0.f;
    GetElementLocation(element, where, &height);
    const AccurateLocation& centre = m_Camera.GetCenterLocation();
    if (where.Map != centre.Map)
    {
        // Inside a place's interior: the sound comes from the place's own map element.
        if (!where.Map)
            return false;
        // The map element is bound by reference before where is overwritten, so where can serve as
        // input and output. This goes up one level: a place inside another place that isn't on the
        // camera's map gives false.
        GetElementLocation(*where.Map, where, &height);
        if (where.Map != centre.Map)
            return false;
    }
    out[0] = float(where.x - centre.x) + where.m_FractionX - centre.m_FractionX;
    out[1] = float(where.y - centre.y) + where.m_FractionY - centre.m_FractionY;
    out[2] = height;
    return true;
}

// Projects a point above the element's ground position: factor 0 is its foot and 1 the top of its
// model. The outputs are written on success alone, and they may lie outside the screen since no
// bounds are tested.
bool C3DGraphics::GetElementScreenPosition(CMapLocatedElement& element, float factor, int32_t& outX, int32_t& outY,
                                           bool mustBeVisible)
{
    C3DAnimation* record = RecordOf(element);
    CMovement* movement = record ? record->GetInstance().GetCurrentMovement() : nullptr;
    if (!movement)
        return false;
    const AccurateLocation& at = movement->GetLocation();
    const AccurateLocation& centre = m_Camera.GetCenterLocation();
    if (at.Map != centre.Map)
        return false;
    if (mustBeVisible && !IsElementVisible(element))
        return false;
    const C3DObjectDefinition* definition = record->GetInstance().GetDefinition();
    const float top = definition ? definition->m_ModelHeight : 0.f;
    const float x = float(at.x - centre.x) + at.m_FractionX - centre.m_FractionX;
    const float y = float(at.y - centre.y) + at.m_FractionY - centre.m_FractionY;
    const TGfxMatrix world = MatrixTranslation(x, y, m_Camera.GetGroundHeight(at));
    // The matrix carries the map position, so the point itself needs just a height: a model height
    // of 2 with factor 0.5 is 1 above the ground.
    const TGfxVector3 screen = m_Camera.Project(TGfxVector3{0.f, 0.f, top * factor}, world);
    outX = int32_t(screen.x);
    outY = int32_t(screen.y);
    return true;
}

// Narrows the drawn elements with a hit test first, then lets the graphics device decide which
// candidates really show at the mouse. With the mouse outside, it returns before clearing, so the
// previous result stays.
void C3DGraphics::PickHoverElement(uint32_t now)
{
    // 1
    if (m_FrameMouseX < 0)
        return;
    m_HoveredInstance = nullptr;
    for (CMapLocatedElement* element : m_DrawnElements)
    {
        if (C3DAnimations* driver = dynamic_cast<C3DAnimations*>(RecordOf(*element)))
            driver->m_Hovered = 0;
    }
    const TSquareRange& range = m_SquareRange;
    // m_X1 and m_Y1 are the corners of the last squares, hence the added side: corners from 32 to
    // 64 cover cells 32 to 79.
    if (!range.m_Map || m_Hover.Map != range.m_Map || m_Hover.x < range.m_X0 ||
        m_Hover.x >= range.m_X1 + c_SquareSide || m_Hover.y < range.m_Y0 || m_Hover.y >= range.m_Y1 + c_SquareSide)
        return;
    // 2
    std::vector<C3DAnimation*> candidates;
    for (CMapLocatedElement* element : m_DrawnElements)
    {
        C3DAnimation* record = RecordOf(*element);
        if (!record)
            continue;
        C3DObjectInstance& instance = record->GetInstance();
        const C3DObjectDefinition* definition = instance.GetDefinition();
        // The state matters for units alone; other elements stay selectable in any state.
        const bool dead = element->IsElementOfType(c_UnitType) && element->GetElementState() <= c_DeadAtOrBelow;
        const bool candidate = (record->IsVisible() || (definition && definition->m_AlwaysVisible)) && definition &&
                               definition->m_Selectable && !dead &&
                               instance.HitTest(m_Camera, m_FrameMouseX, m_FrameMouseY);
        // Written for non-candidates as well, so no mark from an earlier frame survives.
        record->m_PickCandidate = candidate ? 1 : 0;
        if (candidate)
            candidates.push_back(record);
    }
    if (candidates.empty())
        return;
    // 5's square first: without its ground nothing can be tested this frame.
    Graphics::CRevPosHTGraphicSquare* found = m_RevPos->FindSquare(m_Hover.GetSquareCorner());
    auto* square = static_cast<Graphics::C3DTerrainSquare*>(found);
    if (!square || !square->m_GraphicsInited || m_PickTarget < 0)
    {
        GLog(lmGraphics, lsDebug, "The hover square is not built; nothing picked this frame\n");
        return;
    }
    // 3
    CGfxQuery* query = nullptr;
    const bool useQuery = GfxSucceeded(m_Device->CreateQuery(gqtOcclusion, &query)) && query;
    // If the device offers no occlusion query, the pixels are copied to system memory instead. The
    // surface is created once and kept in m_PickReadBack for later frames.
    if (!useQuery && !m_PickReadBack)
        (void)m_Device->CreateOffscreenPlainSurface(m_PickTargetSize, m_PickTargetSize, gfA8R8G8B8, gpSystemMem,
                                                    &m_PickReadBack);
    // 4
    m_Manager->SetLighting(false);
    m_Manager->SetBlendMode(0);
    m_Manager->BeginRenderToTexture(m_PickTarget, m_PickDepthStencil);
    m_Manager->ApplyNamedSetup(c_PickSetup);
    SetTextureFactor(c_PickOpaque);
    (void)m_Device->Clear(GCLEAR_ZBUFFER, 0, 1.f, 0);
    const int32_t s = int32_t(m_PickTargetSize);
    // Limits the view to s by s pixels around the mouse. With the mouse at 100 and s = 8 it covers
    // pixels 96 to 103.
    m_Camera.SetProjectionForRect(m_FrameMouseX - s / 2, m_FrameMouseY - s / 2, s, s);
    (void)m_Device->SetRenderState(grsZEnable, gzbTrue);
    (void)m_Device->SetRenderState(grsZWriteEnable, 1);
    SetTextureFactor(c_PickDepthOnly);
    // 5
    SetWorldAt(AccurateLocation(m_Hover.GetSquareCorner()), 0.f, 1.f);
    const int32_t groundVertices = int32_t(square->m_Layers[Graphics::C3DTerrainSquare::tlSingle].size() +
                                           square->m_Layers[Graphics::C3DTerrainSquare::tlBlendBase].size());
    if (groundVertices >= 4)
        m_Manager->DrawQuads(&square->m_TerrainBuffer, groundVertices / 4, 0);
    (void)m_Device->SetRenderState(grsZWriteEnable, 0);
    // Depth writing is off from here on, so each candidate is tested against the ground and not
    // against candidates drawn before it.
    SetTextureFactor(c_PickOpaque);
    // 6, 7
    CGfxSurface* target = nullptr;
    if (!useQuery)
    {
        CGfxTexture* texture = m_Manager->GetTextureSlot(m_PickTarget).Texture;
        if (texture)
            (void)texture->GetSurfaceLevel(0, &target);
    }
    // Bit n allows candidate n: a mask of 5 tests the first and the third. The bits are used up
    // after 32 candidates, and later ones find zeros.
    uint32_t mask = uint32_t(m_PickMask);
    for (C3DAnimation* record : candidates)
    {
        const bool allowed = (mask & 1u) != 0;
        // The shift comes before the skip so that a refused candidate still uses up its bit.
        mask >>= 1;
        if (!allowed)
            continue;
        // Either way the candidate starts from nothing: a fresh sample count or a cleared target.
        if (useQuery)
            (void)query->Issue(GISSUE_BEGIN);
        else
            (void)m_Device->Clear(GCLEAR_TARGET, 0, 1.f, 0);
        C3DObjectInstance& instance = record->GetInstance();
        DrawInstance(instance, 0, now);
        bool shows = false;
        if (useQuery)
        {
            (void)query->Issue(GISSUE_END);
            shows = QueryShows(*query);
        }
        else if (target && m_PickReadBack && GfxSucceeded(m_Device->GetRenderTargetData(target, m_PickReadBack)))
        {
            TGfxLockedRect locked;
            if (GfxSucceeded(m_PickReadBack->LockRect(locked, nullptr, 0)) && locked.m_Bits)
            {
                shows = *static_cast<const uint8_t*>(locked.m_Bits) != 0;
                (void)m_PickReadBack->UnlockRect();
            }
        }
        if (!shows)
            continue;
        const C3DObjectDefinition* current = m_HoveredInstance ? m_HoveredInstance->GetDefinition() : nullptr;
        const C3DObjectDefinition* definition = instance.GetDefinition();
        const bool currentHides = current && current->m_Hiding;
        const bool candidateHides = definition && definition->m_Hiding;
        // The first visible candidate wins, except that one which doesn't hide replaces one that
        // does. For a building followed by two units the first unit is kept; a building can't
        // displace a unit.
        if (!m_HoveredInstance || (currentHides && !candidateHides))
            m_HoveredInstance = &instance;
    }
    // GetSurfaceLevel added a reference, which has to be given back here.
    if (target)
        target->Release();
    // 8
    m_Manager->EndRenderToTexture();
    m_Manager->SetLighting(true);
    // Brings back the normal projection after the narrow one around the mouse; later draws would
    // otherwise use the pick rectangle.
    m_Camera.Apply(true);
    (void)m_Device->SetRenderState(grsZWriteEnable, 1);
    if (query)
        query->Release();
    // 9
    if (!m_HoveredInstance)
        return;
    if (CDrawableElement* element = m_HoveredInstance->GetElement())
    {
        if (C3DAnimation* record = RecordOf(*element))
        {
            // DrawElements reads this flag to choose the highlight mode, and DrawWaterShadows to
            // place the hover marker.
            record->m_Highlight = 1;
            if (C3DAnimations* driver = dynamic_cast<C3DAnimations*>(record))
                driver->m_Hovered = 1;
        }
    }
}
