#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Where every picture of the interface lies in the MMI textures. The picture generator
// draws from these tables and the window definitions take their texture rectangles from
// them, so the two cannot drift apart. Rectangles are texture pixels, right and bottom
// exclusive; every piece keeps a one-pixel gutter on its right and bottom that repeats
// its edge, because the window quads sample half a texel past the right and bottom.

enum TMmiTexture
{
    mtWindow,    // "MmiWnd.dds": frames, buttons, bars, signs
    mtIcons,     // "MmiIcons.dds": the icon sheets
    mtPictures,  // "MmiElementPics.dds": the element pictures (sheet 9)
    mtLogin,     // "login_back.dds": the login background
    mtCount
};

struct TMmiTextureInfo
{
    const char* m_File;
    uint32_t m_Width;
    uint32_t m_Height;
};

const TMmiTextureInfo& GetMmiTextureInfo(TMmiTexture texture);

struct TMmiRect
{
    int32_t m_Left = 0;
    int32_t m_Top = 0;
    int32_t m_Right = 0;
    int32_t m_Bottom = 0;

    int32_t Width() const { return m_Right - m_Left; }
    int32_t Height() const { return m_Bottom - m_Top; }
};

// How a piece is drawn; the painter in AssetMmi.cpp knows each.
enum TMmiPaint
{
    mpPanel,        // vertical gradient, the body of a window
    mpGlass,        // translucent dark
    mpHeader,       // the top bar with its chat column (see the header's section)
    mpChatTop,      // translucent with a gold top edge
    mpBlock,        // inset block with a thin frame
    mpBar,          // horizontal bar of a strip window
    mpPlate,        // title plate
    mpLogo,         // an emblem without letters
    mpCard,         // a unit card of the tree
    mpField,        // input field
    mpTrough,       // status bar and slider trough
    mpFill,         // status bar fill, white to grey (tinted by the bar's colour)
    mpSliderTrack,  // groove of a slider
    mpKnob,         // slider knob
    mpThumbV,
    mpThumbH,
    mpTrackV,
    mpTrackH,
    mpButton,  // bevelled text button; m_Look 0 normal, 1 pressed, 2 over, 3 disabled
    mpTab,
    mpCheck,           // check box; pressed shows the mark
    mpGlyphButton,     // square button with a glyph (m_Glyph)
    mpSun,             // sun of colour m_Index
    mpRank,            // rank tier m_Index
    mpRadarArrow,      // direction template m_Index (0 inside, 1 left, 2 top left, ... 8 bottom left)
    mpDot,             // small white diamond
    mpSign,            // small sign: glyph m_Glyph on a disc of colour m_Index
    mpTreeIcon,        // small white glyph m_Glyph on dark
    mpDiplomacy,       // diplomacy level m_Index (0 war ... 4 alliance, 5..9 the same, dimmed)
    mpDiplomacyState,  // state picture m_Index (0 war ... 4 alliance)
    mpHighlight,       // glowing frame with a clear centre, colour m_Index (0 gold, 1 red)
    mpSideTab,         // vertical expand tab
    mpSeparator,       // gold line
    mpSkin,            // decorative strip of the help and marker windows
    mpStrip,           // seven icons 45 pixels apart (m_Index 0 development, 1 population)
    mpBanner,          // banner m_Index
    mpAiMode,          // AI marker mode picture (m_Glyph)
    mpLoginBack,       // the login background
    mpLoginField,      // field frame drawn on the login background's spare strip
};

enum TMmiGlyph
{
    mgNone,
    mgClose,
    mgMinus,
    mgPlus,
    mgArrowUp,
    mgArrowDown,
    mgArrowLeft,
    mgArrowRight,
    mgZoomIn,
    mgZoomOut,
    mgLock,
    mgFlag,
    mgList,
    mgGear,
    mgQuestion,
    mgPerson,
    mgGroup,
    mgMove,
    mgSword,
    mgShield,
    mgHand,
    mgCoin,
    mgFormation,
    mgStar,
    mgRace,
    mgHeart,
    mgCity,
    mgClan,
    mgWar,
    mgNeutral,
    mgPeace,
    mgCross,
    mgHouse,
    mgLevel,
    mgPath,
    mgSleep,
    mgClock,
    mgTimer,
    mgTarget,
    mgFlagEnd,
    mgLoop,
    mgEye,
};

struct TMmiPiece
{
    std::string m_Name;
    TMmiRect m_Rect;
    TMmiPaint m_Paint = mpPanel;
    int32_t m_Look = 0;
    int32_t m_Index = 0;
    TMmiGlyph m_Glyph = mgNone;
};

// The pieces of one texture in drawing order. Button-like pieces come as four looks named
// "<name> Normal", "<name> Pressed", "<name> Over" and "<name> Disabled".
const std::vector<TMmiPiece>& GetMmiPieces(TMmiTexture texture);
// Null when the texture has no piece of that name.
const TMmiPiece* FindMmiPiece(TMmiTexture texture, const std::string& name);

// The thirteen icon sheets of MMI/MMI.dat ("IconType0" .. "IconType12"): cells of the given
// size, one pixel apart (the resource manager's fixed gap), from the start row on.
struct TMmiIconSheet
{
    TMmiTexture m_Texture;
    int32_t m_CellWidth;
    int32_t m_CellHeight;
    int32_t m_StartRow;
    int32_t m_PerRow;
    int32_t m_Rows;
    TMmiGlyph m_Glyph;  // what each cell shows beside its number
};

constexpr int32_t c_MmiIconSheets = 13;
const TMmiIconSheet& GetMmiIconSheet(int32_t sheet);
// The cell of icon n, as the resource manager computes it.
TMmiRect GetMmiIconRect(int32_t sheet, int32_t n);
// The "IconType%d" value of MMI/MMI.dat for the sheet.
std::string FormatMmiIconSheet(int32_t sheet);

// The banner strip the tree lines cut by number: banner b (1 based) at
// x = ((b - 1) mod count) * 36 + 1, y 661 to 697, in the texture the banner window uses.
constexpr int32_t c_MmiBannerCount = 16;
TMmiRect GetMmiBannerRect(int32_t index);
