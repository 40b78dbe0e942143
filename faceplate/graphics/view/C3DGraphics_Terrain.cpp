/*
 * Builds, fogs and draws the visible ground in squares of 16 by 16 cells. InitTerrain creates the
 * parts that do the work and wires them to the view through hooks; ShutdownTerrain drops them.
 * DrawTerrainPass builds the visible squares, sorts the visible elements into ground markers and
 * per-square shadow lists, and hands both to the drawer, whose hook leads back into
 * DrawSquareShadows. UpdateVisibleTerrain and DrawTerrainPass hold m_RenderLock, as
 * SetTerrainSource does, so that the source cannot be switched under them.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/elements/CGraphicElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/graphics/CAnimation.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/graphics/animation/C3DAnimation.h"
#include "faceplate/graphics/animation/C3DAnimations.h"
#include "faceplate/graphics/camera/C3DTerrainSource.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/terrain/C3DFogOfWar.h"
#include "faceplate/graphics/terrain/C3DTerrainBuilder.h"
#include "faceplate/graphics/terrain/C3DTerrainDrawer.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "groundwork/logger/CLogger.h"
#include "platform/device/CGfxDevice.h"
#include "platform/gfxmath/GfxMath.h"

using namespace Graphics;

namespace
{
constexpr uint8_t c_MovingElementType = 12;
constexpr uint8_t c_PlaceType = 48;
constexpr uint8_t c_GroundTextureType = 15;
constexpr int32_t c_GraphicsAffiliation = 4;
constexpr int32_t c_PlaceAffiliation = 5;
// Cells along one side of a square. The masks with ~15 in this code round down to a multiple of
// it, so the two must change together.
constexpr int32_t c_Side = 16;

// Whether the square at `corner` lies in the visible range [lower, upper] (cells).
bool SquareInRange(const CMapLocation& corner, const CMapLocation& lower, const CMapLocation& upper)
{
    // The lower bound is rounded down to its square's corner: with lower.x 37 the square at 32
    // still counts, as it holds cell 37. The upper bound is inclusive.
    return corner.Map == lower.Map && corner.x >= (lower.x & ~15) && corner.x <= upper.x &&
           corner.y >= (lower.y & ~15) && corner.y <= upper.y;
}

// Handles two kinds of record: a C3DAnimations is told through its own method, while a single
// C3DAnimation gets the flag and start time written here. Null and other records are left alone.
void SetRecordVisible(CAnimation* record, bool visible, uint32_t fadeStart)
{
    if (C3DAnimations* driver = dynamic_cast<C3DAnimations*>(record))
    {
        driver->SetVisible(visible, fadeStart);
        return;
    }
    if (C3DAnimation* graphic = dynamic_cast<C3DAnimation*>(record))
    {
        const uint8_t value = visible ? 1 : 0;
        graphic->m_VisibilityChangeTime = value != graphic->m_Visible ? fadeStart : 0;
        graphic->m_Visible = value;
    }
}

// The element's place as its record shows it, else its cell's centre.
AccurateLocation ShownLocation(const CMapLocatedElement& element)
{
    const CDrawableElement* drawable = dynamic_cast<const CDrawableElement*>(&element);
    C3DAnimation* record = drawable ? dynamic_cast<C3DAnimation*>(drawable->GetAnimations()) : nullptr;
    if (record)
        if (CMovement* movement = record->GetInstance().GetCurrentMovement())
            return movement->GetLocation();
    return AccurateLocation(element.GetPosition(), 0.5f, 0.5f);
}

// Scaling by `scale` in x and y, then moved to (x, y, z).
TGfxMatrix ScaledAt(float scale, float x, float y, float z)
{
    // Scaling comes first in the product; the other order would scale the offset as well.
    return MatrixMultiply(MatrixScaling(scale, scale, 1.f), MatrixTranslation(x, y, z));
}
}  // namespace

// Holds what lives from InitTerrain to ShutdownTerrain. Members are constructed in the order they
// are declared: the builder is given the grid, and the drawer is given the fog and the builder, so
// each must stay below what it is given.
struct C3DGraphics::TTerrainParts
{
    TTerrainParts(C3DTerrainSource* source, const C3DTerrainTables& tables, int32_t markSquares, C3DManager& manager,
                  C3DTerrainSquareHash& hash)
        : m_Grid(markSquares), m_Builder(source, tables, m_Grid, &manager), m_Fog(source), m_Drawer(manager, hash, m_Fog, m_Builder)
    {
    }

    C3DTerrainGrid m_Grid;
    C3DTerrainBuilder m_Builder;
    C3DFogOfWar m_Fog;
    C3DTerrainDrawer m_Drawer;
    C3DObjectInstance m_GroundTexture;
    // A build announces its decorations, which would build the same square again.
    bool m_Building = false;
};

// Sits below the struct because delete needs the complete type to run its destructor.
void C3DGraphics::TTerrainPartsDelete::operator()(TTerrainParts* parts) const { delete parts; }

// The cast is unchecked: m_RevPos has to be created as a C3DTerrainSquareHash.
C3DTerrainSquareHash& C3DGraphics::GetTerrainHash() { return static_cast<C3DTerrainSquareHash&>(*m_RevPos); }

// Null before InitTerrain and after ShutdownTerrain, so callers must test it.
C3DFogOfWar* C3DGraphics::GetFogOfWar() const { return m_TerrainParts ? &m_TerrainParts->m_Fog : nullptr; }

C3DTerrainDrawer* C3DGraphics::GetTerrainDrawer() const
{
    return m_TerrainParts ? &m_TerrainParts->m_Drawer : nullptr;
}

// Passing null returns to the view's own source. The camera, the builder and the fog are switched
// together under the render lock, so a pass holding that lock does not see half a change.
void C3DGraphics::SetTerrainSource(C3DTerrainSource* source)
{
    CCriticalSectionLock render(m_RenderLock);
    C3DTerrainSource* used = source ? source : m_TerrainSource.get();
    m_Camera.Attach(m_Device, used);
    if (m_TerrainParts)
    {
        m_TerrainParts->m_Builder.SetTerrain(used);
        m_TerrainParts->m_Fog.SetTerrain(used);
    }
}

// Stores the point only; DrawSquareShadows reads it when no hovered element supplies a position.
void C3DGraphics::SetHoverLocation(const AccurateLocation& where, bool onGround)
{
    m_Hover = where;
    m_HoverOnGround = onGround ? 1 : 0;
}

// Needs m_Manager and m_RevPos, which are used without a test, and the general settings, since
// m_MarkSquares is taken at construction. The hooks capture this, so the parts must not outlive
// the view.
void C3DGraphics::InitTerrain()
{
    m_TerrainParts.reset(
        new TTerrainParts(m_TerrainSource.get(), m_Terrain, m_General.m_MarkSquares, *m_Manager, GetTerrainHash()));
    TTerrainParts& parts = *m_TerrainParts;
    parts.m_Builder.SetPlaceHook(
        [this](uint8_t subtype, const CMapLocation& where) { return PlaceTerrainElement(subtype, where); });
    // Gives the shadow's extent as size times shadow size, so 2 and 1.5 give 3. A missing
    // definition or a shadow size of 0 or less gives 0.
    parts.m_Builder.SetShadowHook([this](uint8_t subtype) {
        const C3DObjectDefinition* definition = m_Content ? m_Content->GetDefinition(uint8_t(cetGraphics), subtype) : nullptr;
        return definition && definition->m_ShadowSize > 0.f ? definition->m_Size * definition->m_ShadowSize : 0.f;
    });
    parts.m_Fog.SetVisibleHook([](CMapLocatedElement& element, bool visible, uint32_t fadeStart) {
        if (CDrawableElement* drawable = dynamic_cast<CDrawableElement*>(&element))
            SetRecordVisible(drawable->GetAnimations(), visible, fadeStart);
    });
    parts.m_Fog.SetRecordLocationHook([this](const CMapLocatedElement& element, CMapLocation& out) {
        const CDrawableElement* drawable = dynamic_cast<const CDrawableElement*>(&element);
        CAnimation* record = drawable ? drawable->GetAnimations() : nullptr;
        if (!record)
            return false;
        // The view's own elements keep their cell until their record has moved this tick.
        if (element.GetUniqueID() == NullElementID && uint32_t(record->m_RendererWord0) != m_ViewTick)
            out = element.GetPosition();
        else
            out = ShownLocation(element);
        return true;
    });
    parts.m_Drawer.SetShadowElementsHook([this](uint32_t time, const CMapLocation& corner, C3DTerrainSquare& square,
                                                const std::vector<CMapLocatedElement*>& elements) {
        DrawSquareShadows(time, corner, square, elements);
    });
}

void C3DGraphics::ShutdownTerrain()
{
    if (!m_TerrainParts)
        return;
    // The squares' fog entries point into the fog's lists, which go now.
    for (uint32_t i = 0; i < m_RevPos->GetDataTableSize(); ++i)
    {
        C3DTerrainSquare* square = static_cast<C3DTerrainSquare*>(m_RevPos->GetPoolSquare(i));
        square->m_FogTexture.reset();
        square->m_PreviousFogTexture.reset();
    }
    m_TerrainParts.reset();
}

// Called by the builder through the place hook, so it runs in the middle of a build. The element
// gets its type and position before it is announced, and its graphic is made last. Without a
// graphic core the view adds the element itself. Null means it could not be created.
CMapLocatedElement* C3DGraphics::PlaceTerrainElement(uint8_t subtype, const CMapLocation& where)
{
    CGraphicElement* element = CreateElement<CGraphicElement>(NullElementID, false);
    if (!element)
        return nullptr;
    element->SetSubType(subtype);
    element->SetGraphicType(uint8_t(cetGraphics), subtype, 0);
    element->SetPosition(where);
    CGraphicCore* core = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr;
    if (core)
        core->AddGraphicElement(element);
    else
        AddGraphicElement(element);
    CreateElementGraphic(*element);
    return element;
}

// Collects the settings anew for each build, so a changed switch takes effect with the next build
// of a square. Returns at once without terrain parts or while a build is running.
void C3DGraphics::UpdateTerrainSquare(CRevPosHTGraphicSquare& square)
{
    if (!m_TerrainParts || m_TerrainParts->m_Building)
        return;
    TTerrainParts& parts = *m_TerrainParts;
    TTerrainBuildSettings settings;
    settings.m_WaterLevel = m_Camera.GetWaterLevel();
    settings.m_NormalZ = m_Lights.GetTerrainNormalFactor();
    settings.m_ShowMap = m_ShowMap != 0;
    settings.m_TerrainAnalyze = m_General.m_TerrainAnalyze;
    settings.m_RenderWaves = m_General.m_RenderWaves;
    settings.m_MarkNonPassable = uint8_t(m_General.m_MarkNonPassable);
    settings.m_MarkClusters = m_General.m_MarkClusters;
    settings.m_WaterAlpha0 = m_General.m_WaterAlpha[0];
    settings.m_WaterAlpha1 = m_General.m_WaterAlpha[1];
    settings.m_WaterDepth0 = m_General.m_WaterAlpha[2];
    settings.m_WaterDepth1 = m_General.m_WaterAlpha[3];
    settings.m_WaterCurve = m_General.m_WaterAlphaSwitch != 0;
    parts.m_Builder.SetSettings(settings);
    // Square numbers become cells: square (3, 2) has its corner at (48, 32).
    const CMapLocation corner(square.GetMap(), square.GetSquareX() * c_Side, square.GetSquareY() * c_Side);
    parts.m_Building = true;
    const bool rebuilt = parts.m_Builder.Build(corner, static_cast<C3DTerrainSquare&>(square));
    parts.m_Building = false;
    if (rebuilt && m_Manager && m_Device)
    {
        m_Manager->LogMemory();
        GLog(lmGraphics, lsDebug2, "Available memory: %d\n", int32_t(m_Device->GetAvailableTextureMem()));
    }
}

// Finds or makes the square at a corner and builds it if it has no terrain yet. During a running
// build UpdateTerrainSquare returns early, so the square can come back unbuilt.
C3DTerrainSquare& C3DGraphics::BuiltSquare(const CMapLocation& corner)
{
    C3DTerrainSquare& square = *GetTerrainHash().FindOrGenerateTerrainSquare(corner);
    // A square marked as set up but with a vertex size of 0 has no terrain to draw, so its mark is
    // cleared and it is built again.
    if (!square.m_GraphicsInited || square.m_TerrainBuffer.m_VertexSize == 0)
    {
        square.m_GraphicsInited = 0;
        UpdateTerrainSquare(square);
    }
    return square;
}

void C3DGraphics::UpdateVisibleTerrain(uint32_t time)
{
    CCriticalSectionLock render(m_RenderLock);
    if (!m_TerrainParts || !m_VisibleMin.Map)
        return;
    C3DFogOfWar& fog = m_TerrainParts->m_Fog;
    fog.SetFogColour(m_Lights.GetFogColour());
    fog.SetDrawFogOfWar(m_DrawFogOfWar != 0);
    // From the corner of the first square to the last visible cell: with cells 37 to 70 the steps
    // are 32, 48 and 64.
    for (int32_t y = m_VisibleMin.y & ~15; y <= m_VisibleMax.y; y += c_Side)
        for (int32_t x = m_VisibleMin.x & ~15; x <= m_VisibleMax.x; x += c_Side)
        {
            const CMapLocation corner(m_VisibleMin.Map, x, y);
            fog.UpdateSquareFog(corner, BuiltSquare(corner), time, m_ViewTick);
        }
}

// Gives back the fog textures of squares that were in the old range and are not in the new one.
// With x from 0 to 40 before, 20 to 60 now and y unchanged, the squares at 0 give theirs back,
// while those at 16 and 32 keep them.
void C3DGraphics::GiveBackLeavingSquares(const CMapLocation& oldMin, const CMapLocation& oldMax,
                                         const CMapLocation& newMin, const CMapLocation& newMax)
{
    if (!m_TerrainParts || !oldMin.Map)
        return;
    for (int32_t y = oldMin.y & ~15; y <= oldMax.y; y += c_Side)
        for (int32_t x = oldMin.x & ~15; x <= oldMax.x; x += c_Side)
        {
            const CMapLocation corner(oldMin.Map, x, y);
            // Without a new map nothing is kept, so each existing square of the old range gives
            // its textures back.
            if (newMin.Map && SquareInRange(corner, newMin, newMax))
                continue;
            if (C3DTerrainSquare* square = GetTerrainHash().FindTerrainSquare(corner))
                m_TerrainParts->m_Fog.GiveBackFogTextures(*square);
        }
}

bool C3DGraphics::IsLocationVisible(const CMapLocation& where)
{
    if (!m_TerrainParts)
        return true;
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return m_TerrainParts->m_Fog.IsLocationVisible(GetTerrainHash(), where, timer ? timer->GetCurrentTimeTick() : 0);
}

// The switch is passed on first, since this can be asked outside a drawing pass. The fog judges
// the element against the map at the camera's centre.
bool C3DGraphics::IsElementVisible(const CMapLocatedElement& element)
{
    if (!m_TerrainParts)
        return true;
    C3DFogOfWar& fog = m_TerrainParts->m_Fog;
    fog.SetDrawFogOfWar(m_DrawFogOfWar != 0);
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return fog.IsElementVisible(GetTerrainHash(), element, m_Camera.GetCenterLocation().Map,
                                timer ? timer->GetCurrentTimeTick() : 0);
}

// Works in three steps: build the squares, sort the visible elements, then draw. Nothing happens
// without terrain parts, a camera map, a visible range and the content database.
void C3DGraphics::DrawTerrainPass(uint32_t time)
{
    CCriticalSectionLock render(m_RenderLock);
    const AccurateLocation& centre = m_Camera.GetCenterLocation();
    if (!m_TerrainParts || !centre.Map || !m_VisibleMin.Map || !m_Content)
        return;
    TTerrainParts& parts = *m_TerrainParts;
    // The ground's own lights and the sun's colour: otherwise it would keep the interface's
    // group of the frame before.
    ApplyLightGroup(C3DLightSettings::lgTerrain);
    const bool fogOfWar = m_DrawFogOfWar != 0;
    parts.m_Fog.SetDrawFogOfWar(fogOfWar);
    // Built here, not by the drawer: a build announces its decorations, which must not build
    // the same square again.
    for (int32_t y = m_VisibleMin.y & ~15; y <= m_VisibleMax.y; y += c_Side)
        for (int32_t x = m_VisibleMin.x & ~15; x <= m_VisibleMax.x; x += c_Side)
            (void)BuiltSquare(CMapLocation(m_VisibleMin.Map, x, y));

    C3DTerrainDrawer::TFrame frame;
    frame.m_Lower = m_VisibleMin;
    // The drawer's upper bound is exclusive.
    frame.m_Upper = CMapLocation(m_VisibleMax.Map, m_VisibleMax.x + 1, m_VisibleMax.y + 1);
    frame.m_CentreX = float(centre.x) + centre.m_FractionX;
    frame.m_CentreY = float(centre.y) + centre.m_FractionY;
    frame.m_DrawFogOfWar = fogOfWar;
    frame.m_DrawShadows = m_DrawShadows != 0;
    frame.m_AlwaysDrawTreeShadows = m_AlwaysDrawTreeShadows != 0;
    frame.m_TickLength = m_TickLength;
    C3DTextureObject* terrains = m_Textures[vtTerrain];
    frame.m_TerrainAnimationTime = terrains ? terrains->GetAnimationTime() : 0;
    const float waterLevel = m_Camera.GetWaterLevel();
    // Corner of the first visible square. Marker positions and the height callback count from
    // here, and DrawTerrain gets the same corner as its last arguments.
    const int32_t originX = m_VisibleMin.x & ~15;
    const int32_t originY = m_VisibleMin.y & ~15;

    // Keyed by a square's corner cell. One element can stand in several lists when its shadow
    // reaches over an edge.
    std::map<std::pair<int32_t, int32_t>, std::vector<CMapLocatedElement*>> lists;
    std::vector<C3DTerrainDrawer::TMarker> markers;
    int32_t hoverAffiliation = 0;
    bool hoverTaken = false;
    for (CMapLocatedElement* element : m_VisibleElements)
    {
        CDrawableElement* drawable = dynamic_cast<CDrawableElement*>(element);
        if (!drawable)
            continue;
        const C3DObjectDefinition* definition =
            m_Content->GetDefinition(drawable->GetGraphicType(), drawable->GetGraphicSubtype());
        if (!definition)
            continue;
        const AccurateLocation at = ShownLocation(*element);
        const bool onWater =
            definition->m_HoverMode == hmWater && m_Camera.GetGroundHeight(at) <= waterLevel;
        CAnimation* record = drawable->GetAnimations();
        // Moving elements in an active square that have a record end in this branch, as a marker
        // or as nothing; the rest go on to the square lists.
        if (element->IsElementOfType(c_MovingElementType) && element->IsInActiveSquare() && record)
        {
            // Its shadow is a ground marker; a big one's comes with its squares' shadow textures.
            C3DAnimations* driver = dynamic_cast<C3DAnimations*>(record);
            const bool visible = definition->m_AlwaysVisible || (driver && driver->IsVisible());
            if (element->IsBigElement() || !visible || onWater)
                continue;
            C3DTerrainDrawer::TMarker marker;
            // One hover circle: another hovered element keeps its selection circle or shadow.
            if (driver && driver->m_Hovered && !m_TargetingArmed && !hoverTaken)
            {
                marker.m_Group = C3DTerrainDrawer::TMarker::mgHover;
                hoverAffiliation = GetAffiliationIndex(*element, true);
                hoverTaken = true;
            }
            else if (driver && driver->m_Selected)
                marker.m_Group = C3DTerrainDrawer::TMarker::mgSelected;
            else if (definition->m_ShadowSize > 0.f)
                marker.m_Group = C3DTerrainDrawer::TMarker::mgShadow;
            else
                continue;
            // Never below 1: size 2 with shadow size 1.5 gives 3, while with shadow size 0.25 it
            // gives 0.5 and is raised to 1.
            marker.m_Size = std::max(definition->m_ShadowSize * std::max(definition->m_Size, 1.f), 1.f);
            marker.m_X = float(at.x - originX) + at.m_FractionX + definition->m_ShadowOffsetX;
            marker.m_Y = float(at.y - originY) + at.m_FractionY + definition->m_ShadowOffsetY;
            markers.push_back(marker);
            continue;
        }
        if (onWater)
            continue;
        if ((definition->m_ShadowSize == 0.f && definition->m_GroundTexture == 0) ||
            (fogOfWar && !IsElementVisible(*element)))
            continue;
        const int32_t size = int32_t(std::max(definition->m_Size, 1.f));
        const int32_t own = at.x & ~15;
        const int32_t ownY = at.y & ~15;
        // Tries the element's own square and its eight neighbours, as a shadow near an edge also
        // falls on the next square.
        for (int32_t dy = -c_Side; dy <= c_Side; dy += c_Side)
            for (int32_t dx = -c_Side; dx <= c_Side; dx += c_Side)
            {
                const CMapLocation corner(m_VisibleMin.Map, own + dx, ownY + dy);
                if (at.Map != corner.Map || !SquareInRange(corner, m_VisibleMin, m_VisibleMax))
                    continue;
                // Offsets can lie outside the square: for x 47.5 they are 15.5 from corner 32 and
                // -0.5 from corner 48.
                if (C3DTerrainDrawer::InShadowWindow(float(at.x - corner.x) + at.m_FractionX, size) &&
                    C3DTerrainDrawer::InShadowWindow(float(at.y - corner.y) + at.m_FractionY, size))
                    lists[{corner.x, corner.y}].push_back(element);
            }
    }

    const auto selected = [](C3DTextureObject* texture) { return texture ? texture->GetSelectedTexture() : nullptr; };
    C3DTextureObject* highlighted = m_Textures[vtUnitHighlighted];
    // The affiliation must be chosen before GetSelectedTexture is asked below, or the circle could
    // show the texture of an earlier choice.
    if (highlighted)
        highlighted->SelectAffiliation(hoverAffiliation);
    C3DTerrainDrawer::TTextures textures;
    textures.m_Terrains = selected(terrains);
    textures.m_TerrainAlpha = selected(m_Textures[vtTerrainAlpha]);
    textures.m_FullFog = m_FogColourTexture;
    textures.m_DefaultShadow = selected(m_Textures[vtDefaultShadow]);
    textures.m_ShadowTarget = m_ShadowMap;
    textures.m_UnitShadow = selected(m_Textures[vtUnitShadow]);
    textures.m_UnitSelected = selected(m_Textures[vtUnitSelected]);
    textures.m_UnitHighlighted = selected(highlighted);
    parts.m_Drawer.SetTextures(textures);
    const CMapLocatedElement* map = m_VisibleMin.Map;
    parts.m_Drawer.DrawTerrain(
        time, frame, lists, markers,
        [this, map, originX, originY](int32_t x, int32_t y) {
            // The drawer asks in cells from the origin: (5, 3) with origin (32, 16) reads map cell
            // (37, 19).
            return m_Camera.GetCellHeight(CMapLocation(const_cast<CMapLocatedElement*>(map), originX + x, originY + y));
        },
        float(originX), float(originY));
}

// The drawer calls this through its hook for one square, and positions are counted from the
// square's corner. An element's ground texture is drawn first and its shadow over it; after the
// loop at most one hover marker follows.
void C3DGraphics::DrawSquareShadows(uint32_t time, const CMapLocation& corner, C3DTerrainSquare&,
                                    const std::vector<CMapLocatedElement*>& elements)
{
    CGfxDevice* device = m_Device;
    if (!device || !m_Content)
        return;
    TTerrainParts& parts = *m_TerrainParts;
    bool hoverAsked = false;
    float hoverX = 0.f, hoverY = 0.f, hoverScale = 1.f;
    int32_t hoverAffiliation = c_GraphicsAffiliation;
    for (CMapLocatedElement* element : elements)
    {
        CDrawableElement* drawable = dynamic_cast<CDrawableElement*>(element);
        const C3DObjectDefinition* definition =
            drawable ? m_Content->GetDefinition(drawable->GetGraphicType(), drawable->GetGraphicSubtype()) : nullptr;
        if (!definition)
            continue;
        const AccurateLocation at = ShownLocation(*element);
        const float x = float(at.x - corner.x) + at.m_FractionX + definition->m_ShadowOffsetX;
        const float y = float(at.y - corner.y) + at.m_FractionY + definition->m_ShadowOffsetY;
        // Size counts as at least 1, so size 0.5 with shadow size 2 gives a shadow scale of 2, not
        // 1.
        const float j = std::max(definition->m_Size, 1.f);
        const float k = definition->m_ShadowSize * j;
        if (definition->m_GroundTexture != 0)
        {
            parts.m_GroundTexture.SetType(c_GroundTextureType, definition->m_GroundTexture, 0);
            (void)device->SetTransform(gtsWorld, ScaledAt(j * definition->m_GroundTextureSize, x, y, 0.f));
            parts.m_GroundTexture.Draw(nullptr, 1, 0, time);
        }
        const C3DAnimations* driver = dynamic_cast<const C3DAnimations*>(drawable->GetAnimations());
        const bool place = element->IsElementOfType(c_PlaceType);
        C3DObjectInstance& shadow = driver && driver->m_Selected ? m_SelectedShadow : m_UnitShadow;
        // Just the plain shadow takes an affiliation here, with a fixed value for places. The
        // instance is shared between elements, so this is set before each draw.
        if (&shadow == &m_UnitShadow)
            shadow.SetAffiliation(place ? c_PlaceAffiliation : GetAffiliationIndex(*element, true));
        (void)device->SetTransform(gtsWorld, ScaledAt(k, x, y, 0.f));
        shadow.SetAnimationTime(time);
        shadow.Draw(nullptr, 1, 0, time);
        // Living elements with a shadow can claim the marker, places cannot. If several are
        // hovered, the last in the list wins.
        if (driver && driver->m_Hovered && element->GetElementState() > esDead && definition->m_ShadowSize > 0.f &&
            !place)
        {
            hoverAsked = true;
            hoverX = x;
            hoverY = y;
            hoverScale = k;
            hoverAffiliation = GetAffiliationIndex(*element, true);
        }
    }
    const bool remembered = hoverAsked;
    if (m_General.m_ShowMarker && m_MouseX >= 0)
        hoverAsked = true;
    if (!hoverAsked || m_TargetingArmed || !m_HoverOnGround)
        return;
    if (!remembered)
    {
        // Without a hovered element the marker goes to the stored hover point, which may lie
        // outside this square.
        if (m_Hover.Map != corner.Map)
            return;
        hoverX = float(m_Hover.x - corner.x) + m_Hover.m_FractionX;
        hoverY = float(m_Hover.y - corner.y) + m_Hover.m_FractionY;
        hoverScale = 1.f;
        hoverAffiliation = c_GraphicsAffiliation;
    }
    // The marker may overlap the edge by its own scale: with scale 1, positions from -1 to 17 are
    // drawn, so neighbouring squares each draw their part.
    if (hoverX < -hoverScale || hoverX > 16.f + hoverScale || hoverY < -hoverScale || hoverY > 16.f + hoverScale)
        return;
    m_HoverMarker.SetAffiliation(hoverAffiliation);
    (void)device->SetTransform(gtsWorld, ScaledAt(hoverScale, hoverX, hoverY, 0.f));
    m_HoverMarker.SetAnimationTime(time);
    m_HoverMarker.Draw(nullptr, 1, 0, time);
}

// The frame's hooks: the frame walks its own square range and hands each square here.
void C3DGraphics::UpdateSquareFog(CRevPosHTGraphicSquare& square, uint32_t now)
{
    if (!m_TerrainParts)
        return;
    C3DFogOfWar& fog = m_TerrainParts->m_Fog;
    fog.SetFogColour(m_Lights.GetFogColour());
    fog.SetDrawFogOfWar(m_DrawFogOfWar != 0);
    const CMapLocation corner(square.GetMap(), square.GetSquareX() * c_Side, square.GetSquareY() * c_Side);
    // Does for one square what UpdateVisibleTerrain does for the range; it works on the square the
    // hash finds for the corner, building it first if needed.
    fog.UpdateSquareFog(corner, BuiltSquare(corner), now, m_ViewTick);
}

void C3DGraphics::ReleaseSquareFog(CRevPosHTGraphicSquare& square)
{
    if (m_TerrainParts)
        m_TerrainParts->m_Fog.GiveBackFogTextures(static_cast<C3DTerrainSquare&>(square));
}

// Returns true only when the water buffer was handed to the manager. A square without water,
// without a built buffer or without grid indices gives false.
bool C3DGraphics::DrawSquareWater(CRevPosHTGraphicSquare& square)
{
    auto& terrain = static_cast<C3DTerrainSquare&>(square);
    if (!terrain.m_HasWater || terrain.m_WaterBuffer.m_VertexSize == 0 || !m_GridIndices || !m_Manager)
        return false;
    m_Manager->DrawVertexBuffer(&terrain.m_WaterBuffer, m_GridIndices, gptTriangleList, 0, 25, 32);
    return true;
}

bool C3DGraphics::IsElementShown(const CMapLocatedElement& element)
{
    return IsElementVisible(element);
}

bool C3DGraphics::IsLocationShown(const CMapLocation& location)
{
    return IsLocationVisible(location);
}
