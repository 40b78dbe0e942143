/*
 * Edits the two condition sentences of an AI marker through three cooperating panels: one picks
 * the command, one says when it starts and one when it ends. Whichever panel receives an element,
 * it goes through the command panel's SetElement, which updates itself, then the start panel, then
 * the end panel; later panels read state from earlier ones, so that order matters. Clicks change
 * only the panels' own fields and then run the same refresh, which brings the times back into
 * range. The marker is written when Apply is pressed on one of the panels, and both sentences are
 * then written together.
 */
#include <algorithm>
#include <string>
#include "bedrock/ai/CALSentence.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/mmi/DInfoExpanded.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DButton.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/world/CAIMarkerElement.h"

namespace
{
// Indexed by mode, like the two text tables below, so the three must keep the same order. The
// table is read both ways: ApplyMarker turns a mode into a verb, and Update turns a verb back into
// a mode.
constexpr int32_t c_Verbs[DInfoAICommandPanel::c_Modes] = {272, 273, 265, 0};
constexpr const char* c_ModeNames[DInfoAICommandPanel::c_Modes] = {
    "Info AiCommand Name Attack", "Info AiCommand Name Defend", "Info AiCommand Name Patrol",
    "Info AiCommand Name Inactive"};
constexpr const char* c_ModeDescriptions[DInfoAICommandPanel::c_Modes] = {
    "Info AiCommand Desc Attack", "Info AiCommand Desc Defend", "Info AiCommand Desc Patrol",
    "Info AiCommand Desc Inactive"};
constexpr int32_t c_PatrolMode = 2;
constexpr int32_t c_EnterPlaceVerb = 10;
constexpr int32_t c_DefaultSpan = 3600;
constexpr uint32_t c_Keep = DWnd::c_NoColour;
constexpr uint32_t c_DisabledTimeColour = 0xFF646464;

DMMIHandler* Controller()
{
    return DMMIHandler::GetInstance();
}

// Without a controller the key itself is returned, widened character by character. The panel
// constructors store the results, so a text fetched that way stays in the panel.
std::u16string Text(const char* key)
{
    DMMIHandler* controller = Controller();
    return controller ? controller->GetText(key) : std::u16string(key, key + std::char_traits<char>::length(key));
}

int32_t Now()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? int32_t(timer->GetCurrentTimeTick()) : 0;
}

int32_t Step(int32_t param)
{
    return DMMIHandler::GetAmountStep(param);
}

// Yields null when there is no controller or when the created window is not a T, which is why the
// code here tests its window pointers before using them.
template <class T>
T* FromDat(DWnd* parent, const std::u16string& section, bool icons = false)
{
    DMMIHandler* controller = Controller();
    if (!controller)
        return nullptr;
    const int32_t texture = icons ? controller->GetIconTexture() : controller->GetTextureSlot(0);
    return dynamic_cast<T*>(controller->CreateWndFromDat(section, parent, texture));
}

// Widening char by char is enough because the section names are plain ASCII.
std::u16string Section(const char* format, int32_t i)
{
    const std::string name = StrPrintf(format, i);
    return std::u16string(name.begin(), name.end());
}

// "<panel> <part><i>", the start and end panels' numbered windows.
std::u16string Section(const char* panel, const char* part, int32_t i)
{
    const std::string name = StrPrintf("%s %s%d", panel, part, i);
    return std::u16string(name.begin(), name.end());
}

// The cast result is tested first, so the type check is not reached with a null element.
CAIMarkerElement* AsMarker(CBaseElement* element)
{
    auto* marker = dynamic_cast<CAIMarkerElement*>(element);
    QV_ASSERT_TEXT(marker && element->IsElementOfType(CAIMarkerElement::c_ElementType),
                   "element->IsElementOfType(cetAIMarker)", lmMMI);
    return marker;
}

void Colour(DWnd* label, uint32_t colour)
{
    if (label)
        label->SetTextColors(colour, c_Keep, c_Keep, c_Keep);
}

void EnableWindow(DWnd* window, bool enable)
{
    if (window)
        window->Enable(enable, true);
}

void Press(DButton* button, bool down)
{
    if (button)
        button->SetPressed(down);
}

// Replaces the first auxiliary value only; the second is read back and passed in again so that it
// survives.
void SetTimeValue(CVariant& operand, int32_t value)
{
    operand.SetAuxData(value, operand.GetAuxData2());
}

// Apply and the separator under it, the last windows of each of the three panels.
DButton* CreateApply(DWnd* panel)
{
    // Borrows the dialog's Cancel template and replaces its caption.
    DButton* apply = FromDat<DButton>(panel, u"Dialog Box Cancel");
    if (apply)
        apply->SetText(Text("Info Manage Apply"));
    (void)FromDat<DWnd>(panel, u"Dialog Box Seperator Bottom");
    return apply;
}
}  // namespace

// Counts 60 ticks to a displayed minute and 3600 to an hour. With days, 97260 ticks give 27 hours,
// reduced to 3, plus 1 minute and 1 day: "1, 03:01". Without days the same value reads "27:01".
std::u16string FormatTicksAsTime(int32_t ticks, bool withDays)
{
    int32_t hours = ticks / 3600;
    const int32_t minutes = (ticks / 60) % 60;
    std::u16string text;
    if (withDays)
    {
        hours %= 24;
        if (const int32_t days = ticks / 86400; days != 0)
            text = StrPrintfW(u"%d, %02d:%02d", days, hours, minutes);
    }
    // Reached without days, or with days when the value is under one day, so no "0, " prefix
    // appears.
    if (text.empty())
        text = StrPrintfW(u"%02d:%02d", hours, minutes);
    return text.substr(0, 19);
}

// Command panel.

DInfoAICommandPanel::DInfoAICommandPanel() : m_HeaderText(Text("Info AiCommand Header"))
{
    for (int32_t i = 0; i < c_Modes; ++i)
    {
        m_NameTexts[size_t(i)] = Text(c_ModeNames[i]);
        m_DescriptionTexts[size_t(i)] = Text(c_ModeDescriptions[i]);
    }
}

bool DInfoAICommandPanel::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent,
                                 int32_t id)
{
    const bool created = DInfoSubPanel::Create(name, flags, rect, parent, id);
    m_Header = FromDat<DWnd>(this, u"Info AiCommand Header");
    if (m_Header)
        m_Header->SetText(m_HeaderText);
    for (int32_t i = 0; i < c_Modes; ++i)
    {
        // The highlight below is created as a child of this button, so a mode without a button has
        // no highlight either.
        DButton* button = FromDat<DButton>(this, Section("Info AiCommand Button Mode%d", i), true);
        m_Buttons[size_t(i)] = button;
        m_Highlights[size_t(i)] = button ? FromDat<DWnd>(button, u"Info Diplomacy State Highlight") : nullptr;
        DWnd* label = FromDat<DWnd>(this, u"Info AiCommand Name");
        DWnd* description = FromDat<DWnd>(this, u"Info AiCommand Desc");
        m_Names[size_t(i)] = label;
        m_Descriptions[size_t(i)] = description;
        if (label)
        {
            // The name and description windows of every mode come from the same two sections, so
            // they have to be moved apart. The name is aligned with its button first, because the
            // description is then placed at the name's bottom edge.
            label->SetText(m_NameTexts[size_t(i)]);
            if (button)
                (void)label->Move(label->GetRect().m_Left, button->GetRect().m_Top, true);
        }
        if (description)
        {
            description->SetText(m_DescriptionTexts[size_t(i)]);
            if (label)
                (void)description->Move(description->GetRect().m_Left, label->GetRect().m_Bottom, true);
        }
    }
    // Patrol stays for markers that carry it; nobody chooses it here.
    for (DWnd* window : {static_cast<DWnd*>(m_Buttons[c_PatrolMode]), m_Names[c_PatrolMode],
                         m_Descriptions[c_PatrolMode]})
        if (window)
            (void)window->Hide();
    m_Apply = CreateApply(this);
    return created;
}

DInfoAIStartPanel* DInfoAICommandPanel::GetStartPanel() const
{
    return m_Screen ? dynamic_cast<DInfoAIStartPanel*>(m_Screen->GetPanel(DInfoExpanded::c_AIStartPanel)) : nullptr;
}

DInfoAIEndPanel* DInfoAICommandPanel::GetEndPanel() const
{
    return m_Screen ? dynamic_cast<DInfoAIEndPanel*>(m_Screen->GetPanel(DInfoExpanded::c_AIEndPanel)) : nullptr;
}

// The start panel must be updated before the end panel, which takes the start value and the repeat
// delay from it. The command panel goes first because both others read its mode for their header
// and enabled state.
void DInfoAICommandPanel::SetElement(CBaseElement* element)
{
    Update(element);
    if (DInfoAIStartPanel* start = GetStartPanel())
        start->Update(element);
    if (DInfoAIEndPanel* end = GetEndPanel())
        end->Update(element);
}

// Forgetting the marker makes the next Update load the mode from the sentence again, even for the
// same element. Until then Apply does nothing.
void DInfoAICommandPanel::ClearElement()
{
    m_Marker = nullptr;
}

// Passes the same marker through all panels again. Since the pointer is unchanged, Update skips
// loading and keeps edits that have not been applied.
void DInfoAICommandPanel::RefreshAll()
{
    if (m_Marker)
        SetElement(m_Marker);
    if (GetParent())
        GetParent()->Invalidate();
}

void DInfoAICommandPanel::Update(CBaseElement* element)
{
    CAIMarkerElement* marker = AsMarker(element);
    // 1
    if (marker != m_Marker)
    {
        // A verb outside the table falls back to mode 0. For example, 265 selects mode 2, while
        // 300 selects mode 0.
        const int32_t verb = marker->GetFirstSentence().Verb;
        m_Mode = verb == c_Verbs[1] ? 1 : verb == c_Verbs[2] ? 2
                                      : verb == c_Verbs[3]   ? 3
                                                             : 0;
    }
    // 2
    for (int32_t i = 0; i < c_Modes; ++i)
    {
        if (DWnd* highlight = m_Highlights[size_t(i)])
            (void)(i == m_Mode ? highlight->Show() : highlight->Hide());
        Press(m_Buttons[size_t(i)], i == m_Mode);
    }
    // 3
    m_Marker = marker;
}

// Builds both sentences from the panels' current fields. It needs a marker and both neighbouring
// panels, and leaves the marker untouched if one of them is absent.
void DInfoAICommandPanel::ApplyMarker()
{
    DInfoAIStartPanel* startPanel = GetStartPanel();
    DInfoAIEndPanel* endPanel = GetEndPanel();
    if (!m_Marker || !startPanel || !endPanel)
        return;
    const int32_t startMode = startPanel->GetMode();
    const int32_t endMode = endPanel->GetMode();
    QV_ASSERT_TEXT(startMode < 4 && m_Mode < c_Modes && endMode < DInfoAIEndPanel::c_Modes,
                   "StartMode < MAX_START_MODES && CommandMode < MAX_COMMAND_MODES && EndMode < MAX_END_MODES",
                   lmMMI);
    CALSentence sentence;
    // 1
    sentence.Importance = c_TimeLimit;
    // 2
    const int32_t startValue = startPanel->GetStartValue();
    // A start value of 0 is replaced by a tick counted from now. Modes 0 and 3 also report 0, but
    // they do not use this value.
    const int32_t written = startValue == 0 ? Now() + c_NoStart : startValue;
    switch (startMode)
    {
    case 0: sentence.ConditionKind = alcAlways; break;
    case 1:
        sentence.ConditionKind = alcFromTick;
        SetTimeValue(sentence.Var1, written);
        break;
    case 2:
        sentence.ConditionKind = alcEveryTicks;
        SetTimeValue(sentence.Var1, written);
        break;
    default:
        sentence.ConditionKind = alcSelfNear;
        sentence.Var1.SetElement(nullptr);
        break;
    }
    // 3
    sentence.Verb = c_Verbs[m_Mode];
    // An active command carries the marker's own position as its second operand; the inactive one
    // carries an empty variant.
    sentence.Var2 = m_Mode == c_Inactive ? CVariant() : CVariant(m_Marker->GetPosition());
    // 4
    (void)m_Marker->SetFirstCondition(sentence, false);
    // 5
    const int32_t duration = endPanel->GetDuration() == 0 ? Now() + c_NoStart : endPanel->GetDuration();
    // The same sentence object is reused, so Importance carries over from the first sentence, and
    // Var1 does too unless a case replaces it. That is why the first condition is handed over
    // before this point.
    switch (endMode)
    {
    case 0: sentence.ConditionKind = 1; break;
    case 1:
        sentence.ConditionKind = alcFromTick;
        // The end is stored as start value plus duration, and the end panel subtracts the start
        // value when it loads the marker. A start of 7200 with a duration of 3600 is stored as
        // 10800, and 10800 - 7200 gives 3600 again.
        SetTimeValue(sentence.Var1, startValue + duration);
        break;
    case 2:
        // Kinds 23 and 24 must match the cases in DInfoAIEndPanel::Update, which turn them back
        // into modes 2 and 3. Both refer to the marker itself.
        sentence.ConditionKind = 23;
        sentence.Var1 = CVariant(m_Marker);
        break;
    default:
        sentence.ConditionKind = 24;
        sentence.Var1 = CVariant(m_Marker);
        break;
    }
    // 6
    sentence.Verb = c_EnterPlaceVerb;
    sentence.Var2 = CVariant();
    // 7
    (void)m_Marker->SetSecondCondition(sentence, true);
}

void DInfoAICommandPanel::OnNotify(DWnd* sender, int32_t, int32_t)
{
    if (!sender)
        return;
    if (sender == m_Apply)
    {
        ApplyMarker();
        return;
    }
    for (int32_t i = 0; i < c_Modes; ++i)
    {
        if (sender != m_Buttons[size_t(i)])
            continue;
        // Choosing the current mode again changes nothing, so the refresh is skipped. A real
        // change refreshes all three panels, because their headers and enabled controls depend on
        // the command.
        if (i != m_Mode)
        {
            m_Mode = i;
            RefreshAll();
        }
        return;
    }
}

// Start and end panels.

DInfoAIConditionPanel::DInfoAIConditionPanel(const char* section, int32_t modes) : m_Section(section), m_Modes(modes)
{
    // One header per command mode, for example "Info AiStart Header2" for mode 2, fetched once so
    // that ShowHeader only has to pick.
    for (int32_t i = 0; i < 4; ++i)
        m_Headers[size_t(i)] = Text(StrPrintf("%s Header%d", section, i).c_str());
}

DInfoAICommandPanel* DInfoAIConditionPanel::GetCommandPanel() const
{
    return m_Screen ? dynamic_cast<DInfoAICommandPanel*>(m_Screen->GetPanel(DInfoExpanded::c_AICommandPanel))
                    : nullptr;
}

void DInfoAIConditionPanel::CreateModes()
{
    m_Header = FromDat<DWnd>(this, u"Info AiCommand Header");
    for (int32_t i = 0; i < m_Modes; ++i)
    {
        m_Buttons[size_t(i)] = FromDat<DButton>(this, Section(m_Section, "Button Mode", i), true);
        m_Texts[size_t(i)] = FromDat<DWnd>(this, Section(m_Section, "Button Text", i), true);
    }
}

// Goes through the command panel instead of updating only this one, so the three panels show the
// same marker. Update does not call back into SetElement, so this cannot loop.
void DInfoAIConditionPanel::SetElement(CBaseElement* element)
{
    if (DInfoAICommandPanel* command = GetCommandPanel())
        command->SetElement(element);
}

void DInfoAIConditionPanel::ClearElement()
{
    m_Marker = nullptr;
}

int32_t DInfoAIConditionPanel::ShowHeader(const DInfoAICommandPanel* command)
{
    // With no command panel the mode counts as inactive, which makes the callers disable their
    // controls.
    const int32_t commandMode = command ? command->GetMode() : DInfoAICommandPanel::c_Inactive;
    if (m_Header)
        m_Header->SetText(m_Headers[size_t(std::clamp(commandMode, 0, 3))]);
    return commandMode;
}

// When the panel is not editable the buttons are disabled but their pressed state is left as it
// was; it is set again once a command is active.
void DInfoAIConditionPanel::ShowModes(bool editable)
{
    for (int32_t i = 0; i < m_Modes; ++i)
    {
        EnableWindow(m_Buttons[size_t(i)], editable);
        if (editable)
            Press(m_Buttons[size_t(i)], i == m_Mode);
    }
}

// Handles what both condition panels share. A null result means the click is finished, either
// because Apply was carried out or because there is no sender or command panel, so callers simply
// return.
DInfoAICommandPanel* DInfoAIConditionPanel::TakeClick(DWnd* sender)
{
    DInfoAICommandPanel* command = GetCommandPanel();
    if (!sender || !command)
        return nullptr;
    if (sender == m_Apply)
    {
        command->ApplyMarker();
        return nullptr;
    }
    return command;
}

bool DInfoAIConditionPanel::PickMode(DWnd* sender)
{
    // Only the first m_Modes slots are searched. A missing button leaves a null slot, but it
    // cannot match because TakeClick has already turned away a null sender.
    const auto last = m_Buttons.begin() + m_Modes;
    const auto found = std::find(m_Buttons.begin(), last, sender);
    if (found == last || int32_t(found - m_Buttons.begin()) == m_Mode)
        return false;
    m_Mode = int32_t(found - m_Buttons.begin());
    return true;
}

// Start panel.

DInfoAIStartPanel::DInfoAIStartPanel() : DInfoAIConditionPanel("Info AiStart", c_Modes) {}

bool DInfoAIStartPanel::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool created = DInfoSubPanel::Create(name, flags, rect, parent, id);
    CreateModes();
    m_Less1 = FromDat<DButton>(this, u"Info AiStart Mode1Less");
    m_More1 = FromDat<DButton>(this, u"Info AiStart Mode1More");
    m_Less2 = FromDat<DButton>(this, u"Info AiStart Mode2Less");
    m_More2 = FromDat<DButton>(this, u"Info AiStart Mode2More");
    m_Time1 = FromDat<DWnd>(this, u"Info AiStart TimeMode1");
    m_Time2 = FromDat<DWnd>(this, u"Info AiStart TimeMode2");
    m_Apply = CreateApply(this);
    return created;
}

// The meaning depends on the mode: an absolute tick in mode 1, a repeat interval in mode 2, and 0
// otherwise.
int32_t DInfoAIStartPanel::GetStartValue() const
{
    return m_Mode == 1 ? m_StartTime : m_Mode == 2 ? m_Delay
                                                   : 0;
}

void DInfoAIStartPanel::Update(CBaseElement* element)
{
    CAIMarkerElement* marker = AsMarker(element);
    // 1
    const int32_t commandMode = ShowHeader(GetCommandPanel());
    // 2
    const int32_t now = Now();
    if (marker != m_Marker)
    {
        // Both times get defaults before the sentence is read, since it carries at most one of
        // them. At tick 5000, a marker with a repeat condition still offers 8600 as its start time
        // if the user switches to mode 1.
        m_StartTime = now + c_DefaultSpan;
        m_Delay = c_DefaultSpan;
        m_Target = nullptr;
        const CALSentence& first = marker->GetFirstSentence();
        switch (first.ConditionKind)
        {
        case alcFromTick:
            m_Mode = 1;
            m_StartTime = first.Var1.GetAuxData1();
            break;
        case alcEveryTicks:
            m_Mode = 2;
            m_Delay = first.Var1.GetAuxData1();
            break;
        case alcSelfNear:
            m_Mode = 3;
            m_Target = dynamic_cast<CBaseElement*>(first.Var1.GetElement());
            break;
        default: m_Mode = 0; break;
        }
    }
    // 3
    m_StartTime = std::max(m_StartTime, now);
    // Clicks add to the fields without checking limits, so this step must run before the values
    // are shown or applied. The line above likewise keeps the start time from falling behind the
    // current tick.
    m_Delay = std::clamp(m_Delay, c_MinDelay, c_MaxDelay);
    // 4
    const bool editable = commandMode != DInfoAICommandPanel::c_Inactive;
    // Each pair of buttons works only in the mode that uses its time, and only while a command is
    // active.
    for (DWnd* button : {m_Less1, m_More1})
        EnableWindow(button, m_Mode == 1 && editable);
    Colour(m_Time1, m_Mode == 1 && editable ? c_ActiveColour : c_InactiveColour);
    for (DWnd* button : {m_Less2, m_More2})
        EnableWindow(button, m_Mode == 2 && editable);
    Colour(m_Time2, m_Mode == 2 && editable ? c_ActiveColour : c_InactiveColour);
    // 5
    ShowModes(editable);
    // 6
    if (m_Time1)
        m_Time1->SetText(FormatTicksAsTime(m_StartTime, true));
    if (m_Time2)
        m_Time2->SetText(StrPrintfW(u"%02d:%02d", m_Delay / 3600, (m_Delay / 60) % 60));
    // 7
    m_Marker = marker;
}

void DInfoAIStartPanel::OnNotify(DWnd* sender, int32_t, int32_t param)
{
    DInfoAICommandPanel* command = TakeClick(sender);
    if (!command)
        return;
    // One step is 60 ticks, a displayed minute, so a step amount of 5 on the Less button takes off
    // 300 ticks. The mode does not change here.
    if (sender == m_Less1 || sender == m_More1)
        m_StartTime += (sender == m_More1 ? 60 : -60) * Step(param);
    else if (sender == m_Less2 || sender == m_More2)
        m_Delay += (sender == m_More2 ? 60 : -60) * Step(param);
    else if (!PickMode(sender))
        return;
    command->RefreshAll();
}

// End panel.

DInfoAIEndPanel::DInfoAIEndPanel() : DInfoAIConditionPanel("Info AiEnd", c_Modes) {}

bool DInfoAIEndPanel::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool created = DInfoSubPanel::Create(name, flags, rect, parent, id);
    CreateModes();
    // The time controls use the start panel's mode 1 sections; they are separate windows created
    // under this panel.
    m_Less = FromDat<DButton>(this, u"Info AiStart Mode1Less");
    m_More = FromDat<DButton>(this, u"Info AiStart Mode1More");
    m_Time = FromDat<DWnd>(this, u"Info AiStart TimeMode1");
    if (m_Time)
        m_Time->SetTextColors(DInfoAIStartPanel::c_ActiveColour, DInfoAIStartPanel::c_ActiveColour,
                              DInfoAIStartPanel::c_ActiveColour, c_DisabledTimeColour);
    m_Apply = CreateApply(this);
    return created;
}

void DInfoAIEndPanel::Update(CBaseElement* element)
{
    CAIMarkerElement* marker = AsMarker(element);
    DInfoAICommandPanel* command = GetCommandPanel();
    DInfoAIStartPanel* start = command ? command->GetStartPanel() : nullptr;
    // 1
    const int32_t commandMode = ShowHeader(command);
    // 2
    if (marker != m_Marker)
    {
        m_Duration = c_DefaultSpan;
        const CALSentence& second = marker->GetSecondSentence();
        switch (second.ConditionKind)
        {
        case alcFromTick:
            m_Mode = 1;
            // Turns the stored end tick back into a duration. This relies on the start panel
            // having already loaded the same marker.
            m_Duration = second.Var1.GetAuxData1() - (start ? start->GetStartValue() : 0);
            break;
        case 23: m_Mode = 2; break;
        case 24: m_Mode = 3; break;
        default: m_Mode = 0; break;
        }
    }
    // 3
    if (start && start->GetMode() == 2)
        m_Duration = std::min(m_Duration, start->GetDelay());
    // For a repeating start, the line above first limits the duration to the repeat delay: 3600
    // against a delay of 1800 becomes 1800. The minimum is applied last, so it wins if the two
    // limits conflict.
    m_Duration = std::max(m_Duration, c_MinDuration);
    // 4
    const bool editable = commandMode != DInfoAICommandPanel::c_Inactive;
    for (DWnd* button : {m_Less, m_More})
        EnableWindow(button, m_Mode == 1 && editable);
    Colour(m_Time, m_Mode == 1 && editable ? DInfoAIStartPanel::c_ActiveColour : DInfoAIStartPanel::c_InactiveColour);
    // 5
    ShowModes(editable);
    // 6
    if (m_Time)
        m_Time->SetText(FormatTicksAsTime(m_Duration, true));
    // Set only after loading, because the comparison above uses the old pointer to recognise a
    // newly selected marker.
    m_Marker = marker;
}

void DInfoAIEndPanel::OnNotify(DWnd* sender, int32_t, int32_t param)
{
    DInfoAICommandPanel* command = TakeClick(sender);
    if (!command)
        return;
    if (sender == m_Less || sender == m_More)
        m_Duration += (sender == m_More ? 60 : -60) * Step(param);
    else if (!PickMode(sender))
        return;
    // The refresh runs through the command panel, so the start panel's limits are settled before
    // this panel's duration is checked against them.
    command->RefreshAll();
}
