/*
 * Loads the sample interface data and checks that window definitions, texts, pictures and settings
 * agree with each other, with the generator's tables and with the names the program asks for. Each
 * test gets its own CData, and SetUp ends the test early if loading failed, so the test bodies can
 * use the configuration without checking it. Values travel from a CConfigSection as UTF-16 text
 * through Utf16ToUtf8 and ParseInteger to numbers, and ReadRect resolves those against a parent
 * window. The connection, version and display settings are read straight from their ini files by
 * the profile functions. EXPECT is used where the walk can go on, ASSERT where the next lines
 * depend on the value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "faceplate/mmi/MMICachedTexts.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/files/CPathResolver.h"
#include "platform/files/Profile.h"
#include "platform/image/ImageFile.h"
#include "platform/text/SNPrintf.h"
#include "platform/text/Utf16.h"
#include "tools/assetgen/AssetMmiWindows.h"
#include "tools/assetgen/MmiAtlas.h"

// The sample interface data as its readers will take it: the window definitions, the
// interface texts, MMI.dat and URLS.dat through the configuration (as the core object's
// string-table functions find them), the connection, version and display settings.
namespace
{
// QV_DATA_DIR has to be defined by the build. c_Data must stay above c_Language, because constants
// of one source file are initialised in the order they are written and c_Language is built from
// c_Data.
const std::string c_Data = QV_DATA_DIR;
const std::string c_Language = c_Data + "/Lang/English";

// The window factory's type names.
const std::set<std::string> c_Types = {
    "DWnd",
    "DMsgWnd",
    "DButton",
    "DDragButton",
    "DInfoDialog",
    "DDialogTownhall",
    "DInputBox",
    "DLabel",
    "DList",
    "DScroller",
    "DStatusBar",
    "DValueLabel",
    "DScrollBar",
    "DInfoUnit",
    "DInfoExpanded",
    "DInfoAI",
    "DTreeUnit",
    "DListPlayers",
    "DRadarBack",
    "DRadarMarker",
    "DRadar",
    "DTestWnd",
    "DDebugWnd",
    "DParticlesWnd",
    "DParticlesGrpWnd",
    "DHeader",
    "DMarker",
    "DHelpWnd",
    "DOptionsWnd",
    "DChatBox",
    "DContentEditor",
    "DSysDlg",
    "DHintWnd",
    "DWndTree",
    "DWndConnect",
    "DWndCreate",
    "DHiveUnit",
    "DTreeLinePlayer",
    "DTreeLineSingle",
    "DSanctuaryItem",
    "DMineralItem",
    "DTreeLineMulti",
    "DTreeLineSmall",
    "DWebView",
};

// Keys the factory reads beyond the common ones, by type.
const std::map<std::string, std::set<std::string>> c_ExtraKeys = {
    {"DButton", {"StickMode", "AutoReleaseStick", "AutoPressGfx", "AutoTimedClick"}},
    {"DDragButton", {"StickMode", "AutoReleaseStick", "AutoPressGfx", "AutoTimedClick"}},
    {"DList", {"MaxLines", "LineHeight", "Selectable"}},
    {"DTreeUnit", {"MaxLines", "LineHeight"}},
    {"DListPlayers", {"MaxLines", "LineHeight"}},
    {"DScroller", {"scroll_range", "scroll_axis"}},
    {"DScrollBar", {"scroll_axis"}},
    {"DStatusBar", {"AlignPos", "colorFull", "colorMed", "colorLow"}},
    {"DValueLabel", {"Indent"}},
};
// Keys accepted for every window type. The rectangle keys (loc_ and tex..._) are left out because
// the key check recognises them by their prefix before it looks here.
const std::set<std::string> c_CommonKeys = {
    "type", "flags", "help", "ShowHelp", "text", "hint", "DifferentTexturePos",
    "DiffTextLeft", "DiffTextTop", "textPosition", "font"};
// The words allowed in textPosition, where several are joined by '|'.
const std::set<std::string> c_Layouts = {"DT_LEFT", "DT_TOP", "DT_CENTER", "DT_RIGHT",
                                         "DT_VCENTER", "DT_BOTTOM", "DT_WORDBREAK"};
// Order matters: index 0 to 3 is left, top, right, bottom, and the texture check compares side 0
// with 2 and side 1 with 3.
const char* const c_Sides[4] = {"_left", "_top", "_right", "_bottom"};
// Marks a number that is absent or unreadable. It has to be told apart from ordinary negative
// coordinates, which count back from the far edge, so it lies far below any offset a 1024 by 768
// layout needs.
constexpr int32_t c_Missing = -100000;

// Cuts the text at each separator and keeps empty parts: "A|B" gives "A" and "B", "A|" gives "A"
// and "", and an empty text gives one empty part. A stray '|' in a layout list therefore shows up
// as an unknown word instead of being passed over.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size())
    {
        // start may equal the text's size after a trailing separator. find then returns npos and
        // substr returns an empty string, which is valid at that position.
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// Decimal or "0x" hexadecimal, the whole text.
bool ParseInteger(const std::string& text, int32_t& value)
{
    // strtoll would turn an empty text into 0 with its end at the terminator, which would look
    // like a full match. A missing value that became "" must fail instead.
    if (text.empty())
        return false;
    char* end = nullptr;
    // The base is chosen by hand rather than with base 0, which would read a leading zero as
    // octal: "010" is 10 here, and "0x10" is 16. A bare "0x" is too short for the hexadecimal
    // case, stops at the 'x' in base 10 and is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const long long parsed = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
    // Anything left after the number refuses the text, so "12px" and "12 " both fail. value is
    // left untouched on failure, which lets callers preset it.
    if (!end || *end != '\0')
        return false;
    value = int32_t(parsed);
    return true;
}

// Owns one configuration for the length of a test. The section and value pointers it hands out are
// borrowed, so use them while this object lives.
class CData
{
public:
    // Loading can stop early, and m_Loaded tells the outcome. The default file and section set
    // here are what the later ReadDefaultStringEntry and HasDefaultStringEntry calls rely on,
    // since those pass just a key.
    CData()
    {
        ForgetResolvedPaths();
        // Leaves m_Loaded false, so the fixture's SetUp reports the failure before a test touches
        // the configuration.
        if (!ConfigurationCreate(&m_Config))
            return;
        m_Config->SetDefaultStringFile("Strings/MMIText.ini");
        m_Config->SetDefaultStringSection("Text");
        // The index path is written relative to the language directory. Two levels above
        // c_Language is c_Data, so from there the path leads to Content inside the data directory.
        m_Loaded = m_Config->AddStringIndexFile("../../Content/StringsIndex.zqx", c_Language.c_str());
    }
    // The configuration is given back through its own Destroy, not delete. The null check covers a
    // constructor that returned early.
    ~CData()
    {
        if (m_Config)
            m_Config->Destroy();
    }
    bool Loaded() const { return m_Loaded; }
    // Needs a created configuration. File, Value and Text dereference the same pointer, so they
    // have the same precondition.
    CConfiguration& Config() { return *m_Config; }
    const CConfigFile* File(const char* name) { return m_Config->GetConfigurationFile(name); }
    // The value of a key, or null.
    const std::u16string* Value(const char* file, const char* section, const char* key)
    {
        // A missing file, section or key each ends in null, so callers need a single check. To
        // tell which one is missing, use File and GetSection step by step.
        const CConfigFile* f = File(file);
        const CConfigSection* s = f ? f->GetSection(section) : nullptr;
        return s ? s->Find(key) : nullptr;
    }
    // Returns the value as UTF-8, or an empty string when there is none. An absent key and an
    // empty value look the same here; use Value where that difference matters, as the FontFileName
    // check does.
    std::string Text(const char* file, const char* section, const char* key)
    {
        const std::u16string* value = Value(file, section, key);
        return value ? Utf16ToUtf8(*value) : std::string();
    }

private:
    CConfiguration* m_Config = nullptr;
    bool m_Loaded = false;
};

// The rectangle of a section as the factory's ReadRect computes it for a design size equal
// to the screen (so scaling changes nothing): null parent size means the screen.
bool ReadRect(const CConfigSection& section, const char* key, const TMmiRect* parent, TMmiRect& out)
{
    // Looks up key plus "_" plus suffix, for example "loc_left". An absent value and one that is
    // not a whole number both come back as c_Missing.
    auto read = [&](const char* suffix) {
        const std::u16string* value = section.Find((std::string(key) + "_" + suffix).c_str());
        int32_t number = c_Missing;
        if (value && !ParseInteger(Utf16ToUtf8(*value), number))
            number = c_Missing;
        return number;
    };
    // Only the parent's size counts, not its position, because child coordinates are relative to
    // the parent's top left corner.
    const int32_t width = parent ? parent->Width() : 1024, height = parent ? parent->Height() : 768;
    // Inside a parent, the far edge is reached with -1 rather than 0. For a parent 200 wide, right
    // = -1 gives -1 + 200 + 1 = 200, while on the screen right = 0 gives 1024.
    const int32_t plus = parent ? 1 : 0;
    int32_t left = read("left"), top = read("top"), right = read("right"), bottom = read("bottom");
    // A negative left counts back from the right edge: -100 on the 1024 wide screen becomes 924.
    // The c_Missing test keeps an absent value from being shifted into something that looks like a
    // coordinate.
    if (left < 0 && left != c_Missing)
        left += width;
    if (top < 0 && top != c_Missing)
        top += height;
    // Zero is included here, unlike for left and top, because a right edge at 0 would leave no
    // window and so stands for the far side.
    if (right <= 0 && right != c_Missing)
        right += width + plus;
    // An explicit right wins over a width. This must follow the correction of left: left = -100
    // with width = 50 on the screen gives 924 to 974, which the raw left would miss.
    if (right == c_Missing && left != c_Missing && read("width") != c_Missing)
        right = left + read("width");
    if (bottom <= 0 && bottom != c_Missing)
        bottom += height + plus;
    if (bottom == c_Missing && top != c_Missing && read("height") != c_Missing)
        bottom = top + read("height");
    // Catches sides still at c_Missing as well as offsets that reach past the near edge. out is
    // not written in that case. A right smaller than left passes, so callers that need a real area
    // check Width and Height themselves.
    if (left < 0 || top < 0 || right < 0 || bottom < 0)
        return false;
    out = TMmiRect{left, top, right, bottom};
    return true;
}

// Finds the generator's entry with the same name as a section of the file, or null. The returned
// pointer refers into the generator's own list, which must outlive the call. If a name occurs
// twice, the first entry is taken.
const TMmiSection* GeneratorSection(const std::string& name)
{
    for (const TMmiSection& s : GetMmiWindowSections())
        if (s.m_Name == name)
            return &s;
    return nullptr;
}

// The size of a picture of DataFiles/qel, read from the file.
TMmiRect PictureSize(TMmiTexture texture)
{
    // Many sections share a picture, so each one is decoded once per run of the program and the
    // size is kept across tests.
    static std::map<int, TMmiRect> s_Sizes;
    if (!s_Sizes.count(texture))
    {
        TImage image;
        const bool read = ReadImageFile(c_Data + "/qel/" + GetMmiTextureInfo(texture).m_File, image);
        // An unreadable picture is stored as a default rectangle and not tried again. The window
        // test notices it by requiring a width above 0.
        s_Sizes[texture] = read ? TMmiRect{0, 0, int32_t(image.m_Width), int32_t(image.m_Height)} : TMmiRect{};
    }
    return s_Sizes[texture];
}

// GoogleTest builds a new fixture for each test, so every test loads the configuration afresh and
// cannot see another test's changes to it.
class MmiDataTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, which is what lets the bodies
    // call m_Data without a null check.
    void SetUp() override { ASSERT_TRUE(m_Data.Loaded()); }

    // Returns null both when the window file did not load and when it has no such section.
    const CConfigSection* Section(const char* name)
    {
        const CConfigFile* file = m_Data.File("MMI/MMIWnd.dat");
        return file ? file->GetSection(name) : nullptr;
    }

    CData m_Data;
};

// Walks all sections of the window file and checks, for each, its type, flags, keys, rectangles
// and textures. A wrong key or range lets the walk go on, while a missing type, an unknown flag or
// an incomplete texture rectangle ends the whole test, as the steps after it could not be judged.
TEST_F(MmiDataTest, EveryWindowSectionReadsAsTheFactoryReadsIt)
{
    const CConfigFile* file = m_Data.File("MMI/MMIWnd.dat");
    ASSERT_NE(file, nullptr);
    // Guards against a file that opens but is cut short, since the loop below would pass on an
    // empty list.
    ASSERT_GT(file->GetSections().size(), 300u);
    std::set<std::string> flagNames;
    // The flag names are listed by bit number and end with a null, so the loop needs no count of
    // its own.
    for (uint32_t bit = 0; GetMmiFlagName(bit); ++bit)
        flagNames.insert(GetMmiFlagName(bit));
    for (const CConfigSection& section : file->GetSections())
    {
        const std::string name = section.GetName();
        // Adds the section's name to each failure reported within this round of the loop, so the
        // messages below need not repeat it.
        SCOPED_TRACE(name);
        EXPECT_LE(name.size(), 198u);
        const std::u16string* type = section.Find("type");
        ASSERT_NE(type, nullptr);
        ASSERT_TRUE(c_Types.count(Utf16ToUtf8(*type))) << Utf16ToUtf8(*type);
        const std::string typeName = Utf16ToUtf8(*type);

        // Stays 0 when the section has no flags key. The texture check below asks for the key
        // again so as not to mistake that for flags that were given without the needed bit.
        uint32_t flags = 0;
        if (const std::u16string* text = section.Find("flags"))
            for (const std::string& flag : Split(Utf16ToUtf8(*text), '|'))
            {
                ASSERT_TRUE(flagNames.count(flag)) << flag;
                // The position of a name is its bit: the name at index 3 sets 0x8 and the one at
                // index 8 sets 0x100.
                for (uint32_t bit = 0; GetMmiFlagName(bit); ++bit)
                    if (flag == GetMmiFlagName(bit))
                        flags |= 1u << bit;
            }

        // Every key is one the factory or the type's creation reads.
        std::set<std::string> rectKeys;
        // Sorts each key by the part before its last underscore. "loc_left" has the prefix "loc"
        // and must hold a number, while "scroll_axis" has the prefix "scroll", matches no
        // rectangle and is looked up as a whole key below.
        for (const auto& [key, value] : section.GetEntries())
        {
            const size_t underscore = key.rfind('_');
            const std::string prefix = underscore == std::string::npos ? key : key.substr(0, underscore);
            if (prefix == "loc" || prefix == "texNormal" || prefix == "texPressed" || prefix == "texOver" ||
                prefix == "texDisabled")
            {
                int32_t number = 0;
                EXPECT_TRUE(ParseInteger(Utf16ToUtf8(value), number)) << key;
                // Remembers which rectangles the section has, even in part, so that the checks
                // after this loop can ask for their remaining sides.
                rectKeys.insert(prefix);
                continue;
            }
            // A key of one type is refused on another: "MaxLines" is accepted on a DList but not
            // on a DLabel.
            const auto extra = c_ExtraKeys.find(typeName);
            EXPECT_TRUE(c_CommonKeys.count(key) || (extra != c_ExtraKeys.end() && extra->second.count(key))) << key;
        }
        if (const std::u16string* layout = section.Find("textPosition"))
        {
            for (const std::string& part : Split(Utf16ToUtf8(*layout), '|'))
                EXPECT_TRUE(c_Layouts.count(part)) << part;
        }
        if (const std::u16string* font = section.Find("font"))
        {
            // Exactly one of these words, with this spelling and case. A section without the font
            // key is not checked.
            EXPECT_TRUE(*font == u"Bold" || *font == u"Big" || *font == u"Small");
        }

        // The rectangle: four numbers (a width or height in place of a missing right or bottom).
        if (rectKeys.count("loc"))
        {
            // Only presence is checked here, as the key loop has already made sure the values are
            // numbers. A section with no loc key at all is allowed.
            EXPECT_TRUE(section.Find("loc_left") && section.Find("loc_top"));
            EXPECT_TRUE(section.Find("loc_right") || section.Find("loc_width"));
            EXPECT_TRUE(section.Find("loc_bottom") || section.Find("loc_height"));
        }
        // Texture rectangles: all four sides, inside the picture the window is given; they
        // are read only with DS_SHOWBACK (or by code that asks for the rectangle itself).
        const TMmiSection* generated = GeneratorSection(name);
        // The window file does not say which picture a window uses; the generator's entry does. So
        // each section of the file needs a generator entry of the same name.
        ASSERT_NE(generated, nullptr);
        const TMmiRect picture = PictureSize(generated->m_Texture);
        // A width of 0 means the picture could not be read, and every bounds check below would
        // then fail with a misleading message.
        ASSERT_GT(picture.Width(), 0);
        for (const char* prefix : {"texNormal", "texPressed", "texOver", "texDisabled"})
        {
            // A texture state is optional, but a single side of it makes all four required.
            if (!rectKeys.count(prefix))
                continue;
            int32_t sides[4] = {c_Missing, c_Missing, c_Missing, c_Missing};
            for (int i = 0; i < 4; ++i)
            {
                const std::u16string* value = section.Find((std::string(prefix) + c_Sides[i]).c_str());
                ASSERT_NE(value, nullptr) << prefix << c_Sides[i];
                ASSERT_TRUE(ParseInteger(Utf16ToUtf8(*value), sides[i]));
            }
            // Texture sides are used as they stand, so unlike the loc sides they may not be
            // negative and may not rely on a width or height.
            EXPECT_TRUE(sides[0] >= 0 && sides[1] >= 0 && sides[0] < sides[2] && sides[1] < sides[3]) << prefix;
            // Right and bottom are exclusive, so they may equal the picture's size: right = 256 is
            // fine in a picture 256 wide.
            EXPECT_TRUE(sides[2] <= picture.m_Right && sides[3] <= picture.m_Bottom)
                << prefix << " lies outside " << GetMmiTextureInfo(generated->m_Texture).m_File;
            if (section.Find("flags"))
            {
                // Bit 0x100 has to be set and bit 0x8 clear. A section that gives no flags skips
                // this check.
                EXPECT_TRUE((flags & 0x100) && !(flags & 0x8)) << prefix << " without DS_SHOWBACK is never read";
            }
            // The prefix is a plain character pointer, so it is turned into a string to compare
            // the text and not the address. Pressed, over and disabled pictures belong to the two
            // button types alone.
            if (std::string(prefix) != "texNormal")
            {
                EXPECT_TRUE(typeName == "DButton" || typeName == "DDragButton") << prefix;
            }
        }
    }
}

// Each section the window set and the windows' own creation read from the file (a missing
// one stops the program), as the controller and each window name them.
TEST_F(MmiDataTest, EverySectionTheWindowsCreateFromTheFileIsThere)
{
    // Names are matched as written, so an odd spelling such as "Seperator" has to stay the same
    // here, in the data and where the window asks for it. A name listed twice, like "Info Expanded
    // Scroller", is merely looked up again.
    std::vector<std::string> names = {
        // The window set.
        "General", "MainDesktop dialogue", "Connect DemoServerIP Input Back", "Connect DemoServerIP Input",
        "Connect DemoServerIP Label", "Load Splash Message Of The Day", "Loading Data", "Select Window",
        "Header Window", "Help Window", "Tree Unit Window", "Info Screen", "Info Dialog", "Radar Back",
        "Hive Unit Window", "Content Editor Window", "Drag Drop Window", "SysDlg Window", "Hint Window",
        "Options Window", "CreateDesktop dialogue",
        // System dialog, scroll bars, login and avatar creation.
        "SysDlg Text", "SysDlg Button", "ScrollBar Button Scroll Up", "ScrollBar Button Scroll Down",
        "ScrollBar Vertical Scroller", "ScrollBar Button Scroll Left", "ScrollBar Button Scroll Right",
        "ScrollBar Horizontal Scroller", "Connect Name Input", "Connect Password Input", "Connect Name Label",
        "Connect Password Label", "Connect Client Version Label", "Connect Server Version Label",
        "Connect Server Status Label", "Connect Ok btn", "Connect Cancel btn", "Connect Save btn", "Connect Save Label",
        "Create Select Label", "Create Back btn", "Create Name Input", "Create Creating Label", "Create Error Label",
        "Create Name Label", "Create btn", "Create Unit List Label",
        // Top bar and chat box.
        "Header Window ChatBox", "Header Window Options", "Header Window Player Info Button",
        "Header Window Help Button", "Header Window Group Mode", "Header Window Suncolor", "Header Window Time",
        "Header Window ChatBox Maximized", "Header Top ChatBox", "Header Mid ChatBox", "Header Window Chat Type",
        "Header Window Chat", "Header Window Chat Scroll", "Header ChatBox Enlarge Button",
        "Header ChatBox Reduce Button", "Header Chat Single", "Header Chat Friends", "Header Chat All",
        "Header Chat Sys",
        // Element dialog and its pages.
        "Dialog Box Seperator Top", "Info Dialog Name Window", "Options Tab Pos", "Info Screen Minimize Button",
        "Dialog Box Seperator Bottom", "Dialog Box Seperator Title", "Dialog Box Ok", "Dialog Box Cancel",
        "Unit Screen Highlight", "Info Dialog Scroll Seperator", "Dialog BuySell Scroller", "Dialog Box Left Btn",
        "Dialog Box Right Btn", "Dialog Equip Seperator Title", "Dialog Equip Scroller",
        "Dialog Equip Detail Seperator", "Dialog Equip Detail Seperator2", "Dialog Equip Detail Icon",
        "Dialog Equip Detail Text", "Dialog Equip Detail Text2", "Dialog Equip Detail Name",
        "Dialog Equip Desc Prev Button", "Dialog Equip Desc Next Button", "Dialog Trade Scroller Left",
        "Dialog Trade Scroller Right", "Dialog City Shared Button", "Dialog City Patron Button",
        "Dialog City Withdraw Button", "Dialog City Level Button", "Dialog City Attribute Back",
        "Dialog City Attribute Icon", "Dialog City Attribute MainLabel", "Dialog City Attribute SecondLabel",
        "Dialog City Attribute BarBack", "Dialog City Attribute BarLocator", "Dialog City Update Dist Button",
        "Dialog Box Development Icons", "Dialog Box Population Icons", "Dialog Box Upgrade Btn", "Info Diplomacy Apply",
        "Info Diplomacy Offer Indicator", "Info Diplomacy State Highlight", "Info Diplomacy State",
        "Info Diplomacy Clan", "Info Diplomacy State Icon", "Dialog Box Ok Big", "Dialog Sanctuary Exit All",
        "Dialog Equip Highlight", "Sanctuary Line Window", "Mineral Line Window",
        // Expanded info and its panels.
        "Info Expanded Window", "Info Expanded Tab", "Info Expanded Expand Button", "Info Expanded Name",
        "Info Expanded Seperator", "Info Sub AI", "Info Manage Sub Trait", "Info Manage Add Trait", "Info Manage Apply",
        "Info Manage Cancel", "Info Manage Banner Next", "Info Manage Banner Prev", "Info Manage Banner Window",
        "Info Manage Banner Label", "Info Manage Seperator Upper", "Info Manage Seperator Lower",
        "Info Expanded Sanctuary Selector", "Info Expanded Scroller", "Info Sanctuary Bars Window",
        "Info Sanctuary Life Bar", "Info Sanctuary Sunpower Bar", "Info Expanded Scroll Seperator",
        "Info AiCommand Header", "Info AiCommand Name", "Info AiCommand Desc", "Info AiStart Mode1Less",
        "Info AiStart Mode1More", "Info AiStart Mode2Less", "Info AiStart Mode2More", "Info AiStart TimeMode1",
        "Info AiStart TimeMode2",
        // Unit info.
        "Unit Screen Portrait", "Info Name Window", "Unit Screen Name", "Info Skills Window", "Info Inventory Window",
        "Unit Screen Skill Auto", "Unit Screen Promote", "Info Screen Add Button", "Info Screen Remove Button",
        "Info Inventory Expand Button", "Info Inventory Name", "Unit Screen Label ButtonA", "Info Multiple Life Bar",
        "Info Multiple Sunpower Bar", "Info Screen Maximize Button",
        // Help, hint, options, content editor, radar, markers, command bar, web view.
        "Help Window Top Skin", "Help Window Bottom Skin", "Help Seperator Title", "Help Seperator Options",
        "Help Header", "Help Quit Button", "Help Next Button", "Hint Window Border", "Hint Window Bar1",
        "Hint Window Bar2", "Hint Window Bar1 Back", "Hint Window Bar2 Back", "Info Expanded Scroller",
        "Tab Game Options", "Tab Sound", "Tab Graphics", "Options Window Title", "Options Window Ok",
        "Options Window Cancel", "Options Window Quit", "Options Window Sound Active Label",
        "Options Window Sound Active", "Options Window Logo", "Options Window ShadowDetail Label",
        "Options Window FPS Label", "Options Window AntiAlias Label", "Options Window AntiAlias Active",
        "Options Window ShadowDetail Scroller", "Options Window FPS Scroller", "Options Window Wound Thresh Hold Label",
        "Options Window Wound Thresh Hold Back", "Options Window Wound Thresh Hold Scroller",
        "Options Window Wound Value", "Options Clear History", "Options Option Button", "Options Option Label",
        "Content Editor Scroller", "Content Editor Seperator", "Content Editor Icon", "Content Editor Portrait",
        "Content Editor Title", "Content Editor Apply", "Content Editor Save", "Content Editor Close",
        "Content Editor Revert", "Content Editor Input", "Radar Window", "Radar Button Zoom In",
        "Radar Button Zoom Out", "Radar Button LockMarker", "Radar Button MarkPlayer", "Radar Button Markers",
        "Markers Window", "Radar Marker", "Radar CityMarker", "Marker Text Scroll", "Marker Header",
        "Marker Line Freeze", "Marker Line Hide", "Hive Unit Attack Btn", "Hive Unit Defend Btn", "Hive Unit Hold Btn",
        "Hive Unit Move Btn", "Hive Unit Trade Btn", "WebView Vertical Scroller", "WebView Horizontal Scroller",
        // Tree lines, unit tree, player tree.
        "Tree Line Promote", "Tree Line Sanctuary", "Tree Highlight", "Tree Line Icon Commander",
        "Tree Line Icon Subordinate", "Tree Line Life Bar", "Tree Line Sunpower Bar", "Tree Line Under Attack Window",
        "Tree Line Under Attack Window Med", "Tree Line Ally Window", "Tree Line Trade Wanted Window",
        "Tree Line Trade Wanted Window Med", "Tree Line Banner Icon", "Tree Line Injured Sign", "Tree Line Level Sign",
        "Tree Line Name Label", "Tree Line Collapse Button", "Tree Line Expand Button", "Tree Line Formation Button",
        "Tree Line GroupDuty Button", "Tree Line Icon Small", "Tree Line Life Bar Small",
        "Tree Line Sunpower Bar Small", "Tree Line Under Attack Window Small", "Tree Line Ally Window Small",
        "Tree Line Trade Wanted Window Small", "Tree Line Banner Icon Small", "Tree Line Injured Sign Small",
        "Tree Line Level Sign Small", "Tree Unit Small Line Window", "Tree Line Player Diplomacy",
        "Tree Line Player Name", "Tree Unit Line Window", "Tree Unit Multi Line Window", "Tree Unit Line Player",
        "Tree Unit Trade Dialog Def", "Tree Player Window", "Tree Content", "List Players", "Tree Unit Right Margin",
        "Tree Button Formation", "Tree Button Sort Leadership", "Tree Button Sort Race", "Tree Button Sort Life",
        "Tree Button Cities", "Tree Button Clan", "Tree Button War", "Tree Button Neutral", "Tree Button Peace"};
    // Appends the prefix with 0 up to count - 1 and no space between: "Hint Rank" with 3 gives
    // "Hint Rank0", "Hint Rank1" and "Hint Rank2". If a window gains a numbered section, its count
    // below has to rise too.
    auto numbered = [&](const std::string& prefix, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            names.push_back(prefix + std::to_string(i));
    };
    numbered("Header Window Suncolor Pos", 7);
    numbered("Info Diplomacy Button State", 5);
    numbered("Unit Screen A", 6);
    numbered("Unit Screen Skill Button", 4);
    numbered("Unit Screen BigRank", 4);
    numbered("Hint Rank", 3);
    numbered("Info AiCommand Button Mode", 4);
    numbered("Info AiStart Button Mode", 3);
    numbered("Info AiStart Button Text", 3);
    numbered("Info AiEnd Button Mode", 4);
    numbered("Info AiEnd Button Text", 4);
    numbered("Tree Line Rank", 4);
    numbered("Tree Line Diplomacy", 10);
    numbered("Tree Line Formation", 4);
    numbered("Tree Line GroupDuty", 4);
    // The bars count from 1 to 4, so the zero-based helper above does not fit them.
    for (int32_t i = 1; i <= 4; ++i)
    {
        names.push_back("Unit Screen Bar" + std::to_string(i));
        names.push_back("Unit Screen Label Bar" + std::to_string(i));
    }
    // Three rows by five parts make 15 names, such as "Options Window FX Label". The parts carry
    // their own leading space.
    for (const char* row : {"FX", "Sound", "Music"})
        for (const char* part : {" Label", " Back", " Mute", " Value", " Scroller"})
            names.push_back(std::string("Options Window ") + row + part);
    for (const char* arrow :
         {"Inside", "Left", "TopLeft", "Top", "TopRight", "Right", "BottomRight", "Bottom", "BottomLeft"})
        names.push_back(std::string("Radar Marker ") + arrow);
    // Missing sections are collected rather than stopping at the first, so one run lists them all.
    for (const std::string& name : names)
        EXPECT_NE(Section(name.c_str()), nullptr) << name;
}

// Windows of the design size: the top-level ones on the screen, children inside the
// windows that compose them (a composed panel shows only what lies inside it).
TEST_F(MmiDataTest, TheWindowsAreLaidOutOnTheScreenAndInsideTheirParents)
{
    // Reads the loc rectangle of a named section against a parent, or against the screen for null.
    // ASSERT cannot be used in a lambda that returns a value, so a failure is recorded and a
    // default rectangle goes back to the caller.
    auto rect = [&](const char* name, const TMmiRect* parent) {
        TMmiRect r;
        const CConfigSection* section = Section(name);
        EXPECT_NE(section, nullptr) << name;
        EXPECT_TRUE(section && ReadRect(*section, "loc", parent, r)) << name;
        return r;
    };
    // A window and some of the children placed in it. A child may be listed under several parents,
    // such as "Info Screen Minimize Button", because edges counted from the far side land
    // elsewhere in each of them.
    struct TFamily
    {
        const char* m_Parent;
        std::vector<const char*> m_Children;
    };
    const TFamily families[] = {
        {"MainDesktop dialogue",
         {"Connect Name Input", "Connect Password Input", "Connect Ok btn", "Connect Cancel btn", "Connect Save btn",
          "Connect Client Version Label", "Connect Server Status Label", "Connect DemoServerIP Input Back"}},
        {"Header Window",
         {"Header Window ChatBox", "Header Window Options", "Header Window Help Button",
          "Header Window Player Info Button", "Header Window Group Mode", "Header Window Suncolor",
          "Header Window ChatBox Maximized"}},
        {"Header Window ChatBox",
         {"Header Top ChatBox", "Header Window Chat", "Header Window Chat Scroll", "Header Chat All",
          "Header Chat Friends", "Header Chat Sys", "Header Chat Single", "Header ChatBox Enlarge Button",
          "Header ChatBox Reduce Button"}},
        {"Radar Back", {"Radar Window", "Radar Button Zoom In", "Radar Button Markers"}},
        {"Tree Unit Window",
         {"Tree Content", "Tree Button Formation", "Tree Button Sort Life", "Tree Unit Right Margin"}},
        {"Tree Unit Line Window",
         {"Tree Line Icon Commander", "Tree Line Life Bar", "Tree Line Name Label", "Tree Line Collapse Button",
          "Tree Line Formation Button", "Tree Line Injured Sign"}},
        {"Tree Unit Small Line Window",
         {"Tree Line Icon Small", "Tree Line Life Bar Small", "Tree Line Injured Sign Small", "Tree Line Promote"}},
        {"Tree Player Window", {"List Players", "Tree Button War"}},
        {"Info Screen",
         {"Unit Screen Portrait", "Unit Screen Bar1", "Unit Screen Bar3", "Info Screen Minimize Button",
          "Info Screen Maximize Button", "Unit Screen BigRank2"}},
        {"Info Dialog", {"Info Dialog Name Window", "Dialog Box Seperator Top", "Info Screen Minimize Button"}},
        {"Help Window", {"Help Next Button", "Help Quit Button", "Help Window Bottom Skin"}},
        {"SysDlg Window", {"SysDlg Text", "SysDlg Button"}},
        {"Options Window", {"Options Window Ok", "Options Window Quit", "Tab Graphics", "Dialog Box Seperator Top"}},
        {"Markers Window", {"Marker Text Scroll", "Help Window Top Skin", "Help Window Bottom Skin"}},
        {"Hive Unit Window", {"Hive Unit Move Btn", "Hive Unit Hold Btn"}},
        {"Info Skills Window", {"Unit Screen Skill Button3"}},
        {"Info Inventory Window", {"Unit Screen A5", "Info Inventory Expand Button"}},
        {"Info Expanded Window", {"Info Expanded Expand Button", "Info Sub AI", "Info Expanded Tab"}},
        {"Content Editor Window", {"Content Editor Scroller", "Content Editor Close", "Content Editor Portrait"}},
    };
    // Has to match the size ReadRect assumes for a null parent.
    const TMmiRect screen{0, 0, 1024, 768};
    const TMmiRect page{0, 0, 588, 390};  // the element dialog's pages
    for (const TFamily& family : families)
    {
        SCOPED_TRACE(family.m_Parent);
        const CConfigSection* parentSection = Section(family.m_Parent);
        ASSERT_NE(parentSection, nullptr);
        // Each parent is read against the screen, even "Header Window ChatBox", which is also a
        // child of "Header Window".
        const TMmiRect parent = rect(family.m_Parent, nullptr);
        // rfind with position 0 tests whether the name starts with "Tree Unit". Those windows skip
        // the check against the screen, but their children are still checked against their size.
        if (std::string(family.m_Parent).rfind("Tree Unit", 0) != 0)
        {
            EXPECT_TRUE(parent.m_Left >= 0 && parent.m_Top >= 0 && parent.m_Right <= screen.m_Right &&
                        parent.m_Bottom <= screen.m_Bottom && parent.Width() > 0 && parent.Height() > 0);
        }
        // Moves the parent to the origin, so a child's coordinates can be compared directly with
        // its width and height.
        const TMmiRect size{0, 0, parent.Width(), parent.Height()};
        for (const char* child : family.m_Children)
        {
            const TMmiRect c = rect(child, &size);
            // The far edges may touch: a child ending exactly at the parent's width still fits. An
            // empty or inverted rectangle is refused, which ReadRect itself would let through.
            EXPECT_TRUE(c.m_Left >= 0 && c.m_Top >= 0 && c.m_Right <= size.m_Right && c.m_Bottom <= size.m_Bottom &&
                        c.Width() > 0 && c.Height() > 0)
                << child << " (" << c.m_Left << ", " << c.m_Top << ", " << c.m_Right << ", " << c.m_Bottom << ")";
        }
    }
    // The pages' shared controls land inside a page.
    for (const char* child : {"Dialog Box Ok", "Dialog Box Cancel", "Dialog Box Ok Big", "Dialog BuySell Scroller",
                              "Dialog Box Seperator Bottom", "Info Dialog Scroll Seperator", "Dialog Equip Scroller",
                              "Dialog Trade Scroller Right", "Dialog Equip Desc Next Button"})
    {
        // Sides given from the far edge are resolved against the page: right = -1 becomes 588 and
        // still fits, whereas right = 0 would become 589 and fail.
        const TMmiRect c = rect(child, &page);
        EXPECT_TRUE(c.m_Left >= 0 && c.m_Top >= 0 && c.m_Right <= page.m_Right && c.m_Bottom <= page.m_Bottom) << child;
    }
    // The eleven items a row of the sanctuary page holds, the tabs of the element dialog and
    // of the options window fit their windows.
    const TMmiRect item = rect("Sanctuary Line Window", &page);
    // Eleven items start at 6 with gaps of 2, so the sum is 26 + 11 * width. An item may be at
    // most 49 wide: that gives 565, while 50 gives 576 and no longer fits in 570.
    EXPECT_LE(6 + 10 * (item.Width() + 2) + item.Width(), 570);
    const TMmiRect tab = rect("Options Tab Pos", nullptr);
    // Six tabs with five gaps of 2, starting at 5. The widest tab that fits is 96, since 15 + 6 *
    // 96 = 591.
    EXPECT_LE(5 + 6 * tab.Width() + 5 * 2, 592);
    // Here tabs stand at a fixed step of 105, so the fourth starts at 6 + 315 = 321 and just its
    // own width is added.
    EXPECT_LE(6 + 105 * 3 + tab.Width(), 560);
    EXPECT_EQ(tab.m_Top, FindMmiPiece(mtWindow, "Tab Normal")->m_Rect.m_Top);  // also the tabs' texture rectangle
}

// Gathers text keys from the window file, the cached list and the names below, then looks each one
// up in the text table. The set drops duplicates, so a missing key is reported once however many
// windows use it.
TEST_F(MmiDataTest, EveryTextTheWindowsAndTheCodeAskForIsInTheTextTable)
{
    std::set<std::string> keys;
    const CConfigFile* windows = m_Data.File("MMI/MMIWnd.dat");
    ASSERT_NE(windows, nullptr);
    // The values of "text" and "hint" are themselves keys of the text table, not the words shown.
    for (const CConfigSection& section : windows->GetSections())
        for (const char* key : {"text", "hint"})
            if (const std::u16string* value = section.Find(key))
                keys.insert(Utf16ToUtf8(*value));
    // Texts the controller caches and the login, loading and system dialog show.
    for (const char* key : c_CachedTextKeys)
        keys.insert(key);
    // Numbered texts are represented by two of their keys, such as "Race Name 1" and "Race Name
    // 7". A gap between those would not be noticed through this list.
    for (const char* key : {"Init Initializing",
                            "Init Connected",
                            "Init Data Loaded num",
                            "Init Data Loaded",
                            "SysDlg Ok",
                            "SysDlg Cancel",
                            "SysDlg Yes",
                            "SysDlg No",
                            "Connect Server Status Online",
                            "Connect Server Status Offline",
                            "Connect Server Close",
                            "Connect Server Version Mismatch",
                            "Connect Save Warning",
                            "Create Unknown Error",
                            "Help Header Empty",
                            "Info Loading",
                            "Clan Empty",
                            "Clan Loading",
                            "Info MultiSelect",
                            "Race Name 1",
                            "Race Name 7",
                            "Dialog City Defense Upgrade Type0",
                            "Dialog City Defense Upgrade Type6",
                            "Dialog Base Cancel Die",
                            "Dialog Base Cancel War",
                            "Header Chat Text All",
                            "Header Chat Text Single",
                            "Options Tab Credits"})
        keys.insert(key);
    const CConfigFile* texts = m_Data.File("Strings/MMIText.ini");
    ASSERT_NE(texts, nullptr);
    const CConfigSection* text = texts->GetSection("Text");
    ASSERT_NE(text, nullptr);
    for (const std::string& key : keys)
    {
        const std::u16string* value = text->Find(key.c_str());
        // An entry that exists but is empty fails as well.
        EXPECT_TRUE(value && !value->empty()) << key;
        // Asks again through the default file and section set in CData, so a wrong default shows
        // up even when the table itself is complete.
        EXPECT_TRUE(m_Data.Config().HasDefaultStringEntry(key.c_str())) << key;
    }
}

// Texts used as formats print every argument they are given and no placeholder.
TEST_F(MmiDataTest, FormatTextsTakeTheArgumentsTheirCallersGive)
{
    // The sample words share no text with each other, so finding one in the output proves that its
    // own argument was printed.
    const std::u16string a = u"Aldric", b = u"Harrowdale", c = u"Beacon";
    // A row has either one to three strings or one to two numbers, not both: the branches below
    // test the strings first and would leave the numbers out. Each key's total must also equal the
    // number of '%' characters in its text, so a literal "%%" would not pass.
    struct TCase
    {
        const char* m_Key;
        int32_t m_Strings;  // wide texts a, b, c in that order
        int32_t m_Numbers;  // then 37, 41
    } cases[] = {
        {"Sys Player Is Offline", 1, 0},
        {"Sys Trade Offer Received", 2, 0},
        {"Sys Signal Help Request", 3, 0},
        {"Sys Signal City Attacked", 3, 0},
        {"Sys Signal ControlPoint Attacked", 3, 0},
        {"Sys Signal Monumnet Attacked", 2, 0},
        {"Sys Signal Player Echo", 2, 0},
        {"Sys Signal Player", 2, 0},
        {"Sys Marker Owner", 2, 0},
        {"Init Data Loaded num", 0, 1},
        {"Dialog Base Cancel Die", 1, 0},
        {"Dialog Base Cancel War", 1, 0},
        {"Dialog City No Control Points", 0, 2},
    };
    for (const TCase& t : cases)
    {
        SCOPED_TRACE(t.m_Key);
        const std::u16string format = m_Data.Config().ReadDefaultStringEntry(t.m_Key);
        std::u16string out;
        // The number of arguments is fixed where a call is written, so each count needs its own
        // branch. A new row with more arguments needs a new branch as well.
        if (t.m_Strings == 1)
            out = StrPrintfW(format.c_str(), a);
        else if (t.m_Strings == 2)
            out = StrPrintfW(format.c_str(), a, b);
        else if (t.m_Strings == 3)
            out = StrPrintfW(format.c_str(), a, b, c);
        else if (t.m_Numbers == 1)
            out = StrPrintfW(format.c_str(), 37);
        else
            out = StrPrintfW(format.c_str(), 37, 41);
        const std::string printed = Utf16ToUtf8(out);
        EXPECT_EQ(printed.find(c_FormatPlaceholder), std::string::npos) << printed;
        const std::u16string strings[3] = {a, b, c};
        // Checks that each word appears, not the order in which they appear.
        for (int32_t i = 0; i < t.m_Strings; ++i)
            EXPECT_NE(out.find(strings[i]), std::u16string::npos) << printed;
        if (t.m_Numbers > 0)
        {
            EXPECT_NE(printed.find("37"), std::string::npos) << printed;
        }
        if (t.m_Numbers > 1)
        {
            EXPECT_NE(printed.find("41"), std::string::npos) << printed;
        }
        // Exactly as many conversions as arguments: one more argument is left unused.
        EXPECT_EQ(std::count(format.begin(), format.end(), u'%'), t.m_Strings + t.m_Numbers) << printed;
    }
}

// Checks MMI.dat in three parts: single switches and font settings, the icon sheets against the
// generator and their pictures, and the access codes.
TEST_F(MmiDataTest, MmiDatHoldsTheSwitchesFontsIconSheetsAndAccessCodes)
{
    const char* file = "MMI/MMI.dat";
    // A missing or malformed value is reported here and returned as c_Missing, which is negative,
    // so the comparison made with it fails too.
    auto integer = [&](const char* key) {
        int32_t value = c_Missing;
        EXPECT_TRUE(ParseInteger(m_Data.Text(file, "MMI", key), value)) << key;
        return value;
    };
    EXPECT_EQ(integer("ShowDMMITestWindow"), 0);
    EXPECT_EQ(integer("SendDebugMoveCommand"), 0);
    EXPECT_GT(integer("MinBattleMarkersDistance"), 0);
    EXPECT_GT(integer("MinBattleMarkersTimeDifference"), 0);
    // The data and the generator's constant have to change together.
    EXPECT_EQ(integer("BannerCount"), c_MmiBannerCount);
    EXPECT_GT(integer("MaxTreeNameLength"), 0);
    // The fonts name the default face and no file of our own.
    EXPECT_EQ(m_Data.Value(file, "MMI", "FontFileName"), nullptr);
    EXPECT_FALSE(m_Data.Text(file, "MMI", "FontName").empty());
    EXPECT_FALSE(std::filesystem::exists(c_Data + "/qel/fonts"));
    for (const char* key : {"FontSize", "BoldFontSize", "BigFontSize", "SmallFontSize"})
        EXPECT_TRUE(integer(key) >= 8 && integer(key) <= 24) << key;
    EXPECT_GE(integer("BoldFontWeight"), 600);

    // Each sheet as the resource manager parses it, the generator's, inside its picture.
    for (int32_t sheet = 0; sheet < c_MmiIconSheets; ++sheet)
    {
        SCOPED_TRACE(sheet);
        // The keys count from "IconType0", without a space. The joined name is a temporary that
        // lives until the call has returned.
        const std::string text = m_Data.Text(file, "MMI", ("IconType" + std::to_string(sheet)).c_str());
        int values[6] = {};
        // sscanf stops at the first label that does not match and returns how many numbers it
        // stored, so 6 means that all labels are there in this order. A blank in the format
        // matches any run of white space.
        ASSERT_EQ(std::sscanf(text.c_str(),
                              "bmpWidth=%d bmpHeight=%d bmpStartHeight=%d bmpIconsPerRow=%d Width=%d Height=%d",
                              &values[0], &values[1], &values[2], &values[3], &values[4], &values[5]),
                  6)
            << text;
        // Stricter than the scan above: spacing and anything after the last number must match the
        // generator's line too.
        EXPECT_EQ(text, FormatMmiIconSheet(sheet));
        const TMmiIconSheet& layout = GetMmiIconSheet(sheet);
        const TMmiRect picture = PictureSize(layout.m_Texture);
        // Icons are numbered from 0, so a sheet of 10 per row and 6 rows ends with icon 59.
        const TMmiRect last = GetMmiIconRect(sheet, layout.m_PerRow * layout.m_Rows - 1);
        // One pixel separates neighbouring icons and none is needed after the last, hence the + 1
        // on both sides. Eight icons 31 wide take 8 * 31 + 7 = 255 pixels, and the test reads 8 *
        // 32 <= 255 + 1.
        EXPECT_LE(layout.m_PerRow * (values[0] + 1), picture.m_Right + 1);
        EXPECT_LE(last.m_Bottom, picture.m_Bottom);
        // Units' sheets hold the dead unit's icon 51.
        if (sheet <= 2)
        {
            // Strictly greater, because icon 51 is the 52nd when counting from 0.
            EXPECT_GT(layout.m_PerRow * layout.m_Rows, 51);
        }
    }
    // The codes are compared exactly, upper and lower case included, so a change in the data has
    // to be made here as well.
    EXPECT_EQ(m_Data.Text(file, "MMI", "AdminSuperModeCode"), "QoTreVu");
    EXPECT_EQ(m_Data.Text(file, "MMI", "AdminModeCode"), "PX7WMAT");
    EXPECT_EQ(m_Data.Text(file, "MMI", "AdminModeOffCode"), "KQ#7VBNE");
}

// The string-table lookups of the controller, the login and the web pages find their keys.
TEST_F(MmiDataTest, TheStringTablesAnswerTheLookupsOfTheInterface)
{
    CConfiguration& config = m_Data.Config();
    EXPECT_EQ(config.ReadStringEntry("MMI/MMIWnd.dat", "Header Window", "type"), u"DHeader");
    EXPECT_EQ(config.ReadStringEntry("MMI/MMIWnd.dat", "General", "loc_right"), u"1024");
    EXPECT_TRUE(config.HasStringEntry("MMI/MMI.dat", "MMI", "IconType12"));
    for (const char* key : {"PlayerClanUrl", "HELP", "CreateAvatar", "None", "FirstConnectionInfo", "CityData",
                            "ControlMap", "PlayerMain", "ElementChat", "PlayerExtra"})
    {
        const std::u16string url = config.ReadStringEntry("MMI/URLS.dat", "URL", key);
        // The addresses have to be paths that start with a slash, without a host. substr on an
        // empty text returns an empty text and does not throw, so a missing entry fails the
        // comparison in the ordinary way.
        EXPECT_EQ(url.substr(0, 1), u"/") << key;
    }
    // A shorter list than the one above: PlayerClanUrl, HELP and CreateAvatar are asked for as a
    // URL but not as a command.
    for (const char* key :
         {"None", "FirstConnectionInfo", "CityData", "ControlMap", "PlayerMain", "ElementChat", "PlayerExtra"})
        EXPECT_TRUE(config.HasStringEntry("MMI/URLS.dat", "Command", key)) << key;
    EXPECT_EQ(config.ReadDefaultStringEntry("General Login No Server"), u"The server cannot be reached.");
    // The credits page: headings with their sort character, as many lines as "num" says.
    const CConfigFile* credits = m_Data.File("Strings/Credits.dat");
    ASSERT_NE(credits, nullptr);
    size_t creditLines = 0;
    for (const CConfigSection& section : credits->GetSections())
    {
        SCOPED_TRACE(section.GetName());
        // One character for sorting and at least one for the heading itself.
        EXPECT_GE(section.GetName().size(), 2u);
        int32_t count = 0;
        // Find is tested first, so the value is dereferenced only if it exists. The loop below
        // needs count, which is why a failure ends the test here.
        ASSERT_TRUE(section.Find("num") && ParseInteger(Utf16ToUtf8(*section.Find("num")), count));
        // The lines are keyed from "0": num = 3 needs "0", "1" and "2".
        for (int32_t i = 0; i < count; ++i)
            EXPECT_TRUE(section.Find(std::to_string(i).c_str())) << i;
        // The heading counts as a line of its own, so a section with num = 3 adds 4. The total
        // over all sections has to lie between 13 and 100.
        creditLines += 1 + size_t(count);
    }
    EXPECT_GT(creditLines, 12u);
    EXPECT_LE(creditLines, 100u);

    // Connection, version and display settings as their readers ask for them.
    const std::string connection = c_Data + "/Connection.ini";
    // "ERR" here and -1 in the integer reads are fallbacks that differ from every expected value,
    // so a missing file or key cannot pass as a correct setting.
    EXPECT_EQ(GetPrivateProfileStdString("connection", "Server", "ERR", connection.c_str()), "127.0.0.1:7879");
    EXPECT_EQ(GetPrivateProfileStdString("connection", "SrvStatusUrl", "ERR", connection.c_str()), "/status.txt");
    EXPECT_EQ(GetPrivateProfileInt("connection", "DemoDirectConnection", -1, connection.c_str()), 0);
    EXPECT_EQ(GetPrivateProfileInt("connection", "DemoDirectServerID", -1, connection.c_str()), 5);
    // The section is asked for as "Connection" here and as "connection" above, so the file has to
    // answer to both spellings.
    EXPECT_EQ(GetPrivateProfileInt("Connection", "FirstGuestID", -1, connection.c_str()), 0x26000);
    EXPECT_EQ(GetPrivateProfileInt("Connection", "FirstAdminID", -1, connection.c_str()), 0x6000);
    EXPECT_EQ(GetPrivateProfileInt("Connection", "FirstOfflineID", -1, connection.c_str()), 0x10000);
    EXPECT_EQ(GetPrivateProfileInt("connection", "ServerPort", -1, connection.c_str()), 7878);
    EXPECT_EQ(GetPrivateProfileInt("All", "Version", -1, (c_Data + "/Core/DatVersion.ini").c_str()), 5);
    EXPECT_EQ(GetPrivateProfileInt("Graphics", "ChangeResolution", -1, (c_Data + "/Settings.ini").c_str()), 0);
}
}  // namespace
