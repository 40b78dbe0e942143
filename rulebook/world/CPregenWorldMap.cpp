/*
 * Computes terrain for any map coordinate by blending three samples from square bitmap segments
 * held in a shared static store. ReadConstantsFromFile must run first: it loads the segments, the
 * blend weights and the continent's centre and radius. SampleTerrain then derives height and type
 * for one cell, and the cliff test compares that height with the eight neighbours. GetTerrainAt
 * does this for a single location and FillMapSquareCacheData for a whole square, with the same
 * result for height and type.
 */
#include "rulebook/world/CPregenWorldMap.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/clock/CClock.h"
#include "platform/files/CPathResolver.h"

CMapLocation CPregenWorldMap::s_MapCenter(nullptr, 1048576, 1048576);
uint32_t CPregenWorldMap::s_ContinentRadius = 512;
// Zero means that no constants have been read; the terrain methods check it before the segment
// hashes divide by it.
uint32_t CPregenWorldMap::s_SegmentCount = 0;
std::string CPregenWorldMap::s_SegmentPath = "../DataFiles/Content/World/";
std::vector<uint8_t> CPregenWorldMap::s_Segments;
// Indexed by distance from the block centre, 0 to 256, hence 257 entries.
int32_t CPregenWorldMap::s_Weights[257];

namespace
{
constexpr int32_t c_Mask = CPregenWorldMap::c_SegmentSide - 1;
// Neighbour offsets of the cliff test, in the server's order.
constexpr int32_t c_NeighbourX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
// Paired with c_NeighbourX by index. ApplyCliff takes the minimum, so the order does not affect
// its result.
constexpr int32_t c_NeighbourY[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// Shared by all callers so that dry segment data is logged once per process instead of once per
// cell.
std::atomic<bool> s_DryLandLogged{false};

constexpr uint32_t U(int32_t value) { return static_cast<uint32_t>(value); }

// Non-negative block parity and local coordinate, so negative cells sample like the others.
constexpr int32_t Sign(int32_t block) { return 1 - 2 * (block & 1); }
// Even blocks are read forwards and odd ones backwards: local 10 stays 10 with sign 1 and becomes
// 502 with sign -1. Adding 512 keeps the value positive, and the mask maps 512 back to 0.
constexpr int32_t Mirror(int32_t local, int32_t sign) { return (local * sign + 512) & c_Mask; }

int32_t WeightOf(int32_t lx, int32_t ly)
{
    // The larger of the two axis distances counts, so weight falls in square rings from 1024 at
    // the centre to 0 where either coordinate is 0. This fades a segment out before the
    // neighbouring block takes over.
    return CPregenWorldMap::s_Weights[std::max(std::abs(256 - lx), std::abs(256 - ly))];
}

const uint8_t* Pixel(uint32_t segment, int32_t px, int32_t py)
{
    // Pixels are stored x first, four bytes each; ReadSegmentBitmap writes with the same formula,
    // and the two must change together.
    return CPregenWorldMap::Segment(segment) + (static_cast<size_t>(px) * 512 + static_cast<size_t>(py)) * 4;
}

uint8_t TickByte()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    // Low byte of the tick minus 128, which is 128 when there is no timer. SampleTerrain stores it
    // in the third byte, so words sampled at different ticks can differ though the terrain is the
    // same.
    return static_cast<uint8_t>((timer ? timer->GetCurrentTimeTick() : 0) - 128u);
}
}  // namespace

CPregenWorldMap::CPregenWorldMap(TUniqueID id, bool aiWorld) : CWorldMap(id, aiWorld)
{
    SetType(c_ElementType);
}

CPregenWorldMap::CPregenWorldMap(TElementSnapshot& kept) : CWorldMap(kept)
{
    SetType(c_ElementType);
}

CPregenWorldMap::~CPregenWorldMap() = default;

// Picks a segment from the block numbers with wrapping unsigned arithmetic, so negative blocks
// work too. The three variants use different factors so that one block need not give the same
// segment in all samples; the segment count must not be zero.
uint32_t CPregenWorldMap::SegmentA(int32_t bx, int32_t by)
{
    const uint32_t x = U(bx), y = U(by);
    return ((y * y * 251125371u - x * y * 883754535u - x * x * 937592451u) >> 20) % s_SegmentCount;
}

uint32_t CPregenWorldMap::SegmentB(int32_t bx, int32_t by)
{
    const uint32_t x = U(bx), y = U(by);
    return ((x * x * 76342141u + y * y * 2511371u + x * y * 34112161u) >> 16) % s_SegmentCount;
}

uint32_t CPregenWorldMap::SegmentC(int32_t bx, int32_t by)
{
    const uint32_t x = U(bx), y = U(by);
    return (((x * 341212161u + y * 25121371u) * y + x * x * 763421141u) >> 16) % s_SegmentCount;
}

bool CPregenWorldMap::ReadSegmentBitmap(const std::vector<uint8_t>& file, uint8_t* segment, bool& wrongSize)
{
    wrongSize = false;
    // Cleared first, so each refusal below leaves an empty segment and not the pixels of an
    // earlier load.
    std::fill(segment, segment + c_SegmentBytes, uint8_t(0));
    CByteReader reader(file.data(), file.size());
    uint16_t magic = 0, planes = 0, bits = 0;
    uint32_t fileSize = 0, reserved = 0, pixelOffset = 0, infoSize = 0;
    int32_t width = 0, height = 0;
    reader.ReadU16(magic);
    reader.ReadU32(fileSize);
    reader.ReadU32(reserved);
    reader.ReadU32(pixelOffset);
    reader.ReadU32(infoSize);
    reader.ReadI32(width);
    reader.ReadI32(height);
    reader.ReadU16(planes);
    reader.ReadU16(bits);
    if (reader.Failed() || magic != 0x4D42)
        return false;
    // A top-down bitmap has a negative height and is refused here as well, so the first row read
    // is the bottom one.
    if (width != c_SegmentSide || height != c_SegmentSide)
    {
        wrongSize = true;
        return false;
    }
    if (bits != 24 && bits != 32)
        return false;
    const size_t pixelBytes = bits / 8u;
    const size_t dataBytes = size_t(c_SegmentSide) * c_SegmentSide * pixelBytes;
    // The size is compared by subtraction, after the offset is known to lie inside the file, so a
    // huge offset cannot wrap round. The offset must also lie past the header fields just read.
    if (pixelOffset < reader.GetPosition() || pixelOffset > file.size() || file.size() - pixelOffset < dataBytes)
        return false;
    const uint8_t* data = file.data() + pixelOffset;
    // Rows follow each other without padding: 512 pixels of 3 or 4 bytes make 1536 or 2048 bytes,
    // both multiples of four as the format requires.
    for (int32_t py = 0; py < c_SegmentSide; ++py)
        for (int32_t px = 0; px < c_SegmentSide; ++px, data += pixelBytes)
        {
            uint8_t* out = segment + (static_cast<size_t>(px) * 512 + static_cast<size_t>(py)) * 4;
            // Bitmap pixels are ordered blue, green, red. Red becomes the height source and green
            // the land source; blue keeps its top three bits, and the fourth byte stays zero from
            // the clearing.
            out[0] = data[2];
            out[1] = data[1];
            out[2] = static_cast<uint8_t>(data[0] >> 5);
        }
    return true;
}

bool CPregenWorldMap::ReadConstantsFromFile(const char* fileName)
{
    if (!CWorldMap::ReadConstantsFromFile(fileName))
        return false;
    const int32_t count = GetElementInt("Pregen", "Number Of Pregenerated Maps", 50, c_MapFile, false);
    char path[260];
    (void)GetElementString("Pregen", "PathToMapFiles", "../DataFiles/Content/World/", path, sizeof(path), c_MapFile,
                           false);
    s_SegmentPath = path;
    // A count of zero or less becomes one, which keeps the hashes from dividing by zero.
    const uint32_t segments = count > 0 ? static_cast<uint32_t>(count) : 1u;
    // A larger count than before rebuilds the store at the new size.
    if (segments * c_SegmentBytes > s_Segments.size())
        s_Segments.assign(segments * c_SegmentBytes, 0);
    // A smaller count leaves the store at its old size, but the hashes then reach just the first
    // `segments` entries.
    s_SegmentCount = segments;
    CClock& clock = GetPlatformClock();
    const uint32_t started = clock.GetTickCount();
    std::vector<uint8_t> file;
    // File numbers start at 1 and store indexes at 0. A missing file gives an empty segment and
    // loading goes on.
    for (uint32_t k = 1; k <= segments; ++k)
    {
        char name[300];
        std::snprintf(name, sizeof(name), "%s/map_segment_%u.bmp", path, k);
        file.clear();
        if (!ReadWholeFile(name, file))
        {
            std::fill(Segment(k - 1), Segment(k - 1) + c_SegmentBytes, uint8_t(0));
            continue;
        }
        bool wrongSize = false;
        if (!ReadSegmentBitmap(file, Segment(k - 1), wrongSize))
        {
            GLog(lmMap, lsSevere, "Map segment %s is not a 512 by 512 bitmap of 24 or 32 bits%s\n", name,
                 wrongSize ? "; the loading stops" : "; its segment stays empty");
            // The segments after this one keep what they held: zeros if the store was just
            // rebuilt, otherwise their earlier pixels.
            if (wrongSize)
                break;
        }
    }
    // Gives 1024 at index 0, 512 at 128 and 0 at 256.
    for (int32_t i = 0; i <= 256; ++i)
        s_Weights[i] = 1024 - 4 * i;
    GLog(lmMap, lsSevere, "Map Loading took %ld mili\n", static_cast<int32_t>(TickElapsed(started, clock.GetTickCount())));
    s_ContinentRadius = static_cast<uint32_t>(GetElementInt("Pregen", "Continent Radius", 512, c_MapFile, false));
    s_MapCenter.x = GetElementInt("Pregen", "CenterX", 1048576, c_MapFile, false);
    s_MapCenter.y = GetElementInt("Pregen", "CenterY", 1048576, c_MapFile, false);
    return true;
}

TTerrain CPregenWorldMap::SampleTerrain(int32_t x, int32_t y)
{
    if (s_SegmentCount == 0 || s_Segments.empty())
        return c_UnknownTerrain;
    const TWorldMapConstants& c = s_Constants;
    // The shifts of 170 and 340 are about one and two thirds of a block, so the edges of one
    // sampling grid fall inside the blocks of the others. Adding unsigned makes coordinates near
    // the limit wrap instead of overflowing.
    const int32_t x2 = static_cast<int32_t>(U(x) + 170u), y2 = static_cast<int32_t>(U(y) + 340u);
    const int32_t x3 = static_cast<int32_t>(U(x) + 340u), y3 = static_cast<int32_t>(U(y) + 170u);
    // The arithmetic shift rounds down, so x -1 lies in block -1 with local coordinate 511.
    const int32_t bx1 = x >> 9, by1 = y >> 9, bx2 = x2 >> 9, by2 = y2 >> 9, bx3 = x3 >> 9, by3 = y3 >> 9;
    const int32_t lx[3] = {x & c_Mask, x2 & c_Mask, x3 & c_Mask};
    const int32_t ly[3] = {y & c_Mask, y2 & c_Mask, y3 & c_Mask};
    const uint8_t* pixel[3] = {
        Pixel(SegmentA(bx1, by1), Mirror(lx[0], Sign(bx1)), Mirror(ly[0], Sign(by1))),
        // The second sample's x follows the parity of its y block and its y that of its x block.
        Pixel(SegmentB(bx2, by2), Mirror(lx[1], Sign(by2)), Mirror(ly[1], Sign(bx2))),
        Pixel(SegmentC(bx3, by3), Mirror(lx[2], Sign(bx3)), Mirror(ly[2], Sign(by3))),
    };
    // The unshifted sample counts double. At most two of the three weights can be zero at one
    // point, because the grids' edges differ in both axes.
    int32_t w[3] = {2 * WeightOf(lx[0], ly[0]), WeightOf(lx[1], ly[1]), WeightOf(lx[2], ly[2])};
    const int32_t sum = w[0] + w[1] + w[2];
    const int32_t f = sum > 0 ? 1048576 / sum : 0;
    int32_t green = 0, red = 0;
    for (int s = 0; s < 3; ++s)
    {
        // Scales the weights to a total of about 1024. Weights 2048, 1024 and 1024 give a factor
        // of 256 and become 512, 256 and 256.
        w[s] = (w[s] * f) >> 10;
        green += pixel[s][1] * 1024 * w[s];
        red += pixel[s][0] * 1024 * w[s];
    }
    // Land keeps 64 steps per unit of green, so a uniform green of 100 gives 6400, while a uniform
    // red of 100 gives height 100.
    int32_t land = (green >> 10) >> 4;
    int32_t height = red >> 20;

    const int64_t dx = static_cast<int64_t>(x) - s_MapCenter.x;
    const int64_t dy = static_cast<int64_t>(y) - s_MapCenter.y;
    const int64_t radius = s_ContinentRadius;
    // Far outside the continent the height is zero without a square root. In between, each whole
    // cell beyond the radius costs one height: with radius 512, distance 612 and height 150, 50
    // remains.
    if (std::max(std::llabs(dx), std::llabs(dy)) > 3 * radius)
        height = 0;
    else if (dx * dx + dy * dy > radius * radius)
    {
        int64_t d = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        // The root from floating point may be off by one; these two loops turn it into the exact
        // whole root, so the height does not depend on rounding.
        while (d * d > dx * dx + dy * dy)
            --d;
        while ((d + 1) * (d + 1) <= dx * dx + dy * dy)
            ++d;
        height = static_cast<int32_t>(std::max<int64_t>(0, height - (d - radius)));
    }

    const uint8_t byte2 = TickByte();
    uint8_t byte0 = static_cast<uint8_t>(height);
    uint8_t type;
    // Ground from the water level up to the shore level is still shallow water. Water cells skip
    // the plant step below.
    if (height < s_WaterLevel)
        type = height < c.m_DeepWaterLevel ? c_DeepWater : c_ShallowWater;
    else if (height < c.m_ShoreLevel)
        type = c_ShallowWater;
    else
    {
        if (height > c.m_IceLevel)
        {
            byte0 = height > 255 ? 240 : static_cast<uint8_t>(height);
            type = c_Ice;
        }
        else
        {
            // Segment data drier than the desert would stop the server; it is raised instead.
            if (land < c.m_DesertLevel)
            {
                // The exchange returns the old value, so just one caller logs even when several
                // threads sample at once.
                if (!s_DryLandLogged.exchange(true))
                    GLog(lmMap, lsSevere, "Map segment land %d at %d,%d lies below the desert level; raised\n", land,
                         x, y);
                land = c.m_DesertLevel;
            }
            // The segments' green gives 16 land classes (types 16 to 31); a desert level above
            // them must not carry the type into the flag bits of the terrain byte.
            type = static_cast<uint8_t>(std::min(land >> 10, c_LandClasses - 1) + c_FirstLandType);
        }
        // The low six bits are a draw from 0 to 63, so a tree rarity of 16 marks a quarter of the
        // possible draws. Bushes use other bits of a product of the same hash, and only where no
        // tree was set.
        const uint32_t v = HeightHash(x, y);
        const int t = type & 0x3F;
        const int32_t tree = t < TWorldMapConstants::c_Rarities ? c.m_TreeRarity[t] : 0;
        const int32_t bush = t < TWorldMapConstants::c_Rarities ? c.m_BushRarity[t] : 0;
        if (static_cast<int32_t>(v & 63u) < tree)
            type = static_cast<uint8_t>(type | c_TreeFlag);
        else if (static_cast<int32_t>(((v * (0u - 101577u)) >> 12) & 63u) < bush)
            type = static_cast<uint8_t>(type | c_BushFlag);
    }
    return MakeTerrain(byte0, type) | (TTerrain(byte2) << 16);
}

TTerrain CPregenWorldMap::ApplyCliff(TTerrain terrain, const uint8_t neighbourHeights[8])
{
    return ApplyCliffAbove(terrain, *std::min_element(neighbourHeights, neighbourHeights + 8));
}

// Some neighbour lies more than the threshold below exactly when the lowest one does.
TTerrain CPregenWorldMap::ApplyCliffAbove(TTerrain terrain, uint8_t lowestNeighbour)
{
    // The threshold is in 1024ths of a height unit: 10240 means 10, so at height 50 a neighbour at
    // 39 makes a cliff and one at 40 does not. The whole type byte is replaced, plant flags
    // included, while the height and the third byte stay.
    if (lowestNeighbour + (s_Constants.m_CliffThreshold >> 10) < TerrainHeight(terrain))
        return (terrain & ~TTerrain(0xFF00)) | (TTerrain(c_Cliff) << 8);
    return terrain;
}

bool CPregenWorldMap::GetTerrainAt(const CMapLocation& where, TTerrain& terrain)
{
    if (s_SegmentCount == 0)
    {
        terrain = c_UnknownTerrain;
        return false;
    }
    // Costs nine samples per call, as each neighbour is sampled anew; for whole squares
    // FillMapSquareCacheData shares them. A cliff never alters a height, so the neighbours can be
    // compared before their own cliff test.
    terrain = SampleTerrain(where.x, where.y);
    uint8_t heights[8];
    for (int n = 0; n < 8; ++n)
        heights[n] = TerrainHeight(SampleTerrain(static_cast<int32_t>(U(where.x) + U(c_NeighbourX[n])),
                                                 static_cast<int32_t>(U(where.y) + U(c_NeighbourY[n]))));
    terrain = ApplyCliff(terrain, heights);
    return true;
}

void CPregenWorldMap::FillMapSquareCacheData(CRevPosHTSquare* square)
{
    auto* cached = dynamic_cast<CRevPosHTCachedSquare*>(square);
    if (!cached || s_SegmentCount == 0)
    {
        CWorldMap::FillMapSquareCacheData(square);
        return;
    }
    // One extra cell on each side, so that cells at the edge of the square also have all eight
    // neighbours.
    constexpr int c_Block = _SIZE_OF_SQUARE_ + 2;
    const CMapLocation first = cached->GetSquareLocation();
    // The block is sampled once; the cliff tests read their neighbours' heights from it.
    TTerrain block[c_Block][c_Block];
    uint8_t heights[c_Block][c_Block];
    for (int i = 0; i < c_Block; ++i)
        for (int j = 0; j < c_Block; ++j)
        {
            // Entry (i, j) is the cell at offset (i - 1, j - 1), so the square's own cells start
            // at (1, 1).
            block[i][j] = SampleTerrain(first.x + i - 1, first.y + j - 1);
            heights[i][j] = TerrainHeight(block[i][j]);
        }
    int highestIndex = 0;
    uint32_t highestHeight = 0;
    for (int i = 0; i < _SIZE_OF_SQUARE_; ++i)
        for (int j = 0; j < _SIZE_OF_SQUARE_; ++j)
        {
            // The pointers start one column to the left, so row[1] is the cell itself and is left
            // out of the minimum.
            const uint8_t* above = heights[i] + j;
            const uint8_t* row = heights[i + 1] + j;
            const uint8_t* below = heights[i + 2] + j;
            const uint8_t lowest = std::min({above[0], above[1], above[2], row[0], row[2], below[0], below[1], below[2]});
            const TTerrain terrain = ApplyCliffAbove(block[i + 1][j + 1], lowest);
            const int index = i * _SIZE_OF_SQUARE_ + j;
            cached->SetCellWordAt(static_cast<uint32_t>(index), terrain);
            // With equal heights the last cell visited wins, and a square of height zero
            // throughout still gets a highest point.
            if (TerrainHeight(terrain) >= highestHeight)
            {
                highestHeight = TerrainHeight(terrain);
                highestIndex = index;
            }
        }
    // The index is x times the side plus y, so the quotient gives the x offset and the remainder
    // the y offset.
    cached->SetHighestPoint(first.Offset(highestIndex / _SIZE_OF_SQUARE_, highestIndex % _SIZE_OF_SQUARE_),
                            highestHeight);
}
