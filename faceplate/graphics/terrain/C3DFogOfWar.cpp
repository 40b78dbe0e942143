/*
 * Works out what is visible around each terrain square and keeps the texture that shows it.
 * UpdateSquareFog reads the sight stamps, sets the square's bits, swaps or rewrites its texture
 * and then reports visibility to the elements, in that order because each step uses the result of
 * the one before. The visibility queries read the same bits and fall back to the raw stamps for
 * squares that the hash does not hold. A square keeps list iterators to its textures, so a texture
 * changes hands by splicing its node between the two lists.
 */
#include "faceplate/graphics/terrain/C3DFogOfWar.h"

#include <cstring>
#include "bedrock/elements/CMapLocatedElement.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/camera/C3DTerrainSource.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "groundwork/logger/CLogger.h"

namespace Graphics
{
namespace
{
constexpr int32_t c_Side = CRevPosHTGraphicSquare::c_FogSide;
// Must be at least 20: the 18 bits each way need one more cell on both sides for the neighbour
// test.
constexpr int32_t c_Read = C3DCellWindow::c_ReadSize;

// The stamp is the byte at bits 16 to 23, and the subtraction wraps at 256. At tick 1 a stamp of
// 255 is 2 ticks old and still seen, while 254 is 3 old and not.
bool Seen(uint8_t tick, uint32_t word) { return uint8_t(tick - uint8_t(word >> 16)) < 3; }
}  // namespace

C3DFogOfWar::C3DFogOfWar(C3DTerrainSource* terrain) : m_Terrain(terrain) {}

C3DFogOfWar::~C3DFogOfWar() = default;

void C3DFogOfWar::ReleaseToFree(std::optional<TFogTextureList::iterator>& entry)
{
    if (!entry)
        return;
    // Splicing keeps the iterator valid and the texture alive. The entry must be in m_InUse;
    // textures join at the end and are taken from the front, so the longest idle one is reused
    // first.
    m_Free.splice(m_Free.end(), m_InUse, *entry);
    entry.reset();
}

void C3DFogOfWar::GiveBackFogTextures(C3DTerrainSquare& square)
{
    ReleaseToFree(square.m_FogTexture);
    ReleaseToFree(square.m_PreviousFogTexture);
    square.m_CompletelyFogged = true;
    square.m_FogTransitionStart = 0;
    // With 0 here, an update at any tick above 1 counts as a gap and redraws the square without a
    // fade.
    square.m_LastFogUpdateTick = 0;
}

void C3DFogOfWar::GiveBackPreviousFogTexture(C3DTerrainSquare& square) { ReleaseToFree(square.m_PreviousFogTexture); }

// The square's m_FogTexture must be empty on entry, or its old node would stay in m_InUse with no
// one to release it. On failure the square is left unchanged.
bool C3DFogOfWar::TakeTexture(C3DTerrainSquare& square)
{
    if (m_Free.empty())
    {
        TFogTexturePtr texture(new C3DRuntimeTexture());
        if (!texture->Create(c_TextureSide, c_TextureSide, gfA8R8G8B8))
        {
            GLog(lmGraphics, lsSevere, "GFX fog texture could not be created\n");
            return false;
        }
        ++m_Created;
        m_InUse.push_front(std::move(texture));
    }
    else
        m_InUse.splice(m_InUse.begin(), m_Free, m_Free.begin());
    square.m_FogTexture = m_InUse.begin();
    return true;
}

void C3DFogOfWar::WriteTexels(const C3DTerrainSquare& square)
{
    C3DRuntimeTexture* texture = square.GetFogTexture();
    TGfxLockedRect locked;
    texture->Lock(locked, C3DRuntimeTexture::lmWrite, nullptr);
    if (!locked.m_Bits)
    {
        texture->Unlock();
        return;
    }
    // Same colour with alpha 0, so blending between clear and fogged texels changes the opacity
    // and not the hue.
    const uint32_t clear = m_FogColour & 0x00FFFFFFu;
    // Column i is the cell's x, row j its y.
    for (int32_t j = 0; j < c_Side; ++j)
    {
        // Rows are stepped by the pitch in bytes, which may be larger than 18 texels.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.m_Bits) + size_t(j) * size_t(locked.m_Pitch));
        for (int32_t i = 0; i < c_Side; ++i)
            row[i] = square.GetFogBit(i, j) ? clear : m_FogColour;
    }
    texture->Unlock();
}

void C3DFogOfWar::UpdateSquareFog(const CMapLocation& origin, C3DTerrainSquare& square, uint32_t time,
                                  uint32_t viewTick)
{
    if (square.m_LastFogUpdateTick == viewTick)
        return;
    const uint8_t t = uint8_t(viewTick);
    // More than one tick since the last update: the old bits are stale, so they are replaced
    // without counting changes or starting a fade.
    const bool gap = viewTick - square.m_LastFogUpdateTick > 1;
    int32_t changes = 0;
    // Rounds down to the 16-cell square: x = 37 gives 32.
    const CMapLocation corner(origin.Map, origin.x & ~15, origin.y & ~15);

    const bool sight = m_Terrain && origin.Map && m_Terrain->GetSquareStatus(corner) >= C3DTerrainSource::c_SightStatus;
    if (!sight)
    {
        if (!square.m_CompletelyFogged)
            changes = c_ChangesNoSight;
        square.m_AllVisible = false;
        square.m_CompletelyFogged = true;
    }
    else
    {
        // Starts two cells out: one for the border bits and one for the neighbours of those border
        // cells.
        const C3DCellWindow window(m_Terrain, corner.Offset(-2, -2), c_Read, c_Read);
        bool seen[c_Read][c_Read];
        for (int32_t x = 0; x < c_Read; ++x)
            for (int32_t y = 0; y < c_Read; ++y)
                // Neighbour squares without sight data (or off the map) read as unseen.
                seen[x][y] = Seen(t, window.ReadCell(corner.x - 2 + x, corner.y - 2 + y, true, viewTick));
        const bool wasFogged = square.m_CompletelyFogged;
        square.m_AllVisible = true;
        square.m_CompletelyFogged = true;
        for (int32_t i = 0; i < c_Side; ++i)
            for (int32_t j = 0; j < c_Side; ++j)
            {
                const int32_t x = i + 1;
                const int32_t y = j + 1;
                // An unseen cell with all four direct neighbours seen counts as visible, which
                // closes single-cell holes.
                const bool visible =
                    seen[x][y] || (seen[x - 1][y] && seen[x + 1][y] && seen[x][y - 1] && seen[x][y + 1]);
                if (!gap && square.GetFogBit(i, j) != visible)
                    ++changes;
                square.SetFogBit(i, j, visible);
                square.m_AllVisible = square.m_AllVisible && visible;
                square.m_CompletelyFogged = square.m_CompletelyFogged && !visible;
            }
        // Losing sight leaves the bits as they were, so they may match now and count no change.
        // This value still forces a texture to be written.
        if (wasFogged && !square.m_CompletelyFogged)
            changes = c_ChangesLeftFog;
        m_Terrain->AgeSquareStamps(corner, t);
    }

    const bool transition = changes != 0 && !gap;
    if (transition)
    {
        // An older fade's texture is released first, since overwriting its entry would lose the
        // node. The current one then moves over without a release and keeps its picture for the
        // fade, while a new one is written.
        ReleaseToFree(square.m_PreviousFogTexture);
        square.m_PreviousFogTexture = square.m_FogTexture;
        square.m_FogTexture.reset();
    }
    if (!square.m_CompletelyFogged && (gap || changes != 0))
    {
        // After a gap the existing texture is overwritten in place.
        if (square.m_FogTexture || TakeTexture(square))
            WriteTexels(square);
    }
    else if (square.m_CompletelyFogged)
        ReleaseToFree(square.m_FogTexture);
    // Without a texture the terrain cannot show the bits: the square counts as fogged.
    if (!square.m_CompletelyFogged && !square.m_FogTexture)
    {
        square.m_CompletelyFogged = true;
        square.m_AllVisible = false;
    }

    for (CMapLocatedElement* element : square.GetElements())
    {
        const CMapLocation at = element->GetPosition();
        // The border takes index 0, so the corner cell is 1: x = 37 in the square at 32 gives 6.
        const int32_t i = at.x - corner.x + 1;
        const int32_t j = at.y - corner.y + 1;
        const bool inside = i >= 0 && i < c_Side && j >= 0 && j < c_Side;
        const bool visible = !m_DrawFogOfWar || (!square.m_CompletelyFogged && inside && square.GetFogBit(i, j));
        if (m_SetVisible)
            m_SetVisible(*element, visible, transition ? time : 0u);
    }

    if (transition)
        square.m_FogTransitionStart = time;
    square.m_LastFogUpdateTick = viewTick;
}

bool C3DFogOfWar::IsLocationVisible(C3DTerrainSquareHash& hash, const CMapLocation& where, uint32_t currentTick)
{
    if (C3DTerrainSquare* square = hash.FindTerrainSquare(where))
        return !square->m_CompletelyFogged &&
               square->GetFogBit((where.x & 15) + 1, (where.y & 15) + 1);
    // Stamps are read directly here, so the hole closing of UpdateSquareFog does not apply.
    if (!m_Terrain || !where.Map || m_Terrain->GetSquareStatus(where) < C3DTerrainSource::c_SightStatus)
        return false;
    return Seen(uint8_t(currentTick), m_Terrain->GetCellWord(where));
}

bool C3DFogOfWar::IsElementVisible(C3DTerrainSquareHash& hash, const CMapLocatedElement& element,
                                   const CMapLocatedElement* cameraMap, uint32_t currentTick)
{
    CMapLocation at;
    if (m_RecordLocation && m_RecordLocation(element, at))
    {
        // Tested before the fog switch: with fog turned off, an element recorded on another map
        // still stays hidden.
        if (at.Map != cameraMap)
            return false;
    }
    else
        at = element.GetPosition();
    if (!m_DrawFogOfWar)
        return true;
    if (!element.IsBigElement())
        return IsLocationVisible(hash, at, currentTick);
    // One visible corner is enough to show a big element.
    for (int corner = 0; corner < 4; ++corner)
        if (IsLocationVisible(hash, element.GetCorner(corner), currentTick))
            return true;
    return false;
}
}  // namespace Graphics
