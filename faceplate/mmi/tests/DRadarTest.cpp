/*
 * Tests the radar from its separate calculations up to the running window. The static functions
 * for pixels, colours, placement and mouse positions are checked with tables, RenderMap on squares
 * filled by hand, and the passes, clicks, buttons and controller through the live objects. Much of
 * the arithmetic rests on one geometry: with the centre at (256, 256) and 128 cells across 128
 * pixels, pixel (u, v) shows cell (192 + u, 192 + v). The click actions and the core's graphics
 * pointer outlive a test's locals, so a test that sets them must also clear them.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include "bedrock/core/CGraphicCore.h"
#include "faceplate/mmi/DMarker.h"
#include "faceplate/mmi/DRadarBack.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/tests/TRadarFixture.h"
#include "platform/files/Profile.h"

namespace
{
class DRadarTest : public TRadarFixture
{
protected:
    // A marker's lifetime after `passes` ticked update passes.
    void Tick(DRadar& radar, int passes)
    {
        // OnTick is an update pass that also ages the markers, while Refresh is a pass that does
        // not. The number of passes is therefore the lifetime a marker loses, unless the markers
        // are locked or the marker is frozen.
        for (int i = 0; i < passes; ++i)
            radar.OnTick();
    }
    // A marker whose lifetime has run out is no longer in use, so it gives null here even though
    // its object stays in the array. The pointer is used after the lock is released, which suits
    // only tests where no second thread runs passes.
    DRadarMarker* FindMarker(DRadar& radar, const std::u16string& text)
    {
        CCriticalSectionLock hold(radar.GetLock());
        for (DRadarMarker* marker : radar.GetMarkers())
            if (marker->IsInUse() && marker->m_Text == text)
                return marker;
        return nullptr;
    }
};

constexpr uint8_t c_Tick = 100;
constexpr uint32_t c_Grey = 0xFF808080;
// A dim pixel has half the colour, 0x80 becoming 0x40, and alpha 0xFE instead of 0xFF. The alpha
// matters in the checks, because a shaded bright pixel can have the same colour as a dim one.
constexpr uint32_t c_DimGrey = 0xFE404040;
}  // namespace

// Bright and dim cells, their shading from the cell below and the unshaded low colour
// indices, as the cell word gives them.
TEST_F(DRadarTest, CellPixelsFollowTheStampTheHeightBelowAndTheColourIndex)
{
    struct TCase
    {
        const char* m_Name;
        // m_Below is the cell one row further south. Its stamp is 0 in every case, even the bright
        // ones, so only its height can affect the result.
        uint32_t m_Word, m_Below;
        bool m_Active;
        uint8_t m_Tick;
        // A cell of an active square is bright while its age, tick minus stamp in 8 bits, is below
        // m_Age. With 3, stamp 98 at tick 100 has age 2 and is bright, and stamp 97 has age 3 and
        // is dim. Stamp 255 at tick 1 wraps to age 2 and is bright.
        int32_t m_Age, m_BrightShift, m_DimShift;
        uint32_t m_Pixel;
        bool m_Dim;
    };
    // The height difference, shifted left, is added to each channel. Bright, 48 over 40 gives 8 <<
    // 3 = 64, so 0x80 becomes 0xC0; at the far zoom 8 << 2 = 32 gives 0xA0. Dim, 44 over 40 gives
    // 4 << 2 = 16 on the halved 0x40, which is 0x50. Height 43 counts as 40 because its two low
    // bits are dropped.
    const TCase cases[] = {
        {"seen two ticks ago: bright", Word(40, 5, 98), Word(40, 5, 0), true, 100, 3, 3, 2, c_Grey, false},
        {"three ticks ago: dim", Word(40, 5, 97), Word(40, 5, 0), true, 100, 3, 3, 2, c_DimGrey, true},
        {"fresh but not seen now: dim", Word(40, 5, 100), Word(40, 5, 0), false, 100, 3, 3, 2, c_DimGrey, true},
        {"the stamp wraps", Word(40, 5, 255), Word(40, 5, 0), true, 1, 3, 3, 2, c_Grey, false},
        {"higher than below, bright", Word(48, 5, 99), Word(40, 5, 0), true, 100, 3, 3, 2, 0xFFC0C0C0, false},
        {"lower than below, bright", Word(40, 5, 99), Word(48, 5, 0), true, 100, 3, 3, 2, 0xFF404040, false},
        {"height bits 0-1 are not read", Word(43, 5, 99), Word(40, 5, 0), true, 100, 3, 3, 2, c_Grey, false},
        {"higher, dim", Word(44, 5, 0), Word(40, 5, 0), true, 100, 3, 3, 2, 0xFE505050, true},
        {"a channel clamps at 255", Word(200, 5, 99), Word(0, 5, 0), true, 100, 3, 3, 2, 0xFFFFFFFF, false},
        {"a channel clamps at 0", Word(0, 5, 99), Word(200, 5, 0), true, 100, 3, 3, 2, 0xFF000000, false},
        {"colour 2 is never shaded", Word(200, 2, 99), Word(0, 2, 0), true, 100, 3, 3, 2, 0xFF2040A0, false},
        {"the far zoom keeps 9 ticks", Word(40, 5, 92), Word(40, 5, 0), true, 100, 9, 2, 1, c_Grey, false},
        {"and shades by 2", Word(48, 5, 92), Word(40, 5, 0), true, 100, 9, 2, 1, 0xFFA0A0A0, false},
        {"colour bits 14-15 are not the index", Word(40, 5 | 0xC0, 98), Word(40, 5, 0), true, 100, 3, 3, 2, c_Grey,
         false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        bool dim = false;
        EXPECT_EQ(DRadar::CellPixel(c.m_Word, c.m_Below, c.m_Active, c.m_Tick, c.m_Age, c.m_BrightShift,
                                    c.m_DimShift, dim),
                  c.m_Pixel);
        EXPECT_EQ(dim, c.m_Dim);
    }
}

// The map from the squares around the centre: the cells land at their pixels, dim cells
// get their stamp moved far back, and a square's last row is shaded from the next square.
TEST_F(DRadarTest, TheMapRendersTheSquaresAroundTheCentreAndRewritesDimStamps)
{
    DRadar& radar = MakeRadar();
    // RenderMap is called directly, without the update pass that would follow the view, so the
    // centre is set by hand.
    radar.SetCenterLocation(At(c_Centre, c_Centre));
    CRevPosHTCachedSquare& seen = Square(256, 256, true);
    CRevPosHTCachedSquare& next = Square(256, 272, true);
    CRevPosHTCachedSquare& unseen = Square(288, 256, false);
    // A square keeps its cells column by column: the word index is dx * 16 + dy, so the cell one
    // to the east of the first is word 16, not word 1.
    const auto set = [](CRevPosHTCachedSquare& square, int32_t dx, int32_t dy, uint32_t word) {
        square.SetCellWordAt(uint32_t(dx * 16 + dy), word);
    };
    for (int32_t dx = 0; dx < 16; ++dx)
        for (int32_t dy = 0; dy < 16; ++dy)
        {
            set(seen, dx, dy, Word(40, 5, c_Tick - 1));
            set(next, dx, dy, Word(48, 5, c_Tick - 1));
            set(unseen, dx, dy, Word(40, 5, c_Tick));
        }
    set(seen, 1, 0, Word(40, 5, c_Tick - 3));
    // The two causes of dimness are kept apart here. Cell (257, 256) lies in an active square but
    // is three ticks old; the cells of the unseen square have a fresh stamp but their square is
    // not active.
    radar.RenderMap(&Main(), c_Tick);

    // Cell (256, 256) is pixel (64, 64).
    EXPECT_EQ(Pixel(radar, 64, 64), c_Grey);
    EXPECT_EQ(Pixel(radar, 65, 64), c_DimGrey) << "seen three ticks ago";
    // 100 - 128 is -28, stored as 228. An age of 128 is half way round the 8-bit counter, as far
    // from fresh as a stamp can be, so a cell seen long ago does not soon look new when the tick
    // wraps.
    EXPECT_EQ((seen.GetCellWordAt(16) >> 16) & 0xFF, uint32_t(uint8_t(c_Tick - 128))) << "the dim cell's stamp";
    EXPECT_EQ((seen.GetCellWordAt(0) >> 16) & 0xFF, uint32_t(c_Tick - 1)) << "a bright cell keeps its stamp";
    // Row 15 of the square has height 40 and the next square's first row 48, so the shade is -8 <<
    // 3 = -64 and 0x80 becomes 0x40. The colour equals the dim grey; alpha 0xFF shows that the
    // pixel is bright.
    EXPECT_EQ(Pixel(radar, 64, 79), 0xFF404040u) << "the last row, lower than the next square's first";
    EXPECT_EQ(Pixel(radar, 96, 64), c_DimGrey) << "a square not seen now";
    EXPECT_EQ(Pixel(radar, 0, 0) >> 24, 0xFEu) << "squares without a word of their own are dim";
    EXPECT_EQ(seen.GetLockCode(), 0) << "the reader's code is taken back";
}

TEST_F(DRadarTest, DotColoursFollowTheOwnerAndTheHostility)
{
    struct TCase
    {
        const char* m_Name;
        TRadarDot m_Dot;
        uint32_t m_Colour;
    };
    // Hostility up to 63 is friendly, 64 to 127 neutral and from 128 hostile, and -1 stands for no
    // relation and is coloured as neutral. The cases sit on both sides of each limit, for places
    // and units separately, as the two have different colours.
    const auto place = [](int32_t h, bool monster = false) {
        TRadarDot d;
        d.m_Place = true;
        d.m_OwnerMonster = monster;
        d.m_Hostility = h;
        return d;
    };
    const auto unit = [](int32_t h) {
        TRadarDot d;
        d.m_Hostility = h;
        return d;
    };
    TRadarDot item;
    item.m_Item = true;
    // Hostility 200 alone would make the place hostile; the white expected below shows that a
    // county owner outranks it. In the same way a monster's place is hostile in colour in spite of
    // its friendly 10.
    TRadarDot county = place(200);
    county.m_OwnerCounty = true;
    TRadarDot ownPlace = place(0);
    ownPlace.m_OwnerClient = true;
    TRadarDot ownUnit = unit(0);
    ownUnit.m_OwnerClient = true;
    const TCase cases[] = {
        {"an item", item, 0xFFFFFF00},
        {"a county's place", county, 0xFFFFFFFF},
        {"an own place", ownPlace, 0xFF00FF00},
        {"an own unit", ownUnit, 0xFF00FFFF},
        {"a friendly place", place(63), 0xFF005826},
        {"a neutral place", place(64), 0xFFF7941D},
        {"a neutral place at 127", place(127), 0xFFF7941D},
        {"a hostile place", place(128), 0xFF9E0B0E},
        {"a place without a relation", place(-1), 0xFFF7941D},
        {"a monster's place", place(10, true), 0xFF9E0B0E},
        {"a friendly unit", unit(63), 0xFF00FF00},
        {"a neutral unit", unit(64), 0xFFFFF200},
        {"a unit without a relation", unit(-1), 0xFFFFF200},
        {"a hostile unit", unit(128), 0xFFFF0000},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(DRadar::DotColour(c.m_Dot), c.m_Colour);
    }
}

// Elements on bright cells are 2 x 2 dots in their colours; on dim cells only places of
// county and monster players show; the map's edge cuts a dot.
TEST_F(DRadarTest, ElementDotsShowOnSeenCellsAndCountyPlacesEverywhere)
{
    DRadar& radar = MakeRadar();
    radar.SetCenterLocation(At(c_Centre, c_Centre));
    CPlayerElement* enemy = Make<CPlayerElement>(0x2100);
    CPlayerElement* stranger = Make<CPlayerElement>(0x2200);
    CPlayerElement* county = Make<CPlayerElement>(0x2300);
    county->SetType(28);
    SetHostility(*enemy, 150);
    // The pixel is the cell minus 192, so the unit at (262, 262) starts its dot at (70, 70). The
    // elements lie at least four cells apart, which keeps their 2 x 2 dots from covering each
    // other.
    Place(0x5001, 40, m_Client, 262, 262);
    Place(0x5002, 71, nullptr, 266, 262);
    Place(0x5003, 40, enemy, 262, 266);
    Place(0x5004, 40, stranger, 266, 266);
    Place(0x5005, 40, m_Client, 292, 260);
    Place(0x5006, 48, county, 296, 260);
    // Cell 319 is pixel 127, the last column and row, so three of the dot's four pixels would fall
    // outside the map and must be dropped instead of running into another row.
    Place(0x5007, 40, m_Client, 319, 319);
    // After the elements: an own element entering a square marks its cells unseen.
    Fill(256, 256, true, Word(40, 5, c_Tick));
    Fill(304, 304, true, Word(40, 5, c_Tick));
    Fill(288, 256, true, Word(40, 5, c_Tick - 50));
    radar.RenderMap(&Main(), c_Tick);

    struct TDot
    {
        const char* m_Name;
        int32_t m_X, m_Y;
        uint32_t m_Colour;
    };
    const TDot dots[] = {
        {"own unit", 70, 70, 0xFF00FFFF},
        {"item", 74, 70, 0xFFFFFF00},
        {"hostile unit", 70, 74, 0xFFFF0000},
        {"a player without a relation", 74, 74, 0xFFFFF200},
        {"a county's place on a dim cell", 104, 68, 0xFFFFFFFF},
    };
    for (const TDot& d : dots)
    {
        SCOPED_TRACE(d.m_Name);
        for (int32_t dx : {0, 1})
            for (int32_t dy : {0, 1})
                EXPECT_EQ(Pixel(radar, d.m_X + dx, d.m_Y + dy), d.m_Colour) << dx << "," << dy;
    }
    // The unit at cell (292, 260) shares its dim square with the county's place at (296, 260): 50
    // ticks is well past the three that keep a cell bright. The place is drawn and the unit is
    // not.
    EXPECT_EQ(Pixel(radar, 100, 68), c_DimGrey) << "a unit on a dim cell is not drawn";
    EXPECT_EQ(Pixel(radar, 127, 127), 0xFF00FFFFu) << "the dot at the corner keeps its own pixel";
    // A dot grows to the right and down from its cell, so the neighbour up and to the left stays
    // map.
    EXPECT_EQ(Pixel(radar, 126, 126), c_Grey);
    EXPECT_EQ(Pixel(radar, 127, 125), c_Grey);
}

TEST_F(DRadarTest, MarkerPlacementPicksTheArrowAtTheEdges)
{
    // A 12 x 12 marker over the area (192, 192) to (320, 320) at 128 cells across.
    struct TCase
    {
        const char* m_Name;
        int32_t m_X, m_Y;
        int32_t m_U, m_V, m_Direction;
        bool m_Inside;
    };
    // A marker is centred on its cell: 256 - 192 - 6 = 58. At 400 it would start at 202 and is
    // held at 128 - 12 = 116. Directions run clockwise from 1 at the left, through 3 at the top
    // and 5 at the right, to 8 at the lower left, with 0 for inside. Cell 203 would start at 5 and
    // still fit, yet it is moved to 0 and counts as outside.
    const TCase cases[] = {
        {"inside", 256, 256, 58, 58, 0, true},
        {"left of and above the area", 100, 100, 0, 0, 2, false},
        {"left", 150, 256, 0, 58, 1, false},
        {"above", 256, 10, 58, 0, 3, false},
        {"right and above", 400, 100, 116, 0, 4, false},
        {"right", 400, 256, 116, 58, 5, false},
        {"right and below", 400, 400, 116, 116, 6, false},
        {"below", 256, 400, 58, 116, 7, false},
        {"left and below", 0, 400, 0, 116, 8, false},
        {"close to the left edge counts as the edge", 203, 256, 0, 58, 1, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const TRadarPlacement placed = DRadar::PlaceAt(c.m_X, c.m_Y, 192, 192, 128, 12, 12);
        EXPECT_EQ(placed.m_U, c.m_U);
        EXPECT_EQ(placed.m_V, c.m_V);
        EXPECT_EQ(placed.m_Direction, c.m_Direction);
        EXPECT_EQ(placed.m_Inside, c.m_Inside);
    }
}

// The centre is a multiple of the alignment; a location below it is clamped to it rather
// than stopping the client.
TEST_F(DRadarTest, TheCentreIsAlignedAndClampedToTheAlignment)
{
    DRadar& radar = MakeRadar();
    const int32_t far = radar.GetFarShift();
    struct TCase
    {
        const char* m_Name;
        int32_t m_Zoom;
        int32_t m_X, m_Y;
        int32_t m_CentreX, m_CentreY;
    };
    // The alignment is 16 cells at zooms 1 and 2 and 16 << far shift at zoom 0; the shift is read
    // from the radar so that the cases hold for its value. At zoom 1, 35 goes down to 32 and 50 to
    // 48, while 3 would go down to 0 and is raised to 16.
    const int32_t a0 = 16 << far;
    const TCase cases[] = {
        {"zoom 1", 1, 35, 50, 32, 48},
        {"zoom 2", 2, 1000, 1023, 992, 1008},
        {"near the origin", 1, 3, 70, 16, 64},
        {"at the origin", 1, 0, 0, 16, 16},
        {"zoom 0", 0, a0 * 3 + 5, a0 * 2 + a0 - 1, a0 * 3, a0 * 2},
        {"zoom 0 near the origin", 0, 20, 20, a0, a0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The zoom comes first because it decides the alignment that SetCenterLocation applies.
        radar.SetZoom(c.m_Zoom);
        radar.SetCenterLocation(At(c.m_X, c.m_Y));
        EXPECT_EQ(radar.GetCenterLocation(), At(c.m_CentreX, c.m_CentreY));
        EXPECT_TRUE(radar.IsRedrawSet());
    }
    EXPECT_EQ(DRadar::AlignmentAt(0, 3), 128);
    EXPECT_EQ(DRadar::AlignmentAt(1, 3), 16);
}

TEST_F(DRadarTest, TheMouseMapsToCellsAcrossTheViewedArea)
{
    struct TCase
    {
        const char* m_Name;
        int32_t m_X, m_Y, m_Width, m_Height, m_Across;
        int32_t m_CellX, m_CellY;
    };
    // The cell is the centre minus half the area plus the mouse position scaled to the area. With
    // 64 cells across, y = 32 of 128 gives 256 - 32 + 16 = 240. In the window of 200 by 100 each
    // axis is scaled by its own size, so (100, 50) is still the middle. At 1024 across, x = 127
    // gives 1016 - 512 = 504 cells to the right.
    const TCase cases[] = {
        {"the top-left corner", 0, 0, 128, 128, 128, 192, 192},
        {"the middle", 64, 64, 128, 128, 128, 256, 256},
        {"zoom 2 shows 64 cells", 64, 32, 128, 128, 64, 256, 240},
        {"a wider window", 100, 50, 200, 100, 128, 256, 256},
        {"the far zoom", 127, 0, 128, 128, 1024, 256 + 504, 256 - 512},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(DRadar::MouseToLocation(c.m_X, c.m_Y, c.m_Width, c.m_Height, c.m_Across, At(256, 256)),
                  At(c.m_CellX, c.m_CellY));
    }
    DRadar& radar = MakeRadar();
    radar.SetCenterLocation(At(c_Centre, c_Centre));
    EXPECT_EQ(radar.ScreenToMap(32, 96), At(224, 288)) << "a radar at the screen's corner";
}

// The zoom is stored in the settings only when it changes; the area across follows it.
TEST_F(DRadarTest, SetZoomWritesOnlyAChangeAndSetsTheAreaAcross)
{
    DRadar& radar = MakeRadar();
    const std::string settings = "../DataFiles/settings.ini";
    ASSERT_EQ(radar.GetZoom(), 1);
    radar.SetZoom(1);
    FlushPrivateProfileCache();
    // -7 is the fallback for a missing key and no valid zoom, so getting it back proves that
    // setting the current zoom again stored nothing.
    EXPECT_EQ(GetPrivateProfileInt("Radar", "Zoom", -7, settings.c_str()), -7) << "nothing written";
    EXPECT_EQ(radar.GetViewSquares(), 128);
    radar.SetZoom(2);
    FlushPrivateProfileCache();
    EXPECT_EQ(GetPrivateProfileInt("Radar", "Zoom", -7, settings.c_str()), 2);
    EXPECT_EQ(radar.GetViewSquares(), 64);
    radar.SetZoom(0);
    // The wider area at zoom 0 is squeezed into the same 128-pixel texture, so a zoom change
    // alters the cells for each pixel and never the texture's size.
    EXPECT_EQ(radar.GetViewSquares(), 128 << radar.GetFarShift());
    EXPECT_EQ(DRadar::GetMapTextureSize(), 128);
}

// The settings' zoom is read at Init and clamped to 0..2.
TEST_F(DRadarTest, InitClampsTheStoredZoom)
{
    for (const auto& [stored, zoom] : {std::pair{-3, 0}, std::pair{1, 1}, std::pair{7, 2}})
    {
        SCOPED_TRACE(stored);
        WriteSettings("", "[Sound]\nActive=0\n[Radar]\nZoom=" + std::to_string(stored) + "\n");
        FlushPrivateProfileCache();
        // The setting is read in Init, so each case writes the file first and then starts a new
        // radar; the old one is destroyed before that.
        m_Radar.reset();
        DRadar& radar = MakeRadar();
        ASSERT_TRUE(radar.Init(nullptr));
        EXPECT_EQ(radar.GetZoom(), zoom);
    }
}

// Without a device the map texture cannot be made: the radar says so and runs without it.
TEST_F(DRadarTest, AFailedMapTextureLeavesTheRadarRunningWithoutItsMap)
{
    CGraphicCore graphics;
    ASSERT_EQ(m_Core.GetGraphicCore(), nullptr);
    // The core only borrows this local object. The pointer is cleared at the end, after Shutdown
    // has taken the radar out of the view list and before the object goes out of scope.
    m_Core.m_GraphicCore = &graphics;
    DRadar& radar = MakeRadar();
    ASSERT_TRUE(radar.Init(nullptr));
    EXPECT_FALSE(radar.HasMapTexture());
    EXPECT_EQ(LogCount("The radar's map texture 128x128 could not be made"), 1u);
    EXPECT_TRUE(radar.IsRegistered());
    EXPECT_EQ(m_Core.GetGraphicCore()->GetViewCount(), 1u);
    radar.Refresh();
    radar.OnTick();
    // The radar keeps its pixels in memory of its own, 128 pixels of 4 bytes to a row, so the
    // pitch is known even without a texture.
    EXPECT_EQ(radar.GetRowPitch(), 512);
    radar.Shutdown();
    EXPECT_EQ(graphics.GetViewCount(), 0u);
    m_Core.m_GraphicCore = nullptr;
    // The two passes, Refresh and OnTick, each drew the map into that memory although there was no
    // texture to copy it to.
    EXPECT_EQ(LogCount("Map render time = "), 2u);
}

TEST_F(DRadarTest, TheCopyFollowsThePitchOfTheLock)
{
    std::vector<uint32_t> pixels(128 * 128);
    // Each pixel holds its own index, so a row copied to the wrong place shows up as a wrong
    // number.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(i) | 0xFF000000;
    // A row is 128 * 4 = 512 bytes, which leaves 128 bytes of padding. Row 1 must start at byte
    // 640 with pixel 128; a copy in one block would put pixel 160 there. The 0xAB filling shows
    // any write into the padding.
    constexpr int32_t c_Pitch = 640;
    std::vector<uint8_t> bits(size_t(c_Pitch) * 128, 0xAB);
    DRadar::CopyRows(pixels.data(), bits.data(), c_Pitch);
    for (int32_t row : {0, 1, 64, 127})
    {
        SCOPED_TRACE(row);
        uint32_t first = 0, last = 0;
        std::memcpy(&first, &bits[size_t(row) * c_Pitch], 4);
        std::memcpy(&last, &bits[size_t(row) * c_Pitch + 127 * 4], 4);
        EXPECT_EQ(first, pixels[size_t(row) * 128]);
        EXPECT_EQ(last, pixels[size_t(row) * 128 + 127]);
        EXPECT_EQ(bits[size_t(row) * c_Pitch + 512], 0xAB) << "the padding after the row is left alone";
        EXPECT_EQ(bits[size_t(row) * c_Pitch + c_Pitch - 1], 0xAB);
    }
}

// The outline's side edges get one length; its points stay on the map.
TEST_F(DRadarTest, TheOutlineHasEqualSideEdgesAndStaysOnTheMap)
{
    // The points run top left, top right, bottom right, bottom left, and the fifth repeats the
    // first to close the line. It is left empty here because EqualiseOutline fills it in, so the
    // side edges are 0 to 3 and 1 to 2.
    std::array<TRadarPoint, 5> p{{{40.f, 40.f}, {88.f, 40.f}, {100.f, 100.f}, {28.f, 100.f}, {}}};
    DRadar::EqualiseOutline(p);
    const auto length = [](const TRadarPoint& a, const TRadarPoint& b) {
        return std::hypot(a.m_U - b.m_U, a.m_V - b.m_V);
    };
    EXPECT_NEAR(length(p[0], p[3]), length(p[1], p[2]), 1e-3);
    EXPECT_FLOAT_EQ(p[2].m_U, 100.f) << "the bottom stays";
    EXPECT_FLOAT_EQ(p[4].m_U, p[0].m_U);
    EXPECT_FLOAT_EQ(p[4].m_V, p[0].m_V);

    // These points lie beyond the map on every side, as when the view stands near the radar's edge
    // or is larger than its area.
    std::array<TRadarPoint, 5> wide{{{-40.f, -10.f}, {300.f, -10.f}, {150.f, 200.f}, {-20.f, 200.f}, {}}};
    DRadar::EqualiseOutline(wide);
    for (const TRadarPoint& point : wide)
    {
        EXPECT_GE(point.m_U, 0.f);
        EXPECT_LE(point.m_U, 128.f);
        EXPECT_GE(point.m_V, 0.f);
        EXPECT_LE(point.m_V, 128.f);
    }

    // In the radar: the camera's trapezoid (40 cells wide at the top, 60 at the bottom).
    DRadar& radar = MakeRadar();
    radar.Refresh();
    const std::array<TRadarPoint, 5>& outline = radar.GetViewOutline();
    // The bottom edge is 60 cells wide around the middle pixel 64, so it runs from 34 to 94. The
    // top corners are not checked by value, since making the sides equal may move them.
    EXPECT_FLOAT_EQ(outline[3].m_U, 34.f);
    EXPECT_FLOAT_EQ(outline[2].m_U, 94.f);
    EXPECT_NEAR(length(outline[0], outline[3]), length(outline[1], outline[2]), 1e-3);
}

// The update pass follows the view once it is more than a quarter of the area away.
TEST_F(DRadarTest, TheRadarFollowsTheViewBeyondAQuarterOfItsArea)
{
    DRadar& radar = MakeRadar();
    radar.Refresh();
    EXPECT_EQ(radar.GetCenterLocation(), At(256, 256));
    // A quarter of 128 is 32, and the test is for more than that, so a view exactly 32 cells away
    // leaves the centre alone.
    m_Followed.SetCentre(At(256 + 32, 256 - 20));
    radar.Refresh();
    EXPECT_EQ(radar.GetCenterLocation(), At(256, 256)) << "32 cells is a quarter: the radar stays";
    m_Followed.SetCentre(At(256 + 33, 256 - 20));
    radar.Refresh();
    // One axis beyond the limit moves both. The view at (289, 236) is aligned down to multiples of
    // 16, which gives (288, 224), although y was only 20 cells away.
    EXPECT_EQ(radar.GetCenterLocation(), At(288, 224));
}

TEST_F(DRadarTest, MarkersAgeWithTicksUnlessLockedOrFrozen)
{
    DRadar& radar = MakeRadar();
    radar.Refresh();
    radar.AddMarker(At(260, 260), u"a", u"a", 4, false, DRadar::c_OrdinaryLifetime, false, false);
    radar.AddMarker(At(270, 260), u"frozen", u"frozen", 6, false, DRadar::c_OrdinaryLifetime, false, true);
    ASSERT_EQ(radar.GetMarkers().size(), 8u);
    // An ordinary marker lives 15 ticks, so 14 leave it one. The checks that follow start from
    // this last tick, where a single unwanted ageing would remove the marker.
    Tick(radar, 14);
    ASSERT_NE(FindMarker(radar, u"a"), nullptr);
    EXPECT_EQ(FindMarker(radar, u"a")->m_Lifetime, 1);
    // With the LockMarker button pressed nothing ages.
    radar.SetMarkersLocked(true);
    Tick(radar, 5);
    EXPECT_EQ(FindMarker(radar, u"a")->m_Lifetime, 1);
    radar.SetMarkersLocked(false);
    // Passes without a tick do not age either.
    radar.Refresh();
    EXPECT_EQ(FindMarker(radar, u"a")->m_Lifetime, 1);
    Tick(radar, 1);
    EXPECT_EQ(FindMarker(radar, u"a"), nullptr) << "expired";
    // Twice an ordinary lifetime: the frozen marker must come through with its lifetime untouched,
    // not just unexpired.
    Tick(radar, 30);
    ASSERT_NE(FindMarker(radar, u"frozen"), nullptr);
    EXPECT_EQ(FindMarker(radar, u"frozen")->m_Lifetime, DRadar::c_OrdinaryLifetime);
    // Used markers move to the front of the array.
    EXPECT_EQ(radar.GetMarkers()[0]->m_Text, u"frozen");
}

TEST_F(DRadarTest, ANinthMarkerGrowsTheArrayBy8)
{
    DRadar& radar = MakeRadar();
    radar.Refresh();
    for (int i = 0; i < 8; ++i)
        radar.AddMarker(At(250 + i, 250), u"m", u"m", 4, false, DRadar::c_OrdinaryLifetime, false, false);
    EXPECT_EQ(radar.GetMarkers().size(), 8u);
    radar.AddMarker(At(330, 330), u"ninth", u"ninth", 5, false, DRadar::c_OrdinaryLifetime, false, false);
    ASSERT_EQ(radar.GetMarkers().size(), 16u);
    // The first eight are all in use, so the new marker takes the first place of the added half.
    // The earlier markers keep their places when the array grows.
    DRadarMarker* ninth = radar.GetMarkers()[8];
    EXPECT_EQ(ninth->m_Text, u"ninth");
    EXPECT_EQ(ninth->GetBackColor(), 0xFF9E0B0Eu);
    EXPECT_EQ(ninth->GetHelpText(), u"ninth");
    EXPECT_EQ(ninth->GetParent(), &radar);
    EXPECT_TRUE(ninth->IsVisible());
    // (330, 330) is beyond the area's right and bottom edges: the arrow at the corner.
    EXPECT_EQ(ninth->GetRect().m_Left, 128 - ninth->m_Width);
    EXPECT_FALSE(ninth->m_Inside);
}

// Space centres the view on the last marker's world-map place; with none it does nothing.
TEST_F(DRadarTest, CenterOnLastMarkerWalksUpToTheWorldMap)
{
    DRadar& radar = MakeRadar();
    EXPECT_FALSE(radar.CenterOnLastMarker()) << "no marker yet";
    EXPECT_TRUE(m_Followed.Asked().empty());
    // CenterOnLastMarker walks up from the marker's map until it meets an element of type 83, the
    // world map's type. The fixture's map takes that type for this test and gets type 1 back at
    // the end.
    m_Map->SetType(83);
    radar.AddMarker(At(300, 310), u"m", u"m", 4, false, DRadar::c_OrdinaryLifetime, false, false);
    EXPECT_TRUE(radar.CenterOnLastMarker());
    ASSERT_EQ(m_Followed.Asked().size(), 1u);
    EXPECT_EQ(m_Followed.Asked()[0], At(300, 310));
    // A stationary marker is not the last marker.
    radar.AddMarker(At(100, 100), u"c", u"c", 1, true, DRadar::c_StationaryLifetime, false, false);
    EXPECT_TRUE(radar.CenterOnLastMarker());
    EXPECT_EQ(m_Followed.Asked().back(), At(300, 310));
    // A marker on a map that stands nowhere reaches no world map.
    CBaseElement* cave = Make<CBaseElement>(0x4100);
    cave->SetType(1);
    radar.AddMarker(CMapLocation(cave, 5, 5), u"m", u"m", 4, false, DRadar::c_OrdinaryLifetime, false, false);
    // The cave's marker is now the last one. The walk from it fails and does not fall back to the
    // earlier marker at (300, 310), so the view is not asked again.
    EXPECT_FALSE(radar.CenterOnLastMarker());
    EXPECT_EQ(m_Followed.Asked().size(), 2u);
    m_Map->SetType(1);
}

TEST_F(DRadarTest, ClicksCentreTheViewOrGoToTheClickModes)
{
    DRadar& radar = MakeRadar();
    radar.SetCenterLocation(At(c_Centre, c_Centre));
    std::vector<std::pair<char, CMapLocation>> calls;
    int32_t mode = 0;
    TRadarActions actions;
    // The radar asks for the mode at each click, so changing the local variable is enough to
    // switch between the cases below.
    actions.m_ClickMode = [&] { return mode; };
    actions.m_WorldLeftClick = [&](const CMapLocation& where) { calls.emplace_back('L', where); };
    actions.m_WorldRightClick = [&](const CMapLocation& where) { calls.emplace_back('R', where); };
    DRadar::SetActions(actions);
    (void)radar.OnLButtonDown(0, 64, 32);
    ASSERT_EQ(m_Followed.Asked().size(), 1u);
    EXPECT_EQ(m_Followed.Asked()[0], At(256, 224)) << "no click mode: the view centres there";
    for (int32_t m : {1, 2})
    {
        mode = m;
        (void)radar.OnLButtonDown(0, 0, 0);
    }
    (void)radar.OnRButtonUp(0, 127, 127);
    // The actions hold references to mode and calls, so they are removed as soon as the clicks are
    // done.
    DRadar::SetActions(TRadarActions{});
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::make_pair('L', At(192, 192)));
    EXPECT_EQ(calls[1].first, 'L');
    // The right click goes to the world whatever the mode is; here mode is still 2 from the loop.
    // Pixel 127 is cell 192 + 127 = 319.
    EXPECT_EQ(calls[2], std::make_pair('R', At(319, 319)));
    EXPECT_EQ(m_Followed.Asked().size(), 1u) << "a click mode takes the click instead";
}

// The back's buttons: zooming in stops at 2, zooming out of 0 opens the map page and stays.
TEST_F(DRadarTest, TheZoomButtonsStepAndTheFarthestZoomOpensTheMapPage)
{
    auto owned = std::make_unique<DRadarBack>();
    DRadarBack& back = *owned;
    const TGfxRect rect{868, 34, 1020, 200};
    (void)back.Create(u"Radar Back", DS_VISIBLE | DS_ENABLED, &rect, nullptr, 0);
    DRadar* radar = back.GetRadar();
    ASSERT_NE(radar, nullptr);
    radar->SetFollowedView(&m_Followed);
    int pages = 0, signals = 0, resets = 0;
    TRadarActions actions;
    actions.m_OpenMapPage = [&] { ++pages; };
    actions.m_StartSignalMode = [&] { ++signals; };
    actions.m_ResetAction = [&] { ++resets; };
    DRadar::SetActions(actions);
    struct TStep
    {
        const char* m_Name;
        DWnd* m_Button;
        int32_t m_Zoom;
        int m_Pages;
    };
    // The radar starts at zoom 1. One step in reaches 2 and the next changes nothing; two steps
    // out reach 0, and only the third opens the map page. Each step relies on the zoom the one
    // before it left.
    const TStep steps[] = {
        {"in", back.GetZoomIn(), 2, 0},
        {"in at 2", back.GetZoomIn(), 2, 0},
        {"out", back.GetZoomOut(), 1, 0},
        {"out", back.GetZoomOut(), 0, 0},
        {"out at 0", back.GetZoomOut(), 0, 1},
    };
    for (const TStep& s : steps)
    {
        SCOPED_TRACE(s.m_Name);
        back.OnNotify(s.m_Button, 2, 0);
        EXPECT_EQ(radar->GetZoom(), s.m_Zoom);
        EXPECT_EQ(pages, s.m_Pages);
    }
    // The first press starts the signal mode and the second leaves it through the reset action, so
    // each action is counted once after the two.
    back.OnNotify(back.GetMarkPlayer(), 2, 0);
    EXPECT_TRUE(back.IsMarkPlayerPressed());
    back.OnNotify(back.GetMarkPlayer(), 2, 0);
    EXPECT_EQ(signals, 1);
    EXPECT_EQ(resets, 1);
    back.OnNotify(back.GetLockMarker(), 2, 0);
    EXPECT_TRUE(back.IsLockMarkerPressed());
    ASSERT_NE(back.GetMarkersList(), nullptr);
    back.OnNotify(back.GetMarkersButton(), 2, 0);
    EXPECT_TRUE(back.GetMarkersList()->IsVisible());
    EXPECT_TRUE(back.IsMarkersPressed());
    back.OnNotify(back.GetMarkersButton(), 2, 0);
    EXPECT_FALSE(back.GetMarkersList()->IsVisible());
    DRadar::SetActions(TRadarActions{});
    // Without the controller the list has no parent to free it.
    DMarker* list = back.GetMarkersList();
    owned.reset();
    delete list;
}

// The graphics thread's passes against the interface thread's markers and clicks. Fixed
// counts bound the cost on a loaded machine; the actions are paced by the passes so the two
// overlap, through a relaxed counter that orders nothing for the race detector.
TEST_F(DRadarTest, UpdatePassesAgainstMarkersAndClicksTwoThreads)
{
    DRadar& radar = MakeRadar();
    Fill(256, 256, true, Word(40, 5, c_Tick));
    Place(0x5001, 40, m_Client, 262, 262);
    constexpr int c_Actions = 64;
    constexpr int c_ActionsPerPass = 4;
    // 64 actions at 4 to a pass need 16 passes. The graphics thread runs at least these, and up to
    // 32 if the actions take longer, so the two loops end whatever the scheduling.
    constexpr int c_MinPasses = c_Actions / c_ActionsPerPass;
    constexpr int c_MaxPasses = 2 * c_MinPasses;
    std::atomic<int> passes{0};
    std::atomic<bool> graphicsDone{false};
    std::atomic<bool> done{false};
    std::thread graphics([&] {
        for (int i = 0; i < c_MaxPasses && (i < c_MinPasses || !done.load()); ++i)
        {
            radar.OnTick();
            radar.Render(0.1f);
            // Every third pass moves the view to 256, 296 or 336. A step of 40 cells is more than
            // a quarter of the area at zoom 1, so the radar's centre moves while the other thread
            // is clicking.
            if (i % 3 == 0)
                m_Followed.SetCentre(At(256 + (i % 9 / 3) * 40, 256));
            passes.store(i + 1, std::memory_order_relaxed);
        }
        graphicsDone.store(true, std::memory_order_relaxed);
    });
    for (int i = 0; i < c_Actions; ++i)
    {
        // Each group of actions waits for the pass before it, so the next pass runs beside it.
        while (passes.load(std::memory_order_relaxed) < i / c_ActionsPerPass &&
               !graphicsDone.load(std::memory_order_relaxed))
            std::this_thread::yield();
        // The kinds go round from 4 to 7 and every fifth marker is frozen. Frozen ones do not age,
        // so free and used places mix while the array is growing and being sorted.
        radar.AddMarker(At(200 + i, 250), u"m", u"m", 4 + i % 4, false, DRadar::c_OrdinaryLifetime, false,
                        i % 5 == 0);
        (void)radar.OnLButtonDown(0, (i * 2) % 128, 64);
        (void)radar.OnRButtonUp(0, 64, (i * 2) % 128);
        // The zoom changes at actions 0, 16, 32 and 48, to 0, 1, 2 and 0 again, which puts a
        // change of the area across in among the passes.
        if (i % 16 == 0)
            radar.SetZoom(i / 16 % 3);
    }
    done.store(true);
    graphics.join();
    EXPECT_GE(passes.load(), c_MinPasses);
    CCriticalSectionLock hold(radar.GetLock());
    // How many markers are left depends on how the threads met, so only what holds for every order
    // is checked: the array exists and has grown in steps of eight.
    EXPECT_GE(radar.GetMarkers().size(), 8u);
    EXPECT_EQ(radar.GetMarkers().size() % 8, 0u);
}

// The window set's "Radar Back" from the sample definitions: the controller's notices and
// map signals become markers; space with no marker does nothing.
TEST_F(DRadarTest, TheControllersNoticesAndSignalsBecomeMarkers)
{
    ASSERT_TRUE(StartWithSampleWindows(false));
    auto* back = dynamic_cast<DRadarBack*>(m_Controller->CreateWndFromDat(u"Radar Back", nullptr, 0));
    ASSERT_NE(back, nullptr);
    DRadar* radar = back->GetRadar();
    ASSERT_NE(radar, nullptr);
    EXPECT_EQ(radar->GetName(), u"Radar Window");
    ASSERT_NE(back->GetMarkersList(), nullptr);
    EXPECT_EQ(back->GetMarkersList()->GetParent(), m_Controller->GetGameDesktop()) << "a window of its own";
    radar->SetFollowedView(&m_Followed);
    m_Controller->SetRadarBack(back);
    EXPECT_EQ(m_Controller->GetRadar(), radar);
    EXPECT_FALSE(m_Controller->CenterOnLastRadarMarker()) << "space without a marker";
    EXPECT_TRUE(m_Followed.Asked().empty());
    radar->Refresh();

    m_Controller->SetNoticeLimits(0, 0);
    m_Controller->ShowElementNotice(At(260, 270), 7, u"under attack");
    CMsg* signal = CMsg_new(CMsg::c_HeaderSize + 62, 131, 1);
    ASSERT_NE(signal, nullptr);
    signal->GetBody()[20] = 3;
    m_Controller->OnChatSignal(*signal);
    // The test made the message and frees it itself; OnChatSignal only reads it. The 3 in byte 20
    // of the body comes out as signal kind 4 below.
    CMsg_delete(signal);
    ASSERT_EQ(m_Controller->GetLastSignalKind(), 4);

    // The sticky buttons of the definitions: LockMarker's state reaches the radar, the click
    // modes press and release MarkPlayer.
    auto* lock = dynamic_cast<DButton*>(back->GetLockMarker());
    auto* markPlayer = dynamic_cast<DButton*>(back->GetMarkPlayer());
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(markPlayer, nullptr);
    (void)lock->OnLButtonDown(0, 0, 0);
    EXPECT_TRUE(back->IsLockMarkerPressed());
    (void)lock->OnLButtonDown(0, 0, 0);
    EXPECT_FALSE(back->IsLockMarkerPressed()) << "a second press releases it";
    // Here the press does not come from the button: the controller changes the mode, and the
    // button must follow it down and up again.
    m_Controller->StartSignalMode();
    EXPECT_TRUE(markPlayer->IsDown());
    m_Controller->ResetAction();
    EXPECT_FALSE(markPlayer->IsDown());
    // In the marker mode a click on the radar places the user's marker there.
    m_Controller->StartMarkerMode();
    (void)radar->OnLButtonDown(0, radar->GetScreenRect(false).m_Left + 64, radar->GetScreenRect(false).m_Top + 64);
    EXPECT_EQ(m_Controller->GetClickMode(), 0) << "the mode ends with the marker";

    // Held to the end of the test, since the pointers collected below are read until then.
    CCriticalSectionLock hold(radar->GetLock());
    ASSERT_EQ(radar->GetMarkers().size(), 8u);
    std::vector<DRadarMarker*> used;
    for (DRadarMarker* marker : radar->GetMarkers())
        if (marker->IsInUse())
            used.push_back(marker);
    // One marker each from the notice, the signal and the click in the marker mode.
    ASSERT_EQ(used.size(), 3u);
    const auto byKind = [&](int32_t kind) -> DRadarMarker* {
        for (DRadarMarker* marker : used)
            if (marker->m_Kind == kind)
                return marker;
        return nullptr;
    };
    ASSERT_NE(byKind(7), nullptr);
    EXPECT_EQ(byKind(7)->m_Location, At(260, 270));
    EXPECT_EQ(byKind(7)->m_Text, u"under attack");
    EXPECT_EQ(byKind(7)->m_Lifetime, DRadar::c_OrdinaryLifetime);
    EXPECT_EQ(byKind(7)->GetName(), u"Radar Marker") << "made from its definition";
    ASSERT_NE(byKind(4), nullptr);
    EXPECT_EQ(byKind(4)->GetBackColor(), 0xFF00FFFFu);
    int users = 0;
    // The signal and the user's marker are both of kind 4, so the place tells them apart: the
    // click was 64 pixels into the radar on both axes, which is its centre.
    for (DRadarMarker* marker : used)
        users += marker->m_Kind == 4 && marker->m_Location == radar->GetCenterLocation() ? 1 : 0;
    EXPECT_EQ(users, 1) << "the user's marker at the radar's middle";
}

// What the engine relies on: the radar registers with the graphics core at Init, renders at
// 15 frames a second, is ticked once per new server tick (its markers age), and is gone
// from the core after Shutdown.
TEST_F(DRadarTest, TheGraphicsCoreTicksAndRendersTheRadar)
{
    // The core gets the test's own clock and timer, so frames and server ticks come only when the
    // test moves them.
    CGraphicCore graphics(&m_Clock, m_Core.GetTimer());
    m_Core.m_GraphicCore = &graphics;
    DRadar& radar = MakeRadar();
    ASSERT_TRUE(radar.Init(nullptr));
    EXPECT_EQ(graphics.GetViewCount(), 1u);
    EXPECT_EQ(radar.GetMaxFPS(), 15);
    EXPECT_EQ(radar.GetFrameEvent(), nullptr);
    radar.AddMarker(At(260, 260), u"m", u"m", 4, false, DRadar::c_OrdinaryLifetime, false, false);
    const auto lifetime = [&] {
        CCriticalSectionLock hold(radar.GetLock());
        return radar.GetMarkers()[0]->m_Lifetime;
    };
    uint32_t report = 0;
    // Counted here so that any map drawn earlier does not disturb the comparison at the end.
    const size_t renders = LogCount("Map render time = ");
    for (uint32_t tick = 1; tick <= 3; ++tick)
    {
        SCOPED_TRACE(tick);
        m_Core.GetTimer()->SetCurrentTimeTick(tick);
        // At 15 frames a second a frame lasts about 66.7 ms, so 70 makes the next one due. The new
        // tick is set before the pass, which is what makes the pass age the marker as well as
        // render.
        m_Clock.Advance(70);
        (void)graphics.GraphicsPass(report);
        EXPECT_EQ(lifetime(), DRadar::c_OrdinaryLifetime - int32_t(tick)) << "one tick, one lifetime";
    }
    // No new tick: rendered, not aged, and the map is not drawn again.
    m_Clock.Advance(70);
    (void)graphics.GraphicsPass(report);
    EXPECT_EQ(lifetime(), DRadar::c_OrdinaryLifetime - 3);
    // Three ticks drew the map three times; the fourth pass had a frame due but no new tick, so it
    // added none.
    EXPECT_EQ(LogCount("Map render time = "), renders + 3);
    // Shutdown comes while the core still points at this graphics object, which the radar has to
    // leave before it is destroyed.
    radar.Shutdown();
    EXPECT_EQ(graphics.GetViewCount(), 0u);
    m_Core.m_GraphicCore = nullptr;
}
