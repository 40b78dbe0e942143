/*
 * Draws elements, effects, water and shadows for one frame, at positions measured from the
 * camera's centre. DrawElements takes m_DrawnElements first and the graphic elements after them;
 * on the way it notes the selected element in m_AIPathElement, which DrawAIPathMarkers uses once
 * both lists are done. It chooses a draw mode, a texture factor and a stencil write mask per
 * element, and all of these must be set before the draw call. The water pass scrolls or shades the
 * visible squares, lets DrawWaterShadows put shadows and the hover marker on top, and then resets
 * depth bias and lighting.
 */
#include <algorithm>
#include <cmath>
#include "bedrock/ai/CBaseAIMachine.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/elements/CHighLevelElement.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/elements/CPath.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/math/CMathLib.h"
#include "faceplate/graphics/animation/C3DAnimation.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/textures/C3DBaseObject.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/GetVariantLocation.h"
#include "groundwork/logger/Assert.h"
#include "platform/device/CGfxBuffers.h"
#include "platform/device/CGfxDevice.h"
#include "platform/gfxmath/GfxMath.h"

namespace
{
// The tests use a strict greater-than, so an element in state 15 gets neither the highlight mode
// nor the hover marker, while state 16 can get both.
constexpr int32_t c_AliveAbove = 15;
constexpr uint8_t c_FightingType = 32;
constexpr uint8_t c_PlaceType = 48;
// The limit itself is excluded: a hostility of 127 counts as friendly, 128 does not.
constexpr int32_t c_FriendlyBelow = 128;
// The three masks name the stencil bits a draw may change: cover bit 2, a show-through element
// bits 0 and 1, any other drawn element bit 1. Cover therefore leaves the bits written by elements
// untouched, and the reverse.
constexpr uint32_t c_CoverWriteMask = 4;
constexpr uint32_t c_ShowThroughWriteMask = 3;
constexpr uint32_t c_ElementWriteMask = 2;
constexpr uint32_t c_TranslucentCover = 0x5a000000u;
constexpr uint32_t c_CoverListMask = 2;
constexpr int32_t c_LineSlots = 9;
constexpr int32_t c_OwnPositionSlot = 8;
constexpr int32_t c_FightingTargetSlot = 7;
// Tested before an element adds its lines, not after. One element adds at most 9 lines, which is
// 18 vertices, so the list can end at 2008 + 18 = 2026 vertices, and the vertex buffer has to hold
// that many.
constexpr size_t c_LineVertexLimit = 2008;
constexpr int32_t c_LineSetup = 21;
constexpr int32_t c_WaterSetup = 18;
constexpr int32_t c_WaterAffiliation = 4;
constexpr uint32_t c_LineStride = 16;
// Indexed by line slot, so there must be one entry for each of c_LineSlots. Slots 6 and 7 share a
// colour; the grey last entry belongs to the own position slot.
constexpr uint32_t c_LineColours[c_LineSlots] = {0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0xffff00ffu, 0xffffff00u,
                                                 0xff00ffffu, 0xffffffffu, 0xffffffffu, 0xff808080u};

// One end of a debug line, laid out as the vertex format with position and diffuse colour expects
// it. It fills exactly four 32-bit words, which lets AddAIDebugLines store it in a vector of
// floats.
struct TLineVertex
{
    float x, y, z;
    uint32_t colour;
};
// The stride handed to SetStreamSource is this constant, so a new field without a new stride would
// make the device read every vertex after the first from the wrong place.
static_assert(sizeof(TLineVertex) == c_LineStride);
}  // namespace

// Blends each of the four 8-bit channels on its own, from a at c = 0 to b at c = d. A channel
// going from 200 to 100 with c = 1 and d = 4 gives 200 - 25 = 175. Past this point c lies between
// 0 and d, so a value can't leave the range of its two ends.
uint32_t C3DGraphics::InterpolateColour(uint32_t a, uint32_t b, int32_t c, int32_t d)
{
    // A tick length of 0 has no fade: the end colour at once.
    if (d <= 0 || c >= d)
        return b;
    if (c <= 0)
        return a;
    uint32_t out = 0;
    for (int32_t shift = 0; shift < 32; shift += 8)
    {
        const int32_t from = int32_t((a >> shift) & 0xffu);
        const int32_t to = int32_t((b >> shift) & 0xffu);
        // The product is taken in 64 bits because a difference of 255 times c would overflow 32
        // bits once c exceeds about 8.4 million.
        const int32_t value = from + int32_t(int64_t(to - from) * c / d);
        out |= uint32_t(value & 0xff) << shift;
    }
    return out;
}

void C3DGraphics::DrawRecord(C3DAnimation& record, uint32_t time, int32_t mode)
{
    record.Draw(time, mode);
}

void C3DGraphics::DrawInstance(C3DObjectInstance& instance, int32_t mode, uint32_t time)
{
    // Markers and shadows follow no movement: they stand where the pass put the world.
    instance.Draw(instance.GetCurrentMovement() ? &m_Camera : nullptr, mode, instance.GetAnimation(), time);
}

// The factor is device state and stays until the next call, so callers set it right before the
// draw it is meant for.
void C3DGraphics::SetTextureFactor(uint32_t argb)
{
    (void)m_Device->SetRenderState(grsTextureFactor, argb);
}

// Without a query hash the answer is false, which leaves cover drawn the ordinary way.
bool C3DGraphics::HasCoverNeighbour(const CMapLocation& cell)
{
    CRevPosHTQueries* hash = QueryHash();
    if (!hash)
        return false;
    TSquareElementList found;
    (void)hash->GetElementsOnCell(cell, found, c_CoverListMask);
    return found.begin() != found.end();
}

// Returns null for an element that isn't drawable, has no animation or has one of another class.
// The drawing loops skip such elements.
C3DAnimation* C3DGraphics::RecordOf(CMapLocatedElement& element)
{
    CDrawableElement* drawable = dynamic_cast<CDrawableElement*>(&element);
    return drawable ? dynamic_cast<C3DAnimation*>(drawable->GetAnimations()) : nullptr;
}

// Differs from RecordOf in asserting that an animation exists. The result can still be null when
// the animation is of another class, so callers have to test it all the same.
C3DAnimation* C3DGraphics::RequiredRecordOf(CMapLocatedElement& element)
{
    CDrawableElement* drawable = dynamic_cast<CDrawableElement*>(&element);
    CAnimation* animation = drawable ? drawable->GetAnimations() : nullptr;
    QV_ASSERT_TEXT(animation != nullptr, "Animation != NULL", lmGraphics);
    return dynamic_cast<C3DAnimation*>(animation);
}

// The client is tested before the comparison; otherwise an element without a controller would
// match a missing client player.
bool C3DGraphics::IsClientControlled(const CMapLocatedElement& element) const
{
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    return client && element.GetController() == client;
}

// Setting 0 lets every element show, 1 those the client controls, 2 also those whose owner the
// client is friendly to. Any other value shows none. In case 2 a missing client or an owner that
// isn't a map element means no.
bool C3DGraphics::ShowsThroughCover(CMapLocatedElement& element) const
{
    switch (m_General.m_ShowWhenHidden)
    {
    case 0:
        return true;
    case 1:
        return IsClientControlled(element);
    case 2:
    {
        if (IsClientControlled(element))
            return true;
        CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
        CMapLocatedElement* owner = dynamic_cast<CMapLocatedElement*>(element.GetOwnerPtr());
        return client && owner && client->GetHostilityTo(*owner) < c_FriendlyBelow;
    }
    default:
        return false;
    }
}

// Sets the world transform for instances that have no movement of their own, so it has to run
// before their DrawInstance call. The scale widens x and y and leaves the height alone.
void C3DGraphics::SetWorldAt(const AccurateLocation& where, float z, float scale)
{
    const AccurateLocation& centre = m_Camera.GetCenterLocation();
    // Whole cells are subtracted as integers before the fractions join in, which keeps precision
    // far from the map's origin. Cell 1000 with fraction 0.25 seen from 990 with 0.5 gives 10 +
    // 0.25 - 0.5 = 9.75.
    const float x = float(where.x - centre.x) + where.m_FractionX - centre.m_FractionX;
    const float y = float(where.y - centre.y) + where.m_FractionY - centre.m_FractionY;
    const TGfxMatrix world = MatrixMultiply(MatrixScaling(scale, scale, 1.f), MatrixTranslation(x, y, z));
    (void)m_Device->SetTransform(gtsWorld, world);
}

// Appends two vertices, or eight floats, for each slot that has a target, running from the place
// where the element is drawn to the middle of the target cell. Slots without a usable target add
// nothing, so the vertex count stays even.
void C3DGraphics::AddAIDebugLines(CMapLocatedElement& element, const AccurateLocation& drawnAt,
                                  std::vector<float>& out)
{
    const AccurateLocation& centre = m_Camera.GetCenterLocation();
    auto relative = [&](const AccurateLocation& at, float z, uint32_t colour) {
        const TLineVertex vertex{float(at.x - centre.x) + at.m_FractionX - centre.m_FractionX,
                                 float(at.y - centre.y) + at.m_FractionY - centre.m_FractionY, z, colour};
        // The colour travels as a raw bit pattern inside a float. It may be copied but not
        // calculated with.
        const float* words = reinterpret_cast<const float*>(&vertex);
        out.insert(out.end(), words, words + 4);
    };
    const float startZ = m_Camera.GetGroundHeight(drawnAt) + 1.f;
    CHighLevelElement* thinker = dynamic_cast<CHighLevelElement*>(&element);
    const bool fighting = element.IsElementOfType(c_FightingType);
    for (int32_t slot = 0; slot < c_LineSlots; ++slot)
    {
        CMapLocation target = NULLPOINT;
        if (slot == c_OwnPositionSlot)
        {
            // This line joins the drawn place to the element's logical cell and so shows how far
            // apart they are during a movement.
            target = element.GetPosition();
        }
        else if (slot < m_MaxAIMachinesToShow && !(fighting && slot == c_FightingTargetSlot))
        {
            // The fighting layer's own target location is set by nothing: its slot stays empty.
            if (!thinker)
                continue;
            // The lock lasts to the end of this branch because variable is a reference into the
            // element's AI data, and it is still read when GetVariantLocation converts it.
            CCriticalSectionLock hold(element.GetLock());
            const CVariant& variable = thinker->GetAIVariable(slot).m_Value;
            const TALVariantType type = variable.GetType();
            // These three types can name a place on the map; a variable of another type has no
            // line to draw.
            if (type != alvtPosition && type != alvtElement && type != alvtElementID)
                continue;
            target = GetVariantLocation(variable);
        }
        else
        {
            continue;
        }
        // Coordinates are relative to the camera's centre and mean nothing for a target on a
        // different map.
        if (target == NULLPOINT || target.Map != centre.Map)
            continue;
        const AccurateLocation end(target, 0.5f, 0.5f);
        relative(drawnAt, startZ, c_LineColours[slot]);
        relative(end, m_Camera.GetCellHeight(target), c_LineColours[slot]);
    }
}

// The flow is: lit elements with their stencil marks, graphic elements with fading or fog, path
// markers, and the collected debug lines in one call. It also leaves results in members: the
// highlighted instance, the element whose path is shown and whether a show-through element was
// drawn.
void C3DGraphics::DrawElements(uint32_t time)
{
    // 1
    m_Manager->SetBlendMode(0);
    const bool lines = m_MaxAIMachinesToShow > 0;
    std::vector<float> lineWords;
    // 2
    ApplyLightGroup(C3DLightSettings::lgUnits);
    // 3
    bool buildingsLit = false;
    for (CMapLocatedElement* element : m_DrawnElements)
    {
        C3DAnimation* record = RecordOf(*element);
        if (!record)
            continue;
        const C3DObjectDefinition* definition = record->GetInstance().GetDefinition();
        const bool hiding = definition && definition->m_Hiding;
        int32_t mode = 1;
        // Highlighted cover gets the highlight mode too, but doesn't take over m_HoveredInstance.
        if (element->GetElementState() > c_AliveAbove && record->m_Highlight)
        {
            mode = 2;
            if (!hiding)
                m_HoveredInstance = &record->GetInstance();
        }
        // Fog is decided after the highlight and replaces it, so a fogged element is drawn in mode
        // 4 even while highlighted. Definitions marked as always visible are exempt.
        if (m_DrawFogOfWar && !(definition && definition->m_AlwaysVisible) && !record->IsVisible())
        {
            SetTextureFactor(m_Lights.GetFogColour());
            mode = 4;
        }
        uint32_t writeMask = c_ElementWriteMask;
        if (hiding)
        {
            // The light group changes once, at the first hiding element. Elements that follow it
            // in the list are drawn under the building lights as well, so the order of
            // m_DrawnElements matters here.
            if (!buildingsLit)
            {
                ApplyLightGroup(C3DLightSettings::lgBuildings);
                buildingsLit = true;
            }
            writeMask = c_CoverWriteMask;
        }
        else if (ShowsThroughCover(*element))
        {
            writeMask = c_ShowThroughWriteMask;
            // Records that an element with the show-through bits was drawn, whether or not any
            // cover stands in front of it.
            m_HiddenElementDrawn = 1;
        }
        (void)m_Device->SetRenderState(grsStencilEnable, 1);
        (void)m_Device->SetRenderState(grsStencilWriteMask, writeMask);
        DrawRecord(*record, time, mode);
        // If several elements are selected, the last one in the list supplies the path.
        if (m_ShowAiPathLength > 0 && record->m_Selected)
            m_AIPathElement = element;
        if (lines && lineWords.size() / 4 <= c_LineVertexLimit)
        {
            CMovement* movement = record->GetInstance().GetCurrentMovement();
            // An element without a movement is taken to stand in the middle of its cell.
            const AccurateLocation drawnAt =
                movement ? movement->GetLocation() : AccurateLocation(element->GetPosition(), 0.5f, 0.5f);
            AddAIDebugLines(*element, drawnAt, lineWords);
        }
    }
    // 4
    ApplyLightGroup(C3DLightSettings::lgTrees);
    // 5
    for (CMapLocatedElement* element : m_GraphicElements)
    {
        C3DAnimation* record = RequiredRecordOf(*element);
        if (!record)
            continue;
        C3DObjectInstance& instance = record->GetInstance();
        const C3DObjectDefinition* definition = instance.GetDefinition();
        const bool shown = record->IsVisible() || (definition && definition->m_AlwaysVisible);
        int32_t mode = 1;
        // Zero means that no fade is running. The unsigned subtraction gives the right age even
        // when the clock has wrapped. Once the age exceeds the tick length the time is cleared,
        // but this frame still uses mode 4 with the end colour; the next one takes the branches
        // below.
        if (record->m_VisibilityChangeTime != 0)
        {
            const uint32_t since = time - record->m_VisibilityChangeTime;
            if (since > m_TickLength)
                record->m_VisibilityChangeTime = 0;
            const uint32_t fog = m_Lights.GetFogColour();
            // An element coming into view fades from the fog colour to 0, one going out of view
            // the other way. With a fog channel of 128, a tick length of 200 and an age of 50, the
            // first gives 128 - 32 = 96 and the second 32.
            SetTextureFactor(shown ? InterpolateColour(fog, 0, int32_t(since), int32_t(m_TickLength))
                                   : InterpolateColour(0, fog, int32_t(since), int32_t(m_TickLength)));
            mode = 4;
        }
        else if (m_DrawFogOfWar && !shown)
        {
            SetTextureFactor(m_Lights.GetFogColour());
            mode = 4;
        }
        else if (m_General.m_HideCoverBeforeElements)
        {
            // Reached when neither a fade nor fog applies. Cover turns translucent if the cell one
            // step lower in y holds something from the cover list.
            const CMapLocation& at = element->GetPosition();
            if (HasCoverNeighbour(CMapLocation(at.Map, at.x, at.y - 1)))
            {
                SetTextureFactor(c_TranslucentCover);
                mode = 3;
            }
        }
        // Stencil state is set for each element, since the one before may have left the opposite
        // setting.
        if (definition && definition->m_Hiding)
        {
            (void)m_Device->SetRenderState(grsStencilEnable, 1);
            (void)m_Device->SetRenderState(grsStencilWriteMask, c_CoverWriteMask);
        }
        else
        {
            (void)m_Device->SetRenderState(grsStencilEnable, 0);
        }
        DrawInstance(instance, mode, time);
    }
    // 6
    DrawAIPathMarkers();
    // 7
    (void)m_Device->SetRenderState(grsStencilEnable, 0);
    const int32_t vertices = int32_t(lineWords.size() / 4);
    if (lines && vertices > 0 && m_AIDebugLines.m_Buffer)
    {
        // The vertices are already relative to the camera's centre, hence the identity world
        // transform. They carry a colour and no normal, so lighting is switched off for this draw
        // and on again afterwards.
        m_Manager->FillVertexBuffer(&m_AIDebugLines, lineWords.data(), vertices, 0);
        (void)m_Device->SetTransform(gtsWorld, MatrixIdentity());
        m_Manager->SetLighting(false);
        m_Manager->SetBlendMode(0);
        m_Manager->ApplyNamedSetup(c_LineSetup);
        m_Manager->SetVertexFormat(GFVF_XYZ | GFVF_DIFFUSE, -1);
        m_Manager->SetStreamSource(m_AIDebugLines.m_Buffer, c_LineStride, 0, 0);
        (void)m_Device->DrawPrimitive(gptLineList, 0, uint32_t(vertices / 2));
        m_Manager->SetLighting(true);
    }
}

// Marks up to m_ShowAiPathLength steps, starting at the walker's current index. At index 5 of a
// path of length 8, a setting of 10 gives three markers, for steps 5, 6 and 7.
void C3DGraphics::DrawAIPathMarkers()
{
    const int32_t length = m_ShowAiPathLength;
    CMovingElement* walker = dynamic_cast<CMovingElement*>(m_AIPathElement);
    CPath* path = walker ? walker->GetAIPath() : nullptr;
    if (length <= 0 || !path)
        return;
    // The steps end at the path's length, and never reach past what it can hold.
    const uint32_t end = std::min<uint32_t>(path->GetLength(), path->GetMaxPathSize());
    for (int32_t j = 0; j < length; ++j)
    {
        const uint32_t index = uint32_t(walker->GetAIPathIndex()) + uint32_t(j);
        if (index >= end)
            break;
        DrawMarkerAt(path->GetPoint(uint16_t(index)));
    }
}

// One shared marker instance serves all steps: it is moved by changing the world transform and
// drawn again.
void C3DGraphics::DrawMarkerAt(const CMapLocation& location)
{
    const AccurateLocation at(location, 0.5f, 0.5f);
    SetWorldAt(at, m_Camera.GetGroundHeight(at), 1.f);
    DrawInstance(m_PathMarker, 1, m_Content ? m_Content->GetRenderTime() : 0);
}

// Passes over effects that are deleted, start later than this frame, have no movement or lie on
// another map. Unlike elements, an effect out of sight is left out altogether and not tinted with
// fog.
void C3DGraphics::DrawEffects(uint32_t time)
{
    const CMapLocatedElement* map = m_Camera.GetCenterLocation().Map;
    for (CAnimation* animation : m_EffectRecords)
    {
        C3DAnimation* record = dynamic_cast<C3DAnimation*>(animation);
        if (!record || record->IsDeleted() || record->GetStartTime() > time)
            continue;
        C3DObjectInstance& instance = record->GetInstance();
        const C3DObjectDefinition* definition = instance.GetDefinition();
        if (!record->IsVisible() && !(definition && definition->m_AlwaysVisible))
            continue;
        CMovement* movement = instance.GetCurrentMovement();
        if (!movement || movement->GetLocation().Map != map)
            continue;
        DrawInstance(instance, 1, time);
    }
}

void C3DGraphics::DrawWaterAndShadows(uint32_t time)
{
    // 1
    C3DTextureObject* water = m_Textures[vtWater];
    C3DBaseObject* waterTexture = water ? water->GetTexture(c_WaterAffiliation) : nullptr;
    const int32_t period = waterTexture ? waterTexture->GetAnimationTime() : 0;
    // The position within the texture's animation, from 0 up to but not including 1: time 2500
    // with a period of 1000 gives 0.5. A period of 0 stands still at 0.
    const float phase = period > 0 ? float(time % uint32_t(period)) / float(period) : 0.f;
    // 2
    m_Manager->SetDepthBias(1);
    m_Manager->SetLighting(false);
    m_Manager->ApplyNamedSetup(c_WaterSetup);
    if (waterTexture)
        waterTexture->ApplyToStage(0, phase);
    m_Manager->SetBlendMode(1);
    // 3
    bool scrolled = false;
    if (m_WaterShader)
    {
        // Eight floats fill two shader registers of four, which is the count passed to the device.
        // With a shader present, the texture scrolling below isn't used.
        static const float constants[8] = {0.f, 0.5f, 1.f, 0.25f, 0.8f, 0.76f, 0.62f, 1.f};
        (void)m_Device->SetPixelShaderConstantF(0, constants, 2);
        (void)m_Device->SetPixelShader(m_WaterShader);
    }
    else if (m_General.m_WaterFlowU != 0.f || m_General.m_WaterFlowV != 0.f)
    {
        // The remainder keeps t below 1000, where a float still resolves small steps.
        const float t = float(time % 1000000u) / 1000.f;
        const float u = m_General.m_WaterFlowU * t, v = m_General.m_WaterFlowV * t;
        TGfxMatrix shift = MatrixIdentity();
        // The third row moves two-dimensional texture coordinates. Subtracting the floor keeps the
        // shift from 0 to below 1 for negative flow too: -0.25 becomes 0.75.
        shift(2, 0) = u - std::floor(u);
        shift(2, 1) = v - std::floor(v);
        (void)m_Device->SetTransform(gtsTexture0, shift);
        (void)m_Device->SetTextureStageState(0, gtssTextureTransformFlags, gttfCount2);
        (void)m_Device->SetSamplerState(0, gssAddressU, gtadWrap);
        (void)m_Device->SetSamplerState(0, gssAddressV, gtadWrap);
        // Remembered so that the texture transform and the wrapped addressing are undone before
        // the shadows are drawn.
        scrolled = true;
    }
    // 4
    const CMathLib* math = CoreGlobals ? CoreGlobals->GetMathLib() : nullptr;
    // The argument runs from 0 to 1023 and starts over every 8192 units of time. A raw sine of
    // 1024 puts the water at height 0, -1024 at -0.2, and without a math library it rests at -0.1.
    const int32_t sine = math ? math->Sin(int32_t((time / 8u) % 1024u)).Raw() : 0;
    const float z = float(sine) / 1024.f * 0.1f - 0.1f;
    // 5
    const AccurateLocation& centre = m_Camera.GetCenterLocation();
    ForEachVisibleSquare([&](Graphics::CRevPosHTGraphicSquare& square) {
        // A square spans 16 cells, so square 3 begins at cell 48; seen from cell 40 with fraction
        // 0.5 it is moved by 7.5.
        const TGfxMatrix world =
            MatrixTranslation(float(square.GetSquareX() * 16 - centre.x) - centre.m_FractionX,
                              float(square.GetSquareY() * 16 - centre.y) - centre.m_FractionY, z);
        (void)m_Device->SetTransform(gtsWorld, world);
        (void)DrawSquareWater(square);
    });
    // 6
    if (scrolled)
    {
        (void)m_Device->SetTextureStageState(0, gtssTextureTransformFlags, gttfDisable);
        (void)m_Device->SetSamplerState(0, gssAddressU, gtadClamp);
        (void)m_Device->SetSamplerState(0, gssAddressV, gtadClamp);
    }
    // 7
    if (m_DrawShadows)
        DrawWaterShadows(time);
    // 8
    if (m_WaterShader)
        (void)m_Device->SetPixelShader(nullptr);
    m_Manager->SetDepthBias(0);
    m_Manager->SetLighting(true);
}

// One walk over the drawn elements does two jobs: it draws the shadows of those hovering on water
// and finds the highlighted element for the hover marker. The marker is drawn after the loop, so
// it comes after all shadows. Without such an element it falls back to the mouse's map position,
// if the settings ask for a marker.
void C3DGraphics::DrawWaterShadows(uint32_t time)
{
    AccurateLocation marker = m_Hover;
    float markerScale = 1.f;
    int32_t markerSubtype = 4;
    bool pending = m_General.m_ShowMarker && m_FrameMouseX >= 0;
    const float waterLevel = m_General.m_WaterLevel;
    m_Manager->SetDepthBias(2);
    for (CMapLocatedElement* element : m_DrawnElements)
    {
        C3DAnimation* record = RecordOf(*element);
        const C3DObjectDefinition* definition = record ? record->GetInstance().GetDefinition() : nullptr;
        CMovement* movement = record ? record->GetInstance().GetCurrentMovement() : nullptr;
        if (!definition || !movement)
            continue;
        const AccurateLocation& at = movement->GetLocation();
        // Sizes below 1 don't shrink the shadow: a shadow size of 1.5 stays 1.5 at size 0.5 and
        // becomes 3 at size 2.
        const float scale = definition->m_ShadowSize * std::max(definition->m_Size, 1.f);
        if (definition->m_HoverMode == hmWater && definition->m_ShadowSize > 0.f &&
            !(m_Camera.GetGroundHeight(at) > waterLevel))
        {
            SetWorldAt(at, waterLevel, scale);
            // Two instances are shared by all elements, so world and animation time are set anew
            // before each draw.
            C3DObjectInstance& shadow = record->m_Selected ? m_SelectedShadow : m_UnitShadow;
            shadow.SetAnimationTime(time);
            DrawInstance(shadow, 1, time);
        }
        // A left edge of -1 means that no selection rectangle is being drawn. The last element to
        // pass these tests sets the marker's place, scale and affiliation, even with the marker
        // setting off.
        if (m_FrameSelection.m_Left == -1 && m_FrameMouseX >= 0 && element->GetElementState() > c_AliveAbove &&
            definition->m_ShadowSize > 0.f && !element->IsElementOfType(c_PlaceType) && record->m_Highlight)
        {
            marker = at;
            markerScale = scale;
            markerSubtype = record->GetInstance().GetAffiliation();
            pending = true;
        }
    }
    if (pending && m_HoverOnWater)
    {
        m_Manager->SetDepthBias(3);
        SetWorldAt(marker, waterLevel, markerScale);
        m_HoverMarker.SetAffiliation(markerSubtype);
        m_HoverMarker.SetAnimationTime(time);
        DrawInstance(m_HoverMarker, 1, time);
    }
}
