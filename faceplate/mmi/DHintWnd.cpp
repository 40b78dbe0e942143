/*
 * Shows a small box by the mouse with one or two lines of text, rank marks, a coloured border and
 * up to two bars beneath it. ShowHint collects the content from the given texts or from an
 * element, measures it, sizes and places the box, and then Layout arranges the children that
 * Create made once. Rank, border colour and bar values pass to Layout through members, so they
 * must be set before it runs. The children are reused from hint to hint, so Layout hides what the
 * current one does not need.
 */
#include "faceplate/mmi/DHintWnd.h"
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DStatusBar.h"
#include "rulebook/city/CControlPoint.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/players/CCityPlayer.h"
#include "rulebook/players/CContentPlayer.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CRaceUnit.h"

namespace
{
constexpr uint32_t c_LineFlags = DS_RENDERTARGET | DS_VISIBLE | DS_SHOWTEXT;
constexpr const char16_t* c_RankSections[DHintWnd::c_RankMarks] = {u"Hint Rank0", u"Hint Rank1", u"Hint Rank2"};
constexpr const char16_t* c_BackSections[2] = {u"Hint Window Bar1 Back", u"Hint Window Bar2 Back"};
constexpr const char16_t* c_BarSections[2] = {u"Hint Window Bar1", u"Hint Window Bar2"};
// Bars of the box: the first 2 pixels below its bottom, the second 9.
constexpr int32_t c_BarOffsets[2] = {2, 9};
constexpr int32_t c_TextFormatWithMarks = 4;
constexpr int32_t c_TextFormatPlain = 5;

int32_t Width(const TGfxRect& r)
{
    return r.m_Right - r.m_Left;
}
int32_t Height(const TGfxRect& r)
{
    return r.m_Bottom - r.m_Top;
}
}  // namespace

DHintWnd::DHintWnd() = default;

DHintWnd::~DHintWnd() = default;

bool DHintWnd::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool created = DWnd::Create(name, flags, rect, parent, id);
    SetBackColors(c_Background, c_Background, c_Background, c_Background);
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // Without a controller the box has no children; Hide and Layout test each pointer for that
    // case.
    if (!controller)
        return created;
    // The section names no font: the box shows its texts in the normal one.
    if (m_Font < 0)
        (void)SetFont(controller->GetFont(DMMIHandler::mfNormal));
    for (DWnd*& border : m_Borders)
        border = controller->CreateWndFromDat(u"Hint Window Border", this, 0);
    for (DWnd*& line : m_Lines)
    {
        line = new DWnd();
        // Only a starting rectangle: Layout gives the line its real place for each hint.
        const TGfxRect where{3, 3, 4, 4};
        (void)line->Create(u"Hint Line", c_LineFlags, &where, this, 0);
        line->SetTextColors(c_NoColour, c_NoColour, c_NoColour, c_NoColour);
        (void)line->SetFont(m_Font);
    }
    for (int32_t i = 0; i < c_RankMarks; ++i)
    {
        m_RankMarks[size_t(i)] = controller->CreateWndFromDat(c_RankSections[i], this, 0);
        // These rectangles serve as icon columns: Layout picks one by rank and gives it to each
        // visible mark, whichever section the mark came from.
        m_RankIcons[size_t(i)] = controller->GetRect(c_RankSections[i], u"texNormal");
    }
    m_RankTexture = m_RankMarks[0]->GetTexture();
    for (size_t bar = 0; bar < 2; ++bar)
    {
        m_BarBacks[bar] = controller->CreateWndFromDat(c_BackSections[bar], this, 0);
        // The bar is a child of its back, so Layout moves, shows and hides only the back.
        m_Bars[bar] = controller->CreateWndFromDat(c_BarSections[bar], m_BarBacks[bar], 0);
    }
    return created;
}

bool DHintWnd::Hide()
{
    // The backs lie below the box's bottom edge, outside its own rectangle, and are hidden
    // explicitly along with it.
    for (DWnd* back : m_BarBacks)
        if (back)
            (void)back->Hide();
    return DWnd::Hide();
}

void DHintWnd::FillFromElement(CBaseElement& element, TContent& content)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    const auto nameOf = [&](CBaseElement* of) { return controller ? controller->GetElementName(of) : of->GetName(); };
    // An item shows its name alone: no owner, bars or rank, and a second text passed by the caller
    // is dropped.
    if (element.IsElementOfType(CItemElement::c_ElementType))
    {
        content.m_First = nameOf(&element);
        content.m_Second.reset();
        return;
    }
    // For other element types the caller's texts stay as they were. From here on the element's
    // name replaces them.
    if (!element.IsElementOfType(CFightingElement::c_ElementType) &&
        !element.IsElementOfType(CControlPoint::c_ElementType))
        return;
    content.m_First = nameOf(&element);
    content.m_Second.reset();
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    auto* owner = dynamic_cast<CBaseElement*>(element.GetOwnerPtr());
    // The local player's own elements get no owner line. A city owner appears under its short
    // name, other owners under their full one.
    if (owner && owner != client)
    {
        content.m_Second = owner->IsElementOfType(CCityPlayer::c_ElementType) ? owner->GetShortName() : owner->GetName();
        auto* player = dynamic_cast<CPlayerElement*>(owner);
        // What counts is the owner's hostility towards the client, not the reverse, and only a
        // content player can change the border.
        if (player && client && owner->IsElementOfType(CContentPlayer::c_ElementType) &&
            player->GetHostilityTo(*client) >= c_HostileFrom)
            content.m_Border = c_HostileBorder;
    }
    // A fighting element puts its life in the first bar. A control point uses only the second, and
    // only while its seize countdown is not negative.
    if (auto* fighting = dynamic_cast<CFightingElement*>(&element))
    {
        // An element without a maximum has no health to show.
        if (fighting->GetMaxLife() <= 0)
            return;
        content.m_Bars[0] = std::pair<int32_t, int32_t>{fighting->GetLife(), fighting->GetMaxLife()};
        if (element.IsElementOfType(CRaceUnit::c_ElementType))
        {
            // Two numbers are packed in one: the high 16 bits are the value and the low 16 the
            // maximum, so 0x00320064 gives 50 of 100. The unsigned cast keeps the shift from
            // spreading a sign bit.
            const uint32_t progress = uint32_t(fighting->GetExperience());
            content.m_Bars[1] = std::pair<int32_t, int32_t>{int32_t(progress >> 16), int32_t(progress & 0xFFFF)};
            content.m_Rank = fighting->GetRank();
        }
    }
    else if (auto* point = dynamic_cast<CControlPoint*>(&element); point && point->GetSeizeCountdown() >= 0)
        content.m_Bars[1] = std::pair<int32_t, int32_t>{point->GetSeizeCountdown(), point->GetTimeToControl()};
}

int32_t DHintWnd::TextWidth(const std::u16string& text)
{
    // Starts at zero, so a measurement that writes nothing counts as no width.
    std::pair<int32_t, int32_t> size{0, 0};
    (void)MeasureText(text, &size);
    return size.first;
}

bool DHintWnd::ShowHint(CBaseElement* element, const char16_t* text, const char16_t* secondText, int32_t x, int32_t y)
{
    // 1
    TContent content;
    if (text)
        content.m_First = text;
    if (secondText)
        content.m_Second = std::u16string(secondText);
    // Runs after the texts are stored, so an element's name takes precedence over them.
    if (element)
        FillFromElement(*element, content);
    if (content.m_First.empty())
    {
        (void)Hide();
        // Nothing to show is not a failure: the result is true here as well.
        return true;
    }
    // 2: a text from the data may be longer than the box was ever meant for.
    if (content.m_First.size() > c_MaxFirstText)
        content.m_First.resize(c_MaxFirstText);
    if (!content.m_Second && TextWidth(content.m_First) > c_SplitWidth)
    {
        // The search starts at the middle, so the first line is usually the longer one. "Ancient
        // stone tower" has 19 characters, the search starts at 9 and finds the blank at 13, giving
        // "Ancient stone" and "tower". With no blank from there on, the second line stays empty
        // but still counts, and the box takes its two-line height.
        const size_t blank = content.m_First.find(u' ', content.m_First.size() / 2);
        content.m_Second = std::u16string();
        if (blank != std::u16string::npos)
        {
            content.m_Second = content.m_First.substr(blank + 1);
            content.m_First.resize(blank);
        }
    }
    // 3: the rank byte is the server's; marks past the last icon column take the last.
    m_RankMarkCount = content.m_Rank >= 1 ? (content.m_Rank - 1) % c_RankMarks + 1 : 0;
    // Ranks run through the mark counts within a column before moving to the next. Rank 5 gives 2
    // marks in column 1; rank 12 gives 3 marks, with its column 3 held at 2. Ranks below 1 show no
    // marks.
    m_RankColumn = content.m_Rank >= 1 ? std::min((content.m_Rank - 1) / c_RankMarks, c_RankMarks - 1) : 0;
    int32_t width = TextWidth(content.m_First);
    if (content.m_Second)
        width = std::max(width, TextWidth(*content.m_Second));
    // Layout insets the lines by 3 pixels on each side, so 10 leaves the text 4 to spare.
    width += 10;
    if (m_RankMarkCount > 0 && m_RankMarks[0])
        width += m_RankMarkCount * Width(m_RankMarks[0]->GetRect());
    const int32_t height = content.m_Second ? c_TwoLineHeight : c_OneLineHeight;
    // 4
    DMMIHandler* controller = DMMIHandler::GetInstance();
    const auto [screenWidth, screenHeight] =
        controller ? controller->GetScreenSize() : std::pair<uint32_t, uint32_t>{0, 0};
    int32_t top = y + c_BelowMouse, bottom = y + height + c_BelowMouse;
    // Too near the screen's bottom, the box goes above the mouse instead: at y 700 with height 50
    // it spans 650 to 700.
    if (y + height > int32_t(screenHeight) - c_BottomMargin)
    {
        top = y - height;
        bottom = y;
    }
    // Keeps one pixel free at the right: on a screen 1024 wide, a box of 200 starts at 823 at most
    // and ends at 1023.
    if (x >= int32_t(screenWidth) - width - 1)
        x = int32_t(screenWidth) - width - 1;
    (void)SetRect(x, top, x + width, bottom, true);
    // 5, 6
    m_BorderColour = content.m_Border;
    // Layout reads the bars and the border colour from the members, so both are stored before the
    // call.
    m_BarValues = content.m_Bars;
    Layout(content, width, height);
    (void)Show();
    return true;
}

void DHintWnd::Layout(const TContent& content, int32_t width, int32_t height)
{
    if (DWnd* first = m_Lines[0])
    {
        (void)first->SetFont(m_Font);
        first->SetText(content.m_First);
        first->SetTextFormat(m_RankMarkCount > 0 ? c_TextFormatWithMarks : c_TextFormatPlain);
        (void)first->SetRect(3, 3, width - 3, 23, true);
    }
    if (DWnd* second = m_Lines[1])
    {
        (void)second->SetFont(m_Font);
        // The text is replaced even when there is no second line, so an earlier hint's words do
        // not linger in the hidden window.
        second->SetText(content.m_Second.value_or(std::u16string()));
        (void)second->SetRect(3, 24, width - 3, 44, true);
        (void)(content.m_Second ? second->Show() : second->Hide());
    }
    for (size_t bar = 0; bar < 2; ++bar)
    {
        DWnd* back = m_BarBacks[bar];
        if (!back)
            continue;
        const TGfxRect r = back->GetRect();
        // Centres the bar under the box while keeping its own size: a back 120 wide under a box of
        // 200 starts at 40.
        const int32_t left = (width - Width(r)) / 2;
        const int32_t top = height + c_BarOffsets[bar];
        (void)back->SetRect(left, top, left + Width(r), top + Height(r), true);
        if (auto* status = dynamic_cast<DStatusBar*>(m_Bars[bar]); status && m_BarValues[bar])
            status->SetValue(m_BarValues[bar]->first, m_BarValues[bar]->second);
        (void)(m_BarValues[bar] ? back->Show() : back->Hide());
    }
    // The marks side by side at the right end, in the width the size step kept for them.
    for (int32_t i = 0; i < c_RankMarks; ++i)
    {
        DWnd* mark = m_RankMarks[size_t(i)];
        if (!mark)
            continue;
        // A previous hint of higher rank may have left this mark visible.
        if (i >= m_RankMarkCount)
        {
            (void)mark->Hide();
            continue;
        }
        const TGfxRect r = mark->GetRect();
        // Counts back from the right margin. In a box 200 wide, two marks of 12 start at 173 and
        // 185, and the last ends at 197.
        const int32_t left = width - 3 - (m_RankMarkCount - i) * Width(r);
        (void)mark->SetRect(left, 4, left + Width(r), 4 + Height(r), true);
        const TGfxRect icon = m_RankIcons[size_t(m_RankColumn)];
        mark->SetTexture(m_RankTexture, &icon);
        (void)mark->Show();
    }
    const uint32_t colour = m_BorderColour;
    // Left, right, top and bottom, in the order of m_Borders. Each is one pixel thick and sits one
    // pixel inside the box, so they must be recomputed whenever its size changes.
    const TGfxRect edges[4] = {
        {1, 1, 2, height - 1}, {width - 2, 1, width - 1, height - 1}, {1, 1, width - 1, 2}, {1, height - 2, width - 1, height - 1}};
    for (size_t i = 0; i < m_Borders.size(); ++i)
    {
        DWnd* border = m_Borders[i];
        if (!border)
            continue;
        (void)border->SetRect(edges[i].m_Left, edges[i].m_Top, edges[i].m_Right, edges[i].m_Bottom, true);
        border->SetBackColors(colour, colour, colour, colour);
    }
}
