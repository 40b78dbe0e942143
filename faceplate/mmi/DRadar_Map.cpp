/*
 * Paints the radar's terrain and dots into a pixel buffer and holds the arithmetic that ties map
 * cells to radar pixels. A render starts as a request copied under m_Lock; the painting then runs
 * under m_MapLock. Square by square the terrain goes down first, then the dots, which read the
 * terrain's alpha to tell dim ground from bright. LoadMapColours has to run beforehand, since the
 * colour tables start as zeros. The remaining methods place markers, even out an outline, copy
 * rows and turn a mouse point into a map location.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/map/CRevPosHTCached.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/DRadar.h"
#include "platform/files/Profile.h"

namespace
{
constexpr uint8_t c_TerrainModifierType = 13;
constexpr uint8_t c_MonsterPlayerType = 23;
constexpr uint8_t c_CountyPlayerType = 28;
constexpr uint8_t c_PlaceType = 48;
constexpr uint8_t c_ItemType = 71;
constexpr uint8_t c_AdminEyeType = 94;
constexpr uint32_t c_HeightBits = 0xFC;
constexpr int32_t c_SquaresAcross = 8;

// Adds d to the red, green and blue channels separately and replaces the alpha. Only the side d
// can cross is clamped: 0xF0 with d 24 gives 264, cut to 255, so a channel cannot carry into its
// neighbour.
uint32_t Shade(uint32_t colour, int32_t d, uint32_t alpha)
{
    uint32_t out = alpha << 24;
    for (int shift : {16, 8, 0})
    {
        const int32_t channel = int32_t((colour >> shift) & 0xFF) + d;
        const int32_t clamped = d > 0 ? std::min(channel, 255) : std::max(channel, 0);
        out |= uint32_t(clamped) << shift;
    }
    return out;
}

// The client's hostility towards `owner`: 0 for the client itself, -1 without a relation.
int32_t HostilityTowards(const CEngineElement* owner)
{
    // Both globals may be absent; the result is then -1, the same as for an owner without a
    // relation.
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    CDiplomacy* diplomacy = CoreGlobals ? CoreGlobals->GetDiplomacy() : nullptr;
    if (!client || !owner)
        return -1;
    if (owner == client)
        return 0;
    const auto* other = dynamic_cast<const CMapLocatedElement*>(owner);
    return diplomacy && other ? diplomacy->FindHostility(*client, *other) : -1;
}
}  // namespace

std::array<uint32_t, 64> DRadar::s_Bright{};
std::array<uint32_t, 64> DRadar::s_Dim{};

void DRadar::LoadMapColours(const char* file)
{
    for (uint32_t i = 0; i < 64; ++i)
    {
        const uint32_t c = uint32_t(GetPrivateProfileInt("MapColor", std::to_string(i).c_str(), 0, file));
        s_Bright[i] = c | 0xFF000000;
        // The mask drops the bit that the shift pushes into the next channel: 0x010000 shifted is
        // 0x008000, which would turn faint red into green. Alpha 0xFE marks the colour as dim.
        s_Dim[i] = ((c >> 1) & 0x7F7F7F) | 0xFE000000;
    }
}

// The tests run from the most specific to the general: item, county place, the client's own, then
// bands of hostility. The first three return without reading m_Hostility, so RenderMap may leave
// it unset for them.
uint32_t DRadar::DotColour(const TRadarDot& dot)
{
    if (dot.m_Item)
        return 0xFFFFFF00;
    if (dot.m_Place && dot.m_OwnerCounty)
        return 0xFFFFFFFF;
    if (dot.m_OwnerClient)
        return dot.m_Place ? 0xFF00FF00 : 0xFF00FFFF;
    // The first test is unsigned: no relation (-1) falls through to the middle band.
    const bool low = uint32_t(dot.m_Hostility) < 64;
    const bool middle = !low && dot.m_Hostility < 128;
    if (dot.m_Place)
    {
        if (!dot.m_OwnerMonster && low)
            return 0xFF005826;
        if (!dot.m_OwnerMonster && middle)
            return 0xFFF7941D;
        return 0xFF9E0B0E;
    }
    return low ? 0xFF00FF00 : middle ? 0xFFFFF200
                                     : 0xFFFF0000;
}

// Bits 8 to 13 of the word choose the table colour and bits 2 to 7 give the height. The height
// difference to the cell below lightens or darkens the colour: 0x14 above 0x10 differs by 4, so a
// shift of 3 adds 32 to the channels.
uint32_t DRadar::CellPixel(uint32_t word, uint32_t below, bool active, uint8_t tick, int32_t recentAge,
                           int32_t brightShift, int32_t dimShift, bool& dim)
{
    const uint32_t index = (word >> 8) & 63;
    const uint8_t stamp = uint8_t(word >> CRevPosHTCachedSquare::c_StampShift);
    // The age is taken modulo 256, so it survives the tick's wrap: tick 5 and stamp 250 give 11. A
    // square that is not active is dim whatever its stamps say.
    dim = !(active && int32_t(uint8_t(tick - stamp)) < recentAge);
    const int32_t shift = dim ? dimShift : brightShift;
    // Colours 0 to 3 are drawn flat, without relief.
    int32_t d = index > 3 ? int32_t(word & c_HeightBits) - int32_t(below & c_HeightBits) : 0;
    // Multiplied and not shifted, because d may be negative.
    d *= 1 << shift;
    return Shade(dim ? s_Dim[index] : s_Bright[index], d, dim ? 254 : 255);
}

// Called with m_Lock held, so that centre, zoom and age belong together and the serial numbers
// follow the order in which the requests were taken.
DRadar::TMapRequest DRadar::MapRequestLocked(CRevPosHTCached* level, uint8_t tick)
{
    TMapRequest request;
    request.m_Level = level;
    request.m_Centre = m_MapCenter;
    request.m_Zoom = m_Zoom;
    request.m_RecentAge = m_RecentAge;
    request.m_Tick = tick;
    request.m_Serial = ++m_RequestSerial;
    return request;
}

void DRadar::RenderMap(CRevPosHTCached* level, uint8_t tick)
{
    TMapRequest request;
    {
        CCriticalSectionLock hold(m_Lock);
        request = MapRequestLocked(level, tick);
    }
    RenderMap(request);
}

void DRadar::RenderMap(const TMapRequest& request)
{
    CCriticalSectionLock pixels(m_MapLock);
    // Two passes may render at once: the older request must not paint over the newer.
    if (request.m_Serial < m_RenderedSerial)
        return;
    m_RenderedSerial = request.m_Serial;
    // Opaque black is the ground for squares the level does not have, and the whole picture when
    // there is no level or map.
    std::fill(m_Pixels.begin(), m_Pixels.begin() + c_MapSize * c_MapSize, 0xFF000000u);
    CRevPosHTCached* level = request.m_Level;
    if (!level || !request.m_Centre.Map)
        return;
    const bool far = request.m_Zoom == 0;
    // At zoom 0 the centre is brought to the far level's units before half the picture is
    // subtracted; at the other zooms the shift is 0 and the coordinates stay as they are.
    const int32_t levelShift = far ? GetFarShift() : 0;
    const int32_t brightShift = far ? 2 : 3;
    const int32_t dimShift = far ? 1 : 2;
    const int32_t left = (request.m_Centre.x >> levelShift) - c_MapSize / 2;
    const int32_t top = (request.m_Centre.y >> levelShift) - c_MapSize / 2;
    const uint8_t tick = request.m_Tick;
    CMapLocatedElement* map = request.m_Centre.Map;
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    // Many elements share few owners: each owner's hostility is looked up once per render.
    std::unordered_map<const CEngineElement*, int32_t> hostilities;
    const CEngineElement* lastOwner = nullptr;
    int32_t lastHostility = -1;
    for (int32_t sy = 0; sy < c_SquaresAcross; ++sy)
    {
        for (int32_t sx = 0; sx < c_SquaresAcross; ++sx)
        {
            const CMapLocation corner(map, left + sx * _SIZE_OF_SQUARE_, top + sy * _SIZE_OF_SQUARE_);
            CRevPosHTCachedSquare* square = level->GetCachedSquare(corner, false);
            if (!square)
                continue;
            const CMapLocation underCorner = corner.Offset(0, _SIZE_OF_SQUARE_);
            CRevPosHTCachedSquare* under = level->GetCachedSquare(underCorner, false);
            CSquareLock hold(*square, c_SquareReaderCode);
            // The square may have been placed elsewhere between the look-up and the lock.
            if (!square->IsAt(corner))
                continue;
            const bool active = square->GetStatus() >= SQUARE_ACTIVE;
            const bool underThere = under && under->IsAt(underCorner);
            for (int32_t x = 0; x < _SIZE_OF_SQUARE_; ++x)
            {
                for (int32_t y = 0; y < _SIZE_OF_SQUARE_; ++y)
                {
                    const uint32_t index = uint32_t(x * 16 + y);
                    // Cells are stored column by column, so the next index is the cell below: x 3,
                    // y 5 is 53 and the cell under it 54. The last row, y 15, has to look into the
                    // square beneath.
                    const uint32_t word = square->GetCellWordAt(index);
                    // Without a square beneath, the last row is compared with itself, so its
                    // height difference is 0 and it gets no relief.
                    uint32_t below = word;
                    if (y < 15)
                        below = square->GetCellWordAt(index + 1);
                    else if (underThere)
                        below = under->GetCellWordAt(uint32_t(x * 16));
                    bool dim = false;
                    const uint32_t pixel =
                        CellPixel(word, below, active, tick, request.m_RecentAge, brightShift, dimShift, dim);
                    // An old 8-bit stamp must never wrap back into the recent range.
                    if (dim)
                        square->SetCellStamp(corner.Offset(x, y), uint8_t(tick - 128));
                    m_Pixels[size_t(sy * 16 + y) * c_MapSize + size_t(sx * 16 + x)] = pixel;
                }
            }
            // The elements lie scattered in memory: reading their few fields in a loop without
            // branches on them lets the loads overlap instead of waiting one after another.
            m_DotSources.clear();
            for (uint32_t state = 0; state < _CORPOREAL_STATES_; ++state)
            {
                TSquareElementList& list = square->GetList(state);
                for (TSquareElementList::iterator it = list.Begin(); it != list.End(); it.Next())
                {
                    const CMapLocatedElement* element = *it;
                    const CMapLocation where = element->GetPosition();
                    m_DotSources.push_back(TDotSource{element->GetOwnerPtr(), where.x, where.y, element->GetType(),
                                                      int32_t(element->GetElementState())});
                }
            }
            for (const TDotSource& source : m_DotSources)
            {
                const uint8_t type = source.m_Type;
                // Elements in a state up to esReadyForGarbage leave no dot, nor do these two
                // types.
                if (TElementState(source.m_State) <= esReadyForGarbage || type == c_TerrainModifierType ||
                    type == c_AdminEyeType)
                    continue;
                // Positions are main-level cells: at zoom 0 they take the far level's units.
                const int32_t px = (source.m_X >> levelShift) - left;
                const int32_t py = (source.m_Y >> levelShift) - top;
                // The range is checked before the pixel is touched, as a listed position is not
                // assumed to fall within the picture.
                if (px < 0 || py < 0 || px >= c_MapSize || py >= c_MapSize)
                    continue;
                const CEngineElement* owner = source.m_Owner;
                TRadarDot dot;
                dot.m_Item = type == c_ItemType;
                dot.m_Place = type == c_PlaceType;
                dot.m_OwnerCounty = owner && owner->GetType() == c_CountyPlayerType;
                dot.m_OwnerMonster = owner && owner->GetType() == c_MonsterPlayerType;
                dot.m_OwnerClient = owner && owner == client;
                uint32_t& at = m_Pixels[size_t(py) * c_MapSize + size_t(px)];
                // An alpha below 255 is dim ground, where dots are left out except for places
                // owned by a county or a monster player. Dots are written with alpha 255, so a
                // pixel under an earlier dot counts as bright for the next one.
                if ((at >> 24) != 255 && !(dot.m_Place && (dot.m_OwnerCounty || dot.m_OwnerMonster)))
                    continue;
                // Skips the look-up in just those cases where DotColour returns before it reads
                // the hostility.
                if (!dot.m_Item && !(dot.m_Place && dot.m_OwnerCounty) && !dot.m_OwnerClient)
                {
                    // Runs of elements with one owner reuse the last answer without touching the
                    // table. A null owner goes through the table and gets -1.
                    if (owner != lastOwner || !owner)
                    {
                        auto [found, added] = hostilities.try_emplace(owner, -1);
                        if (added)
                            found->second = HostilityTowards(owner);
                        lastOwner = owner;
                        lastHostility = found->second;
                    }
                    dot.m_Hostility = lastHostility;
                }
                const uint32_t colour = DotColour(dot);
                // A dot is two by two pixels with its cell at the top left, cut at the right and
                // bottom edges. Where it spills into a square painted later, that square's terrain
                // covers the spill.
                at = colour;
                if (px < c_MapSize - 1)
                    m_Pixels[size_t(py) * c_MapSize + size_t(px + 1)] = colour;
                if (py < c_MapSize - 1)
                {
                    m_Pixels[size_t(py + 1) * c_MapSize + size_t(px)] = colour;
                    if (px < c_MapSize - 1)
                        m_Pixels[size_t(py + 1) * c_MapSize + size_t(px + 1)] = colour;
                }
            }
        }
    }
}

// Scales a cell to a radar pixel and either centres the marker there or pins it to an edge. With a
// span of twice c_MapSize, a cell 50 from the left lands on pixel 25. The product is taken in 64
// bits so that a distant cell does not overflow it.
TRadarPlacement DRadar::PlaceAt(int32_t x, int32_t y, int32_t left, int32_t top, int32_t across, int32_t width,
                                int32_t height)
{
    TRadarPlacement placed;
    const int32_t s = std::max(across, 1);
    int32_t u = int32_t(int64_t(x - left) * c_MapSize / s);
    int32_t v = int32_t(int64_t(y - top) * c_MapSize / s);
    // -1 left or top edge, 0 middle, 1 right or bottom edge.
    const auto edge = [](int32_t& p, int32_t size) {
        if (p + size >= c_MapSize)
        {
            p = c_MapSize - size;
            return 1;
        }
        if (p - size < 0)
        {
            p = 0;
            return -1;
        }
        p -= size / 2;
        return 0;
    };
    const int32_t h = edge(u, width);
    const int32_t vv = edge(v, height);
    static constexpr int32_t c_Directions[3][3] = {
        // v: top, middle, bottom; rows by h: left, middle, right
        {2, 1, 8},
        {3, 0, 7},
        {4, 5, 6},
    };
    placed.m_U = u;
    placed.m_V = v;
    // Directions run clockwise from 1 at the left through 3 at the top, 5 at the right and 7 at
    // the bottom. Pinned left with v in the middle gives row 0, column 1, hence 1; 0 occurs only
    // when neither axis was pinned.
    placed.m_Direction = c_Directions[h + 1][vv + 1];
    placed.m_Inside = placed.m_Direction == 0;
    return placed;
}

// Gives the sides 0-3 and 1-2 one length, the root of their mean square, by moving points 0 and 1
// along their sides; points 2 and 3 stay. Lengths 1 and 7 both become 5, from the root of 50 / 2.
void DRadar::EqualiseOutline(std::array<TRadarPoint, 5>& p)
{
    const auto length = [](const TRadarPoint& a, const TRadarPoint& b) {
        return std::sqrt((a.m_U - b.m_U) * (a.m_U - b.m_U) + (a.m_V - b.m_V) * (a.m_V - b.m_V));
    };
    const float a = length(p[0], p[3]);
    const float b = length(p[1], p[2]);
    // A side of length zero has no direction to stretch along and would divide by zero, so both
    // sides are then left alone.
    if (a != 0.f && b != 0.f && a != b)
    {
        const float m = std::sqrt((a * a + b * b) / 2.f);
        p[0] = {p[3].m_U + (p[0].m_U - p[3].m_U) * m / a, p[3].m_V + (p[0].m_V - p[3].m_V) * m / a};
        p[1] = {p[2].m_U + (p[1].m_U - p[2].m_U) * m / b, p[2].m_V + (p[1].m_V - p[2].m_V) * m / b};
    }
    for (size_t i = 0; i < 4; ++i)
    {
        p[i].m_U = std::clamp(p[i].m_U, 0.f, float(c_MapSize));
        p[i].m_V = std::clamp(p[i].m_V, 0.f, float(c_MapSize));
    }
    // The fifth point closes the outline, and is copied after the clamp so that it matches the
    // first exactly.
    p[4] = p[0];
}

// Rows are copied one at a time because the target's pitch may be wider than a row. It must be at
// least c_MapSize * 4 bytes, or the rows would overlap.
void DRadar::CopyRows(const uint32_t* pixels, uint8_t* bits, int32_t pitch)
{
    constexpr size_t c_RowBytes = size_t(c_MapSize) * 4;
    for (int32_t row = 0; row < c_MapSize; ++row)
        std::memcpy(bits + size_t(row) * size_t(pitch), pixels + size_t(row) * c_MapSize, c_RowBytes);
}

// Scales a window pixel to the span shown and counts from the span's left or top. With width 256,
// across 128 and centre x 1000, pixel 64 gives 32 + 1000 - 64 = 968, and the middle pixel 128
// gives 1000. A width or height below 1 counts as 1, to avoid dividing by zero.
CMapLocation DRadar::MouseToLocation(int32_t px, int32_t py, int32_t width, int32_t height, int32_t across,
                                     const CMapLocation& centre)
{
    const int64_t w = std::max(width, 1);
    const int64_t h = std::max(height, 1);
    return CMapLocation(centre.Map, int32_t(px * int64_t(across) / w + centre.x - across / 2),
                        int32_t(py * int64_t(across) / h + centre.y - across / 2));
}
