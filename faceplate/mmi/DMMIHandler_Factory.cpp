/*
 * Turns sections of the window file into windows. CreateWndFromDat reads a section's type, flags
 * and rectangles, finds the type's row in c_WindowTypes, lets CreateOfType make the object, and
 * then applies help topic, text, hint, texture position, layout and font. ReadRect resolves
 * positions against the parent or the screen and scales them from the design size, which must have
 * been set before for the scaling to take effect. Types marked as not built come out as plain DWnd
 * objects. RegisterWnd hands out serial numbers and attaches a window to its parent.
 */
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include "bedrock/core/CCoreGlobals.h"
#include "faceplate/mmi/DDebugWnd.h"
#include "faceplate/mmi/DDialogTownhall.h"
#include "faceplate/mmi/DHelpWnd.h"
#include "faceplate/mmi/DChatBox.h"
#include "faceplate/mmi/DHeader.h"
#include "faceplate/mmi/DHiveUnit.h"
#include "faceplate/mmi/DHintWnd.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/mmi/DInfoUnit.h"
#include "faceplate/mmi/DTestWnd.h"
#include "faceplate/mmi/DTreeLine.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DOptionsWnd.h"
#include "faceplate/mmi/DWebView.h"
#include "faceplate/mmi/DWndConnect.h"
#include "faceplate/mmi/DMarker.h"
#include "faceplate/mmi/DRadar.h"
#include "faceplate/mmi/DRadarBack.h"
#include "faceplate/mmi/DRadarMarker.h"
#include "faceplate/mmi/DMsgWnd.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DDragButton.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DList.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "faceplate/mmi/controls/DScroller.h"
#include "faceplate/mmi/controls/DStatusBar.h"
#include "faceplate/mmi/controls/DSysDlg.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

namespace
{
constexpr const char* c_WindowFile = "MMI/MMIWnd.dat";
// Marks an absent key. Negative positions are valid data, so the marker lies far below them, and
// the code has to test for it before it adds a parent's size.
constexpr int32_t c_Missing = -100000;
// Longer section and key names are cut to this length, both here and in ReadRect, so two names
// that differ later than that would read the same section.
constexpr size_t c_MaxSectionLength = 198;
constexpr size_t c_MaxTypeLength = 79;

// How a type's window is made once its object exists.
enum TCreation
{
    wcGeneric,     // Create, then the normal texture
    wcCreateOnly,  // Create without a texture
    wcButton,      // the button's creation with its four looks
    wcList,
    wcScroller,
    wcStatusBar,
    wcValueLabel,
    wcScrollBar,
    wcTree,
};

// One row per type name that a section may use. CreateOfType tests m_Creation for wcButton and
// wcCreateOnly; the other special creations are chosen by the class name, so a new type needs a
// branch there as well as a row here.
struct TWindowType
{
    const char* m_Name;
    TCreation m_Creation;
    // False while the class is still to come: its sections make a plain window.
    bool m_Built;
};

// The window types in their order; a type's class is the type's name.
constexpr TWindowType c_WindowTypes[] = {
    {"DWnd", wcGeneric, true},
    {"DMsgWnd", wcGeneric, true},
    {"DButton", wcButton, true},
    {"DDragButton", wcButton, true},
    {"DInfoDialog", wcGeneric, true},
    {"DDialogTownhall", wcGeneric, true},
    {"DInputBox", wcGeneric, true},
    {"DLabel", wcGeneric, true},
    {"DList", wcList, true},
    {"DScroller", wcScroller, true},
    {"DStatusBar", wcStatusBar, true},
    {"DValueLabel", wcValueLabel, true},
    {"DScrollBar", wcScrollBar, true},
    {"DInfoUnit", wcGeneric, true},
    {"DInfoExpanded", wcGeneric, false},
    {"DInfoAI", wcGeneric, false},
    {"DTreeUnit", wcTree, false},
    {"DListPlayers", wcTree, false},
    {"DRadarBack", wcGeneric, true},
    {"DRadarMarker", wcGeneric, true},
    {"DRadar", wcCreateOnly, true},
    {"DTestWnd", wcGeneric, true},
    {"DDebugWnd", wcGeneric, true},
    {"DParticlesWnd", wcGeneric, false},
    {"DParticlesGrpWnd", wcGeneric, false},
    {"DHeader", wcGeneric, true},
    {"DMarker", wcGeneric, true},
    {"DHelpWnd", wcGeneric, true},
    {"DOptionsWnd", wcGeneric, true},
    {"DChatBox", wcGeneric, true},
    {"DContentEditor", wcGeneric, false},
    {"DSysDlg", wcGeneric, true},
    {"DHintWnd", wcGeneric, true},
    {"DWndTree", wcGeneric, false},
    {"DWndConnect", wcGeneric, true},
    {"DWndCreate", wcGeneric, false},
    {"DHiveUnit", wcGeneric, true},
    {"DTreeLinePlayer", wcGeneric, true},
    {"DTreeLineSingle", wcGeneric, true},
    {"DSanctuaryItem", wcGeneric, true},
    {"DMineralItem", wcGeneric, true},
    {"DTreeLineMulti", wcGeneric, true},
    {"DTreeLineSmall", wcGeneric, true},
    {"DWebView", wcGeneric, true},
};

// A name as written in the data and the bit it sets. BitsOf searches for it as a substring, so no
// name may be contained in another one of the same table.
struct TNamedBit
{
    const char* m_Name;
    uint32_t m_Bit;
};

constexpr TNamedBit c_StyleNames[] = {
    {"DS_RENDERTARGET", DS_RENDERTARGET},
    {"DS_VISIBLE", DS_VISIBLE},
    {"DS_ALPHABLENDT", DS_ALPHABLENDT},
    {"DS_NOTEXTURE", DS_NOTEXTURE},
    {"DS_ENABLED", DS_ENABLED},
    {"DS_SHOWTEXT", DS_SHOWTEXT},
    {"DS_REND2TEXTR", DS_REND2TEXTR},
    {"DS_EFFECTS", DS_EFFECTS},
    {"DS_SHOWBACK", DS_SHOWBACK},
    {"DS_CLIPALPHA", DS_CLIPALPHA},
    {"DS_BLINKING", DS_BLINKING},
    {"DS_DIFFUSEADD", DS_DIFFUSEADD},
    {"DS_DIFFUSEMULT", DS_DIFFUSEMULT},
    {"DS_NOALPHAWRITE", DS_NOALPHAWRITE},
    {"DS_NOALPHATEST", DS_NOALPHATEST},
};

// DT_CENTER does not occur inside DT_VCENTER, because the prefix belongs to the name. A text with
// both gives 0x1 | 0x4 = 0x5.
constexpr TNamedBit c_TextLayoutNames[] = {
    {"DT_CENTER", 0x1},
    {"DT_RIGHT", 0x2},
    {"DT_VCENTER", 0x4},
    {"DT_BOTTOM", 0x8},
    {"DT_WORDBREAK", 0x10},
};

// Each character's low byte, at most `limit` characters.
std::string Narrow(std::u16string_view text, size_t limit)
{
    // Characters above 0xFF lose their high byte: 0x0141 becomes 0x41, the letter A. The texts
    // read here are therefore expected to be keys and names in plain characters.
    std::string out;
    for (size_t i = 0; i < text.size() && i < limit; ++i)
        out.push_back(char(text[i] & 0xFF));
    return out;
}

std::u16string Widen(std::string_view text)
{
    // Copies character by character without decoding; ASCII text comes through unchanged.
    return std::u16string(text.begin(), text.end());
}

// Reads a text from the window file, cut to 1000 characters. Without CoreGlobals the fallback is
// returned, narrowed in the same way. Callers that pass "ERR" for flags or layout get no bits from
// it, as it contains none of the names.
std::string ReadText(const std::string& section, const char* key, const char16_t* fallback)
{
    if (!CoreGlobals)
        return Narrow(fallback, 1000);
    return Narrow(CoreGlobals->GetStringFromStringTable(section.c_str(), key, fallback, c_WindowFile), 1000);
}

int32_t ReadInt(const std::string& section, const std::string& key, int32_t fallback)
{
    // Without CoreGlobals each key reads as its fallback. ReadRect then finds its sides missing
    // and returns null.
    return CoreGlobals ? CoreGlobals->GetIntFromStringTable(section.c_str(), key.c_str(), fallback, c_WindowFile)
                       : fallback;
}

// Collects the bits of the names found anywhere in the text. The separator between names therefore
// does not matter, and unknown words are ignored without a message.
uint32_t BitsOf(const std::string& text, const TNamedBit* names, size_t count)
{
    uint32_t bits = 0;
    for (size_t i = 0; i < count; ++i)
        if (text.find(names[i].m_Name) != std::string::npos)
            bits |= names[i].m_Bit;
    return bits;
}

// The keys a row's creation reads default to the rectangle's top where the data has none.
int32_t TopOf(const TGfxRect* rect)
{
    // ReadRect returns null for an incomplete rectangle, which counts as 0 here.
    return rect ? rect->m_Top : 0;
}

int32_t StatusBarAlignment(const std::string& text)
{
    if (text == "sbaRight")
        return DStatusBar::sbaRight;
    if (text == "sbaTop")
        return DStatusBar::sbaTop;
    if (text == "sbaBottom")
        return DStatusBar::sbaBottom;
    // Covers "sbaLeft" itself as well as any text that is not recognised.
    return DStatusBar::sbaLeft;
}

// The object of the row's class, created by its own creation, then given its texture.
DWnd* CreateOfType(const TWindowType& row, const std::string& section, const std::u16string& name, uint32_t flags,
                   const TGfxRect* loc, const TGfxRect* normal, DWnd* parent, int32_t texture)
{
    // A type that is not built gets an empty name, which matches no branch below and so ends at
    // the plain DWnd.
    const std::string type = row.m_Built ? row.m_Name : "";
    if (row.m_Creation == wcButton && row.m_Built)
    {
        // Both button classes go through CreateButton. Of the switches read from the section,
        // AutoPressGfx is on when its key is absent and the other three are off.
        DButton* button = type == "DDragButton" ? new DDragButton() : new DButton();
        (void)button->CreateButton(name.c_str(), flags, loc, parent, 0, ReadInt(section, "AutoPressGfx", 1) == 1,
                                   ReadInt(section, "StickMode", 0) == 1, ReadInt(section, "AutoReleaseStick", 0) == 1,
                                   ReadInt(section, "AutoTimedClick", 0) == 1);
        // Without DS_SHOWBACK the button is given no textures. With DS_NOTEXTURE added,
        // SetTextures is still called, but the three extra looks stay null.
        if (flags & DS_SHOWBACK)
        {
            std::unique_ptr<TGfxRect> looks[3];
            // This is a free function, so it reaches ReadRect through the handler's instance.
            // Without an instance the looks stay null, just as for a key that the section lacks.
            if (!(flags & DS_NOTEXTURE) && DMMIHandler::GetInstance())
            {
                const char* keys[3] = {"texPressed", "texOver", "texDisabled"};
                for (size_t i = 0; i < 3; ++i)
                    looks[i] = DMMIHandler::GetInstance()->ReadRect(section.c_str(), keys[i], nullptr);
            }
            // The order is normal, pressed, over, disabled. The extra looks are freed when this
            // block ends, so these pointers are good for the duration of the call.
            button->SetTextures(texture, normal, looks[0].get(), looks[1].get(), looks[2].get());
        }
        return button;
    }
    DWnd* window = nullptr;
    if (type == "DList")
    {
        // Held by its own class first, because the list's Create takes line count, line height and
        // selectability on top of the usual arguments.
        auto* list = new DList();
        (void)list->Create(name.c_str(), flags, loc, parent, 0, ReadInt(section, "MaxLines", TopOf(loc)),
                           ReadInt(section, "LineHeight", TopOf(loc)), ReadInt(section, "Selectable", 0) == 1);
        window = list;
    }
    else if (type == "DScroller")
    {
        // For scroll_axis any value but 0 counts as true, and an absent key does too. The
        // Selectable key above has to be exactly 1.
        auto* scroller = new DScroller();
        (void)scroller->Create(name.c_str(), flags, loc, ReadInt(section, "scroll_range", TopOf(loc)),
                               ReadInt(section, "scroll_axis", 1) != 0, parent, 0);
        window = scroller;
    }
    else if (type == "DScrollBar")
    {
        auto* bar = new DScrollBar();
        (void)bar->Create(name.c_str(), flags, loc, ReadInt(section, "scroll_axis", 1) != 0, parent, 0);
        window = bar;
    }
    else if (type == "DStatusBar")
    {
        auto* bar = new DStatusBar();
        // An absent colour key gives -1, which becomes 0xFFFFFFFF as an unsigned value.
        const auto colour = [&](const char* key) { return uint32_t(ReadInt(section, key, -1)); };
        (void)bar->CreateStatusBar(name.c_str(), flags, loc, StatusBarAlignment(ReadText(section, "AlignPos", u"sbaLeft")),
                                   parent, 0, colour("colorFull"), colour("colorMed"), colour("colorLow"));
        window = bar;
    }
    else if (type == "DValueLabel")
    {
        auto* label = new DValueLabel();
        (void)label->CreateValueLabel(name.c_str(), flags, loc, ReadInt(section, "Indent", 0), parent, 0);
        window = label;
    }
    else
    {
        // The types in this chain share the plain Create call at its end. A row marked as built
        // but without a branch here would become a plain DWnd with no message.
        if (type == "DSysDlg")
            window = new DSysDlg();
        else if (type == "DMsgWnd")
            window = new DMsgWnd();
        else if (type == "DInfoDialog")
            window = new DInfoDialog();
        else if (type == "DDialogTownhall")
            window = new DDialogTownhall();
        else if (type == "DInputBox")
            window = new DInputBox();
        else if (type == "DLabel")
            window = new DLabel();
        else if (type == "DHelpWnd")
            window = new DHelpWnd();
        else if (type == "DWebView")
            window = new DWebView();
        else if (type == "DHeader")
            window = new DHeader();
        else if (type == "DChatBox")
            window = new DChatBox();
        else if (type == "DHiveUnit")
            window = new DHiveUnit();
        else if (type == "DWndConnect")
            window = new DWndConnect();
        else if (type == "DRadar")
            window = new DRadar();
        else if (type == "DRadarBack")
            window = new DRadarBack();
        else if (type == "DRadarMarker")
            window = new DRadarMarker();
        else if (type == "DMarker")
            window = new DMarker();
        else if (type == "DHintWnd")
            window = new DHintWnd();
        else if (type == "DOptionsWnd")
            window = new DOptionsWnd();
        else if (type == "DInfoUnit")
            window = new DInfoUnit();
        else if (type == "DTestWnd")
            window = new DTestWnd();
        else if (type == "DDebugWnd")
            window = new DDebugWnd();
        else if (type == "DTreeLineSingle")
            window = new DTreeLineSingle();
        else if (type == "DTreeLineSmall")
            window = new DTreeLineSmall();
        else if (type == "DTreeLineMulti")
            window = new DTreeLineMulti();
        else if (type == "DTreeLinePlayer")
            window = new DTreeLinePlayer();
        else if (type == "DSanctuaryItem")
            window = new DSanctuaryItem();
        else if (type == "DMineralItem")
            window = new DMineralItem();
        else
            window = new DWnd();
        (void)window->Create(name.c_str(), flags, loc, parent, 0);
    }
    // DRadar is the wcCreateOnly type and gets no texture even with DS_SHOWBACK. For the others
    // `normal` may be null, for example with DS_NOTEXTURE. Buttons have already returned with
    // their textures set.
    if (row.m_Creation != wcCreateOnly && (flags & DS_SHOWBACK))
        window->SetTexture(texture, normal);
    return window;
}

// Matches the whole name, case included. The result points into the constant table, so it stays
// valid and is not to be freed; null means an unknown type.
const TWindowType* FindType(const std::string& name)
{
    for (const TWindowType& type : c_WindowTypes)
        if (name == type.m_Name)
            return &type;
    return nullptr;
}

}  // namespace

uint32_t DMMIHandler::ParseStyleFlags(const std::string& text)
{
    // A text such as "DS_VISIBLE DS_ENABLED" gives both bits, whatever stands between the names.
    return BitsOf(text, c_StyleNames, std::size(c_StyleNames));
}

// A result of 0 makes CreateWndFromDat leave the window's text format as it is.
uint32_t DMMIHandler::ParseTextLayout(const std::string& text)
{
    return BitsOf(text, c_TextLayoutNames, std::size(c_TextLayoutNames));
}

// Looks for words inside the text, in a fixed order: "BigBold" gives the bold font, because Bold
// is tested first.
int32_t DMMIHandler::ParseFontChoice(const std::string& text) const
{
    if (text.find("Bold") != std::string::npos)
        return m_Fonts[mfBold];
    if (text.find("Big") != std::string::npos)
        return m_Fonts[mfBig];
    if (text.find("Small") != std::string::npos)
        return m_Fonts[mfSmall];
    // Means that no font was chosen. CreateWndFromDat compares with this value and then leaves the
    // window's font alone.
    return -2;
}

void DMMIHandler::ReadDesignSize()
{
    // "General" is read as it stands: the scaling it sets up must not scale it.
    m_DesignWidth = 0;
    m_DesignHeight = 0;
    // Without this rectangle the size stays zero, and ReadRect then leaves later rectangles
    // unscaled.
    std::unique_ptr<TGfxRect> design = ReadRect("General", "loc", nullptr);
    if (design)
    {
        m_DesignWidth = design->m_Right;
        m_DesignHeight = design->m_Bottom;
    }
}

// Reads the sides of a rectangle from the keys `keyName` plus "_left", "_top" and so on. Right and
// bottom may come as edges or through "_width" and "_height"; an edge key wins over a size key.
// The result belongs to the caller and is null if a side is missing, if one is negative before
// scaling, or if one is too large at the end.
std::unique_ptr<TGfxRect> DMMIHandler::ReadRect(const char* sectionName, const char* keyName, DWnd* parent)
{
    const std::string section(sectionName, strnlen(sectionName, c_MaxSectionLength));
    const std::string key(keyName, strnlen(keyName, c_MaxSectionLength));
    const auto read = [&](const char* suffix, int32_t fallback) { return ReadInt(section, key + suffix, fallback); };
    int64_t parentWidth = m_ScreenWidth, parentHeight = m_ScreenHeight;
    // Inside a parent, right and bottom values counted from the far edge come out one larger. A
    // "_right" of 0 in a parent 300 wide gives 301, while on a screen 1024 wide it gives 1024.
    const int64_t edgeExtra = parent ? 1 : 0;
    if (parent)
    {
        const TGfxRect r = parent->GetRect();
        // Just the parent's size counts: the resulting coordinates are relative to the parent's
        // own corner.
        parentWidth = int64_t(r.m_Right) - r.m_Left;
        parentHeight = int64_t(r.m_Bottom) - r.m_Top;
    }
    // 1
    const int32_t rel = read("_rel", 0);
    // 2, 3: a negative position counts from the far edge.
    int64_t left = read("_left", c_Missing);
    // Noted before the parent's width is added, since scaling needs to know how the value was
    // given. A "_left" of -50 on a screen 1024 wide becomes 974 and counts as not given, so its
    // distance to the far edge is not multiplied.
    const bool leftGiven = left >= 0;
    if (left < 0 && left != c_Missing)
        left += parentWidth;
    int64_t top = read("_top", c_Missing);
    const bool topGiven = top >= 0;
    if (top < 0 && top != c_Missing)
        top += parentHeight;
    // 4, 5
    int64_t right = read("_right", c_Missing);
    // Zero counts as not given here, unlike for left and top: on this side it means the far edge
    // itself.
    bool rightGiven = right > 0;
    if (right <= 0 && right != c_Missing)
        right += parentWidth + edgeExtra;
    if (right == c_Missing)
    {
        const int32_t width = read("_width", c_Missing);
        // A width needs a known left side: left 974 with width 40 gives 1014. A right side found
        // this way counts as given, so it is worked out again from the width after scaling.
        right = width == c_Missing || left == c_Missing ? c_Missing : left + width;
        rightGiven = right != c_Missing;
    }
    // 6, 7
    int64_t bottom = read("_bottom", c_Missing);
    // Bottom follows the same rules as right, with the parent's height and the "_height" key.
    bool bottomGiven = bottom > 0;
    if (bottom <= 0 && bottom != c_Missing)
        bottom += parentHeight + edgeExtra;
    if (bottom == c_Missing)
    {
        const int32_t height = read("_height", c_Missing);
        bottom = height == c_Missing || top == c_Missing ? c_Missing : top + height;
        bottomGiven = bottom != c_Missing;
    }
    // 8
    if (left < 0 || top < 0 || right < 0 || bottom < 0)
        return nullptr;
    // 9: products first, in 64 bits, then the truncating division.
    if (rel >= 1 && rel <= 3)
    {
        // The rectangle is still returned, with its numbers as read. The check also keeps the
        // divisions below from dividing by zero.
        if (m_DesignWidth <= 0 || m_DesignHeight <= 0)
        {
            GLog(lmMMI, lsMinor, "Window %s %s is left unscaled: the design size is %dx%d\n", section.c_str(),
                 key.c_str(), m_DesignWidth, m_DesignHeight);
        }
        else
        {
            // Take a screen 2048 wide, a design width of 1024, left 100 and right 150. Mode 1
            // scales the position alone and gives 200 to 250. Mode 2 scales the size too and gives
            // 200 to 300. Mode 3 keeps the size of 50 but centres it in the scaled box, giving 225
            // to 275.
            const int64_t sw = m_ScreenWidth, sh = m_ScreenHeight, dw = m_DesignWidth, dh = m_DesignHeight;
            // The size is taken before left and top move, because right and bottom are rebuilt
            // from it at the end.
            int64_t w = right - left;
            int64_t h = bottom - top;
            if (rel == 2)
            {
                w = sw * w / dw;
                h = h * sh / dh;
            }
            if (topGiven)
                top = top * sh / dh;
            if (leftGiven)
                left = left * sw / dw;
            if (rel == 3)
            {
                // Half of what the size would have gained by scaling. In the example above that is
                // (100 - 50) / 2 = 25, added to the scaled left of 200.
                left += (sw * w / dw - w) / 2;
                top += (h * sh / dh - h) / 2;
            }
            if (bottomGiven)
                bottom = top + h;
            // A right side counted from the far edge is not rebuilt. It stays at its distance from
            // that edge, and the window stretches or shrinks between the two sides.
            if (rightGiven)
                right = left + w;
        }
    }
    for (const int64_t v : {left, top, right, bottom})
    {
        // The sides are held in 64 bits until here. A larger value would not survive the casts
        // below, so the whole rectangle is refused.
        if (v > INT32_MAX)
        {
            GLog(lmMMI, lsMinor, "Window %s %s lies beyond 32-bit coordinates\n", section.c_str(), key.c_str());
            return nullptr;
        }
    }
    return std::make_unique<TGfxRect>(TGfxRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)});
}

TGfxRect DMMIHandler::GetRect(std::u16string_view section, std::u16string_view key)
{
    // The narrowed names are temporaries that last until the end of this statement, so their
    // pointers stay valid during the call.
    std::unique_ptr<TGfxRect> pos =
        ReadRect(Narrow(section, c_MaxSectionLength).c_str(), Narrow(key, c_MaxSectionLength).c_str(), nullptr);
    // The rectangle is required here. Where its absence is normal, ReadRect is the one to call.
    QV_ASSERT_TEXT(pos != nullptr, "pos!=NULL", lmMMI);
    return *pos;
}

// Builds the window that a section describes. A null parent makes its position count from the
// screen. A texture of 0 stands for slot 0, while the -1 of a failed load is passed on as it is.
// Optional keys are applied after creation, because they are set on the finished object. A
// DInfoDialog is also remembered in m_InfoDialog, where a later one replaces it.
DWnd* DMMIHandler::CreateWndFromDat(std::u16string_view sectionName, DWnd* parent, int32_t texture)
{
    const std::string section = Narrow(sectionName, c_MaxSectionLength);
    // 1: shipped data; a missing section stops here.
    const std::string type = Narrow(Widen(ReadText(section, "type", u"ERR")), c_MaxTypeLength);
    // "ERR" is the fallback for an absent key, so no window type can have that name.
    QV_ASSERT_TEXT(type != "ERR", "zq_strcmp(wndTypeW.data(),err.data())!=0", lmMMI);
    // 2
    if (texture == 0)
        texture = m_TextureSlots[0];
    // 3
    const uint32_t flags = ParseStyleFlags(ReadText(section, "flags", u"ERR"));
    // 4, 5
    std::unique_ptr<TGfxRect> loc = ReadRect(section.c_str(), "loc", parent);
    // Stays null unless the window shows a textured background, and is handed on as null in that
    // case.
    std::unique_ptr<TGfxRect> normal;
    if ((flags & DS_SHOWBACK) && !(flags & DS_NOTEXTURE))
        normal = ReadRect(section.c_str(), "texNormal", nullptr);
    // 6, 7
    const TWindowType* row = FindType(type);
    // An unknown type trips this assertion. A type that is known but not built passes and yields a
    // plain window.
    QV_ASSERT_TEXT(row != nullptr, "res", lmMMI);
    // The insertion reports true just the first time, so a type is logged once however many
    // sections use it.
    if (!row->m_Built && m_PlainWindowTypes.insert(row->m_Name).second)
        GLog(lmMMI, lsMinor, "window type %s is shown as a plain window\n", row->m_Name);
    // The window is named after its section; GetTopWindow and FindChild search by that name.
    const std::u16string name = Widen(section);
    DWnd* window = CreateOfType(*row, section, name, flags, loc.get(), normal.get(), parent, texture);
    // 8: the help topic is the window's event for the help pages.
    const std::string help = ReadText(section, "help", u"");
    const bool showHelp = ReadInt(section, "ShowHelp", 0) != 0;
    const std::u16string helpTopic = Widen(help);
    // An absent topic is passed as null, not as an empty string. The topic is a named local, so
    // its pointer outlasts the call.
    window->SetEventString(showHelp, help.empty() ? nullptr : helpTopic.c_str());
    // 9
    const std::string text = ReadText(section, "text", u"");
    // The section holds a key for GetText, not the words to be shown. The hint below works the
    // same way.
    if (!text.empty())
        window->SetText(GetText(text.c_str()));
    // 10
    const std::string hint = ReadText(section, "hint", u"");
    if (!hint.empty())
        (void)window->SetHelpText(GetText(hint.c_str()));
    // 11
    if (ReadInt(section, "DifferentTexturePos", 0) == 1)
        window->SetTexturePos(ReadInt(section, "DiffTextLeft", 0), ReadInt(section, "DiffTextTop", 0));
    // 12
    if (const uint32_t layout = ParseTextLayout(ReadText(section, "textPosition", u"ERR")))
        window->SetTextFormat(layout);
    // 13
    if (const int32_t font = ParseFontChoice(ReadText(section, "font", u"")); font != -2)
        (void)window->SetFont(font);
    // 14: the rectangles go with their owners.
    if (auto* dialog = dynamic_cast<DInfoDialog*>(window))
        m_InfoDialog = dialog;
    return window;
}

// A window without a parent gets a serial number too, but is attached to nothing.
int32_t DMMIHandler::RegisterWnd(DWnd* window, DWnd* parent)
{
    const int32_t serial = m_WindowCounter++;
    if (parent && window)
    {
        // The parent's own lock is held while its children change, so a thread that walks them
        // under that lock does not meet a half-made change.
        CCriticalSectionLock hold(parent->GetLock());
        parent->AdoptChild(window);
    }
    return serial;
}
