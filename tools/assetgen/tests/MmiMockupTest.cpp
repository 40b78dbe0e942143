/*
 * Composes four 1024 by 768 PNG pictures from trees of window nodes, taking rectangles, flags and
 * texture areas from the sections of one configuration file. The test builds each tree by hand out
 * of TNode values; CDrawer walks it parent first, turns each section into a screen rectangle and
 * paints it into a CMockup, which holds the pixels until they are saved. Decoded textures sit in a
 * static map shared by all four pictures. The configuration must have loaded before anything is
 * drawn, because the walk uses it unchecked. Failures found during a walk are non-fatal, so one
 * run can report several bad windows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "groundwork/config/CConfiguration.h"
#include "platform/files/CPathResolver.h"
#include "platform/image/DxtDecoder.h"
#include "platform/image/ImageFile.h"
#include "platform/image/PngWriter.h"
#include "platform/text/Utf16.h"
#include "tools/assetgen/AssetMmiWindows.h"
#include "tools/assetgen/MmiAtlas.h"

// Until the window factory draws them, a rough picture of the desktops the sample window
// definitions describe: every window's texture rectangle stretched over its rectangle (its
// parent as the Parts give it), text places outlined. Written to test-output/ for a reader;
// the test itself only checks that every window drawn has its section and a rectangle.
namespace
{
const std::string c_Data = QV_DATA_DIR;

// A decoded texture with tightly packed rows of m_Width * 4 bytes. Empty m_Bytes means there is
// nothing to draw, whatever the two sizes say: they are set before decoding and stay set if it
// fails.
struct TPicture
{
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    std::vector<uint8_t> m_Bytes;  // B, G, R, A
};

// Decodes a texture on first use and hands out the cached copy afterwards. The reference stays
// valid while other textures are added, because a std::map does not move its elements.
const TPicture& Picture(TMmiTexture texture)
{
    static std::map<int, TPicture> s_Pictures;
    TPicture& picture = s_Pictures[texture];
    // Empty bytes stand for both "not loaded yet" and "could not be loaded", so a failed texture
    // is tried again on each call. The failure is not reported to the test; Blit just paints
    // nothing for it.
    if (picture.m_Bytes.empty())
    {
        TImage image;
        if (ReadImageFile(c_Data + "/qel/" + GetMmiTextureInfo(texture).m_File, image))
        {
            picture.m_Width = image.m_Width;
            picture.m_Height = image.m_Height;
            picture.m_Bytes.resize(size_t(image.m_Width) * image.m_Height * 4);
            if (!DecodeDxt(image.m_Format, image.m_Pixels.data(), image.m_Pixels.size(), image.m_Width, image.m_Height,
                           picture.m_Bytes.data(), size_t(image.m_Width) * 4))
                picture.m_Bytes.clear();
        }
    }
    return picture;
}

class CMockup
{
public:
    CMockup() : m_Bytes(1024 * 768 * 4)
    {
        // A dull checkered ground where the world would be.
        for (uint32_t y = 0; y < 768; ++y)
            for (uint32_t x = 0; x < 1024; ++x)
            {
                // The ground alternates in 32 pixel squares. At x = 40, y = 0 the sum 1 + 0 is
                // odd, so v is 70 and the pixel becomes B 50, G 70, R 60.
                const uint8_t v = ((x / 32 + y / 32) % 2) ? 70 : 90;
                uint8_t* p = &m_Bytes[(size_t(y) * 1024 + x) * 4];
                p[0] = uint8_t(v - 20);
                p[1] = v;
                p[2] = uint8_t(v - 10);
                p[3] = 255;
            }
    }
    // Stretches the source rectangle over the target by picking the nearest lower source pixel,
    // then blends by the source's alpha. Only the target is clipped to the canvas, so the source
    // rectangle has to lie inside the picture.
    void Blit(const TPicture& picture, const TMmiRect& source, const TMmiRect& target)
    {
        // The size check also keeps the divisions by the target's width and height below from
        // dividing by zero.
        if (picture.m_Bytes.empty() || target.Width() <= 0 || target.Height() <= 0)
            return;
        for (int32_t y = std::max(target.m_Top, 0); y < std::min(target.m_Bottom, 768); ++y)
            for (int32_t x = std::max(target.m_Left, 0); x < std::min(target.m_Right, 1024); ++x)
            {
                // The offset is taken from the unclipped left edge, so a window hanging off the
                // canvas still shows the right part of its texture. With a source 10 wide and a
                // target 20 wide, offset 15 reads source column 15 * 10 / 20 = 7. The
                // multiplication has to come before the integer division.
                const int32_t sx = source.m_Left + (x - target.m_Left) * source.Width() / target.Width();
                const int32_t sy = source.m_Top + (y - target.m_Top) * source.Height() / target.Height();
                const uint8_t* s = &picture.m_Bytes[(size_t(sy) * picture.m_Width + uint32_t(sx)) * 4];
                uint8_t* d = &m_Bytes[(size_t(y) * 1024 + uint32_t(x)) * 4];
                // Only B, G and R are blended; the canvas alpha stays at the 255 set by the
                // constructor. A source value of 200 with alpha 128 over 90 gives (200 * 128 + 90
                // * 127) / 255 = 145.
                for (int c = 0; c < 3; ++c)
                    d[c] = uint8_t((s[c] * s[3] + d[c] * (255 - s[3])) / 255);
            }
    }
    // Draws a frame one pixel thick just inside the rectangle, whose right and bottom are
    // exclusive. Parts off the canvas are dropped pixel by pixel, so a frame cut by the edge is
    // left open there instead of being closed along it.
    void Outline(const TMmiRect& r, uint32_t rgb)
    {
        for (int32_t y = r.m_Top; y < r.m_Bottom; ++y)
            for (int32_t x = r.m_Left; x < r.m_Right; ++x)
            {
                if (x != r.m_Left && x != r.m_Right - 1 && y != r.m_Top && y != r.m_Bottom - 1)
                    continue;
                if (x < 0 || y < 0 || x >= 1024 || y >= 768)
                    continue;
                uint8_t* d = &m_Bytes[(size_t(y) * 1024 + uint32_t(x)) * 4];
                // The colour is written as 0xRRGGBB while the canvas stores blue first, so the
                // lowest byte goes first: 0x806040 is stored as 0x40, 0x60, 0x80.
                d[0] = uint8_t(rgb);
                d[1] = uint8_t(rgb >> 8);
                d[2] = uint8_t(rgb >> 16);
            }
    }
    bool Save(const std::string& path) const { return WritePngFile(path, m_Bytes.data(), 1024, 768, 1024 * 4, false); }

private:
    std::vector<uint8_t> m_Bytes;
};

// A window to draw: its section, children, and where the code places it when it does.
struct TNode
{
    // The field order matters: the test fills nodes with positional braces as name, children,
    // count, step X, step Y, place.
    std::string m_Name;
    std::vector<TNode> m_Children;
    int32_t m_Count = 1;  // copies, each moved by the step
    int32_t m_StepX = 0;
    int32_t m_StepY = 0;
    // Null means the section's own "loc" values are used. The pointer is not owned and copies of a
    // node share it, so the rectangle must outlive them all; the test points it at static
    // constants.
    const TMmiRect* m_Place = nullptr;  // the code's own rectangle in the parent
};

// Owns the configuration and draws node trees from it. One drawer can serve several mockups, since
// it keeps no drawing state between calls.
class CDrawer
{
public:
    CDrawer()
    {
        ForgetResolvedPaths();
        // m_Loaded becomes true only if the configuration was created and the index file was
        // added; if creation fails it keeps its initial false.
        if (ConfigurationCreate(&m_Config))
            m_Loaded =
                m_Config->AddStringIndexFile("../../Content/StringsIndex.zqx", (c_Data + "/Lang/English").c_str());
    }
    ~CDrawer()
    {
        if (m_Config)
            m_Config->Destroy();
    }
    bool Loaded() const { return m_Loaded; }

    // Draws a node and then its children, with parent given in screen coordinates. Needs Loaded()
    // to be true, as m_Config is used without a null check.
    void Draw(CMockup& mockup, const TNode& node, const TMmiRect& parent)
    {
        const CConfigFile* file = m_Config->GetConfigurationFile("MMI/MMIWnd.dat");
        const CConfigSection* section = file ? file->GetSection(node.m_Name.c_str()) : nullptr;
        EXPECT_NE(section, nullptr) << node.m_Name;
        // Without a section there is neither a rectangle nor flags, so the whole subtree is
        // skipped and its children are not checked either.
        if (!section)
            return;
        // Relative to the parent. A node's own place wins over the section, and "loc" is then not
        // read at all, so such a section may lack it.
        TMmiRect local;
        if (node.m_Place)
            local = *node.m_Place;
        else if (!Rect(*section, "loc", parent.Width(), parent.Height(), local))
            ADD_FAILURE() << node.m_Name << " has no rectangle";
        // Every copy draws its own full set of children, so nested counts multiply.
        for (int32_t i = 0; i < node.m_Count; ++i)
        {
            // Adding the parent's corner turns the local rectangle into screen coordinates, which
            // the children then receive as their parent. The chat input at 9, 98 inside a chat box
            // whose corner is at 4, 87 on the screen starts at 13, 185.
            const TMmiRect r{
                parent.m_Left + local.m_Left + node.m_StepX * i, parent.m_Top + local.m_Top + node.m_StepY * i,
                parent.m_Left + local.m_Right + node.m_StepX * i, parent.m_Top + local.m_Bottom + node.m_StepY * i};
            // Flags are matched by substring in the section's text. DS_NOTEXTURE overrides
            // DS_SHOWBACK when both are present.
            const std::string flags = Value(*section, "flags");
            TMmiRect source;
            // A section without flags only lends its rectangles (the tabs' picture).
            const bool back = flags.empty() || (flags.find("DS_SHOWBACK") != std::string::npos &&
                                                flags.find("DS_NOTEXTURE") == std::string::npos);
            // A window that wants a background but lacks a complete texture rectangle is left
            // unpainted without a failure.
            if (back && TextureRect(*section, source))
                mockup.Blit(Picture(TextureOf(node.m_Name)), source, r);
            // The brighter colour marks places whose section brings a text of its own, the duller
            // one those where it is missing or empty.
            if (flags.find("DS_SHOWTEXT") != std::string::npos)
                mockup.Outline(r, Value(*section, "text").empty() ? 0x806040 : 0xE0D060);
            // Children come after their parent's background and therefore lie on top of it, and
            // later siblings cover earlier ones. Nothing clips a child to its parent; only the
            // canvas edge cuts it off.
            for (const TNode& child : node.m_Children)
                Draw(mockup, child, r);
        }
    }

private:
    // Gives an empty string for a missing key as well as for an empty value, so callers cannot
    // tell the two apart and treat both as absent.
    static std::string Value(const CConfigSection& section, const char* key)
    {
        const std::u16string* value = section.Find(key);
        return value ? Utf16ToUtf8(*value) : std::string();
    }
    // The factory's rule without scaling (the design size is the screen's).
    static bool Rect(const CConfigSection& section, const char* key, int32_t width, int32_t height, TMmiRect& out)
    {
        // Marks an absent value. It has to be negative so that the final check rejects it, and
        // each adjustment below skips it so that adding the parent's size does not disguise it.
        constexpr int32_t c_Missing = -100000;
        // Base 0 lets strtol accept decimal, 0x hexadecimal and leading-zero octal, so "010" reads
        // as 8. Text that is no number reads as 0.
        auto read = [&](const char* suffix) {
            const std::string text = Value(section, (std::string(key) + "_" + suffix).c_str());
            return text.empty() ? c_Missing : int32_t(std::strtol(text.c_str(), nullptr, 0));
        };
        // With no parent width the screen size stands in and far edges get no extra pixel. Draw
        // passes the screen itself as the outermost parent, so its top windows still count as
        // having one.
        const bool parent = width > 0;
        const int32_t w = parent ? width : 1024, h = parent ? height : 768, plus = parent ? 1 : 0;
        // Negative left and top values count back from the parent's far edge: in a parent 560
        // wide, left -20 becomes 540.
        int32_t l = read("left"), t = read("top"), r = read("right"), b = read("bottom");
        if (l < 0 && l != c_Missing)
            l += w;
        if (t < 0 && t != c_Missing)
            t += h;
        // Right and bottom also count from the far edge at 0, unlike left and top, and gain one
        // pixel inside a parent. With a width of 560, right -20 becomes 541 and right 0 becomes
        // 561.
        if (r <= 0 && r != c_Missing)
            r += w + plus;
        // The width counts only when no right edge is given. It is added to the left edge after
        // that was resolved, so left -20 and width 10 in a parent 560 wide give 540 to 550.
        if (r == c_Missing && read("width") != c_Missing)
            r = l + read("width");
        if (b <= 0 && b != c_Missing)
            b += h + plus;
        if (b == c_Missing && read("height") != c_Missing)
            b = t + read("height");
        // Catches values still missing as well as edges that lie before the parent's start, such
        // as left -600 in a width of 560. The output is untouched in that case.
        if (l < 0 || t < 0 || r < 0 || b < 0)
            return false;
        out = TMmiRect{l, t, r, b};
        return true;
    }
    static bool TextureRect(const CConfigSection& section, TMmiRect& out)
    {
        const std::string sides[4] = {Value(section, "texNormal_left"), Value(section, "texNormal_top"),
                                      Value(section, "texNormal_right"), Value(section, "texNormal_bottom")};
        // All four sides must be there; the check comes before the conversion because std::stoi
        // throws on an empty string.
        for (const std::string& side : sides)
            if (side.empty())
                return false;
        out = TMmiRect{std::stoi(sides[0]), std::stoi(sides[1]), std::stoi(sides[2]), std::stoi(sides[3])};
        return true;
    }
    // Finds the texture by exact section name, first match first. Sections not in the list fall
    // back to mtWindow.
    static TMmiTexture TextureOf(const std::string& name)
    {
        for (const TMmiSection& s : GetMmiWindowSections())
            if (s.m_Name == name)
                return s.m_Texture;
        return mtWindow;
    }

    CConfiguration* m_Config = nullptr;
    bool m_Loaded = false;
};

TNode Leaf(const char* name)
{
    return TNode{name, {}};
}

// A childless node repeated count times. With a count of 1 it serves to give a single leaf a place
// of its own.
TNode Row(const char* name, int32_t count, int32_t stepX, int32_t stepY, const TMmiRect* place = nullptr)
{
    TNode node{name, {}};
    node.m_Count = count;
    node.m_StepX = stepX;
    node.m_StepY = stepY;
    node.m_Place = place;
    return node;
}

TEST(MmiMockupTest, TheDesktopsAreDrawnOutForALook)
{
    CDrawer drawer;
    // Stops the test here on failure, since Draw would otherwise use a configuration that may not
    // exist.
    ASSERT_TRUE(drawer.Loaded());
    std::filesystem::create_directories("test-output");
    const TMmiRect screen{0, 0, 1024, 768};

    // The game desktop with the chat box in its middle size (116 high, keeping its bottom),
    // a unit selected and the unit tree holding six units.
    static const TMmiRect chatBox{4, 202 - 116 + 1, 564, 202 + 1};
    // This and the next four rectangles are relative to the chat box, which is 560 wide and 116
    // high; the middle part and the input line both end at its bottom edge.
    static const TMmiRect middle{0, 62, 560, 116};
    static const TMmiRect input{9, 116 - 18, 378, 116};
    static const TMmiRect scroll{380, 0, 396, 116};
    // Four copies 18 apart fill 42 to 114, just inside the box's height of 116. The second column
    // starts at 478, two pixels after this one ends.
    static const TMmiRect single{398, 42, 476, 60};
    static const TMmiRect singleRight{478, 42, 556, 60};
    // Six copies, 48 wide and 50 apart, end at 298, which leaves the multi lines free to start at
    // 300.
    static const TMmiRect treeLine{0, 10, 48, 90};
    static const TMmiRect multiLine{300, 10, 340, 90};
    static const TMmiRect second{0, 40, 40, 79};
    static const TMmiRect playerLine{0, 0, 168, 25};
    TNode chat{"Header Window ChatBox",
               {Leaf("Header Top ChatBox"), Row("Header Mid ChatBox", 1, 0, 0, &middle),
                Leaf("Header Window Chat Type"), Row("Header Window Chat", 1, 0, 0, &input),
                Row("Header Window Chat Scroll", 1, 0, 0, &scroll), Leaf("Header ChatBox Enlarge Button"),
                Leaf("Header ChatBox Reduce Button"), Leaf("Header Chat All"), Leaf("Header Chat Friends"),
                Leaf("Header Chat Sys"), Row("Header Chat Single", 4, 0, 18, &single),
                Row("Header Chat Single", 4, 0, 18, &singleRight)}};
    // Must be set before the game tree is built, because the tree takes a copy of this node.
    chat.m_Place = &chatBox;
    const TNode fullLine{"Tree Unit Line Window",
                         {Leaf("Tree Line Icon Commander"), Leaf("Tree Line Life Bar"), Leaf("Tree Line Sunpower Bar"),
                          Leaf("Tree Line Name Label"), Leaf("Tree Line Banner Icon"), Leaf("Tree Line Injured Sign"),
                          Leaf("Tree Line Collapse Button")},
                         6,
                         50,
                         0,
                         &treeLine};
    const TNode smallLines{
        "Tree Unit Small Line Window",
        {Leaf("Tree Line Icon Small"), Leaf("Tree Line Life Bar Small"), Leaf("Tree Line Sunpower Bar Small")},
        2,
        0,
        40,
        &second};
    // Two multi lines with two small lines each make four small lines, each with its three leaves.
    TNode multi{"Tree Unit Multi Line Window", {smallLines}, 2, 42, 0, &multiLine};
    const TNode game{
        "General",
        {{"Header Window",
          {Leaf("Header Window Player Info Button"), Leaf("Header Window Suncolor"), Leaf("Header Window Time"),
           Leaf("Header Window Group Mode"), Leaf("Header Window Help Button"), Leaf("Header Window Options"), chat}},
         {"Tree Unit Window",
          {Leaf("Tree Button Formation"),
           Leaf("Tree Button Sort Leadership"),
           Leaf("Tree Button Sort Race"),
           Leaf("Tree Button Sort Life"),
           {"Tree Content", {fullLine, multi}},
           Leaf("Tree Unit Right Margin")}},
         {"Radar Back",
          {Leaf("Radar Window"), Leaf("Radar Button Zoom In"), Leaf("Radar Button Zoom Out"),
           Leaf("Radar Button LockMarker"), Leaf("Radar Button MarkPlayer"), Leaf("Radar Button Markers")}},
         {"Tree Player Window",
          {Leaf("Tree Button Clan"),
           Leaf("Tree Button Cities"),
           Leaf("Tree Button Neutral"),
           Leaf("Tree Button Peace"),
           Leaf("Tree Button War"),
           {"List Players", {Row("Tree Unit Line Player", 5, 0, 25, &playerLine)}}}},
         {"Info Name Window", {Leaf("Unit Screen Name")}},
         {"Info Screen",
          {{"Unit Screen Portrait", {Leaf("Unit Screen Promote")}},
           Leaf("Unit Screen BigRank0"),
           Leaf("Unit Screen Bar1"),
           Leaf("Unit Screen Label Bar1"),
           Leaf("Unit Screen Bar2"),
           Leaf("Unit Screen Label Bar2"),
           Leaf("Unit Screen Bar3"),
           Leaf("Unit Screen Label ButtonA"),
           Leaf("Info Screen Add Button"),
           Leaf("Info Screen Remove Button"),
           Leaf("Info Screen Maximize Button"),
           Leaf("Info Screen Minimize Button")}},
         {"Info Skills Window",
          {Leaf("Unit Screen Skill Button0"), Leaf("Unit Screen Skill Button1"), Leaf("Unit Screen Skill Button2"),
           Leaf("Unit Screen Skill Button3")}},
         {"Info Inventory Window",
          {Leaf("Info Inventory Expand Button"), Leaf("Unit Screen A0"), Leaf("Unit Screen A1"), Leaf("Unit Screen A2"),
           Leaf("Unit Screen A3"), Leaf("Unit Screen A4"), Leaf("Unit Screen A5")}},
         {"Hive Unit Window",
          {Leaf("Hive Unit Move Btn"), Leaf("Hive Unit Attack Btn"), Leaf("Hive Unit Defend Btn"),
           Leaf("Hive Unit Hold Btn")}},
         {"Info Expanded Window",
          {Leaf("Info Expanded Seperator"),
           Leaf("Info Expanded Expand Button"),
           Leaf("Info Expanded Tab"),
           {"Manage Sub Race Unit",
            {Leaf("Info Manage Seperator Upper"), Leaf("Info Manage Banner Prev"), Leaf("Info Manage Banner Window"),
             Leaf("Info Manage Banner Next"), Leaf("Info Manage Seperator Lower"), Leaf("Info Manage Apply"),
             Leaf("Info Manage Cancel")}}}}}};
    {
        // Each picture starts on a fresh canvas, while the drawer and the decoded textures are
        // reused.
        CMockup mockup;
        drawer.Draw(mockup, game, screen);
        EXPECT_TRUE(mockup.Save("test-output/MmiMockup-game.png"));
    }

    // The element dialog on a town hall's first page, the system dialog and the markers.
    static const TMmiRect page{2, 77, 590, 467};
    // Six tabs, 94 wide and 96 apart, run from 5 to 579.
    static const TMmiRect tab{5, 48, 99, 72};
    // Four blocks, 72 high and 76 apart, run from 33 to 333 and so fit in the page's height of
    // 390.
    static const TMmiRect block{80, 33, 280, 105};
    static const TMmiRect system{312, 620, 712, 760};
    // The section "General" serves here as a page inside a dialog. Its flags and texture still
    // apply, but the place set below replaces its rectangle.
    TNode pageNode{"General",
                   {Leaf("Dialog City Patron Button"),
                    Leaf("Dialog City Withdraw Button"),
                    Leaf("Dialog City Level Button"),
                    {"Dialog City Attribute Back",
                     {Leaf("Dialog City Attribute Icon"), Leaf("Dialog City Attribute MainLabel"),
                      Leaf("Dialog City Attribute SecondLabel"), Leaf("Dialog City Attribute BarBack"),
                      Leaf("Dialog City Attribute BarLocator")},
                     4,
                     0,
                     76,
                     &block},
                    Leaf("Dialog Box Seperator Bottom"),
                    Leaf("Dialog Box Cancel")}};
    pageNode.m_Place = &page;
    // Index 3 is the attribute block in the list above; a child inserted before it would shift the
    // index. Working on a copy lets the right column get its own place while the left keeps the
    // old one.
    TNode blocks2 = pageNode.m_Children[3];
    static const TMmiRect blockRight{292, 33, 492, 105};
    blocks2.m_Place = &blockRight;
    // Has to happen before the dialogs tree copies the page. Being appended last, the right column
    // is also painted last on the page.
    pageNode.m_Children.push_back(blocks2);
    TNode sysDlg{"SysDlg Window", {Leaf("SysDlg Text"), Leaf("SysDlg Button")}};
    sysDlg.m_Place = &system;
    const TNode dialogs{"General",
                        {{"Info Dialog",
                          {Leaf("Info Dialog Name Window"), Leaf("Dialog Box Seperator Top"),
                           Row("Options Tab Pos", 6, 96, 0, &tab), Leaf("Info Screen Minimize Button"), pageNode}},
                         {"Markers Window",
                          {Leaf("Help Window Top Skin"), Leaf("Help Window Bottom Skin"), Leaf("Help Seperator Title"),
                           Leaf("Marker Header"), Leaf("Marker Text Scroll")}},
                         sysDlg}};
    {
        CMockup mockup;
        drawer.Draw(mockup, dialogs, screen);
        EXPECT_TRUE(mockup.Save("test-output/MmiMockup-dialogs.png"));
    }

    // The login window with the direct server's box, and the options window's sound page.
    static const TMmiRect soundPage{5, 79, 541, 469};
    TNode sound{"General",
                {Leaf("Options Window FX Label"), Leaf("Options Window FX Back"), Leaf("Options Window FX Scroller"),
                 Leaf("Options Window FX Value"), Leaf("Options Window FX Mute"), Leaf("Options Window Sound Label"),
                 Leaf("Options Window Sound Back"), Leaf("Options Window Sound Scroller"),
                 Leaf("Options Window Music Label"), Leaf("Options Window Music Back"),
                 Leaf("Options Window Music Scroller"), Leaf("Options Window Sound Active Label"),
                 Leaf("Options Window Sound Active"), Leaf("Options Window Logo")}};
    // Set before the options tree below copies the node, as with the chat box.
    sound.m_Place = &soundPage;
    const TNode login{"General",
                      {{"MainDesktop dialogue",
                        {Leaf("Connect DemoServerIP Input Back"), Leaf("Connect DemoServerIP Label"),
                         Leaf("Connect Name Label"), Leaf("Connect Name Input"), Leaf("Connect Password Label"),
                         Leaf("Connect Password Input"), Leaf("Connect Save btn"), Leaf("Connect Save Label"),
                         Leaf("Connect Ok btn"), Leaf("Connect Cancel btn"), Leaf("Connect Client Version Label"),
                         Leaf("Connect Server Version Label"), Leaf("Connect Server Status Label")}}}};
    {
        CMockup mockup;
        drawer.Draw(mockup, login, screen);
        EXPECT_TRUE(mockup.Save("test-output/MmiMockup-login.png"));
    }
    const TNode options{"General",
                        {{"Options Window",
                          {Leaf("Options Window Title"), Leaf("Dialog Box Seperator Top"), Leaf("Tab Game Options"),
                           Leaf("Tab Sound"), Leaf("Tab Graphics"), sound, Leaf("Options Window Ok"),
                           Leaf("Options Window Cancel"), Leaf("Options Window Quit")}}}};
    {
        CMockup mockup;
        drawer.Draw(mockup, options, screen);
        EXPECT_TRUE(mockup.Save("test-output/MmiMockup-options.png"));
    }
}
}  // namespace
