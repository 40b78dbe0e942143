/*
 * Turns the cell words of one 16 x 16 square and its border into vertex lists in square-local
 * coordinates, placed elements and filled buffers. Build first tries to leave early, by
 * modification ticks and then by comparing the words themselves. Otherwise it runs its steps in a
 * fixed order: heights and normals, tile layers, elements and decals, water, buffers. The steps
 * pass data through the words, heights, normals and cluster type held by the builder, which a
 * build overwrites, so one builder must not work on two squares at once.
 */
#include "faceplate/graphics/terrain/C3DTerrainBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "bedrock/elements/CMapLocatedElement.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/camera/C3DTerrainSource.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/terrain/TerrainHashes.h"
#include "faceplate/graphics/view/C3DTerrainTables.h"
#include "groundwork/logger/CLogger.h"
#include "platform/device/GfxFvf.h"

namespace Graphics
{
namespace
{
constexpr int32_t c_Words = C3DTerrainSquare::c_WordSide;
// One quad for each of the 256 cells takes 1024 vertices; the other 476 leave room for 119 overlay
// quads.
constexpr int32_t c_InitialVertices = 1500;
constexpr uint32_t c_BlockedBit = 0x4000u;
constexpr uint32_t c_DecorationBit = 0x8000u;

// The type sits in bits 8 to 13, right below the two flag bits, so a wider mask would mix the
// flags into it.
int32_t TypeOf(uint32_t word) { return int32_t((word >> 8) & 63u); }
}  // namespace

C3DTerrainGrid::C3DTerrainGrid(int32_t markSquares)
{
    // Per axis: the border cells (-1 and 15) by 0.95 with 1 or 2, the others by 0.98 with 2.
    const auto scaleOf = [markSquares](int32_t cell) {
        // Cell 15 is the last one BuildLayers draws: its far corner moves from 16 to 15.95, which
        // leaves a visible gap to the next square.
        if (markSquares >= 1 && (cell == -1 || cell == 15))
            return 0.95f;
        return markSquares == 2 ? 0.98f : 1.f;
    };
    for (int32_t x = -1; x <= 16; ++x)
        for (int32_t y = -1; y <= 16; ++y)
            for (int32_t corner = 0; corner < 4; ++corner)
            {
                // Bit 0 of the corner number steps in x and bit 1 in y; BuildLayers and
                // TileCoordinates rely on the same order.
                const int32_t cx = corner & 1;
                const int32_t cy = corner >> 1;
                TVertex& v = m_Vertices[size_t(((x + 1) * c_Side + (y + 1)) * 4 + corner)];
                // Only the far corners shrink, since cx and cy are 0 at the near ones. The texture
                // coordinates ignore the shrinking: corner 0 of the square lies at 1/18 and corner
                // 17 at 1.
                v = {float(x) + float(cx) * scaleOf(x), float(y) + float(cy) * scaleOf(y), 0.f,
                     float(x + cx + 1) / float(c_Side), float(y + cy + 1) / float(c_Side)};
            }
}

// The tables and the grid are kept by reference and must outlive the builder.
C3DTerrainBuilder::C3DTerrainBuilder(C3DTerrainSource* terrain, const C3DTerrainTables& tables,
                                     const C3DTerrainGrid& grid, C3DManager* manager)
    : m_Terrain(terrain), m_Tables(tables), m_Grid(grid), m_Manager(manager)
{
}

// Compares the ticks of the 3 x 3 squares around `corner` with the last build. Neighbours count
// because the words read reach two cells into them, so their edits can alter heights and blends
// here.
bool C3DTerrainBuilder::NeighbourhoodChanged(const CMapLocation& corner, const C3DTerrainSquare& square,
                                             uint32_t own)
{
    if (!square.m_GraphicsInited)
        return true;
    // A square the hash reused or a server that restarted its ticks: build it again.
    if (own < square.m_LastUpdateTime)
        return true;
    for (int32_t dx = -16; dx <= 16; dx += 16)
        for (int32_t dy = -16; dy <= 16; dy += 16)
        {
            const uint32_t tick = m_Terrain ? m_Terrain->GetModificationTick(corner.Offset(dx, dy)) : 0;
            GLog(lmGraphics, lsDebug2, "    Square (%d,%d): modification time %d\n", corner.x + dx, corner.y + dy,
                 int32_t(tick));
            // Tick 0 counts as changed, which also covers a null terrain. With a last update of 5
            // and a neighbour at 8 this returns true, and the word comparison in Build then
            // decides whether the cells read here really differ.
            if (tick == 0 || tick > square.m_LastUpdateTime)
                return true;
        }
    return false;
}

void C3DTerrainBuilder::ReadWords(const CMapLocation& corner)
{
    // The window starts two cells before the corner, so entry (0, 0) is cell (-2, -2); Word adds
    // the same 2 and the same x-first order.
    const C3DCellWindow window(m_Terrain, corner.Offset(-2, -2), c_Words, c_Words);
    for (int32_t x = 0; x < c_Words; ++x)
        for (int32_t y = 0; y < c_Words; ++y)
            m_Words[size_t(x * c_Words + y)] = window.ReadCell(corner.x - 2 + x, corner.y - 2 + y, false, 0);
}

// False covers both early exits, and the square then stays as it was, its last update time
// included.
bool C3DTerrainBuilder::Build(const CMapLocation& corner, C3DTerrainSquare& square)
{
    // Taken before the words are read and stored only at the end, so a tick that moves on during
    // the build still counts as newer next time.
    const uint32_t own = m_Terrain ? m_Terrain->GetModificationTick(corner) : 0;
    GLog(lmGraphics, lsDebug3, "Creating (or updating) square at (%d,%d); last update time %d\n", corner.x, corner.y,
         int32_t(square.m_LastUpdateTime));
    if (!NeighbourhoodChanged(corner, square, own))
    {
        GLog(lmGraphics, lsDebug3, "Square at (%d,%d) already up to date, not updating it\n", corner.x, corner.y);
        return false;
    }
    ReadWords(corner);
    std::array<uint16_t, c_Words * c_Words> packed{};
    int32_t checksum = 0;
    for (int32_t y = 0; y < c_Words; ++y)
        for (int32_t x = 0; x < c_Words; ++x)
        {
            const uint32_t word = m_Words[size_t(x * c_Words + y)];
            // Keeps the low 16 bits with their bytes swapped: 0x8312 becomes 0x1283. Bits 16 to 31
            // take no part in the comparison.
            const uint16_t value = uint16_t((word & 0xFFu) * 256u + ((word >> 8) & 0xFFu));
            packed[size_t(y * c_Words + x)] = value;
            checksum += value;
        }
    // The sum is a cheap first test, but two swapped cells leave it equal, so the full arrays
    // decide. A square that is not inited skips this test and is always built.
    if (square.m_GraphicsInited && checksum == square.m_Checksum && packed == square.m_TerrainWords)
    {
        GLog(lmGraphics, lsDebug3, "Square (%d,%d) -- data hasn't changed, not updating it\n", corner.x, corner.y);
        return false;
    }
    square.m_TerrainWords = packed;
    square.m_Checksum = checksum;
    // Must come before PlaceObjects, which records new elements in the same list; otherwise a
    // rebuilt square would keep the old set beside the new one.
    square.DestroyCreatedElements();

    m_ClusterType = -1;
    if (m_Settings.m_MarkClusters && m_Terrain)
    {
        const uint32_t cluster = m_Terrain->GetClusterValue(corner);
        if (cluster != C3DTerrainSource::c_NoCluster)
            m_ClusterType = cluster < 6 ? 45 : 50;
    }
    // Heights come first because the layers, waves, decals and water all read them, and m_HasWater
    // decides whether BuildWater does anything. The buffers come last, as they copy the finished
    // lists.
    BuildVertices(square);
    BuildLayers(corner, square);
    PlaceObjects(corner, square);
    BuildWater(square);
    FillBuffers(square);
    square.m_LastUpdateTime = own;
    square.m_GraphicsInited = 1;
    return true;
}

// Works on corners -1 to 17 rather than 0 to 16, because the shadow decal of a cell at 0 or 15
// reaches one corner further out. The extremes and the water flag therefore include that border.
void C3DTerrainBuilder::BuildVertices(C3DTerrainSquare& square)
{
    square.m_LowestHeight = 1e10f;
    square.m_HighestHeight = -1e10f;
    square.m_HasWater = false;
    for (int32_t x = -1; x <= 17; ++x)
        for (int32_t y = -1; y <= 17; ++y)
        {
            const float z = TerrainHeightOf(Word(x, y));
            m_Heights[x + 1][y + 1] = z;
            square.m_LowestHeight = std::min(square.m_LowestHeight, z);
            square.m_HighestHeight = std::max(square.m_HighestHeight, z);
            if (z <= m_Settings.m_WaterLevel)
                square.m_HasWater = true;
        }
    // Entries 0 and 18 keep this upright normal, as the loop below covers 1 to 17. BuildLayers
    // reads just those, for corners 0 to 16.
    for (auto& column : m_Normals)
        for (auto& n : column)
            n = {0.f, 0.f, 1.f};
    for (int32_t i = 1; i <= 17; ++i)
        for (int32_t j = 1; j <= 17; ++j)
        {
            const float z = m_Heights[i][j];
            // The slope comes from the neighbours before the corner in x and y, so the normal
            // leans downhill. With height 2 here, 1 at x - 1, 2 at y - 1 and m_NormalZ 1 it is
            // (-1, 0, 1), or about (-0.71, 0, 0.71) at unit length.
            float n[3] = {m_Heights[i - 1][j] - z, m_Heights[i][j - 1] - z, m_Settings.m_NormalZ};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // The length is 0 on level ground when m_NormalZ is 0; the upright normal then stays
            // and nothing is divided by zero.
            if (length > 0.f)
                m_Normals[size_t(i)][size_t(j)] = {n[0] / length, n[1] / length, n[2] / length};
        }
}

// Picks a sixteenth of the type's atlas tile for one cell. The variant chooses a quarter of the
// tile, the parity of a and b a quarter of that, so neighbouring cells of one variant continue
// each other's picture.
void C3DTerrainBuilder::TileCoordinates(int32_t type, int32_t a, int32_t b, float out[4][2]) const
{
    const std::array<uint8_t, 4>& thresholds = m_Tables.GetSubtypeThresholds(type);
    const int32_t cumulative[4] = {thresholds[0], thresholds[1], thresholds[2], thresholds[3]};
    const int32_t variant = TileVariant(TileVariantPercent(a, b), cumulative);
    const float q = TTerrainAtlas::c_TileSize / 4.f;
    const float half = TTerrainAtlas::c_TileSize / 2.f;
    // Type 10 is column 2, row 1. With a odd, b even and variant 2, u starts at 0.25 + 0.00098 +
    // 0.03076 = 0.28174 and v at 0.125 + 0.00098 + 0.06152 = 0.1875.
    const float u = float(type & 7) * TTerrainAtlas::c_TilePitch + TTerrainAtlas::c_Margin + float(a & 1) * q +
                    ((variant & 1) ? half : 0.f);
    const float v = float((type / 8) & 7) * TTerrainAtlas::c_TilePitch + TTerrainAtlas::c_Margin + float(b & 1) * q +
                    ((variant & 2) ? half : 0.f);
    for (int32_t corner = 0; corner < 4; ++corner)
    {
        out[corner][0] = u + float(corner & 1) * q;
        out[corner][1] = v + float(corner >> 1) * q;
    }
}

// Gives each of the 256 cells one ground quad and up to two overlays. A layer's size is thus a
// multiple of 4, which the drawer relies on when it divides by 4 to count quads.
void C3DTerrainBuilder::BuildLayers(const CMapLocation& corner, C3DTerrainSquare& square)
{
    for (auto& layer : square.m_Layers)
        layer.clear();
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            struct TType
            {
                int32_t m_Type;
                int32_t m_Mask;
            };
            TType types[4];
            int32_t count = 0;
            for (int32_t c = 0; c < 4; ++c)
            {
                // Collects the distinct types at the cell's four corners, each with a bit mask of
                // where it occurs. Types 3, 3, 7, 3 give type 3 with mask 1 + 2 + 8 = 11 and type
                // 7 with mask 4.
                const int32_t type = TypeOf(Word(x + (c & 1), y + (c >> 1)));
                int32_t i = 0;
                while (i < count && types[i].m_Type != type)
                    ++i;
                if (i == count)
                    types[count++] = {type, 0};
                types[i].m_Mask |= 1 << c;
            }
            // Insertion sort, lowest blend priority first. The strict comparison leaves types of
            // equal priority in corner order.
            for (int32_t i = 1; i < count; ++i)
                for (int32_t j = i; j > 0 && m_Tables.GetBlendPriority(types[j].m_Type) <
                                                 m_Tables.GetBlendPriority(types[j - 1].m_Type);
                     --j)
                    std::swap(types[j], types[j - 1]);
            // With four types the lowest is dropped, so a cell never has more than a base and two
            // overlays. The base fills the whole cell and its mask goes unused.
            const TType* drawn = count == 4 ? types + 1 : types;
            int32_t overlays = (count == 4 ? 3 : count) - 1;
            int32_t base = drawn[0].m_Type;
            const uint32_t own = Word(x, y);
            if (m_Settings.m_TerrainAnalyze >= 0 && int32_t(own >> 24) == m_Settings.m_TerrainAnalyze)
            {
                base = 55;
                overlays = 0;
            }
            // Comes after the analysis marker and overrides it.
            if (m_ClusterType >= 0)
            {
                base = m_ClusterType;
                overlays = 0;
            }

            // Map coordinates, not square ones, so the tile pattern runs on across the border to
            // the next square.
            const int32_t a = corner.x + x + 1;
            const int32_t b = corner.y + y + 1;
            float tile[4][2];
            TileCoordinates(base, a, b, tile);
            TTerrainVertex quad[4];
            for (int32_t c = 0; c < 4; ++c)
            {
                const C3DTerrainGrid::TVertex& g = m_Grid.Corner(x, y, c);
                const int32_t vx = x + (c & 1);
                const int32_t vy = y + (c >> 1);
                const auto& n = m_Normals[size_t(vx + 1)][size_t(vy + 1)];
                quad[c] = {g.m_X, g.m_Y, Height(vx, vy), n[0], n[1], n[2], tile[c][0], tile[c][1], g.m_U, g.m_V};
            }
            // Single cells are kept apart because the drawer can put fog or shadow on them in the
            // same pass. Blended cells must get it in a later pass, on top of their overlays.
            const bool single = m_Settings.m_ShowMap || overlays == 0;
            auto& target = square.m_Layers[single ? C3DTerrainSquare::tlSingle : C3DTerrainSquare::tlBlendBase];
            target.insert(target.end(), quad, quad + 4);
            if (single)
                continue;
            for (int32_t o = 1; o <= overlays; ++o)
            {
                TileCoordinates(drawn[o].m_Type, a, b, tile);
                // The corner mask is the column in the mask atlas: mask 5 starts at 5 x 0.0625
                // plus the margin. An overlay's mask is 1 to 14, since another type holds at least
                // one corner.
                const float mu = float(drawn[o].m_Mask) * TTerrainAtlas::c_MaskPitch + TTerrainAtlas::c_Margin;
                const float mv = float(m_Tables.GetAlphaRow(drawn[o].m_Type) & 15) * TTerrainAtlas::c_MaskPitch +
                                 TTerrainAtlas::c_Margin;
                for (int32_t c = 0; c < 4; ++c)
                {
                    TTerrainVertex v = quad[c];
                    v.m_U0 = tile[c][0];
                    v.m_V0 = tile[c][1];
                    // Mask coordinates replace the ones that span the square, so overlay quads
                    // cannot carry the fog or shadow texture.
                    v.m_U1 = mu + float(c & 1) * TTerrainAtlas::c_MaskSize;
                    v.m_V1 = mv + float(c >> 1) * TTerrainAtlas::c_MaskSize;
                    square.m_Layers[C3DTerrainSquare::tlOverlay].push_back(v);
                }
            }
        }
}

CMapLocatedElement* C3DTerrainBuilder::Place(C3DTerrainSquare& square, uint8_t subtype, const CMapLocation& where)
{
    if (!m_Place)
        return nullptr;
    CMapLocatedElement* element = m_Place(subtype, where);
    if (!element)
        return nullptr;
    square.m_CreatedElements.push_back(element);
    // The hook may already have added the element to the square; the search keeps it from being
    // listed twice.
    const auto& listed = square.GetElements();
    if (std::find(listed.begin(), listed.end(), element) == listed.end())
        square.AddElement(*element);
    return element;
}

void C3DTerrainBuilder::PlaceObjects(const CMapLocation& corner, C3DTerrainSquare& square)
{
    square.m_Decals.clear();
    // Filled only when waves are on; the read below tests the same flag first.
    int32_t waves[16][16];
    if (m_Settings.m_RenderWaves)
        PlaceWaves(m_Heights, m_Settings.m_WaterLevel, waves);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            const CMapLocation at = corner.Offset(x, y);
            if (m_Settings.m_RenderWaves && waves[x][y] >= 0)
                Place(square, m_Tables.GetWaveEmitters()[size_t(waves[x][y])], at);
            const uint32_t word = Word(x, y);
            const bool blocked = (word & c_BlockedBit) != 0;
            // A decorated cell gets no non-passable marker, even when its pick yields nothing, as
            // the marker belongs to the other branch.
            if (word & c_DecorationBit)
            {
                const int32_t type = TypeOf(word);
                const TTileList& list = blocked ? m_Tables.GetBlockList(type) : m_Tables.GetPassList(type);
                const int32_t k = DecorationPick(at.x, at.y);
                // Scales the pick to the list's weights: k = 86 with a total of 100 gives 49. A k
                // below 173 stays below the total.
                const TTileEntry* entry = list.Pick(k * list.m_TotalWeight / 173);
                if (!entry)
                    continue;
                Place(square, entry->m_SubType, at);
                const float extent = m_Shadow ? m_Shadow(entry->m_SubType) : 0.f;
                // Also keeps the division by the extent below from seeing zero.
                if (extent <= 0.f)
                    continue;
                // Rows in y, as the grid indices expect: transposed, the decal would face down.
                for (int32_t j = 0; j < 4; ++j)
                    for (int32_t i = 0; i < 4; ++i)
                    {
                        const int32_t vx = x - 1 + i;
                        const int32_t vy = y - 1 + j;
                        // The decal is centred on the middle of the cell. For extent 2 the four
                        // columns get u = -0.25, 0.25, 0.75 and 1.25, so the texture covers the
                        // two cells' width around it.
                        square.m_Decals.push_back({float(vx), float(vy), Height(vx, vy),
                                                   0.5f + (float(i) - 1.5f) / extent,
                                                   0.5f + (float(j) - 1.5f) / extent});
                    }
            }
            else if (blocked && m_Settings.m_MarkNonPassable != 0)
                Place(square, m_Settings.m_MarkNonPassable, at);
        }
}

// Lays a flat 5 x 5 grid with a vertex every four cells, 0 to 16. Just the colour follows the
// ground, through the depth at each vertex. The list is cleared first, so a square that lost its
// water keeps none.
void C3DTerrainBuilder::BuildWater(C3DTerrainSquare& square)
{
    square.m_Water.clear();
    if (!square.m_HasWater)
        return;
    const TTerrainBuildSettings& s = m_Settings;
    for (int32_t row = 0; row < 5; ++row)
        for (int32_t column = 0; column < 5; ++column)
        {
            const int32_t x = column * 4;
            const int32_t y = row * 4;
            const float f =
                WaterDepthFraction(Height(x, y), s.m_WaterLevel, s.m_WaterDepth0, s.m_WaterDepth1, s.m_WaterCurve);
            square.m_Water.push_back({float(x), float(y), s.m_WaterLevel, WaterColour(f, s.m_WaterAlpha0, s.m_WaterAlpha1),
                                      0.25f * float(column), 0.25f * float(row)});
        }
}

void C3DTerrainBuilder::FillBuffers(C3DTerrainSquare& square)
{
    if (!m_Manager)
        return;
    std::vector<TTerrainVertex> all;
    // The drawer finds the layers by offset: singles at 0, bases after the singles, overlays after
    // both. The join order here must match.
    for (const auto& layer : square.m_Layers)
        all.insert(all.end(), layer.begin(), layer.end());
    if (square.m_TerrainBuffer.m_VertexSize == 0)
        m_Manager->CreateVertexBuffer(&square.m_TerrainBuffer, TVertexBuffer::bufStatic,
                                      GFVF_XYZ | GFVF_NORMAL | GFVF_TEX2, sizeof(TTerrainVertex), c_InitialVertices);
    if (!all.empty())
        m_Manager->FillVertexBuffer(&square.m_TerrainBuffer, all.data(), int32_t(all.size()), 0);
    // An empty list leaves the old buffer contents in place; the drawer tests the list, not the
    // buffer, before it draws decals.
    if (!square.m_Decals.empty())
    {
        if (square.m_DecalBuffer.m_VertexSize == 0)
            m_Manager->CreateVertexBuffer(&square.m_DecalBuffer, TVertexBuffer::bufStatic, GFVF_XYZ | GFVF_TEX1,
                                          sizeof(TDecalVertex), int32_t(square.m_Decals.size()));
        m_Manager->FillVertexBuffer(&square.m_DecalBuffer, square.m_Decals.data(), int32_t(square.m_Decals.size()), 0);
    }
    if (!square.m_Water.empty())
    {
        if (square.m_WaterBuffer.m_VertexSize == 0)
            m_Manager->CreateVertexBuffer(&square.m_WaterBuffer, TVertexBuffer::bufStatic,
                                          GFVF_XYZ | GFVF_DIFFUSE | GFVF_TEX1, sizeof(TWaterVertex), 25);
        m_Manager->FillVertexBuffer(&square.m_WaterBuffer, square.m_Water.data(), 25, 0);
    }
}
}  // namespace Graphics
