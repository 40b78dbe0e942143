/*
 * Builds and runs a page of seven rows whose shares the player steps up and down; one constructor
 * flag chooses between development types and races. Open and replies copy the city's shares into
 * m_Shares, and arrow clicks pass through OnNotify to Step, which edits that copy and has Refresh
 * repaint it. The update button sends the copy and disables the page, and that disabled state
 * keeps Refresh from repainting until a reply reloads the shares. FillPage brings rows, colours
 * and buttons into line with the copy and the city.
 */
#include "faceplate/mmi/DDialogCityShares.h"
#include "bedrock/elements/CBaseElement.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/city/CCityData.h"
#include "rulebook/city/CTownHall.h"

namespace
{
constexpr uint32_t c_LabelFlags = DS_VISIBLE | DS_SHOWTEXT | DS_REND2TEXTR;
constexpr uint32_t c_LineFlags = DS_VISIBLE | DS_NOTEXTURE | DS_REND2TEXTR | DS_SHOWBACK | DS_NOALPHAWRITE;
constexpr uint32_t c_Centred = 5;
constexpr int32_t c_ControlTop = 5;
constexpr int32_t c_ControlBottom = 40;
constexpr int32_t c_ArrowTop = 17;
constexpr int32_t c_ArrowInset = 15;
constexpr int32_t c_DefenceLine = 6;
constexpr size_t c_ShareLength = 15;

// The rows reuse these left and right edges: header 1 places the level, header 2 the arrows and
// the share, header 3 the modifier. Both header tables must keep the distribution column at index
// 2, because Create reads it there for either page.
constexpr TPageColumn c_DevelopHeaders[4] = {
    {u"Industry", 90, 160, "Dialog City Development Industry"},
    {u"Level", 210, 260, "Dialog City Development Level"},
    {u"Distribution", 320, 420, "Dialog City Development Distribution"},
    {u"Modifier", 460, 530, "Dialog City Development Modifier"},
};
constexpr TPageColumn c_PopulationHeaders[3] = {
    {u"Race", 90, 140, "Dialog City Population Race"},
    {u"Population", 205, 275, "Dialog City Population"},
    {u"Distribution", 380, 480, "Dialog City Development Distribution"},
};
// Indexed by row, so the order must match that of the shares, levels and modifiers in the city
// record.
constexpr const char* c_DevelopTypeKeys[DDialogCityShares::c_Lines] = {
    "Dialog City Fuzzium",
    "Dialog City Constrixium",
    "Dialog City Metallium",
    "Dialog City Distillery",
    "Dialog City Safarium",
    "Dialog City Solarium",
    "Dialog City Defense",
};
// In the order of TGrade, since FillPage picks the text with the grade as index.
constexpr const char* c_GradeKeys[DDialogCityShares::grCount] = {
    "Dialog City Development Excellent",
    "Dialog City Development Good",
    "Dialog City Development Normal",
    "Dialog City Development Bad",
    "Dialog City Development Terrible",
};

std::u16string Percent(int32_t share)
{
    // The buffer has one zeroed character beyond the length given to SNPrintfW, so a cut text
    // would still be terminated.
    char16_t text[c_ShareLength + 1] = {};
    (void)SNPrintfW(text, c_ShareLength, u"%d%%", share);
    return text;
}

// Passes one colour for all four text colours, and ignores a window that was not made.
void SetColour(DWnd* window, uint32_t colour)
{
    if (window)
        window->SetTextColors(colour, colour, colour, colour);
}
}  // namespace

DDialogCityShares::DDialogCityShares(bool population) : m_Population(population) {}

DDialogCityShares::~DDialogCityShares() = default;

// The bands lie around 100 at a quarter and three quarters of maxModifier and are tested from the
// lowest up, so a value on a limit falls into the better band. With maxModifier 100, q is 25 and t
// is 75: below 25 is terrible, 25 to 74 bad, 75 to 124 normal, 125 to 174 good, and 175 or more
// excellent.
DDialogCityShares::TGrade DDialogCityShares::ModifierGrade(int32_t modifier, uint32_t maxModifier)
{
    // Signed 64-bit values keep 3 * maxModifier from overflowing and let 100 - t go below zero
    // instead of wrapping.
    const int64_t m = modifier;
    const int64_t q = int64_t(maxModifier) / 4;
    const int64_t t = 3 * int64_t(maxModifier) / 4;
    if (m < 100 - t)
        return grTerrible;
    if (m < 100 - q)
        return grBad;
    if (m < 100 + q)
        return grNormal;
    if (m < 100 + t)
        return grGood;
    return grExcellent;
}

// Makes the windows once with placeholder numbers; FillPage supplies the real ones later. Without
// an interface handler the row pointers stay null, which is why later methods test them before
// use.
bool DDialogCityShares::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DDialogPage::Create(name, flags, rect, parent, id);
    DMMIHandler* mmi = DMMIHandler::GetInstance();
    if (!mmi)
        return made;
    // 1
    (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Bottom", this, 0);
    (void)mmi->CreateWndFromDat(u"Dialog Box Seperator Title", this, 0);
    m_Cancel = mmi->CreateWndFromDat(u"Dialog Box Cancel", this, 0);
    m_Update = mmi->CreateWndFromDat(u"Dialog City Update Dist Button", this, 0);
    // 2
    const TPageColumn* headers = m_Population ? c_PopulationHeaders : c_DevelopHeaders;
    const size_t headerCount = m_Population ? std::size(c_PopulationHeaders) : std::size(c_DevelopHeaders);
    for (size_t i = 0; i < headerCount; ++i)
    {
        const TPageColumn& h = headers[i];
        m_Headers[i] = MakeHeader(h.m_Name, TGfxRect{h.m_Left, 0, h.m_Right, 20}, this, mmi->GetText(h.m_Key),
                                  i == 0 ? 4u : c_Centred);
    }
    // Valid for both tables; index 3 exists on the development page only.
    const TPageColumn& share = headers[2];
    // 3
    const int32_t width = m_Rect.m_Right - m_Rect.m_Left;
    for (int32_t n = 0; n < c_Lines; ++n)
    {
        TLine& line = m_Lines[size_t(n)];
        // Rows follow each other without gaps: row 0 covers 23 to 68 and row 6 covers 293 to 338.
        const int32_t top = c_LineTop + c_LineHeight * n;
        DWnd* back = MakeLineBack(this, c_LineFlags, TGfxRect{0, top, width, top + c_LineHeight},
                                  n % 2 == 0 ? c_EvenLine : c_OddLine);
        line.m_Back = back;

        auto* value = new DValueLabel();
        // One control holds both the caption and the number, so its rectangle spans the first two
        // columns, 90 to 260 on the development page.
        const TGfxRect valueRect = m_Population ? TGfxRect{90, c_ControlTop, 285, c_ControlBottom}
                                                : TGfxRect{headers[0].m_Left, c_ControlTop, headers[1].m_Right,
                                                           c_ControlBottom};
        // On the development page this is 210 - 90 = 120, the offset of the level column within
        // the control.
        const int32_t indent = m_Population ? 100 : headers[1].m_Left - headers[0].m_Left;
        (void)value->CreateValueLabel(u"LineValue", c_LabelFlags, &valueRect, indent, back, 0);
        if (DLabel* part = value->GetValueLabel())
            part->SetTextFormat(c_Centred);
        // Race texts are numbered from 1, so row 0 asks for Race Name 1.
        char key[32] = {};
        if (m_Population)
            (void)SNPrintf(key, sizeof(key) - 1, "Race Name %d", n + 1);
        const std::u16string caption = mmi->GetText(m_Population ? key : c_DevelopTypeKeys[n]);
        value->SetCaptionAndNumber(caption.c_str(), 0, c_NoColour);
        line.m_Value = value;

        line.m_Lower = mmi->CreateWndFromDat(u"Dialog Box Left Btn", back, 0);
        line.m_Raise = mmi->CreateWndFromDat(u"Dialog Box Right Btn", back, 0);
        // The arrow sizes come from the created windows, so they are read before placing anything,
        // and the share label then fills the gap between the arrows. On the development page the
        // outer edges are 320 + 15 = 335 and 420 - 15 = 405; arrows 20 wide would leave the label
        // 355 to 385.
        const TGfxRect lower = line.m_Lower->GetRect();
        const TGfxRect raise = line.m_Raise->GetRect();
        const int32_t lowerLeft = share.m_Left + c_ArrowInset;
        const int32_t raiseRight = share.m_Right - c_ArrowInset;
        (void)line.m_Lower->Move(lowerLeft, c_ArrowTop, true);
        (void)line.m_Raise->Move(raiseRight - (raise.m_Right - raise.m_Left), c_ArrowTop, true);
        // The arrows are children of the row's back window, yet it is the page's OnNotify that
        // handles them.
        line.m_Lower->SetNotifyParent(true);
        line.m_Raise->SetNotifyParent(true);
        line.m_Share = MakeLabel(u"LineShare",
                                 TGfxRect{lowerLeft + (lower.m_Right - lower.m_Left), c_ControlTop,
                                          raiseRight - (raise.m_Right - raise.m_Left), c_ControlBottom},
                                 back, u"0%", c_Centred);
        // m_Modifier stays null on the population page, and FillPage skips the grades on that
        // account.
        if (!m_Population)
            line.m_Modifier = MakeLabel(u"LineModifier",
                                        TGfxRect{headers[3].m_Left, c_ControlTop, headers[3].m_Right, c_ControlBottom},
                                        back, u"0%", c_Centred);
    }
    (void)mmi->CreateWndFromDat(m_Population ? u"Dialog Box Population Icons" : u"Dialog Box Development Icons", this,
                                0);
    // 4
    if (!m_Population)
        for (int32_t g = 0; g < grCount; ++g)
            m_GradeTexts[size_t(g)] = mmi->GetText(c_GradeKeys[g]);
    return made;
}

// Asks for the town hall at each use instead of keeping a pointer, so callers must handle null.
// m_Refused goes along so that FillPage can tell a wrong kind of element from one that is gone.
CTownHall* DDialogCityShares::Hall()
{
    return ShownTownHall(m_Refused);
}

std::array<uint8_t, DDialogCityShares::c_Lines> DDialogCityShares::CityShares(CTownHall& hall) const
{
    // The shares stay zero if the town hall has no city data.
    std::array<uint8_t, c_Lines> shares{};
    if (CCityData* data = hall.GetCityData())
    {
        const TCityDataRecord& r = data->GetRecord();
        for (int32_t n = 0; n < c_Lines; ++n)
            shares[size_t(n)] = m_Population ? r.m_RaceDistribution[n] : r.m_DevelDistribution[n];
    }
    return shares;
}

// Tests the working copy, not the city's shares. Step passes partial as true, since a single step
// may leave the set incomplete; FillPage passes false before it lets the copy be sent.
bool DDialogCityShares::IsValid(CTownHall& hall, bool partial) const
{
    uint8_t shares[c_Lines] = {};
    for (int32_t n = 0; n < c_Lines; ++n)
        shares[n] = m_Shares[size_t(n)];
    return m_Population ? hall.IsValidRaceDistribution(shares, partial)
                        : hall.IsValidDevelopmentDistribution(shares, partial);
}

void DDialogCityShares::Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
                             int32_t extra2)
{
    DDialogPage::Open(element, nonPlayer, parameter, extra1, extra2);
    // Cleared before FillPage, which closes the page if it finds no town hall and this flag set.
    m_Refused = false;
    FillPage(true);
    if (m_Population)
        Refresh();
}

// While an update waits for its reply the page is disabled, and filling it then would enable the
// rows and the update button again. Unsent edits survive a refresh, because FillPage(false) leaves
// m_Shares alone.
void DDialogCityShares::Refresh()
{
    if (IsEnabled())
        FillPage(false);
    if (!m_Population)
        DDialogPage::Refresh();
}

// Replies about another element are ignored. Both branches reload, which drops the working copy
// and enables the page if the town hall is found; a nonzero value also runs the whole opening
// again with the stored elements and parameter.
void DDialogCityShares::OnContentReply(CBaseElement* element, int32_t, int32_t value)
{
    if (!element || element->GetUniqueID() != m_NonPlayerID)
        return;
    if (value == 0)
        FillPage(true);
    else
        Open(GetElement(), GetNonPlayer(), m_Parameter, 0, 0);
}

// Covers the back windows and arrows; the update and cancel buttons are switched by the callers.
void DDialogCityShares::EnableLines(bool enable)
{
    for (const TLine& line : m_Lines)
        for (DWnd* w : {line.m_Back, line.m_Raise, line.m_Lower})
            if (w)
                w->Enable(enable, true);
}

// With reload true the city's shares replace the player's edits and the waiting state ends; with
// false the edits are kept and the page is painted around them.
void DDialogCityShares::FillPage(bool reload)
{
    // 1
    CTownHall* hall = Hall();
    if (!hall)
    {
        // A wrong kind of element closes the page, while a missing one leaves the windows as they
        // were.
        if (m_Refused)
            Close();
        return;
    }
    // Read at each fill, so edits are compared with the city's present shares even if those
    // changed meanwhile.
    const std::array<uint8_t, c_Lines> city = CityShares(*hall);
    // 2
    if (reload)
    {
        m_Shares = city;
        // Undoes what OnNotify disabled when it sent the copy; the rows and the update button
        // follow further down.
        Enable(true, true);
        if (m_Cancel)
            m_Cancel->Enable(true, true);
    }
    // 3
    const bool control = ClientControls(*hall);
    // Set after the page as a whole, so the rows of a town hall the client does not control end up
    // disabled.
    EnableLines(control);
    // 4
    CCityData* data = hall->GetCityData();
    const TCityDataRecord record = data ? data->GetRecord() : TCityDataRecord{};
    bool changed = false;
    for (int32_t n = 0; n < c_Lines; ++n)
    {
        TLine& line = m_Lines[size_t(n)];
        const uint8_t share = m_Shares[size_t(n)];
        const bool differs = share != city[size_t(n)];
        // One differing row is enough to make the copy worth sending. Stepping 20 to 21 and back
        // clears the mark, because the comparison is with the city and not with past clicks.
        changed = changed || differs;
        if (line.m_Value)
            line.m_Value->SetNumber(m_Population ? record.m_PopulationOfRace[n] : record.m_CurrentDevelLevel[n]);
        if (line.m_Share)
        {
            line.m_Share->SetText(Percent(share));
            SetColour(line.m_Share, differs ? c_Changed : c_Unchanged);
        }
        for (DWnd* arrow : {line.m_Raise, line.m_Lower})
            if (arrow)
                (void)(control ? arrow->Show() : arrow->Hide());
        // 5
        if (line.m_Modifier)
        {
            // The defence row gets the normal grade without its modifier being read.
            const TGrade grade = n == c_DefenceLine
                                     ? grNormal
                                     : ModifierGrade(record.m_Modifiers[n], CTownHall::s_MaxModifier);
            line.m_Modifier->SetText(m_GradeTexts[size_t(grade)]);
        }
    }
    // 6
    if (m_Update)
    {
        if (control)
        {
            (void)m_Update->Show();
            // An unchanged copy settles the matter at once; a changed one must also pass the full
            // rule.
            m_Update->Enable(changed && IsValid(*hall, false), true);
        }
        else
            (void)m_Update->Hide();
    }
    // 7
    if (m_Parent)
        m_Parent->Invalidate();
}

// Compares the window member chosen by part in the rows and returns -1 if none matches. A null
// sender would match a row whose window was not made, so OnNotify turns null away first.
int32_t DDialogCityShares::LineOf(DWnd* sender, DWnd* TLine::*part) const
{
    for (int32_t n = 0; n < c_Lines; ++n)
        if (m_Lines[size_t(n)].*part == sender)
            return n;
    return -1;
}

// Tries the change in place, because IsValid reads m_Shares, and puts the old share back if the
// rule refuses it. Nothing is sent here. An accepted step from 20 to 21 is painted by Refresh in
// the changed colour unless the city also has 21.
void DDialogCityShares::Step(int32_t line, int32_t delta)
{
    CTownHall* hall = Hall();
    if (!hall)
        return;
    uint8_t& share = m_Shares[size_t(line)];
    const uint8_t kept = share;
    // Byte arithmetic: 0 - 1 is 255, which the rule refuses like any other share.
    share = uint8_t(share + delta);
    if (!IsValid(*hall, true))
    {
        share = kept;
        return;
    }
    Refresh();
}

void DDialogCityShares::OnNotify(DWnd* sender, int32_t, int32_t)
{
    if (!sender || HideOnCancel(sender, m_Cancel))
        return;
    if (sender == m_Update)
    {
        // Looked up before anything is disabled, so without a town hall the page stays usable and
        // nothing is sent.
        CTownHall* hall = Hall();
        if (!hall)
            return;
        if (DMMIHandler* mmi = DMMIHandler::GetInstance())
            mmi->LockElement(hall->GetUniqueID());
        // Disabled before sending, so the page is already waiting when the reply comes and the
        // same copy is not sent twice.
        Enable(false, true);
        EnableLines(false);
        for (DWnd* w : {m_Update, m_Cancel})
            if (w)
                w->Enable(false, true);
        // The send calls take a plain byte array, with one share per row in row order.
        unsigned char shares[c_Lines] = {};
        for (int32_t n = 0; n < c_Lines; ++n)
            shares[n] = m_Shares[size_t(n)];
        CBaseElement* actor = GetElement();
        if (m_Population)
            hall->SendUpdateRaceDistMsg(actor, shares);
        else
            hall->SendUpdateDevelopmentDistMsg(actor, shares);
        return;
    }
    // A sender that is neither arrow of a row is ignored.
    if (const int32_t n = LineOf(sender, &TLine::m_Raise); n >= 0)
        Step(n, 1);
    else if (const int32_t lower = LineOf(sender, &TLine::m_Lower); lower >= 0)
        Step(lower, -1);
}
