/*
 * Computes where each interface picture lies in the MMI textures. WindowPieces, IconPieces and
 * LoginPieces build named piece lists, mostly through Shelf, which sets items side by side;
 * GetMmiPieces builds them once and FindMmiPiece searches them by name. Icon sheets are kept apart
 * as a table of grids from which GetMmiIconRect computes single cells. Positions are set by hand
 * and nothing checks for overlaps or the texture's edge, so a resized item means working out its
 * shelf and those below again.
 */
#include "tools/assetgen/MmiAtlas.h"

#include <cstdio>

namespace
{
// Indexed by TMmiTexture, so the rows must stay in the order of that enum.
constexpr TMmiTextureInfo c_Textures[mtCount] = {
    {"MmiWnd.dds", 1024, 1024},
    {"MmiIcons.dds", 1024, 1024},
    {"MmiElementPics.dds", 512, 512},
    {"login_back.dds", 512, 512},
};

// The position is the m_Look number the painter receives, and the word is the end of the piece's
// name, so both order and spelling matter.
constexpr const char* c_Looks[4] = {"Normal", "Pressed", "Over", "Disabled"};

// One entry of a shelf, which Shelf expands into m_Count pieces of the same size, paint and glyph.
struct TItem
{
    std::string m_Name;
    int32_t m_Width;
    int32_t m_Height;
    TMmiPaint m_Paint;
    // Used by single items only; the pieces of a numbered row take their number instead, and
    // button looks get 0.
    int32_t m_Index = 0;
    TMmiGlyph m_Glyph = mgNone;
    int32_t m_Count = 1;  // 4 for the looks of a button, n for a numbered row
    bool m_Looks = false;
};

TItem One(std::string name, int32_t w, int32_t h, TMmiPaint paint, int32_t index = 0, TMmiGlyph glyph = mgNone)
{
    return TItem{std::move(name), w, h, paint, index, glyph, 1, false};
}

// The count of 4 must match c_Looks, which Shelf indexes with it.
TItem Looks(std::string name, int32_t w, int32_t h, TMmiPaint paint, TMmiGlyph glyph = mgNone)
{
    return TItem{std::move(name), w, h, paint, 0, glyph, 4, true};
}

// "<name> 0" .. "<name> n-1", the index running with the number.
TItem Row(std::string name, int32_t count, int32_t w, int32_t h, TMmiPaint paint, TMmiGlyph glyph = mgNone)
{
    // With a count of 1 the name would get no number, because Shelf numbers only counts above 1.
    return TItem{std::move(name), w, h, paint, 0, glyph, count, false};
}

// Lays the items out left to right from `left` at `top`, each followed by its gutter.
void Shelf(std::vector<TMmiPiece>& out, int32_t left, int32_t top, const std::vector<TItem>& items)
{
    // Runs on across items and their copies. With Button (96 wide) first at 501, "Button Over" is
    // copy 2 and starts at 501 + 2 * 97 = 695.
    int32_t x = left;
    for (const TItem& item : items)
        for (int32_t i = 0; i < item.m_Count; ++i)
        {
            TMmiPiece piece;
            if (item.m_Looks)
                piece.m_Name = item.m_Name + " " + c_Looks[i];
            else if (item.m_Count > 1)
                piece.m_Name = item.m_Name + " " + std::to_string(i);
            else
                piece.m_Name = item.m_Name;
            // All items share the top edge, so the tallest one decides where the next shelf may
            // start.
            piece.m_Rect = TMmiRect{x, top, x + item.m_Width, top + item.m_Height};
            piece.m_Paint = item.m_Paint;
            piece.m_Look = item.m_Looks ? i : 0;
            // Looks are told apart by m_Look and rows by m_Index, never both.
            piece.m_Index = item.m_Count > 1 && !item.m_Looks ? i : item.m_Index;
            piece.m_Glyph = item.m_Glyph;
            out.push_back(piece);
            // The extra pixel is the gutter on the right.
            x += item.m_Width + 1;
        }
}

// Each shelf's top leaves room for the tallest item above it plus a gutter row. The shelf at 437
// holds 28-pixel buttons, so the next one starts at 466. Making an item taller than its neighbours
// moves everything below.
std::vector<TMmiPiece> WindowPieces()
{
    std::vector<TMmiPiece> p;
    // The developer windows take this fixed rectangle of the window picture as their back.
    p.push_back(TMmiPiece{"Developer Panel", TMmiRect{5, 45, 500, 400}, mpPanel});
    // Beside it, x from 501.
    Shelf(p, 501, 0,
          {One("Panel Dark", 64, 128, mpPanel, 0), One("Panel Light", 64, 128, mpPanel, 1),
           One("Panel Glass", 64, 128, mpGlass, 0), One("Chat Middle", 64, 128, mpGlass, 1),
           One("Header", 256, 51, mpHeader)});
    // The panels above are 128 high, so their gutter is row 128 and this shelf clears it.
    Shelf(p, 501, 130,
          {One("Chat Top", 128, 32, mpChatTop), One("Command Bar", 128, 32, mpBar),
           One("Title Plate", 128, 24, mpPlate), One("Block", 64, 64, mpBlock)});
    Shelf(p, 501, 196,
          {One("Logo", 128, 80, mpLogo), One("Tree Card", 48, 80, mpCard, 0), One("Tree Small Card", 40, 39, mpCard, 1),
           One("Input Field", 128, 24, mpField), One("Thumb Vertical", 16, 64, mpThumbV),
           One("Track Vertical", 16, 64, mpTrackV)});
    Shelf(p, 501, 278,
          {One("Bar Back", 128, 12, mpTrough), One("Bar Fill", 128, 12, mpFill),
           One("Slider Back", 128, 24, mpSliderTrack), One("Slider Knob", 12, 20, mpKnob),
           One("Thumb Horizontal", 64, 16, mpThumbH)});
    // Four buttons take 4 * 97 = 388 pixels, so the horizontal track begins at 889.
    Shelf(p, 501, 304, {Looks("Button", 96, 24, mpButton), One("Track Horizontal", 64, 16, mpTrackH)});
    Shelf(p, 501, 330, {Looks("Tab", 94, 24, mpTab), Looks("Check", 20, 20, mpCheck)});
    // Nearly full: the sixteen pieces and their gutters end at 997 of 1024.
    Shelf(p, 501, 356,
          {Looks("Chat Tab", 48, 18, mpTab), Looks("Square", 24, 24, mpGlyphButton, mgNone),
           Looks("Add", 24, 24, mpGlyphButton, mgPlus), Looks("Remove", 24, 24, mpGlyphButton, mgMinus)});
    Shelf(p, 501, 382,
          {Row("Sun", 7, 24, 24, mpSun), Looks("Close", 16, 16, mpGlyphButton, mgClose),
           Looks("Arrow Up", 16, 16, mpGlyphButton, mgArrowUp), Looks("Arrow Down", 16, 16, mpGlyphButton, mgArrowDown),
           Looks("Arrow Left", 16, 16, mpGlyphButton, mgArrowLeft)});
    // Below it, the whole width.
    Shelf(p, 0, 408,
          {Looks("Big Button", 128, 28, mpButton), Looks("Move", 28, 28, mpGlyphButton, mgMove),
           Looks("Attack", 28, 28, mpGlyphButton, mgSword), Looks("Defend", 28, 28, mpGlyphButton, mgShield),
           Looks("Hold", 28, 28, mpGlyphButton, mgHand)});
    Shelf(p, 0, 437,
          {Looks("Trade", 28, 28, mpGlyphButton, mgCoin), Looks("Zoom In", 24, 24, mpGlyphButton, mgZoomIn),
           Looks("Zoom Out", 24, 24, mpGlyphButton, mgZoomOut), Looks("Lock", 24, 24, mpGlyphButton, mgLock),
           Looks("Mark Player", 24, 24, mpGlyphButton, mgFlag), Looks("Markers", 24, 24, mpGlyphButton, mgList),
           Looks("Options", 24, 24, mpGlyphButton, mgGear), Looks("Help", 24, 24, mpGlyphButton, mgQuestion),
           Looks("Player Info", 24, 24, mpGlyphButton, mgPerson)});
    // Ends at 944 with its last gutter. Another set of four 20-pixel looks would need 84 more and
    // reach 1028, past the texture's 1024; "Filter Peace" is on the next shelf.
    Shelf(p, 0, 466,
          {Looks("Group Mode", 24, 24, mpGlyphButton, mgGroup),
           Looks("Arrow Right", 16, 16, mpGlyphButton, mgArrowRight), Looks("Minus", 12, 12, mpGlyphButton, mgMinus),
           Looks("Plus", 12, 12, mpGlyphButton, mgPlus), Looks("Formation", 20, 20, mpGlyphButton, mgFormation),
           Looks("Sort Leadership", 20, 20, mpGlyphButton, mgStar), Looks("Sort Race", 20, 20, mpGlyphButton, mgRace),
           Looks("Sort Life", 20, 20, mpGlyphButton, mgHeart), Looks("Filter Cities", 20, 20, mpGlyphButton, mgCity),
           Looks("Filter Clan", 20, 20, mpGlyphButton, mgClan), Looks("Filter War", 20, 20, mpGlyphButton, mgWar),
           Looks("Filter Neutral", 20, 20, mpGlyphButton, mgNeutral)});
    Shelf(p, 0, 491,
          {Looks("Filter Peace", 20, 20, mpGlyphButton, mgPeace), Row("Big Rank", 4, 16, 16, mpRank),
           Row("Tree Formation", 4, 16, 16, mpTreeIcon, mgFormation), Row("Tree Duty", 4, 16, 16, mpTreeIcon, mgShield),
           Row("Tree Rank", 4, 8, 8, mpRank), Row("Tree Diplomacy", 10, 16, 16, mpDiplomacy),
           One("Tree Trade", 16, 16, mpTreeIcon, 0, mgCoin), Row("Radar Arrow", 9, 16, 16, mpRadarArrow),
           One("City Marker", 8, 8, mpDot), One("Sign Injured", 12, 12, mpSign, 0, mgCross),
           One("Sign Sanctuary", 12, 12, mpSign, 1, mgHouse), One("Sign Level", 12, 12, mpSign, 2, mgLevel),
           One("Sign Promote", 12, 12, mpSign, 3, mgStar), One("Sign Ally", 12, 12, mpSign, 4, mgShield),
           One("Sign Trade", 12, 12, mpSign, 5, mgCoin), One("Auto Mark", 9, 9, mpSign, 6, mgLoop)});
    // The tallest items here are 88 high, which puts the separators below at 601.
    Shelf(p, 0, 512,
          {One("Highlight", 48, 48, mpHighlight, 0), One("Alert Frame", 48, 48, mpHighlight, 1),
           Row("Diplomacy State", 5, 48, 48, mpDiplomacyState), Looks("Side Tab", 14, 88, mpSideTab),
           One("Vertical Separator", 4, 88, mpSeparator, 2), One("Skin Top", 256, 24, mpSkin, 0),
           One("Skin Bottom", 256, 24, mpSkin, 1)});
    // The index selects the kind of separator; the vertical one on the shelf above has index 2.
    Shelf(p, 0, 601, {One("Separator", 256, 4, mpSeparator, 0), One("Thin Separator", 256, 2, mpSeparator, 1)});
    // The rank marks again where icon sheet 6 has them in the icon picture, so a window that
    // cuts sheet 6 from this picture finds them too.
    for (int32_t i = 0; i < 4; ++i)
    {
        TMmiPiece mark;
        mark.m_Name = "Rank Mark " + std::to_string(i);
        // Taken from the sheet table rather than written out, so the copy follows if sheet 6
        // moves. Mark 2 is at x 32 to 47, y 626 to 641.
        mark.m_Rect = GetMmiIconRect(6, i);
        mark.m_Paint = mpRank;
        mark.m_Index = i;
        p.push_back(mark);
    }
    // y 661 to 697: the banner strip (below).
    Shelf(p, 0, 700, {One("Development Icons", 36, 315, mpStrip, 0), One("Population Icons", 36, 315, mpStrip, 1)});
    // IconPieces adds the same banners at the same rectangles, so a banner number cuts the same
    // place from either texture.
    for (int32_t k = 0; k < c_MmiBannerCount; ++k)
    {
        TMmiPiece banner;
        banner.m_Name = "Banner " + std::to_string(k);
        banner.m_Rect = GetMmiBannerRect(k);
        banner.m_Paint = mpBanner;
        banner.m_Index = k;
        p.push_back(banner);
    }
    return p;
}

// Lists only what lies outside the icon grids: the mode pictures and the banners. The cells of the
// sheets are described by c_Sheets and do not appear as pieces here.
std::vector<TMmiPiece> IconPieces()
{
    std::vector<TMmiPiece> p;
    // Pictures of the AI marker panels' mode buttons, after the last sheet's row.
    int32_t x = 288;
    // Runs parallel to `names` below: entry i of both describes one picture, so they must be
    // changed together.
    const TMmiGlyph modes[11] = {mgSword, mgShield, mgPath, mgSleep, mgFlag, mgClock,
                                 mgTimer, mgLoop, mgTimer, mgTarget, mgFlagEnd};
    const char* names[11] = {"Ai Command 0", "Ai Command 1", "Ai Command 2", "Ai Command 3", "Ai Start 0", "Ai Start 1",
                             "Ai Start 2", "Ai End 0", "Ai End 1", "Ai End 2", "Ai End 3"};
    for (int32_t i = 0; i < 11; ++i)
    {
        TMmiPiece piece;
        piece.m_Name = names[i];
        piece.m_Rect = TMmiRect{x, 626, x + 32, 658};
        piece.m_Paint = mpAiMode;
        // Counts through all three groups, so "Ai End 0" has index 7, not 0.
        piece.m_Index = i;
        piece.m_Glyph = modes[i];
        p.push_back(piece);
        // 32 pixels and a gap of two. The last picture ends at 660, and the bottom edge at 658
        // stays above the banners at 661.
        x += 34;
    }
    for (int32_t k = 0; k < c_MmiBannerCount; ++k)
    {
        TMmiPiece banner;
        banner.m_Name = "Banner " + std::to_string(k);
        banner.m_Rect = GetMmiBannerRect(k);
        banner.m_Paint = mpBanner;
        banner.m_Index = k;
        p.push_back(banner);
    }
    return p;
}

std::vector<TMmiPiece> LoginPieces()
{
    std::vector<TMmiPiece> p;
    TMmiPiece back{"Login Background", TMmiRect{0, 0, 512, 384}, mpLoginBack};
    // Lies below the 384 rows of the background, with 8 rows between them.
    TMmiPiece field{"Login Field", TMmiRect{0, 392, 256, 424}, mpLoginField};
    p.push_back(back);
    p.push_back(field);
    return p;
}

// Sheet layouts: cell size, start row, cells per row, rows. Sheets 0 to 3 are the unit
// icons at the tree's four icon sizes (normal, subordinate, small, dragged); icon 51 of
// each is the dead unit's.
const TMmiIconSheet c_Sheets[c_MmiIconSheets] = {
    {mtIcons, 39, 43, 0, 25, 3, mgPerson},    // 0 units: tree lines, multiple selection
    {mtIcons, 31, 35, 132, 32, 2, mgPerson},  // 1 subordinate units
    {mtIcons, 23, 23, 204, 42, 2, mgPerson},  // 2 small tree lines
    {mtIcons, 37, 37, 252, 26, 2, mgPerson},  // 3 fighting elements: drag, sanctuary
    {mtIcons, 31, 31, 328, 32, 2, mgCoin},    // 4 items, resources, equipment
    {mtIcons, 31, 31, 392, 32, 2, mgStar},    // 5 skills of the academium list
    {mtIcons, 15, 15, 626, 16, 1, mgLevel},   // 6 rank marks
    {mtIcons, 31, 31, 456, 32, 2, mgStar},    // 7 unit skills
    {mtIcons, 21, 21, 520, 46, 1, mgTarget},  // 8 avatar powers
    {mtPictures, 63, 63, 0, 8, 8, mgPerson},  // 9 element pictures
    {mtIcons, 15, 15, 542, 64, 1, mgEye},     // 10 effects
    {mtIcons, 35, 35, 558, 28, 1, mgFlag},    // 11 banners
    {mtIcons, 31, 31, 594, 32, 1, mgCity},    // 12 city attributes
};
}  // namespace

// The value is used as an index unchecked, so mtCount must not be passed.
const TMmiTextureInfo& GetMmiTextureInfo(TMmiTexture texture)
{
    return c_Textures[texture];
}

// The lists are built on the first call, for all textures at once, and live until the program
// ends, so references and pointers into them stay valid.
const std::vector<TMmiPiece>& GetMmiPieces(TMmiTexture texture)
{
    // In enum order. The element pictures have an empty list because that texture is described by
    // sheet 9 alone.
    static const std::vector<TMmiPiece> s_Pieces[mtCount] = {WindowPieces(), IconPieces(), {}, LoginPieces()};
    return s_Pieces[texture];
}

// Compares whole names, so a button needs its look: "Button Normal" is found, "Button" is not. The
// pointer belongs to the static list and must not be freed.
const TMmiPiece* FindMmiPiece(TMmiTexture texture, const std::string& name)
{
    for (const TMmiPiece& piece : GetMmiPieces(texture))
        if (piece.m_Name == name)
            return &piece;
    return nullptr;
}

// In the table each start row follows from the sheet above it in the same texture: sheet 0 has 3
// rows of 43 + 1 pixels, so sheet 1 starts at 132. Sheet 6 is the exception in order, as it comes
// after sheet 12 at 626. `sheet` must be 0 to 12.
const TMmiIconSheet& GetMmiIconSheet(int32_t sheet)
{
    return c_Sheets[sheet];
}

// Icons run left to right, then down. Icon 51 of sheet 0 is in column 1 of row 2 (25 per row), so
// left is 1 * 40 = 40 and top is 2 * 44 = 88. The number is not held to the sheet's row count: a
// larger n gives a rectangle in whatever lies below.
TMmiRect GetMmiIconRect(int32_t sheet, int32_t n)
{
    const TMmiIconSheet& s = c_Sheets[sheet];
    const int32_t left = (n % s.m_PerRow) * (s.m_CellWidth + 1);
    const int32_t top = s.m_StartRow + (n / s.m_PerRow) * (s.m_CellHeight + 1);
    return TMmiRect{left, top, left + s.m_CellWidth, top + s.m_CellHeight};
}

// The cell size goes out twice, as bmpWidth and bmpHeight and again as Width and Height. The
// texture, row count and glyph are not part of the text.
std::string FormatMmiIconSheet(int32_t sheet)
{
    const TMmiIconSheet& s = c_Sheets[sheet];
    // Large enough for any values: the fixed text is 67 characters and six 32-bit numbers need at
    // most 66.
    char text[160];
    std::snprintf(text, sizeof text, "bmpWidth=%d bmpHeight=%d bmpStartHeight=%d bmpIconsPerRow=%d Width=%d Height=%d",
                  s.m_CellWidth, s.m_CellHeight, s.m_StartRow, s.m_PerRow, s.m_CellWidth, s.m_CellHeight);
    return text;
}

// Takes a number from 0, so a caller with banner numbers from 1 subtracts one first. Numbers past
// the strip wrap round: index 16 gives the rectangle of index 0, at x 1. A negative index would
// give a negative x.
TMmiRect GetMmiBannerRect(int32_t index)
{
    const int32_t x = (index % c_MmiBannerCount) * 36 + 1;
    return TMmiRect{x, 661, x + 36, 697};
}
