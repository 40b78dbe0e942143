/*
 * Builds a table of interface windows in memory and writes it out as the ini-style text
 * MMIWnd.dat. BuildSections passes one CFile through the screen functions in turn; each adds
 * sections to it and fills them through the chained CSection handle that Add returns. Picture
 * rectangles are looked up by piece name, so the numbers in the text follow the drawn pictures,
 * and a contradiction in the table aborts the run through Fail. GetMmiWindowSections builds the
 * table on its first call and keeps it, FormatMmiWindowFile turns it into text in the order the
 * sections were added, and GenerateMmiWindowFile writes that text to a folder.
 */
#include "tools/assetgen/AssetMmiWindows.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include "platform/files/CPathResolver.h"

namespace
{
// The position of each bit is also the index of its name in c_FlagNames: CLIP is 0x200, bit 9, and
// c_FlagNames[9] is "DS_CLIPALPHA". A value moved here without moving its name would write the
// wrong word into the file.
enum : uint32_t
{
    RT = 0x1,      // DS_RENDERTARGET
    VIS = 0x2,     // DS_VISIBLE
    ALPHA = 0x4,   // DS_ALPHABLENDT
    NOTEX = 0x8,   // DS_NOTEXTURE
    EN = 0x10,     // DS_ENABLED
    TEXT = 0x20,   // DS_SHOWTEXT
    R2T = 0x40,    // DS_REND2TEXTR
    FX = 0x80,     // DS_EFFECTS
    BACK = 0x100,  // DS_SHOWBACK
    CLIP = 0x200,  // DS_CLIPALPHA
};

// Indexed by bit number, so the order is part of the meaning. The last five names, bits 10 to 14,
// have no constant above because the sections here do not set them, but GetMmiFlagName still
// returns them. The length 15 is repeated as a limit in FlagsText and GetMmiFlagName, and the
// three must change together.
constexpr const char* c_FlagNames[15] = {
    "DS_RENDERTARGET",
    "DS_VISIBLE",
    "DS_ALPHABLENDT",
    "DS_NOTEXTURE",
    "DS_ENABLED",
    "DS_SHOWTEXT",
    "DS_REND2TEXTR",
    "DS_EFFECTS",
    "DS_SHOWBACK",
    "DS_CLIPALPHA",
    "DS_BLINKING",
    "DS_DIFFUSEADD",
    "DS_DIFFUSEMULT",
    "DS_NOALPHAWRITE",
    "DS_NOALPHATEST",
};

// The flag sets the sample uses. A top-level window is a composed panel: it draws itself
// and its DS_REND2TEXTR children into the MMI texture and that region to the screen.
// Children that move on their own (thumbs, knobs, markers) draw straight to the screen.
constexpr uint32_t fPanel = RT | R2T | VIS | EN | BACK;
// fPanel without DS_VISIBLE, for panels that the file does not mark as visible.
constexpr uint32_t fPanelHidden = RT | R2T | EN | BACK;
// The hidden panel set with DS_EFFECTS added.
constexpr uint32_t fDialog = RT | R2T | EN | BACK | FX;
// Has no DS_RENDERTARGET, so a window with this set is seen only as part of a composed parent.
constexpr uint32_t fChild = R2T | VIS | EN | BACK;
// Leaves out DS_ENABLED, unlike fChild, and adds blending: used for icons, separators and other
// pictures that are not controls.
constexpr uint32_t fPicture = R2T | VIS | BACK | ALPHA;
// fPicture without DS_VISIBLE. It is used for highlights, signs and frames, several of which share
// one rectangle and would cover each other if all were marked visible.
constexpr uint32_t fOverlay = R2T | BACK | ALPHA;
// fChild with text. Input boxes use it as well as buttons.
constexpr uint32_t fButton = R2T | VIS | EN | BACK | TEXT;
// Without DS_SHOWBACK no picture rectangle is used, so sections with this set need no Tex call.
constexpr uint32_t fLabel = R2T | VIS | TEXT;
constexpr uint32_t fBar = R2T | VIS | BACK;
// DS_RENDERTARGET without DS_REND2TEXTR: the window goes straight to the screen and is not drawn
// into its parent's panel.
constexpr uint32_t fDirect = RT | VIS | EN | BACK;
constexpr uint32_t fDirectLabel = RT | VIS | TEXT;
// DS_NOTEXTURE takes the place of a picture here, so the section carries no texNormal rectangle.
constexpr uint32_t fLine = R2T | VIS | EN | BACK | NOTEX;

// These layout strings go into the textPosition key unchanged, with the same "|" separator that
// the flags line uses.
constexpr const char* c_Centre = "DT_CENTER|DT_VCENTER";
constexpr const char* c_Left = "DT_LEFT|DT_VCENTER";
constexpr const char* c_Right = "DT_RIGHT|DT_VCENTER";
constexpr const char* c_Wrap = "DT_CENTER|DT_VCENTER|DT_WORDBREAK";
constexpr const char* c_WrapLeft = "DT_LEFT|DT_TOP|DT_WORDBREAK";

// Stops the program on a mistake in the table itself, such as a repeated name or an unknown
// picture piece. The table is built before the output file is opened for writing, so an abort here
// leaves an existing MMIWnd.dat as it was. Because the function does not return, callers can use a
// checked pointer on the following line.
[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "assetgen: %s\n", what.c_str());
    std::abort();
}

// A light handle to one section owned by a CFile. Each setter changes that section and returns the
// handle, so calls can be chained, and a copy of the handle still refers to the same section.
// Flags and Comment replace the earlier value, Key refuses a repeated key, and location and
// texture entries are appended. The handle must not be used after its CFile is gone.
class CSection
{
public:
    explicit CSection(TMmiSection& section) : m_Section(section) {}

    // Replaces the whole set instead of adding to it, which lets a caller override what a helper
    // chose: "Header Chat All" gets fButton from Button and then fButton | ALPHA from its own
    // call. m_HasFlags keeps "no flags line" apart from "flags of zero", so a section that never
    // comes here is written without the key.
    CSection& Flags(uint32_t flags)
    {
        m_Section.m_Flags = flags;
        m_Section.m_HasFlags = true;
        return *this;
    }
    CSection& Rel(int32_t rel) { return Location("loc_rel", rel); }
    // The text is written after a single "; " on one line, so it must not contain a line break;
    // the rest would land in the file outside the comment.
    CSection& Comment(const std::string& text)
    {
        m_Section.m_Comment = text;
        return *this;
    }
    // Negative left and top count from the parent's right and bottom; right and bottom of 0
    // or below give the parent's width or height plus the value plus 1.
    CSection& Loc(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        // The four edges are appended without a check for earlier ones, so Loc belongs once in a
        // chain and is not combined with LocSize.
        return Location("loc_left", left)
            .Location("loc_top", top)
            .Location("loc_right", right)
            .Location("loc_bottom", bottom);
    }
    // Writes width and height in place of right and bottom. The reader uses these keys when right
    // or bottom is missing, which is why a section gets either this form or Loc.
    CSection& LocSize(int32_t left, int32_t top, int32_t width, int32_t height)
    {
        return Location("loc_left", left)
            .Location("loc_top", top)
            .Location("loc_width", width)
            .Location("loc_height", height);
    }
    CSection& Tex(const std::string& piece, TMmiTexture texture = mtWindow)
    {
        return Piece("texNormal", piece, texture);
    }
    // The four looks of a button: "<base> Normal", "Pressed", "Over", "Disabled".
    CSection& Looks(const std::string& base)
    {
        // All four pieces must exist in the window picture: "Arrow Up" needs "Arrow Up Normal",
        // "Arrow Up Pressed", "Arrow Up Over" and "Arrow Up Disabled", and a missing one aborts.
        // Buttons with a single picture call Tex instead.
        return Piece("texNormal", base + " Normal", mtWindow)
            .Piece("texPressed", base + " Pressed", mtWindow)
            .Piece("texOver", base + " Over", mtWindow)
            .Piece("texDisabled", base + " Disabled", mtWindow);
    }
    // The sheet number decides both the texture and the size of the rectangle, so icon sections do
    // not name a texture themselves; n picks the cell in that sheet.
    CSection& Icon(int32_t sheet, int32_t n)
    {
        return Rect("texNormal", GetMmiIconSheet(sheet).m_Texture, GetMmiIconRect(sheet, n));
    }
    // The file format has no key for the texture: the code that creates the window passes one for
    // the whole section. Rectangles from two textures could therefore not be told apart by the
    // reader, and mixing them aborts. The first rectangle sets the texture, so the comparison is
    // skipped while the list is still empty.
    CSection& Rect(const char* key, TMmiTexture texture, const TMmiRect& rect)
    {
        if (!m_Section.m_TextureRects.empty() && m_Section.m_Texture != texture)
            Fail(m_Section.m_Name + " mixes textures");
        m_Section.m_Texture = texture;
        m_Section.m_TextureRects.emplace_back(key, rect);
        return *this;
    }
    CSection& Text(const std::string& key) { return Key("text", key); }
    CSection& Hint(const std::string& key) { return Key("hint", key); }
    CSection& Format(const char* layout) { return Key("textPosition", layout); }
    CSection& Font(const char* font) { return Key("font", font); }
    // A repeated key aborts, unlike a repeated Flags call. Helpers already use some keys: Label
    // and Button set textPosition, so a label with another layout has to pass it as the last
    // argument of Label, and a Format call chained after it would stop the run. TextButton uses up
    // the text key in the same way.
    CSection& Key(const std::string& key, const std::string& value)
    {
        for (const auto& existing : m_Section.m_Keys)
            if (existing.first == key)
                Fail(m_Section.m_Name + " sets " + key + " twice");
        m_Section.m_Keys.emplace_back(key, value);
        return *this;
    }
    // Numbers are stored as decimal text. For a literal 0, as in Key("scroll_axis", 0), this
    // overload is the exact match, so the 0 is not taken as a null pointer for the string version.
    CSection& Key(const std::string& key, int32_t value) { return Key(key, std::to_string(value)); }
    // Stick mode with the second press releasing: the mode and check buttons.
    CSection& Sticky() { return Key("StickMode", 1).Key("AutoReleaseStick", 1); }

private:
    // Keeps the order of the calls, which is also the order in the file: with Rel before Loc,
    // loc_rel stands above loc_left.
    CSection& Location(const char* key, int32_t value)
    {
        m_Section.m_Location.emplace_back(key, value);
        return *this;
    }
    // Looks the piece up by name so that no atlas coordinates are typed into the table. A misspelt
    // name ends the generator here and does not reach the file as a wrong rectangle.
    CSection& Piece(const char* key, const std::string& name, TMmiTexture texture)
    {
        const TMmiPiece* piece = FindMmiPiece(texture, name);
        if (!piece)
            Fail(m_Section.m_Name + " names the missing picture piece " + name);
        return Rect(key, texture, piece->m_Rect);
    }

    TMmiSection& m_Section;
};

// Owns the sections of the whole file while they are being built. Add makes an empty section, and
// the other helpers are Add with the flags, layout and pictures that one kind of window usually
// needs; callers chain further setters onto the result for what differs.
class CFile
{
public:
    // The name becomes the [section] heading, so it must be unique across all the functions that
    // fill this file, and a second use aborts. Every new name is compared with all earlier ones,
    // which is cheap enough for a table of this size. Flags, location and pictures remain unset
    // until the returned handle sets them.
    CSection Add(const std::string& name, const char* type)
    {
        for (const TMmiSection& s : m_Sections)
            if (s.m_Name == name)
                Fail("section " + name + " twice");
        m_Sections.emplace_back();
        m_Sections.back().m_Name = name;
        m_Sections.back().m_Type = type;
        return CSection(m_Sections.back());
    }
    // A plain window that only lends its rectangle keys to the code that reads them.
    CSection Rect(const std::string& name) { return Add(name, "DWnd"); }
    // The layout is a parameter, not something to chain, because Format may be called once per
    // section.
    CSection Label(const std::string& name, int32_t l, int32_t t, int32_t r, int32_t b, const char* layout = c_Left)
    {
        return Add(name, "DLabel").Flags(fLabel).Loc(l, t, r, b).Format(layout);
    }
    // Sets no text. Buttons that show only a picture stop here, others chain Text or come through
    // TextButton.
    CSection Button(const std::string& name, int32_t l, int32_t t, int32_t r, int32_t b, const char* looks)
    {
        return Add(name, "DButton").Flags(fButton).Loc(l, t, r, b).Looks(looks).Format(c_Centre);
    }
    // The window's name serves as its text key too, so renaming such a button also changes which
    // text it asks for. Where the two differ, as in the content editor, Button is used with an
    // explicit Text.
    CSection TextButton(const std::string& name, int32_t l, int32_t t, int32_t r, int32_t b,
                        const char* looks = "Button")
    {
        return Button(name, l, t, r, b, looks).Text(name);
    }
    CSection Separator(const std::string& name, int32_t l, int32_t t, int32_t r, int32_t b,
                       const char* piece = "Separator")
    {
        return Add(name, "DWnd").Flags(fPicture).Loc(l, t, r, b).Tex(piece);
    }
    // One argument picks both the track picture and scroll_axis, so the two cannot disagree: 1 for
    // vertical, 0 for horizontal.
    CSection ScrollBar(const std::string& name, int32_t l, int32_t t, int32_t r, int32_t b, bool vertical)
    {
        return Add(name, "DScrollBar")
            .Flags(fChild)
            .Loc(l, t, r, b)
            .Tex(vertical ? "Track Vertical" : "Track Horizontal")
            .Key("scroll_axis", vertical ? 1 : 0);
    }
    // The same "Bar Fill" piece serves each bar; the colours make the difference. They are strings
    // copied into the file as they stand. A bar that should keep one colour at every level passes
    // it three times, as the sunpower bars do.
    CSection Bar(const std::string& name, int32_t l, int32_t t, int32_t r, int32_t b, const char* full,
                 const char* medium, const char* low)
    {
        return Add(name, "DStatusBar")
            .Flags(fBar)
            .Loc(l, t, r, b)
            .Tex("Bar Fill")
            .Key("colorFull", full)
            .Key("colorMed", medium)
            .Key("colorLow", low);
    }
    // A horizontal knob of fixed size, 12 x 20. The maximum is the largest left coordinate the
    // knob may take, not a number of steps. With left 170 and maximum 410 it travels 240 pixels,
    // and its right edge ends at 422, which leaves 4 pixels on both sides of a trough from 166 to
    // 426.
    CSection Slider(const std::string& name, int32_t left, int32_t top, int32_t maximum)
    {
        return Add(name, "DScroller")
            .Flags(fDirect)
            .LocSize(left, top, 12, 20)
            .Tex("Slider Knob")
            .Key("scroll_range", maximum)
            .Key("scroll_axis", 0);
    }

    // Copies the sections into a vector, and the CFile keeps its own. Handles returned earlier
    // still refer to the CFile's sections, so changes made through them afterwards do not reach
    // the copy.
    std::vector<TMmiSection> Take() { return std::vector<TMmiSection>(m_Sections.begin(), m_Sections.end()); }

private:
    // A deque because emplace_back at its end leaves references to existing elements valid. A
    // CSection holds such a reference, and with a vector the next Add could move the sections away
    // from under it.
    std::deque<TMmiSection> m_Sections;
};

// Screen layout (design size 1024 x 768, "General"):
//   game desktop: the top bar with the chat box below it (0..200 high, clear but for the bar
//   and the chat column, so clicks elsewhere reach the world), the radar top right, the unit
//   info column bottom right (name, panel, skills, inventory, command bar beside), the unit
//   tree along the bottom, the player list on the left, dialogs centred;
//   init desktop: the login window over the whole screen, the splash screen's two texts;
//   options desktop: the options window centred.

void General(CFile& f)
{
    // The design size that loc_rel scales from. Windows without loc_rel use their numbers as they
    // are.
    f.Rect("General").Loc(0, 0, 1024, 768);
    f.Add("Select Window", "DWnd").Flags(RT | BACK | NOTEX).Loc(0, 0, 3, 3);
    f.Add("Drag Drop Window", "DWnd")
        .Flags(RT | BACK | TEXT | ALPHA)
        .Loc(0, 0, 37, 37)
        .Icon(3, 0)
        .Format("DT_RIGHT|DT_BOTTOM")
        .Font("Bold");
    // 400 pixels wide and centred across the design width: (1024 - 400) / 2 = 312.
    f.Add("SysDlg Window", "DSysDlg").Flags(fDialog).Loc(312, 300, 712, 440).Tex("Panel Dark");
    f.Label("SysDlg Text", 14, 10, 386, 92, c_Wrap).Font("Bold");
    f.Button("SysDlg Button", 0, 104, 96, 128, "Button");
}

// Controls every dialog shares; rectangles count from the parent's right and bottom where
// the parents differ in size.
void Controls(CFile& f)
{
    // The arrows are 16 x 16 to fit the width of scroll bars such as "Marker Text Scroll", which
    // runs from 158 to 174.
    f.Button("ScrollBar Button Scroll Up", 0, 0, 16, 16, "Arrow Up").Key("AutoTimedClick", 1);
    f.Button("ScrollBar Button Scroll Down", 0, 0, 16, 16, "Arrow Down").Key("AutoTimedClick", 1);
    f.Button("ScrollBar Button Scroll Left", 0, 0, 16, 16, "Arrow Left").Key("AutoTimedClick", 1);
    f.Button("ScrollBar Button Scroll Right", 0, 0, 16, 16, "Arrow Right").Key("AutoTimedClick", 1);
    f.Add("ScrollBar Vertical Scroller", "DScroller")
        .Flags(fDirect)
        .Loc(0, 0, 16, 64)
        .Tex("Thumb Vertical")
        .Key("scroll_axis", 1)
        .Key("scroll_range", 0);
    f.Add("ScrollBar Horizontal Scroller", "DScroller")
        .Flags(fDirect)
        .Loc(0, 0, 64, 16)
        .Tex("Thumb Horizontal")
        .Key("scroll_axis", 0)
        .Key("scroll_range", 0);
    // Right edges of -3 mirror a left edge of 2. In a parent 592 wide, the right edge is 592 - 3 +
    // 1 = 590, so 2 pixels stay free on both sides.
    f.Separator("Dialog Box Seperator Top", 2, 40, -3, 44);
    // Measured from the bottom: in a parent 470 high it runs from 470 - 42 = 428 to 470 - 39 + 1 =
    // 432, so it is 4 pixels high like the top separator.
    f.Separator("Dialog Box Seperator Bottom", 2, -42, -3, -39);
    f.Separator("Dialog Box Seperator Title", 2, 20, -3, 22, "Thin Separator");
    // Ends one pixel before the "Dialog BuySell Scroller" begins: this one covers width - 23 to
    // width - 19, the scroller width - 18 to width - 2. Move them together.
    f.Separator("Info Dialog Scroll Seperator", -23, 23, -20, 336, "Vertical Separator");
    // In a parent of 592 x 470 this gives left 380 and right 592 - 117 + 1 = 476, top 441 and
    // bottom 465: a button of 96 x 24. Cancel then runs from 488 to 584, 12 pixels further right.
    f.TextButton("Dialog Box Ok", -212, -29, -117, -6);
    f.TextButton("Dialog Box Cancel", -104, -29, -9, -6);
    f.TextButton("Dialog Box Ok Big", 8, -33, 136, -6, "Big Button");
    f.Button("Dialog Box Left Btn", 0, 0, 16, 16, "Arrow Left").Key("AutoTimedClick", 1);
    f.Button("Dialog Box Right Btn", 0, 0, 16, 16, "Arrow Right").Key("AutoTimedClick", 1);
    f.ScrollBar("Dialog BuySell Scroller", -18, 23, -3, 336, true);
    f.Add("Unit Screen Highlight", "DWnd").Flags(fOverlay).Loc(0, 0, 31, 31).Tex("Highlight");
    f.Add("Dialog Equip Highlight", "DWnd").Flags(fOverlay).Loc(0, 0, 48, 80).Tex("Highlight");
    // An edge of -1 means the full size of the parent (width - 1 + 1), so 0, 0, -1, -1 covers the
    // parent whatever its size. The tree highlight and alert frames use the same form.
    f.Add("Info Diplomacy State Highlight", "DWnd").Flags(fOverlay).Loc(0, 0, -1, -1).Tex("Highlight");
    f.Add("Unit Screen Skill Auto", "DWnd").Flags(fOverlay).Loc(-10, 1, -2, 10).Tex("Auto Mark");
    // The loc keys here repeat the atlas rectangle of "Tab Normal", the same numbers as the
    // texNormal keys, so they are not a place on the screen.
    f.Rect("Options Tab Pos")
        .Loc(FindMmiPiece(mtWindow, "Tab Normal")->m_Rect.m_Left, FindMmiPiece(mtWindow, "Tab Normal")->m_Rect.m_Top,
             FindMmiPiece(mtWindow, "Tab Normal")->m_Rect.m_Right,
             FindMmiPiece(mtWindow, "Tab Normal")->m_Rect.m_Bottom)
        .Tex("Tab Normal");
    f.Add("Help Window Top Skin", "DWnd").Flags(fPicture).Loc(0, 0, -1, 24).Tex("Skin Top");
    f.Add("Help Window Bottom Skin", "DWnd").Flags(fPicture).Loc(0, -24, -1, -1).Tex("Skin Bottom");
    f.Separator("Help Seperator Title", 4, 26, -5, 30);
    // The two bars leave the corner of 16 x 16 at the bottom right free: this one stops at height
    // - 16, the horizontal one at width - 16.
    f.ScrollBar("WebView Vertical Scroller", -16, 0, -1, -17, true);
    f.ScrollBar("WebView Horizontal Scroller", 0, -16, -17, -1, false);
}

// The login window starts at 0, 0 and has the full design size, so the coordinates of its children
// read as screen positions. The rows are 34 pixels apart with tops at 296, 330, 364 and 398, the
// first being the direct server row, and a label and its field share the same top and bottom. The
// server version and status labels are written without DS_VISIBLE, unlike the client version.
void LoginDesktop(CFile& f)
{
    // The login window is the whole screen; its picture carries the panel the fields lie on.
    f.Add("MainDesktop dialogue", "DWndConnect")
        .Flags(fPanelHidden)
        .Rel(2)
        .Loc(0, 0, 1024, 768)
        .Tex("Login Background", mtLogin);
    f.Label("Connect Name Label", 300, 330, 452, 356, c_Right).Text("Connect Name Label").Font("Bold");
    f.Add("Connect Name Input", "DInputBox").Flags(fButton).Loc(462, 330, 692, 356).Tex("Input Field");
    f.Label("Connect Password Label", 300, 364, 452, 390, c_Right).Text("Connect Password Label").Font("Bold");
    f.Add("Connect Password Input", "DInputBox").Flags(fButton).Loc(462, 364, 692, 390).Tex("Input Field");
    // The check box is 20 pixels high and centred on its label's row, 398 to 424, with 3 pixels
    // above and below.
    f.Button("Connect Save btn", 462, 401, 482, 421, "Check").Sticky().Hint("Connect Save btn");
    f.Label("Connect Save Label", 490, 398, 740, 424).Text("Connect Save Label");
    f.TextButton("Connect Ok btn", 402, 450, 498, 474);
    f.TextButton("Connect Cancel btn", 526, 450, 622, 474);
    f.Add("Connect Client Version Label", "DValueLabel")
        .Flags(fLabel)
        .Loc(16, 714, 300, 734)
        .Format(c_Left)
        .Text("Connect Client Version Label")
        .Key("Indent", 130);
    f.Add("Connect Server Version Label", "DValueLabel")
        .Flags(R2T | TEXT)
        .Loc(16, 738, 300, 758)
        .Format(c_Left)
        .Text("Connect Server Version Label")
        .Key("Indent", 130);
    f.Add("Connect Server Status Label", "DValueLabel")
        .Flags(R2T | TEXT)
        .Loc(724, 738, 1008, 758)
        .Format(c_Left)
        .Text("Connect Server Status Label")
        .Key("Indent", 120);
    // Only with DemoDirectConnection: the direct server's address, on the login picture.
    f.Label("Connect DemoServerIP Label", 300, 296, 452, 322, c_Right).Text("Connect DemoServerIP Label").Font("Bold");
    f.Add("Connect DemoServerIP Input Back", "DWnd").Flags(fChild).Loc(460, 294, 694, 324).Tex("Login Field", mtLogin);
    // Has no DS_SHOWBACK and no picture of its own. The section before it draws the field from the
    // login picture, and this input lies inside with a border of 4 pixels at the sides and 3 at
    // top and bottom.
    f.Add("Connect DemoServerIP Input", "DInputBox").Flags(R2T | VIS | EN | TEXT).Loc(464, 297, 690, 321);
    // The splash screen is drawn straight to the screen, so are its texts.
    f.Add("Load Splash Message Of The Day", "DLabel")
        .Flags(fDirectLabel)
        .Loc(112, 596, 912, 676)
        .Format(c_Wrap)
        .Font("Bold");
    f.Add("Loading Data", "DLabel").Flags(fDirectLabel).Loc(112, 690, 912, 722).Format(c_Centre).Font("Big");
}

// The creation window has neither DS_RENDERTARGET nor DS_REND2TEXTR, so there is no composed panel
// for its children to be drawn into. Each control here therefore carries DS_RENDERTARGET itself.
// That is also why the Label and Button helpers are not used: they give DS_REND2TEXTR, and such a
// control would not be seen.
void AvatarCreation(CFile& f)
{
    // Drawn by its two pictured child windows, which the window builds itself.
    f.Add("CreateDesktop dialogue", "DWndCreate").Flags(VIS | EN).Rel(2).Loc(0, 0, 1024, 768);
    f.Add("Create Select Label", "DLabel")
        .Flags(fDirectLabel)
        .Loc(0, 0, 240, 30)
        .Format(c_Centre)
        .Font("Big")
        .Text("Create Select Label");
    f.Add("Create Back btn", "DButton")
        .Flags(fDirect | TEXT)
        .Loc(40, 700, 136, 724)
        .Looks("Button")
        .Format(c_Centre)
        .Text("Create Back btn");
    f.Add("Create Name Label", "DLabel")
        .Flags(fDirectLabel)
        .Loc(380, 560, 640, 584)
        .Format(c_Right)
        .Font("Bold")
        .Text("Create Name Label");
    f.Add("Create Name Input", "DInputBox").Flags(fDirect | TEXT).Loc(650, 560, 880, 584).Tex("Input Field");
    f.Add("Create btn", "DButton")
        .Flags(fDirect | TEXT)
        .Loc(650, 596, 746, 620)
        .Looks("Button")
        .Format(c_Centre)
        .Text("Create btn");
    f.Add("Create Creating Label", "DLabel")
        .Flags(RT | TEXT)
        .Loc(380, 632, 880, 656)
        .Format(c_Centre)
        .Text("Create Creating Label");
    f.Add("Create Error Label", "DLabel").Flags(RT | TEXT).Loc(380, 660, 880, 684).Format(c_Centre);
    f.Add("Create Unit List Label", "DLabel")
        .Flags(RT | TEXT)
        .Loc(380, 0, 640, 24)
        .Format(c_Left)
        .Font("Bold")
        .Text("Create Unit List Label");
}

// The bar's controls come first, then the chat box with its own parts. The header lies at 0, 0, so
// positions of its direct children equal screen positions, while those of the chat parts count
// from the chat box.
void Header(CFile& f)
{
    // 1024 x 204 over a quarter-size picture; clear (and so not hit) outside the bar and the
    // chat column, which the chat box grows into (it keeps its bottom, 202).
    f.Add("Header Window", "DHeader").Flags(fPanel | CLIP).Loc(0, 0, 1024, 204).Tex("Header");
    f.Button("Header Window Player Info Button", 4, 2, 28, 26, "Player Info").Hint("Header Window Player Info Button");
    // Has one picture, not four looks. It begins with "Sun 6"; the "Suncolor Pos" sections after
    // the bar's buttons hold the rectangles of "Sun 0" to "Sun 6".
    f.Add("Header Window Suncolor", "DButton")
        .Flags(fButton | ALPHA)
        .Loc(36, 2, 60, 26)
        .Tex("Sun 6")
        .Hint("Header Window Suncolor");
    f.Label("Header Window Time", 64, 2, 120, 26).Font("Bold");
    f.Button("Header Window Group Mode", 944, 2, 968, 26, "Group Mode").Sticky().Hint("Header Window Group Mode");
    f.Button("Header Window Help Button", 970, 2, 994, 26, "Help").Hint("Header Window Help Button");
    f.Button("Header Window Options", 996, 2, 1020, 26, "Options").Hint("Header Window Options");
    for (int32_t n = 0; n < 7; ++n)
        f.Rect("Header Window Suncolor Pos" + std::to_string(n)).Tex("Sun " + std::to_string(n));

    // The chat box and its parts; rectangles are the box's, from its top (mode 0: 62 high).
    f.Add("Header Window ChatBox", "DChatBox").Flags(R2T | VIS | EN).Loc(4, 140, 564, 202);
    // Lends only a rectangle. It shares left, right and bottom with the chat box above and starts
    // at 33 where that one starts at 140, so the box is 169 pixels high in place of 62.
    f.Rect("Header Window ChatBox Maximized").Loc(4, 33, 564, 202);
    f.Add("Header Top ChatBox", "DWnd").Flags(fChild).Loc(0, 0, 560, 62).Tex("Chat Top");
    f.Add("Header Mid ChatBox", "DWnd").Flags(fChild).Loc(0, 62, 560, 116).Tex("Chat Middle");
    f.Label("Header Window Chat Type", 398, 3, 518, 21).Font("Bold");
    f.Add("Header Window Chat", "DInputBox").Flags(fButton).Loc(9, 42, 376, 60).Tex("Input Field");
    f.ScrollBar("Header Window Chat Scroll", 380, 0, 396, 62, true);
    f.Button("Header ChatBox Enlarge Button", 522, 4, 538, 20, "Arrow Up").Hint("Header ChatBox Enlarge Button");
    f.Button("Header ChatBox Reduce Button", 541, 4, 557, 20, "Arrow Down").Hint("Header ChatBox Reduce Button");
    // The second Flags call replaces the set from Button to add blending. StickMode is set without
    // AutoReleaseStick, in contrast to Sticky(), because a tab should not come loose when it is
    // pressed a second time.
    f.Button("Header Chat All", 398, 22, 448, 40, "Chat Tab")
        .Flags(fButton | ALPHA)
        .Key("StickMode", 1)
        .Text("Header Chat All")
        .Font("Small");
    f.Button("Header Chat Friends", 451, 22, 502, 40, "Chat Tab")
        .Flags(fButton | ALPHA)
        .Key("StickMode", 1)
        .Text("Header Chat Friends")
        .Font("Small");
    f.Button("Header Chat Sys", 505, 22, 557, 40, "Chat Tab")
        .Flags(fButton | ALPHA)
        .Key("StickMode", 1)
        .Text("Header Chat Sys")
        .Font("Small");
    // Eight private tabs: two columns from this one, rows down to the box's height.
    f.Button("Header Chat Single", 398, 42, 476, 60, "Chat Tab")
        .Flags(fButton | ALPHA)
        .Key("StickMode", 1)
        .Text("Header Chat Single")
        .Font("Small");
}

// Three groups: the radar panel with its map and buttons, the markers, and the separate window
// that lists markers. The buttons are 24 pixels wide with a step of 28, from 8 to 144.
void Radar(CFile& f)
{
    f.Add("Radar Back", "DRadarBack").Flags(fPanel).Loc(868, 34, 1020, 200).Tex("Panel Dark");
    // Its own 128 x 128 map texture, drawn straight to the screen every frame.
    f.Add("Radar Window", "DRadar").Flags(fDirect).Loc(12, 6, 140, 134);
    // The index ties a name to its picture: entry 3, "Top", gives the section "Radar Marker Top"
    // with the piece "Radar Arrow 3". After "Inside" the order runs clockwise from the left, and
    // it must stay in step with the numbering of the pieces.
    const char* arrows[9] = {"Inside", "Left", "TopLeft", "Top", "TopRight",
                             "Right", "BottomRight", "Bottom", "BottomLeft"};
    // These sections set no flags and so have no flags line; they carry a size of 16 x 16 and a
    // picture.
    for (int32_t i = 0; i < 9; ++i)
        f.Add(std::string("Radar Marker ") + arrows[i], "DWnd")
            .Loc(0, 0, 16, 16)
            .Tex("Radar Arrow " + std::to_string(i));
    f.Add("Radar Marker", "DRadarMarker").Flags(RT | EN | BACK).Loc(0, 0, 12, 12).Tex("Radar Arrow 0");
    f.Add("Radar CityMarker", "DRadarMarker").Flags(RT | EN | BACK).Loc(0, 0, 8, 8).Tex("City Marker");
    f.Button("Radar Button Zoom In", 8, 138, 32, 162, "Zoom In").Hint("Radar Button Zoom In");
    f.Button("Radar Button Zoom Out", 36, 138, 60, 162, "Zoom Out").Hint("Radar Button Zoom Out");
    f.Button("Radar Button LockMarker", 64, 138, 88, 162, "Lock").Sticky().Hint("Radar Button LockMarker");
    f.Button("Radar Button MarkPlayer", 92, 138, 116, 162, "Mark Player").Sticky().Hint("Radar Button MarkPlayer");
    f.Button("Radar Button Markers", 120, 138, 144, 162, "Markers").Sticky().Hint("Radar Button Markers");

    // Stands to the left of the radar panel, its right edge at 864 and the radar's left edge at
    // 868.
    f.Add("Markers Window", "DMarker").Flags(fPanelHidden).Loc(688, 200, 864, 380).Tex("Panel Dark");
    f.Label("Marker Header", 8, 2, 168, 24, c_Centre).Text("Marker Header").Font("Bold");
    f.ScrollBar("Marker Text Scroll", 158, 32, 174, 157, true);
    // Placed from the right edge: this box covers width - 44 to width - 24 and the next width - 22
    // to width - 2, so both are 20 wide with 2 pixels between them.
    f.Button("Marker Line Freeze", -44, 2, -25, 22, "Check").Sticky().Hint("Marker Line Freeze");
    f.Button("Marker Line Hide", -22, 2, -3, 22, "Check").Sticky().Hint("Marker Line Hide");
}

// Describes the bar along the bottom, then one section for each kind of line and for the signs a
// line can carry, and last the player list. Many signs exist twice or three times because the
// large, medium and small lines need different sizes. Signs that share a rectangle are written
// without DS_VISIBLE.
void UnitTree(CFile& f)
{
    f.Add("Tree Unit Window", "DWndTree").Flags(fPanel).Loc(0, 672, 724, 768).Tex("Command Bar");
    f.Button("Tree Button Formation", 4, 4, 24, 24, "Formation").Sticky().Hint("Tree Button Formation");
    f.Button("Tree Button Sort Leadership", 4, 27, 24, 47, "Sort Leadership")
        .Sticky()
        .Hint("Tree Button Sort Leadership");
    f.Button("Tree Button Sort Race", 4, 50, 24, 70, "Sort Race").Sticky().Hint("Tree Button Sort Race");
    f.Button("Tree Button Sort Life", 4, 73, 24, 93, "Sort Life").Sticky().Hint("Tree Button Sort Life");
    // LineHeight equals the height of a card: the line windows below run from 10 to 90. If the
    // cards change size, this value has to follow.
    f.Add("Tree Content", "DTreeUnit")
        .Flags(R2T | VIS | EN)
        .Loc(30, 0, 714, 96)
        .Key("MaxLines", 50)
        .Key("LineHeight", 80);
    f.Separator("Tree Unit Right Margin", 716, 4, 720, 92, "Vertical Separator");

    // A full line (48 x 80), a double row of two small lines (40 x 39 each).
    f.Add("Tree Unit Line Window", "DTreeLineSingle").Flags(fChild).Loc(0, 10, 48, 90).Tex("Tree Card");
    // Carries no picture because the two small lines inside bring their own. Two of them at 39
    // pixels each take 78 of its 80 pixels of height.
    f.Add("Tree Unit Multi Line Window", "DTreeLineMulti").Flags(R2T | VIS | EN).Loc(0, 10, 40, 90);
    f.Add("Tree Unit Small Line Window", "DTreeLineSmall").Flags(fChild).Loc(0, 0, 40, 39).Tex("Tree Small Card");
    f.Add("Tree Highlight", "DWnd").Flags(fOverlay).Loc(0, 0, -1, -1).Tex("Highlight");
    // On a card 48 wide this is 34 to 46, the upper right corner. The sanctuary, injured and level
    // signs use exactly the same rectangle, so two of them shown together would cover each other.
    f.Add("Tree Line Promote", "DWnd").Flags(fOverlay).Loc(-14, 2, -3, 14).Tex("Sign Promote");
    f.Add("Tree Line Sanctuary", "DWnd").Flags(fOverlay).Loc(-14, 2, -3, 14).Tex("Sign Sanctuary");
    // The icon sheets 0, 1 and 2 belong to the three icon sizes: commander, subordinate and small
    // line.
    f.Add("Tree Line Icon Commander", "DWnd").Flags(fPicture).Loc(4, 2, 43, 45).Icon(0, 0);
    f.Add("Tree Line Icon Subordinate", "DWnd").Flags(fPicture).Loc(8, 4, 39, 39).Icon(1, 0);
    f.Add("Tree Line Icon Small", "DWnd").Flags(fPicture).Loc(2, 1, 25, 24).Icon(2, 0);
    f.Bar("Tree Line Life Bar", 3, 47, 45, 50, "0xFF30D040", "0xFFE0D030", "0xFFE03020");
    f.Bar("Tree Line Sunpower Bar", 3, 52, 45, 55, "0xFF3A8AF0", "0xFF3A8AF0", "0xFF3A8AF0");
    f.Bar("Tree Line Life Bar Small", 2, 27, 26, 30, "0xFF30D040", "0xFFE0D030", "0xFFE03020");
    f.Bar("Tree Line Sunpower Bar Small", 2, 32, 26, 35, "0xFF3A8AF0", "0xFF3A8AF0", "0xFF3A8AF0");
    f.Add("Tree Line Under Attack Window", "DWnd").Flags(fOverlay).Loc(0, 0, -1, -1).Tex("Alert Frame");
    f.Add("Tree Line Under Attack Window Med", "DWnd").Flags(fOverlay).Loc(4, 2, 43, 45).Tex("Alert Frame");
    f.Add("Tree Line Under Attack Window Small", "DWnd").Flags(fOverlay).Loc(0, 0, -1, -1).Tex("Alert Frame");
    f.Add("Tree Line Ally Window", "DWnd").Flags(fOverlay).Loc(1, 1, 13, 13).Tex("Sign Ally");
    f.Add("Tree Line Ally Window Small", "DWnd").Flags(fOverlay).Loc(1, 1, 9, 9).Tex("Sign Ally");
    f.Add("Tree Line Trade Wanted Window", "DWnd").Flags(fOverlay).Loc(34, 16, 46, 28).Tex("Sign Trade");
    f.Add("Tree Line Trade Wanted Window Med", "DWnd").Flags(fOverlay).Loc(32, 14, 44, 26).Tex("Sign Trade");
    f.Add("Tree Line Trade Wanted Window Small", "DWnd").Flags(fOverlay).Loc(28, 14, 38, 24).Tex("Sign Trade");
    f.Add("Tree Line Banner Icon", "DWnd").Flags(fOverlay).Loc(34, 30, 46, 42).Tex("Banner 0");
    f.Add("Tree Line Banner Icon Small", "DWnd").Flags(fOverlay).Loc(28, 26, 38, 36).Tex("Banner 0");
    f.Add("Tree Line Injured Sign", "DWnd").Flags(fOverlay).Loc(-14, 2, -3, 14).Tex("Sign Injured");
    f.Add("Tree Line Injured Sign Small", "DWnd").Flags(fOverlay).Loc(26, 2, 38, 14).Tex("Sign Injured");
    f.Add("Tree Line Level Sign", "DWnd").Flags(fOverlay).Loc(-14, 2, -3, 14).Tex("Sign Level");
    f.Add("Tree Line Level Sign Small", "DWnd").Flags(fOverlay).Loc(26, 2, 38, 14).Tex("Sign Level");
    f.Label("Tree Line Name Label", 1, 56, 47, 68, c_Centre).Font("Small");
    // Three ranks get a place on the card and the fourth only lends its picture. The places are 8
    // pixels wide, side by side: i = 0 gives 1 to 9, i = 1 gives 9 to 17 and i = 2 gives 17 to 25.
    // "Tree Line Rank3" is written with a texture rectangle but without flags or location.
    for (int32_t i = 0; i < 4; ++i)
    {
        CSection rank = f.Add("Tree Line Rank" + std::to_string(i), "DWnd").Tex("Tree Rank " + std::to_string(i));
        if (i < 3)
            rank.Flags(fOverlay).Loc(1 + 8 * i, 70, 9 + 8 * i, 78);
    }
    // Flags is called again to take DS_VISIBLE and DS_SHOWTEXT out of the button set. Collapse and
    // expand lie on the same rectangle, so neither is marked visible in the file. The formation
    // and group duty buttons share a place in the same way.
    f.Button("Tree Line Collapse Button", 36, 67, 48, 79, "Minus")
        .Flags(R2T | EN | BACK)
        .Hint("Tree Line Collapse Button");
    f.Button("Tree Line Expand Button", 36, 67, 48, 79, "Plus").Flags(R2T | EN | BACK).Hint("Tree Line Expand Button");
    f.Add("Tree Line Formation Button", "DButton").Flags(R2T | EN | BACK).Loc(25, 67, 36, 78).Tex("Tree Formation 0");
    f.Add("Tree Line GroupDuty Button", "DButton").Flags(R2T | EN | BACK).Loc(25, 67, 36, 78).Tex("Tree Duty 0");
    // Rectangles the unit tree reads for its lines' icons.
    for (int32_t i = 0; i < 4; ++i)
    {
        f.Rect("Tree Line Formation" + std::to_string(i)).Tex("Tree Formation " + std::to_string(i));
        f.Rect("Tree Line GroupDuty" + std::to_string(i)).Tex("Tree Duty " + std::to_string(i));
    }
    // The number at the end of the name selects the picture. The player line's diplomacy button
    // further down starts with piece 2 of this row.
    for (int32_t i = 0; i < 10; ++i)
        f.Rect("Tree Line Diplomacy" + std::to_string(i)).Tex("Tree Diplomacy " + std::to_string(i));
    f.Rect("Tree Unit Trade Dialog Def").Tex("Tree Trade");

    // The player list, a window of its own left of the world.
    f.Add("Tree Player Window", "DWnd").Flags(fPanel).Loc(4, 444, 188, 664).Tex("Panel Dark");
    f.Button("Tree Button Clan", 4, 4, 24, 24, "Filter Clan").Sticky().Hint("Tree Button Clan");
    f.Button("Tree Button Cities", 28, 4, 48, 24, "Filter Cities").Sticky().Hint("Tree Button Cities");
    f.Button("Tree Button Neutral", 52, 4, 72, 24, "Filter Neutral").Sticky().Hint("Tree Button Neutral");
    f.Button("Tree Button Peace", 76, 4, 96, 24, "Filter Peace").Sticky().Hint("Tree Button Peace");
    f.Button("Tree Button War", 100, 4, 120, 24, "Filter War").Sticky().Hint("Tree Button War");
    // Seven lines of 25 pixels need 175, and the list is 186 high. More lines or taller ones would
    // need a larger window.
    f.Add("List Players", "DListPlayers")
        .Flags(R2T | VIS | EN)
        .Loc(2, 30, 182, 216)
        .Key("MaxLines", 7)
        .Key("LineHeight", 25);
    // Drawn without a picture through DS_NOTEXTURE. Its height of 25 matches the LineHeight of the
    // list above.
    f.Add("Tree Unit Line Player", "DTreeLinePlayer").Flags(fLine).Loc(0, 0, 168, 25);
    f.Add("Tree Line Player Diplomacy", "DButton").Flags(fChild).Loc(3, 4, 19, 20).Tex("Tree Diplomacy 2");
    f.Label("Tree Line Player Name", 22, 0, 166, 25).Font("Small");
}

// Fills the column at the lower right with four windows of the same width, 878 to 1022: name (348
// to 384), panel (386 to 632), skills (636 to 672) and inventory (676 to 764). They are stacked
// closely, so making one taller means moving its neighbours. The command bar stands to the left of
// the inventory.
void InfoScreen(CFile& f)
{
    f.Add("Info Screen", "DInfoUnit").Flags(fPanelHidden).Loc(878, 386, 1022, 632).Tex("Panel Light");
    f.Add("Unit Screen Portrait", "DWnd").Flags(fChild).Loc(2, 2, 65, 65).Icon(9, 0);
    f.Add("Unit Screen Promote", "DButton")
        .Flags(R2T | EN | BACK | ALPHA)
        .Loc(49, 49, 61, 61)
        .Tex("Sign Promote")
        .Hint("Unit Screen Promote");
    // As with the ranks in the tree, three marks get a place, at y 4, 22 and 40, and the fourth
    // section lends only its picture.
    for (int32_t i = 0; i < 4; ++i)
    {
        CSection rank = f.Add("Unit Screen BigRank" + std::to_string(i), "DWnd").Tex("Big Rank " + std::to_string(i));
        if (i < 3)
            rank.Flags(fOverlay).Loc(68, 4 + 18 * i, 84, 20 + 18 * i);
    }
    // The load buttons and the skill buttons stay pressed while their action waits for a target.
    f.Button("Info Screen Add Button", 112, 26, 136, 50, "Add")
        .Flags(R2T | EN | BACK)
        .Hint("Info Screen Add Button")
        .Key("StickMode", 1);
    f.Button("Info Screen Remove Button", 112, 54, 136, 78, "Remove")
        .Flags(R2T | EN | BACK)
        .Hint("Info Screen Remove Button")
        .Key("StickMode", 1);
    f.Button("Info Screen Maximize Button", 120, 82, 136, 98, "Arrow Up").Hint("Info Screen Maximize Button");
    // Also the element dialog's close button.
    f.Button("Info Screen Minimize Button", -22, 4, -7, 20, "Close").Hint("Info Screen Minimize Button");
    f.Bar("Unit Screen Bar1", 2, 68, 104, 80, "0xFF30D040", "0xFFE0D030", "0xFFE03020");
    f.Bar("Unit Screen Bar2", 2, 82, 104, 94, "0xFF3A8AF0", "0xFF3A8AF0", "0xFF3A8AF0");
    f.Bar("Unit Screen Bar3", 2, 164, 104, 176, "0xFFB060E0", "0xFFB060E0", "0xFFB060E0");
    // Lies on the same rectangle as bar 2, so one of the two covers the other if both are shown.
    f.Bar("Unit Screen Bar4", 2, 82, 104, 94, "0xFFE09030", "0xFFE09030", "0xFFE09030");
    // These repeat the top edges of the four bars above, so that each label lies on its bar: i = 2
    // gives "Unit Screen Label Bar3" at 164 to 176. A bar that moves needs its entry changed here
    // too.
    const int32_t barTops[4] = {68, 82, 164, 82};
    for (int32_t i = 0; i < 4; ++i)
        f.Add("Unit Screen Label Bar" + std::to_string(i + 1), "DValueLabel")
            .Flags(fLabel)
            .Loc(4, barTops[i], 104, barTops[i] + 12)
            .Format(c_Left)
            .Key("Indent", 56);
    f.Label("Unit Screen Label ButtonA", 2, 180, 104, 196).Font("Bold");
    f.Bar("Info Multiple Life Bar", 2, 47, 40, 50, "0xFF30D040", "0xFFE0D030", "0xFFE03020");
    f.Bar("Info Multiple Sunpower Bar", 2, 52, 40, 55, "0xFF3A8AF0", "0xFF3A8AF0", "0xFF3A8AF0");

    // Siblings of the panel on the desktop, shown and hidden with it.
    f.Add("Info Name Window", "DWnd").Flags(fPanelHidden).Loc(878, 348, 1022, 384).Tex("Title Plate");
    f.Add("Unit Screen Name", "DInputBox").Flags(fButton).Loc(2, 6, 142, 26).Tex("Input Field").Format(c_Centre);
    f.Add("Info Skills Window", "DWnd").Flags(fPanelHidden).Loc(878, 636, 1022, 672).Tex("Panel Dark");
    // Four buttons of 31 pixels with a step of 35. The last one runs from 109 to 140, which leaves
    // 4 pixels to the right edge of the window, the same as on the left.
    for (int32_t i = 0; i < 4; ++i)
        f.Add("Unit Screen Skill Button" + std::to_string(i), "DButton")
            .Flags(fButton | ALPHA)
            .Loc(4 + 35 * i, 2, 35 + 35 * i, 33)
            .Icon(7, 0)
            .Format("DT_RIGHT|DT_BOTTOM")
            .Key("StickMode", 1);
    f.Add("Info Inventory Window", "DWnd").Flags(fPanelHidden).Loc(878, 676, 1022, 764).Tex("Panel Dark");
    f.Button("Info Inventory Expand Button", 0, 0, 14, 88, "Side Tab").Hint("Info Inventory Expand Button");
    f.Label("Info Inventory Name", 1, 2, 13, 86, c_Centre).Font("Small");
    // Two rows of three: i % 3 is the column and i / 3 the row, 34 pixels apart. For i = 4 this
    // gives column 1, row 1 and the rectangle 52, 38, 83, 69. The first column starts at 18 to
    // keep clear of the side tab, which takes 0 to 14.
    for (int32_t i = 0; i < 6; ++i)
        f.Add("Unit Screen A" + std::to_string(i), "DDragButton")
            .Flags(fButton | ALPHA)
            .Loc(18 + 34 * (i % 3), 4 + 34 * (i / 3), 49 + 34 * (i % 3), 35 + 34 * (i / 3))
            .Icon(4, 0)
            .Format("DT_RIGHT|DT_BOTTOM");

    // The unit command bar beside the inventory (its own background is cleared by the code).
    f.Add("Hive Unit Window", "DHiveUnit").Flags(fPanelHidden).Loc(730, 728, 874, 764).Tex("Command Bar");
    f.Button("Hive Unit Move Btn", 4, 4, 32, 32, "Move").Sticky().Hint("Hive Unit Move Btn");
    f.Button("Hive Unit Attack Btn", 34, 4, 62, 32, "Attack").Sticky().Hint("Hive Unit Attack Btn");
    // Has the same rectangle as the attack button, so the two are alternatives for one place.
    f.Button("Hive Unit Trade Btn", 34, 4, 62, 32, "Trade").Sticky().Hint("Hive Unit Trade Btn");
    f.Button("Hive Unit Defend Btn", 64, 4, 92, 32, "Defend").Sticky().Hint("Hive Unit Defend Btn");
    // The one command here without Sticky; the other four stay pressed until pressed again or
    // released.
    f.Button("Hive Unit Hold Btn", 94, 4, 122, 32, "Hold").Hint("Hive Unit Hold Btn");
}

// Opens to the left of the info column with the same top edge, 386, and a gap of 4 pixels. Inside
// it, the sub panels share one rectangle and take turns in it, none of them marked visible in the
// file. The rest of the function lists the contents of these panels, with positions counted from
// the panel and not from this window.
void ExpandedInfo(CFile& f)
{
    f.Add("Info Expanded Window", "DInfoExpanded").Flags(fPanelHidden).Loc(690, 386, 874, 646).Tex("Panel Dark");
    f.Separator("Info Expanded Seperator", 2, 20, 182, 22, "Thin Separator");
    f.Button("Info Expanded Expand Button", 168, 24, 182, 256, "Side Tab").Hint("Info Expanded Expand Button");
    f.Label("Info Expanded Name", 120, 2, 166, 20).Font("Small");
    // Replaces the button set to leave out DS_VISIBLE and add blending.
    f.Button("Info Expanded Tab", 17, 2, 41, 20, "Chat Tab")
        .Flags(R2T | EN | BACK | TEXT | ALPHA)
        .Key("StickMode", 1)
        .Font("Small");
    // The panels' rectangle is (17, 22)-(166, 242); the AI panel shows only its text.
    f.Add("Info Sub AI", "DInfoAI")
        .Flags(RT | R2T | EN | TEXT)
        .Loc(17, 22, 166, 242)
        .Format(c_Wrap)
        .Text("Info Sub AI");
    // These panels have both render flags but not DS_SHOWBACK: each composes its children without
    // a picture of its own.
    const char* panels[6] = {"Info Sub Race Unit", "Manage Sub Race Unit", "Info Sub Sanctuary",
                             "Info Sub AiCommand", "Info Sub AiStart", "Info Sub AiEnd"};
    for (const char* panel : panels)
        f.Add(panel, "DWnd").Flags(RT | R2T | EN).Loc(17, 22, 166, 242);

    // The management panel (rows 148 x 18 from y 2).
    f.Button("Info Manage Sub Trait", 0, 0, 12, 12, "Minus").Key("AutoTimedClick", 1);
    f.Button("Info Manage Add Trait", 0, 0, 12, 12, "Plus").Key("AutoTimedClick", 1);
    f.Separator("Info Manage Seperator Upper", 0, 128, 149, 130, "Thin Separator");
    f.Button("Info Manage Banner Prev", 4, 160, 20, 176, "Arrow Left");
    f.Add("Info Manage Banner Window", "DWnd").Flags(fPicture).Loc(56, 154, 92, 190).Icon(11, 0);
    f.Label("Info Manage Banner Label", 22, 158, 54, 176).Font("Small").Text("Info Manage Banner Label");
    f.Button("Info Manage Banner Next", 129, 160, 145, 176, "Arrow Right");
    f.Separator("Info Manage Seperator Lower", 0, 192, 149, 194, "Thin Separator");
    f.TextButton("Info Manage Apply", 4, 196, 72, 218);
    f.TextButton("Info Manage Cancel", 78, 196, 146, 218);

    // The sanctuary panel.
    f.Add("Info Expanded Sanctuary Selector", "DWnd").Flags(fOverlay).Loc(0, 0, 62, 37).Tex("Highlight");
    // In a panel of 149 x 220 this gives 133 to 149 across and 2 to 177 down.
    f.ScrollBar("Info Expanded Scroller", -16, 2, -1, -44, true);
    f.Separator("Info Expanded Scroll Seperator", 2, 64, -3, 66, "Thin Separator");
    // The back for the two bars that follow, which are placed beside each other on it: 40 to 48
    // and 50 to 58 within 38 to 60, with 2 pixels around and between them.
    f.Add("Info Sanctuary Bars Window", "DWnd").Flags(fChild).Loc(38, 2, 60, 35).Tex("Bar Back");
    // An upright bar, 8 wide and 29 high, so AlignPos names the bottom side.
    f.Bar("Info Sanctuary Life Bar", 40, 4, 48, 33, "0xFF30D040", "0xFFE0D030", "0xFFE03020")
        .Key("AlignPos", "sbaBottom");
    f.Bar("Info Sanctuary Sunpower Bar", 50, 4, 58, 33, "0xFF3A8AF0", "0xFF3A8AF0", "0xFF3A8AF0")
        .Key("AlignPos", "sbaBottom");

    // The AI marker panels: a row of 40 pixels per mode.
    f.Label("Info AiCommand Header", 4, 2, 145, 20, c_Centre).Font("Bold");
    // Row i starts at 24 + 40 * i, so mode 2 covers 104 to 136. The pictures come from the icon
    // texture, one per button, and the start and end panels below use the same grid.
    for (int32_t i = 0; i < 4; ++i)
        f.Add("Info AiCommand Button Mode" + std::to_string(i), "DButton")
            .Flags(fButton)
            .Key("StickMode", 1)
            .Loc(4, 24 + 40 * i, 36, 56 + 40 * i)
            .Tex("Ai Command " + std::to_string(i), mtIcons)
            .Hint("Info AiCommand Button Mode" + std::to_string(i));
    f.Label("Info AiCommand Name", 40, 0, 145, 16).Font("Bold");
    f.Label("Info AiCommand Desc", 40, 0, 145, 22, c_WrapLeft).Font("Small");
    for (int32_t i = 0; i < 3; ++i)
    {
        f.Add("Info AiStart Button Mode" + std::to_string(i), "DButton")
            .Flags(fButton)
            .Key("StickMode", 1)
            .Loc(4, 24 + 40 * i, 36, 56 + 40 * i)
            .Tex("Ai Start " + std::to_string(i), mtIcons);
        f.Label("Info AiStart Button Text" + std::to_string(i), 40, 24 + 40 * i, 145, 40 + 40 * i)
            .Text("Info AiStart Button Text" + std::to_string(i))
            .Font("Small");
    }
    for (int32_t i = 0; i < 4; ++i)
    {
        f.Add("Info AiEnd Button Mode" + std::to_string(i), "DButton")
            .Flags(fButton)
            .Key("StickMode", 1)
            .Loc(4, 24 + 40 * i, 36, 56 + 40 * i)
            .Tex("Ai End " + std::to_string(i), mtIcons);
        f.Label("Info AiEnd Button Text" + std::to_string(i), 40, 24 + 40 * i, 145, 40 + 40 * i)
            .Text("Info AiEnd Button Text" + std::to_string(i))
            .Font("Small");
    }
    // The time controls sit under the texts of start modes 1 and 2. Row 1 begins at 64 and its
    // text is 16 high, so the time line starts at 80; for row 2 it is 104 + 16 = 120. If the row
    // step in the loop above changes, these fixed numbers must change too.
    f.Button("Info AiStart Mode1Less", 40, 82, 52, 94, "Minus").Key("AutoTimedClick", 1);
    f.Label("Info AiStart TimeMode1", 54, 80, 130, 96, c_Centre).Font("Small");
    f.Button("Info AiStart Mode1More", 132, 82, 144, 94, "Plus").Key("AutoTimedClick", 1);
    f.Button("Info AiStart Mode2Less", 40, 122, 52, 134, "Minus").Key("AutoTimedClick", 1);
    f.Label("Info AiStart TimeMode2", 54, 120, 130, 136, c_Centre).Font("Small");
    f.Button("Info AiStart Mode2More", 132, 122, 144, 134, "Plus").Key("AutoTimedClick", 1);
}

// The element dialog: 592 x 470; its pages are (2, 77)-(590, 467), 588 x 390.
void InfoDialog(CFile& f)
{
    // 592 pixels wide and centred across the screen: (1024 - 592) / 2 = 216.
    f.Add("Info Dialog", "DInfoDialog").Flags(fDialog).Loc(216, 136, 808, 606).Tex("Panel Dark");
    f.Label("Info Dialog Name Window", 40, 6, 552, 38, c_Centre);

    // Town hall page: eight attribute blocks of 200 x 72, moved into two columns.
    f.Button("Dialog City Shared Button", 300, 6, 320, 26, "Check").Sticky().Hint("Dialog City Shared Button");
    f.TextButton("Dialog City Patron Button", 496, 40, 580, 64);
    f.TextButton("Dialog City Withdraw Button", 496, 72, 580, 96);
    f.TextButton("Dialog City Level Button", 496, 104, 580, 128);
    // One block stands for all eight, and the parts after it are placed relative to the block's
    // own corner.
    f.Add("Dialog City Attribute Back", "DWnd").Flags(fChild).Loc(0, 0, 200, 72).Tex("Block");
    f.Add("Dialog City Attribute Icon", "DWnd").Flags(fPicture).Loc(4, 4, 35, 35).Icon(12, 1);
    f.Label("Dialog City Attribute MainLabel", 40, 4, 196, 24, c_Centre).Font("Bold");
    f.Label("Dialog City Attribute SecondLabel", 40, 26, 196, 42, c_Centre);
    f.Add("Dialog City Attribute BarBack", "DWnd").Flags(fBar).Loc(40, 48, 196, 60).Tex("Bar Back");
    // The scroll range is the largest left edge of the knob. The knob is 10 wide, so at 186 its
    // right edge is at 196, exactly the end of the bar behind it.
    f.Add("Dialog City Attribute BarLocator", "DScroller")
        .Flags(RT | VIS | BACK)
        .Loc(40, 46, 50, 62)
        .Tex("Slider Knob")
        .Key("scroll_axis", 0)
        .Key("scroll_range", 186);

    // Development and population pages.
    f.TextButton("Dialog City Update Dist Button", -212, -29, -117, -6);
    // The two icon strips have the same rectangle because each belongs to a different page of the
    // dialog.
    f.Add("Dialog Box Development Icons", "DWnd").Flags(fPicture).Loc(4, 23, 40, 338).Tex("Development Icons");
    f.Add("Dialog Box Population Icons", "DWnd").Flags(fPicture).Loc(4, 23, 40, 338).Tex("Population Icons");
    // Defence page.
    f.TextButton("Dialog Box Upgrade Btn", 0, 0, 60, 22);

    // Equipment page: the list on the left, the chosen entry's details on the right.
    f.Separator("Dialog Equip Seperator Title", 2, 22, 278, 24, "Thin Separator");
    f.ScrollBar("Dialog Equip Scroller", 280, 25, 296, 329, true);
    f.Add("Dialog Equip Detail Icon", "DWnd").Flags(fPicture).Loc(304, 6, 367, 69).Icon(9, 0);
    f.Label("Dialog Equip Detail Name", 372, 6, 584, 36, "DT_LEFT|DT_VCENTER|DT_WORDBREAK").Font("Big");
    f.Separator("Dialog Equip Detail Seperator", 300, 74, 586, 76, "Thin Separator");
    // This text area and the second one below are both 118 pixels high, split by the separator at
    // 202.
    f.Label("Dialog Equip Detail Text", 304, 80, 584, 198, c_WrapLeft);
    f.Separator("Dialog Equip Detail Seperator2", 300, 202, 586, 204, "Thin Separator");
    f.Label("Dialog Equip Detail Text2", 304, 208, 584, 326, c_WrapLeft);
    f.Button("Dialog Equip Desc Prev Button", 304, 330, 320, 346, "Arrow Left").Hint("Dialog Equip Desc Prev Button");
    f.Button("Dialog Equip Desc Next Button", 568, 330, 584, 346, "Arrow Right").Hint("Dialog Equip Desc Next Button");

    // Trade page: the two lists scroll together.
    f.ScrollBar("Dialog Trade Scroller Left", 0, 23, 10, 289, true);
    // Starts and ends at the same height as the left scroller, 23 to 289, and is 10 pixels wide as
    // well (width - 26 to width - 16), so that the two sides line up.
    f.ScrollBar("Dialog Trade Scroller Right", -26, 23, -17, 289, true);

    // Diplomacy page: the five state buttons in a row.
    f.Add("Info Diplomacy State Icon", "DWnd").Flags(fPicture).Loc(20, 8, 68, 56).Tex("Diplomacy State 2");
    f.Label("Info Diplomacy State", 80, 8, 568, 56, "DT_LEFT|DT_VCENTER|DT_WORDBREAK").Font("Big");
    // The index is both the state number in the name and the picture. The buttons are 48 wide with
    // a step of 110, so the last covers 484 to 532.
    for (int32_t i = 0; i < 5; ++i)
        f.Add("Info Diplomacy Button State" + std::to_string(i), "DButton")
            .Flags(fChild)
            .Sticky()
            .Loc(44 + 110 * i, 84, 92 + 110 * i, 132)
            .Tex("Diplomacy State " + std::to_string(i));
    f.Add("Info Diplomacy Offer Indicator", "DLabel")
        .Flags(R2T | TEXT)
        .Loc(0, 136, 100, 154)
        .Format(c_Left)
        .Font("Small");
    // The button set is replaced to drop DS_VISIBLE.
    f.Button("Info Diplomacy Apply", 0, 158, 96, 182, "Button").Flags(R2T | EN | BACK | TEXT);
    f.Add("Info Diplomacy Clan", "DValueLabel")
        .Flags(R2T | TEXT)
        .Loc(20, 210, 400, 232)
        .Format(c_Left)
        .Text("Info Diplomacy Clan")
        .Key("Indent", 80);

    // Sanctuary and mineral pages: 44 items of 48 x 80.
    f.TextButton("Dialog Sanctuary Exit All", -212, -29, -117, -6);
    // The same size and card picture as a full line of the unit tree; the mineral item after it
    // matches.
    f.Add("Sanctuary Line Window", "DSanctuaryItem").Flags(fChild).Loc(0, 0, 48, 80).Tex("Tree Card");
    f.Add("Mineral Line Window", "DMineralItem").Flags(fChild).Loc(0, 0, 48, 80).Tex("Tree Card");
}

// The window is 480 x 390. The two buttons are 96 wide with 8 pixels between them and 12 to the
// right edge.
void Help(CFile& f)
{
    f.Add("Help Window", "DHelpWnd").Flags(fDialog).Loc(200, 210, 680, 600).Tex("Panel Dark");
    f.Label("Help Header", 8, 2, 472, 24, c_Centre).Font("Big");
    f.Separator("Help Seperator Options", 4, 326, 476, 330);
    f.TextButton("Help Next Button", 268, 336, 364, 360);
    f.TextButton("Help Quit Button", 372, 336, 468, 360);
}

// Almost all positions here start at 0, 0, so the rectangles mainly give sizes. DS_REND2TEXTR is
// missing from every set because the hint is not a composed panel.
void Hint(CFile& f)
{
    // Sized and placed by the hint itself; its parts draw straight to the screen, the bars
    // below the box.
    f.Add("Hint Window", "DHintWnd").Flags(RT | BACK | NOTEX).Loc(0, 0, 200, 26);
    f.Add("Hint Window Border", "DWnd").Flags(RT | VIS | BACK | NOTEX).Loc(0, 0, 1, 1);
    for (int32_t i = 0; i < 3; ++i)
        f.Add("Hint Rank" + std::to_string(i), "DWnd")
            .Flags(RT | BACK | ALPHA)
            .Loc(0, 0, 15, 15)
            .Tex("Rank Mark " + std::to_string(i));
    f.Add("Hint Window Bar1 Back", "DWnd").Flags(RT | BACK).Loc(0, 0, 60, 6).Tex("Bar Back");
    f.Add("Hint Window Bar2 Back", "DWnd").Flags(RT | BACK).Loc(0, 0, 60, 6).Tex("Bar Back");
    // Bar gives DS_REND2TEXTR, so Flags is called again with DS_RENDERTARGET to draw it straight
    // to the screen. The fill runs from 1, 1 to 59, 5 and leaves one pixel of the 60 x 6 back
    // visible on each side.
    f.Bar("Hint Window Bar1", 1, 1, 59, 5, "0xFF30D040", "0xFFE0D030", "0xFFE03020").Flags(RT | VIS | BACK);
    f.Bar("Hint Window Bar2", 1, 1, 59, 5, "0xFFB060E0", "0xFFB060E0", "0xFFB060E0").Flags(RT | VIS | BACK);
}

// The options window: 560 x 520; its pages are (5, 79)-(541, 469), 536 x 390.
void Options(CFile& f)
{
    // Centred in both directions on the design size: (1024 - 560) / 2 = 232 and (768 - 520) / 2 =
    // 124.
    f.Add("Options Window", "DOptionsWnd").Flags(fPanelHidden).Loc(232, 124, 792, 644).Tex("Panel Dark");
    f.Label("Options Window Title", 0, 6, 560, 38, c_Centre).Text("Options Window Title").Font("Big");
    const char* tabs[3] = {"Tab Game Options", "Tab Sound", "Tab Graphics"};
    // Tabs 94 wide with a step of 105: 6 to 100, 111 to 205 and 216 to 310. No text key is set for
    // them here.
    for (int32_t i = 0; i < 3; ++i)
        f.Button(tabs[i], 6 + 105 * i, 48, 100 + 105 * i, 72, "Tab").Flags(fButton | ALPHA);
    f.TextButton("Options Window Ok", 130, 478, 226, 502);
    f.TextButton("Options Window Cancel", 236, 478, 332, 502);
    f.TextButton("Options Window Quit", 444, 478, 540, 502);

    // A slider row: label, trough, knob, value, mute box; the graphics page reuses the
    // first two troughs and values.
    struct TRow
    {
        const char* m_Prefix;
        int32_t m_Top;
    };
    const TRow rows[3] = {{"Options Window FX", 30}, {"Options Window Sound", 80}, {"Options Window Music", 130}};
    // Each prefix yields five sections. For "Options Window FX" with top 30, the label, trough and
    // value cover 30 to 54, while the knob and mute box, 20 pixels high, start at 32 to sit in the
    // middle of the row.
    for (const TRow& row : rows)
    {
        const std::string prefix = row.m_Prefix;
        f.Label(prefix + " Label", 16, row.m_Top, 156, row.m_Top + 24).Text(prefix + " Label");
        f.Add(prefix + " Back", "DWnd").Flags(fPicture).Loc(166, row.m_Top, 426, row.m_Top + 24).Tex("Slider Back");
        f.Slider(prefix + " Scroller", 170, row.m_Top + 2, 410);
        f.Label(prefix + " Value", 436, row.m_Top, 486, row.m_Top + 24, c_Centre);
        f.Button(prefix + " Mute", 496, row.m_Top + 2, 516, row.m_Top + 22, "Check").Sticky().Hint(prefix + " Mute");
    }
    f.Label("Options Window Sound Active Label", 16, 190, 486, 214).Text("Options Window Sound Active Label");
    f.Button("Options Window Sound Active", 496, 192, 516, 212, "Check").Sticky();
    f.Add("Options Window Logo", "DWnd").Flags(fPicture).Loc(204, 250, 332, 330).Tex("Logo");
    // The tops 30 and 80 of this page have to stay equal to those of the first two sound rows,
    // since its sliders have no trough or value label of their own.
    f.Label("Options Window ShadowDetail Label", 16, 30, 156, 54).Text("Options Window ShadowDetail Label");
    f.Slider("Options Window ShadowDetail Scroller", 170, 32, 410);
    f.Label("Options Window FPS Label", 16, 80, 156, 104).Text("Options Window FPS Label");
    f.Slider("Options Window FPS Scroller", 170, 82, 410);
    f.Label("Options Window AntiAlias Label", 16, 130, 486, 154).Text("Options Window AntiAlias Label");
    f.Button("Options Window AntiAlias Active", 496, 132, 516, 152, "Check").Sticky();
    f.Label("Options Window Wound Thresh Hold Label", 16, 10, 156, 34).Text("Options Window Wound Thresh Hold Label");
    // This row starts at 10, where none of the sound rows lies, so it needs its own trough and
    // value label.
    f.Add("Options Window Wound Thresh Hold Back", "DWnd").Flags(fPicture).Loc(166, 10, 426, 34).Tex("Slider Back");
    f.Slider("Options Window Wound Thresh Hold Scroller", 170, 12, 410);
    f.Label("Options Window Wound Value", 436, 10, 486, 34, c_Centre);
    // One option row; the page moves copies down by 22 pixels.
    f.Button("Options Option Button", 16, 50, 36, 70, "Check").Sticky();
    f.Label("Options Option Label", 44, 50, 520, 70);
    f.TextButton("Options Clear History", 16, 290, 216, 316, "Big Button").Hint("Options Clear History");
}

// The only screen function whose title and button texts are plain words rather than keys named
// after the window.
void ContentEditor(CFile& f)
{
    // Only with ShowDMMITestWindow; 22 lines of 15 pixels from y 40.
    f.Add("Content Editor Window", "DContentEditor").Flags(fPanelHidden).Loc(262, 120, 762, 560).Tex("Panel Dark");
    f.Label("Content Editor Title", 50, 4, 450, 34, c_Centre).Text("Content Editor").Font("Big");
    f.Add("Content Editor Icon", "DWnd").Flags(fPicture).Loc(4, 2, 43, 45).Icon(0, 0);
    f.Add("Content Editor Portrait", "DWnd").Flags(fChild).Loc(433, 372, 496, 435).Icon(9, 0);
    // 40 to 370 is 330 pixels, exactly the 22 lines of 15.
    f.ScrollBar("Content Editor Scroller", 474, 40, 490, 370, true);
    f.Separator("Content Editor Seperator", 4, 374, 428, 378);
    f.Button("Content Editor Apply", 4, 406, 100, 430, "Button").Text("Apply");
    f.Button("Content Editor Save", 104, 406, 200, 430, "Button").Text("Save");
    f.Button("Content Editor Revert", 204, 406, 300, 430, "Button").Text("Revert");
    f.Button("Content Editor Close", 304, 406, 400, 430, "Button").Text("Close");
    // As high as one line, 15 pixels.
    f.Add("Content Editor Input", "DInputBox").Flags(fButton).Loc(170, 0, 390, 15).Tex("Input Field").Font("Small");
}

// Windows the controller builds itself with these values (nothing reads these sections; they
// say what the code does, for the next reader of this file).
void BuiltInCode(CFile& f)
{
    // Becomes a comment line above each section it is given to, so a reader of the data file
    // learns that editing that section has no effect.
    const char* note = "Built by the controller itself as here; this section is not read.";
    for (const char* desktop : {"Init Desktop", "Game Desktop", "Options Desktop", "Create Desktop"})
        f.Add(desktop, "DWnd").Comment(note).Loc(0, 0, 1024, 768);
    f.Add("Load Splash Screen", "DWnd")
        .Comment("Built by the controller itself: the loading picture over the screen.")
        .Flags(RT | EN | BACK | FX)
        .Loc(0, 0, 1024, 768);
    f.Add("LoginError", "DLabel").Comment(note).Flags(RT | VIS | TEXT).Loc(273, 517, 738, 544).Font("Bold");
    f.Add("dialog window", "DWnd")
        .Comment("Built by the controller itself: the hundred message bubbles (class DElementFloatWnd).")
        .Flags(RT | TEXT | FX)
        .Loc(326, 733, 900, 758)
        .Format(c_Wrap);
    struct TDeveloperWindow
    {
        const char* m_Name;
        const char* m_Type;
        TMmiRect m_Rect;
    };
    // The rectangles are in left, top, right, bottom order, the order in which the loop passes
    // them to Loc.
    const TDeveloperWindow windows[] = {
        {"Debug Win", "DTestWnd", {300, 30, 600, 300}},
        {"Godmode Window", "DWnd", {0, 30, 300, 300}},
        {"Sound Debug Window", "DWnd", {300, 30, 550, 300}},
        {"Debug2 Win", "DDebugWnd", {600, 25, 850, 300}},
        {"Particles Window", "DParticlesWnd", {450, 30, 850, 390}},
        {"Particle Groups Window", "DParticlesGrpWnd", {24, 30, 424, 315}},
    };
    for (const TDeveloperWindow& w : windows)
        f.Add(w.m_Name, w.m_Type)
            .Comment("Built by the controller itself with ShowDMMITestWindow; its back is this fixed rectangle.")
            .Flags(RT | R2T | EN | BACK | FX)
            .Loc(w.m_Rect.m_Left, w.m_Rect.m_Top, w.m_Rect.m_Right, w.m_Rect.m_Bottom)
            .Tex("Developer Panel");
}

// One CFile goes through all the functions, so the check for repeated names covers the whole
// table. The order of the calls is the order of the sections in the file: swapping two of them
// changes no window, but it does change the text, which the test compares.
std::vector<TMmiSection> BuildSections()
{
    CFile f;
    General(f);
    Controls(f);
    LoginDesktop(f);
    AvatarCreation(f);
    Header(f);
    Radar(f);
    UnitTree(f);
    InfoScreen(f);
    ExpandedInfo(f);
    InfoDialog(f);
    Help(f);
    Hint(f);
    Options(f);
    ContentEditor(f);
    BuiltInCode(f);
    return f.Take();
}

// Joins the names from the lowest bit up, whatever order the code combined them in. fButton has
// bits 1, 4, 5, 6 and 8 and becomes "DS_VISIBLE|DS_ENABLED|DS_SHOWTEXT|DS_REND2TEXTR|DS_SHOWBACK".
// Zero gives an empty string, and bits from 15 up are left out.
std::string FlagsText(uint32_t flags)
{
    std::string text;
    for (uint32_t bit = 0; bit < 15; ++bit)
        if (flags & (1u << bit))
        {
            if (!text.empty())
                text += "|";
            text += c_FlagNames[bit];
        }
    return text;
}

// The head of the written file. Each line has to start with ";" to remain a comment and end with a
// line break, since the first section follows directly after the text. It describes the keys for
// people who edit the file, so a new key or a changed rule belongs here too.
constexpr const char* c_FileNote =
    "; Window definitions of the interface: one section per window instance, named as the code\n"
    "; creates it. Written by tools/assetgen (AssetMmiWindows.cpp) with the texture rectangles of\n"
    "; the pictures it draws; change the generator and run `assetgen --mmi <folder>`, AssetGenTest\n"
    "; keeps this file and the generator's output the same.\n"
    ";\n"
    "; Keys (all optional but \"type\"):\n"
    ";   type          the window class (DWnd, DButton, DLabel, ...), matched exactly\n"
    ";   flags         DS_ names separated by \"|\"; every name found in the text sets its bit\n"
    ";   loc_rel       0 as is; 1 scale the position, 2 position and size, 3 position and centre\n"
    ";                 from the design size of [General] loc to the screen\n"
    ";   loc_left, loc_top, loc_right, loc_bottom   in the parent's pixels, right and bottom\n"
    ";                 exclusive; a negative left or top counts from the parent's right or bottom,\n"
    ";                 a right or bottom of 0 or below is the parent's width or height + value + 1\n"
    ";   loc_width, loc_height   used when right or bottom is missing\n"
    ";   texNormal_left, _top, _right, _bottom   the picture's rectangle (with DS_SHOWBACK and\n"
    ";                 without DS_NOTEXTURE); buttons also texPressed_, texOver_, texDisabled_.\n"
    ";                 The picture is the texture the creating code passes: MmiWnd.dds unless the\n"
    ";                 window is an icon (MmiIcons.dds), a portrait (MmiElementPics.dds) or part\n"
    ";                 of the login window's background (login_back.dds)\n"
    ";   text, hint    keys of the interface texts (Strings/MMIText.ini)\n"
    ";   textPosition  DT_LEFT DT_TOP DT_CENTER DT_RIGHT DT_VCENTER DT_BOTTOM DT_WORDBREAK\n"
    ";   font          Bold, Big or Small; otherwise the class's own\n"
    ";   help, ShowHelp, DifferentTexturePos, DiffTextLeft, DiffTextTop\n"
    ";   per type: DButton and DDragButton StickMode, AutoReleaseStick, AutoPressGfx (1),\n"
    ";   AutoTimedClick; DList MaxLines, LineHeight, Selectable; DTreeUnit and DListPlayers\n"
    ";   MaxLines, LineHeight; DScroller scroll_range (the largest left or top), scroll_axis\n"
    ";   (1 vertical); DScrollBar scroll_axis; DStatusBar AlignPos (sbaLeft, sbaRight, sbaTop,\n"
    ";   sbaBottom), colorFull, colorMed, colorLow; DValueLabel Indent.\n"
    ";\n"
    "; Drawing: a window with DS_RENDERTARGET and DS_REND2TEXTR is a composed panel (its\n"
    "; DS_REND2TEXTR children are drawn into it); DS_RENDERTARGET alone draws straight to the\n"
    "; screen; a window with neither is drawn by nobody. Children of a composed panel need\n"
    "; DS_REND2TEXTR or DS_RENDERTARGET to be seen.\n"
    "; Screen: designed for 1024 x 768 (the [General] rectangle).\n";
}  // namespace

// The table is built on the first call and kept until the program ends, so the reference stays
// valid and later calls cost nothing. A mistake in the table therefore shows as an abort in
// whichever caller comes first.
const std::vector<TMmiSection>& GetMmiWindowSections()
{
    static const std::vector<TMmiSection> s_Sections = BuildSections();
    return s_Sections;
}

// Takes a bit number, not a mask: 8 gives "DS_SHOWBACK", while the mask 0x100 is out of range and
// gives null. Callers can count up from 0 until null to list the names.
const char* GetMmiFlagName(uint32_t bit)
{
    return bit < 15 ? c_FlagNames[bit] : nullptr;
}

// Writes each section as an optional comment, its heading, the type, the flags if set, the
// location, the texture rectangles and then the other keys, each group in the order it was filled.
// "Options Window FX Scroller" thus becomes type=DScroller, its flags, loc_left=170, loc_top=32,
// loc_width=12, loc_height=20, four texNormal_ lines, scroll_range=410 and scroll_axis=0. Nothing
// in it depends on time or machine, so repeated runs of the same table give the same text.
std::string FormatMmiWindowFile()
{
    // Has the same order as the values array in the loop, since one index picks both the suffix
    // and the number.
    static const char* const c_Sides[4] = {"_left", "_top", "_right", "_bottom"};
    std::string text = c_FileNote;
    for (const TMmiSection& s : GetMmiWindowSections())
    {
        text += "\n";
        if (!s.m_Comment.empty())
            text += "; " + s.m_Comment + "\n";
        text += "[" + s.m_Name + "]\n";
        text += "type=" + s.m_Type + "\n";
        // Tests m_HasFlags and not the value, so flags explicitly set to zero still get a line,
        // with nothing after the "=".
        if (s.m_HasFlags)
            text += "flags=" + FlagsText(s.m_Flags) + "\n";
        for (const auto& [key, value] : s.m_Location)
            text += key + "=" + std::to_string(value) + "\n";
        // A button with four looks gives sixteen lines here: four keys with four sides each.
        for (const auto& [key, rect] : s.m_TextureRects)
        {
            const int32_t values[4] = {rect.m_Left, rect.m_Top, rect.m_Right, rect.m_Bottom};
            for (int32_t i = 0; i < 4; ++i)
                text += key + c_Sides[i] + "=" + std::to_string(values[i]) + "\n";
        }
        for (const auto& [key, value] : s.m_Keys)
            text += key + "=" + value + "\n";
    }
    return text;
}

// Returns false, with a line on stderr, when the file cannot be written. The whole text is
// formatted before the write begins, so the file receives it in one piece.
bool GenerateMmiWindowFile(const std::string& folder)
{
    std::error_code error;
    // The error_code form does not throw when a folder cannot be made. Its result is not examined,
    // because the write that follows decides success, and an existing folder counts as no error.
    std::filesystem::create_directories(folder, error);
    const std::string text = FormatMmiWindowFile();
    if (!WriteFileAtomically(folder + "/MMIWnd.dat", text.data(), text.size()))
    {
        std::fprintf(stderr, "assetgen: cannot write %s/MMIWnd.dat\n", folder.c_str());
        return false;
    }
    return true;
}
