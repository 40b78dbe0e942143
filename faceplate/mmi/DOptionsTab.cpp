/*
 * Moves option values between the controls, the settings and the running program. On the sound,
 * graphics and game pages, Load fills the controls and then calls Apply, which reads them back and
 * pushes them out. A slider notification stores the new position in the slider and takes the same
 * Apply path, while Save writes the values and applies again. Sliders on these pages run upside
 * down, with position 0 as the highest value. The credits page instead parses its text once in
 * Create, and its Load paints the lines that start at m_Top.
 */
#include "faceplate/mmi/DOptionsTab.h"
#include <algorithm>
#include <cmath>
#include "bedrock/core/CCoreGlobals.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/DHelpWnd.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DRadar.h"
#include "faceplate/settings/SettingsKeys.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DScroller.h"
#include "faceplate/sound/CSoundManagerBase.h"
#include "groundwork/config/CConfiguration.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/unit/CFightingElement.h"

namespace
{
// Repaints through the parent window rather than the page; a page without a parent is left alone.
void InvalidateParent(DWnd& page)
{
    if (page.GetParent())
        page.GetParent()->Invalidate();
}

// MakeChild or the casts on its result can give null, so this helper and the next three accept a
// missing control.
void SetPosition(DScroller* slider, int32_t position)
{
    if (slider)
        slider->SetPosition(position);
}

// The fallback is a slider position, not a setting: a caller that passes 0 gets the highest value
// for a missing slider.
int32_t PositionOf(const DScroller* slider, int32_t fallback)
{
    return slider ? slider->GetValue() : fallback;
}

// A missing button counts as not pressed, which the callers read as unmuted, antialiasing on or
// coordinates hidden.
bool IsDown(const DButton* button)
{
    return button && button->IsDown();
}

void SetDown(DButton* button, bool down)
{
    if (button)
        button->SetPressed(down);
}

// Null when there are no core globals, no client element, or an element that is not a
// CAvatarPlayer; callers treat these alike.
CAvatarPlayer* ClientAvatar()
{
    return CoreGlobals ? dynamic_cast<CAvatarPlayer*>(CoreGlobals->GetClientPlayerElement()) : nullptr;
}

// A decimal number of a credits file; the default when there is none.
int32_t ParseCount(const std::u16string* text)
{
    if (!text || text->empty())
        return 0;
    int32_t value = 0;
    for (char16_t c : *text)
    {
        // One character that is not a digit voids the whole number: "12" gives 12, but "12a" and
        // "-1" give 0.
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c - u'0');
        // Tested after each digit, so value is at most 100000 before the next multiplication and
        // cannot overflow; 100000 passes, 100001 gives 0.
        if (value > 100000)
            return 0;
    }
    return value;
}
}  // namespace

// Hides the shared scroller first. The four pages below override this and call DWnd::Show
// directly, leaving the hiding to DOptionsWnd::SelectTab.
bool DOptionsTab::Show()
{
    if (m_Scroller)
        (void)m_Scroller->Hide();
    return DWnd::Show();
}

void DOptionsTab::SetScroller(DScroller* scroller)
{
    m_Scroller = scroller;
}

// Slider moves take effect at once but are stored only by Save, so loading again returns the
// sliders, and through Apply the running state, to the stored values.
void DOptionsTab::Cancel()
{
    Load();
}

DWnd* DOptionsTab::MakeChild(const char16_t* section)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    return controller ? controller->CreateWndFromDat(section, this, 0) : nullptr;
}

// The range is set before the slider is handed out, because Load places positions in it; null when
// the section yields no DScroller.
DScroller* DOptionsTab::MakeScroller(const char16_t* section, int32_t max)
{
    auto* slider = dynamic_cast<DScroller*>(MakeChild(section));
    if (slider)
        slider->SetRange(0, max);
    return slider;
}

DButton* DOptionsTab::MakeButton(const char16_t* section)
{
    return dynamic_cast<DButton*>(MakeChild(section));
}

// Sound page.

int32_t DOptionsSoundTab::VolumeOfLevel(int32_t level)
{
    level = std::clamp(level, 0, c_Levels);
    // A logarithmic curve: level + 1 keeps the logarithm away from zero, and the factor, about
    // 100/51, brings the top level to 100. Level 50 gives 0, level 25 about -1404 and level 0
    // about -8196.
    const float volume = 9600.f * std::log(float(level + 1) * 1.9607843f) / std::log(100.f) - 9600.f;
    return int32_t(volume);
}

bool DOptionsSoundTab::Show()
{
    return DWnd::Show();
}

bool DOptionsSoundTab::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    if (!DWnd::Create(name, flags, rect, parent, id))
        return false;
    for (const char16_t* section :
         {u"Options Window FX Label", u"Options Window Sound Label", u"Options Window Music Label",
          u"Options Window Sound Active Label", u"Options Window FX Back", u"Options Window Sound Back",
          u"Options Window Music Back"})
        (void)MakeChild(section);
    m_Active = MakeButton(u"Options Window Sound Active");
    // Indexes 0, 1 and 2 stand for effects, interface sounds and music in these arrays, in
    // c_Channels and in the key lists of Load and Save; a change of order must be made in all of
    // them.
    m_Mutes = {MakeButton(u"Options Window FX Mute"), MakeButton(u"Options Window Sound Mute"),
               MakeButton(u"Options Window Music Mute")};
    m_Values = {MakeChild(u"Options Window FX Value"), MakeChild(u"Options Window Sound Value"),
                MakeChild(u"Options Window Music Value")};
    m_Sliders = {MakeScroller(u"Options Window FX Scroller", c_Levels),
                 MakeScroller(u"Options Window Sound Scroller", c_Levels),
                 MakeScroller(u"Options Window Music Scroller", c_Levels)};
    (void)MakeChild(u"Options Window Logo");
    return true;
}

void DOptionsSoundTab::Load()
{
    using namespace SettingsKeys;
    const TSettingsKey* volumes[3] = {&SfxVolume, &MmiSoundVolume, &MusicVolume};
    const TSettingsKey* mutes[3] = {&SfxMute, &MmiSoundMute, &MusicMute};
    for (size_t i = 0; i < 3; ++i)
    {
        // A stored level of 30 becomes position 20, and Apply turns 20 back into level 30.
        SetPosition(m_Sliders[i], c_Levels - ReadSettingInt(*volumes[i]));
        SetDown(m_Mutes[i], ReadSettingInt(*mutes[i]) == 1);
    }
    // This button works in reverse: pressed stands for a stored 0, and Save writes it back the
    // same way.
    SetDown(m_Active, ReadSettingInt(SoundActive) == 0);
    Apply();
}

// Pushes all three channels whichever control changed. Without a sound manager the percent labels
// still follow the sliders.
void DOptionsSoundTab::Apply()
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    CSoundManagerBase* sound = controller ? controller->GetSoundManager() : nullptr;
    for (size_t i = 0; i < 3; ++i)
    {
        const int32_t level = c_Levels - PositionOf(m_Sliders[i], 0);
        if (sound)
        {
            if (IsDown(m_Mutes[i]))
                sound->DisableChannel(c_Channels[i]);
            else
                sound->EnableChannel(c_Channels[i]);
            // The volume is set on muted channels too, separately from their enabled state.
            sound->SetVolume(c_Channels[i], VolumeOfLevel(level));
        }
        // Integer percent of the 50 levels: level 30 shows 60%.
        if (m_Values[i])
            m_Values[i]->SetText(StrPrintfW(u"%d%%", level * 100 / c_Levels));
    }
    InvalidateParent(*this);
}

void DOptionsSoundTab::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    for (size_t i = 0; i < 3; ++i)
    {
        // The new position arrives in param and must go into the slider before Apply, which takes
        // the level from there. Testing sender first keeps a null sender from matching a missing
        // slider.
        if (sender && sender == m_Sliders[i] && event == DScroller::c_ValueEvent)
        {
            m_Sliders[i]->SetPosition(param);
            Apply();
            return;
        }
        if (sender && sender == m_Mutes[i])
        {
            Apply();
            return;
        }
    }
}

void DOptionsSoundTab::Save()
{
    using namespace SettingsKeys;
    const TSettingsKey* volumes[3] = {&SfxVolume, &MmiSoundVolume, &MusicVolume};
    const TSettingsKey* mutes[3] = {&SfxMute, &MmiSoundMute, &MusicMute};
    // Levels are stored, not positions, so position 20 is written as 30, matching the subtraction
    // in Load.
    for (size_t i = 0; i < 3; ++i)
    {
        (void)WriteSettingInt(*volumes[i], c_Levels - PositionOf(m_Sliders[i], 0));
        (void)WriteSettingInt(*mutes[i], IsDown(m_Mutes[i]) ? 1 : 0);
    }
    (void)WriteSettingInt(SoundActive, IsDown(m_Active) ? 0 : 1);
    Apply();
}

// Graphics page.

int32_t DOptionsGraphicsTab::FrameRateToPosition(int32_t frameRate)
{
    frameRate = std::clamp(frameRate, c_MinFrameRate, c_MaxFrameRate);
    // Steps of 5 frames, counted down from the top: 90 gives position 0, 60 gives 6 and 10 gives
    // 16. The division rounds down, so 63 also lands on 6 and is saved back as 60.
    return c_FrameRateSteps - (frameRate - c_MinFrameRate) / 5;
}

int32_t DOptionsGraphicsTab::PositionToFrameRate(int32_t position)
{
    // Undoes FrameRateToPosition for rates on a step: position 6 gives 90 - 30 = 60.
    return c_MaxFrameRate - 5 * std::clamp(position, 0, c_FrameRateSteps);
}

bool DOptionsGraphicsTab::Show()
{
    return DWnd::Show();
}

bool DOptionsGraphicsTab::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent,
                                 int32_t id)
{
    if (!DWnd::Create(name, flags, rect, parent, id))
        return false;
    for (const char16_t* section : {u"Options Window ShadowDetail Label", u"Options Window FPS Label",
                                    u"Options Window FX Back", u"Options Window Sound Back",
                                    u"Options Window AntiAlias Label"})
        (void)MakeChild(section);
    m_Antialias = MakeButton(u"Options Window AntiAlias Active");
    m_ShadowValue = MakeChild(u"Options Window FX Value");
    m_FrameRateValue = MakeChild(u"Options Window Sound Value");
    m_Shadow = MakeScroller(u"Options Window ShadowDetail Scroller", c_ShadowSteps);
    m_FrameRate = MakeScroller(u"Options Window FPS Scroller", c_FrameRateSteps);
    return true;
}

void DOptionsGraphicsTab::Load()
{
    using namespace SettingsKeys;
    // Clamping keeps the position within 0 to 2: a stored 5 counts as 2 and gives position 0.
    SetPosition(m_Shadow, c_ShadowSteps - std::clamp(ReadSettingInt(ShadowDetail), 0, c_ShadowSteps));
    SetPosition(m_FrameRate, FrameRateToPosition(ReadSettingInt(FrameRate)));
    DMMIHandler* controller = DMMIHandler::GetInstance();
    C3DManager* manager = controller ? controller->GetManager() : nullptr;
    // Antialiasing is read from the device manager, not from the settings. The button is pressed
    // when it is not wanted, and stays up without a manager.
    SetDown(m_Antialias, manager ? !manager->IsAntialiasingWanted() : false);
    Apply();
}

void DOptionsGraphicsTab::Apply()
{
    const int32_t shadow = c_ShadowSteps - PositionOf(m_Shadow, 0);
    const int32_t frameRate = PositionToFrameRate(PositionOf(m_FrameRate, 0));
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (C3DGraphics* view = controller ? controller->GetView() : nullptr)
    {
        // Both values go out together in a fresh structure, even when just one slider moved.
        TGraphicsPreferences preferences;
        preferences.ShadowResolution = int8_t(shadow);
        preferences.FrameRateLimit = int16_t(frameRate);
        view->SetPreferences(preferences);
    }
    // Detail 0, 1 and 2 show as 256, 512 and 1024.
    if (m_ShadowValue)
        m_ShadowValue->SetTextNumber(256 << shadow);
    if (m_FrameRateValue)
        m_FrameRateValue->SetTextNumber(frameRate);
    C3DManager* manager = controller ? controller->GetManager() : nullptr;
    // The manager is only asked to toggle, so the wanted state is compared with the button first;
    // an unconditional call would flip antialiasing on every slider move.
    if (manager && manager->IsAntialiasingWanted() != !IsDown(m_Antialias))
        manager->ToggleAntialiasing();
    InvalidateParent(*this);
}

void DOptionsGraphicsTab::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    if (!sender || event != DScroller::c_ValueEvent)
        return;
    if (sender == m_Shadow || sender == m_FrameRate)
    {
        // The cast holds because sender has just been matched against one of the two DScroller
        // members.
        static_cast<DScroller*>(sender)->SetPosition(param);
        Apply();
    }
}

void DOptionsGraphicsTab::Save()
{
    using namespace SettingsKeys;
    (void)WriteSettingInt(ShadowDetail, c_ShadowSteps - PositionOf(m_Shadow, 0));
    (void)WriteSettingInt(FrameRate, PositionToFrameRate(PositionOf(m_FrameRate, 0)));
    (void)WriteSettingInt(Antialiasing, IsDown(m_Antialias) ? 0 : 1);
    Apply();
}

// Game play page.

bool DOptionsGameTab::Show()
{
    return DWnd::Show();
}

bool DOptionsGameTab::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    static constexpr const char* c_RowTexts[c_Rows] = {
        "Options GamePlay Help Popups",
        "Options GamePlay City Monster Signals",
        "Options GamePlay City Avatar Signals",
        "Options GamePlay Allies Monster Signals",
        "Options GamePlay Allies Avatar Signals",
        "Options GamePlay HelpRequest Monster Signals",
        "Options GamePlay HelpRequest Avatar Signals",
        "Options GamePlay Under Attack Signals",
        "Options GamePlay Want Sanctuary",
        "Options GamePlay Want Coord",
    };
    if (!DWnd::Create(name, flags, rect, parent, id))
        return false;
    (void)MakeChild(u"Options Window Wound Thresh Hold Label");
    (void)MakeChild(u"Options Window Wound Thresh Hold Back");
    m_Threshold = MakeScroller(u"Options Window Wound Thresh Hold Scroller", 100);
    m_ThresholdValue = MakeChild(u"Options Window Wound Value");
    m_ClearHistory = MakeChild(u"Options Clear History");
    DMMIHandler* controller = DMMIHandler::GetInstance();
    for (int32_t row = 0; row < c_Rows; ++row)
    {
        DButton* button = MakeButton(u"Options Option Button");
        DWnd* label = MakeChild(u"Options Option Label");
        // Stored before the null test below, so a row without a label still has its button, though
        // at the place its section gave it.
        m_Buttons[size_t(row)] = button;
        if (!button || !label)
            continue;
        const TGfxRect b = button->GetRect();
        const TGfxRect l = label->GetRect();
        // Every row comes from the same two sections and would lie on the first one, so each moves
        // down by row times the taller control plus 2. With heights 20 and 16 the step is 22, and
        // row 3 moves by 66.
        const int32_t step = std::max(b.m_Bottom - b.m_Top + 2, l.m_Bottom - l.m_Top + 2);
        (void)button->SetRect(b.m_Left, b.m_Top + row * step, b.m_Right, b.m_Bottom + row * step, true);
        (void)label->SetRect(l.m_Left, l.m_Top + row * step, l.m_Right, l.m_Bottom + row * step, true);
        if (controller)
            label->SetText(controller->GetText(c_RowTexts[row]));
    }
    return true;
}

void DOptionsGameTab::Load()
{
    using namespace SettingsKeys;
    CAvatarPlayer* avatar = ClientAvatar();
    const int16_t options = avatar && avatar->GetChatFilter() ? *avatar->GetChatFilter() : int16_t(0);
    // Rows do not follow bit order: options of 4 has bit 2 set, which c_RowBits gives to row 1.
    // Without an avatar all nine rows show pressed; with an avatar but no filter, none do.
    for (int32_t row = 0; row < c_AvatarRows; ++row)
        SetDown(m_Buttons[size_t(row)], avatar ? (options >> c_RowBits[row]) & 1 : true);
    SetDown(m_Buttons[c_AvatarRows], ReadSettingInt(MapCoord) != 0);
    // The threshold now in force is the default for the read, so a missing setting leaves it as it
    // is.
    const int32_t threshold =
        std::clamp(ReadSettingInt(WoundThreshHold, CFightingElement::GetInjuredThreshHoldPer()), 0, 100);
    CFightingElement::SetInjuredThreshHoldPer(threshold);
    // Must come before Apply, which computes the threshold from the slider: 30 is placed at
    // position 70 and read back as 30.
    SetPosition(m_Threshold, 100 - threshold);
    Apply();
}

void DOptionsGameTab::Apply()
{
    // The fallback is the current threshold turned into a position, so without a slider the
    // subtraction returns it unchanged.
    const int32_t threshold = 100 - PositionOf(m_Threshold, 100 - CFightingElement::GetInjuredThreshHoldPer());
    CFightingElement::SetInjuredThreshHoldPer(threshold);
    if (m_ThresholdValue)
        m_ThresholdValue->SetText(StrPrintfW(u"%d%%", threshold));
    m_CoordinatesShown = IsDown(m_Buttons[c_AvatarRows]);
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (DRadar* radar = controller ? controller->GetRadar() : nullptr)
        radar->ShowCoordinates(m_CoordinatesShown);
    InvalidateParent(*this);
}

void DOptionsGameTab::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    if (!sender)
        return;
    if (sender == m_Threshold && event == DScroller::c_ValueEvent)
    {
        m_Threshold->SetPosition(param);
        Apply();
    }
    // Acts on whatever event the clear control sends; the event number is not tested.
    if (sender == m_ClearHistory)
    {
        DMMIHandler* controller = DMMIHandler::GetInstance();
        if (DHelpWnd* help = controller ? controller->GetHelpWindow() : nullptr)
            help->ClearHistory();
    }
}

void DOptionsGameTab::Save()
{
    using namespace SettingsKeys;
    if (CAvatarPlayer* avatar = ClientAvatar())
    {
        const int16_t current = avatar->GetChatFilter() ? *avatar->GetChatFilter() : int16_t(0);
        // Starts from the avatar's current options, so bits that belong to no row survive. With
        // 0x0200 set and only row 1 pressed, the result is 0x0204.
        uint16_t options = uint16_t(current);
        for (int32_t row = 0; row < c_AvatarRows; ++row)
        {
            const uint16_t bit = uint16_t(1u << c_RowBits[row]);
            options = IsDown(m_Buttons[size_t(row)]) ? uint16_t(options | bit) : uint16_t(options & ~bit);
        }
        const int16_t stored = int16_t(options);
        // The avatar gets the options directly; they are not written with the settings below.
        avatar->SetChatFilter(&stored);
    }
    (void)WriteSettingInt(MapCoord, IsDown(m_Buttons[c_AvatarRows]) ? 1 : 0);
    (void)WriteSettingInt(WoundThreshHold, CFightingElement::GetInjuredThreshHoldPer());
    Apply();
}

// Credits page.

std::vector<TCreditLine> DOptionsCreditsTab::ParseCredits(const CConfigFile* file)
{
    std::vector<TCreditLine> lines;
    if (!file)
        return lines;
    // Counts what does not fit, so the loops run to the end and one log entry reports the total:
    // 105 lines give 100 kept and 5 dropped.
    size_t dropped = 0;
    const auto add = [&](TCreditLine line) {
        if (lines.size() < c_MaxLines)
            lines.push_back(std::move(line));
        else
            ++dropped;
    };
    for (const CConfigSection& section : file->GetSections())
    {
        const std::string& name = section.GetName();
        // The test for an empty name keeps the start iterator from passing the end.
        add(TCreditLine{std::u16string(name.begin() + (name.empty() ? 0 : 1), name.end()), true, false});
        // A missing or malformed "num" gives 0, which leaves the section with its title alone.
        const int32_t count = ParseCount(section.Find("num"));
        for (int32_t i = 0; i < count; ++i)
        {
            // Texts are looked up under the keys "0" to "num" - 1; a gap is skipped without ending
            // the section.
            const std::u16string* text = section.Find(StrPrintf("%d", i).c_str());
            if (!text || text->empty())
                continue;
            // A leading asterisk marks a highlighted line and is removed, then both kinds get the
            // same " * " prefix.
            if ((*text)[0] == u'*')
                add(TCreditLine{u" * " + text->substr(1), false, true});
            else
                add(TCreditLine{u" * " + *text, false, false});
        }
    }
    if (dropped > 0)
        GLog(lmMMI, lsMinor, "The credits hold %zu lines beyond the %zu shown; they are dropped\n", dropped,
             c_MaxLines);
    return lines;
}

bool DOptionsCreditsTab::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent,
                                int32_t id)
{
    if (!DWnd::Create(name, flags, rect, parent, id))
        return false;
    const TGfxRect page = GetRect();
    for (int32_t i = 0; i < c_ShownLines; ++i)
    {
        DWnd* label = MakeChild(u"Options Option Label");
        m_Labels[size_t(i)] = label;
        if (!label)
            continue;
        // The labels share one section, so they are stacked at their height plus 2. Subtracting
        // the page's corner makes the coordinates relative to the page.
        const TGfxRect r = label->GetRect();
        const int32_t height = r.m_Bottom - r.m_Top;
        (void)label->SetRect(5, r.m_Top - page.m_Top + i * (height + 2), page.m_Right - page.m_Left - 25,
                             r.m_Top - page.m_Top + i * (height + 2) + height, false);
        (void)label->Show();
    }
    CConfiguration* configuration = CoreGlobals ? CoreGlobals->GetConfiguration() : nullptr;
    // Parsed once here; without a configuration the list is empty and the page shows blank lines.
    m_Lines = ParseCredits(configuration ? configuration->GetConfigurationFile("Strings/Credits.dat") : nullptr);
    m_Top = 0;
    return true;
}

bool DOptionsCreditsTab::Show()
{
    if (m_Scroller && m_Lines.size() > size_t(c_ShownLines))
    {
        m_Scroller->SetRange(0, int32_t(m_Lines.size()) - c_ShownLines);
        m_Scroller->Enable(true, true);
        (void)m_Scroller->Show();
    }
    m_Top = 0;
    Load();
    return DWnd::Show();
}

void DOptionsCreditsTab::OnNotify(DWnd* sender, int32_t, int32_t param)
{
    if (!sender || sender != m_Scroller)
        return;
    // Any existing line may become the top one; past the last full page, Load blanks the rows left
    // over. A position outside the list keeps the old top.
    if (param >= 0 && param < int32_t(m_Lines.size()))
        m_Top = param;
    Load();
}

bool DOptionsCreditsTab::OnMouseWheel(uint32_t, int32_t delta, int32_t, int32_t)
{
    if (!m_Scroller || delta == 0)
        return true;
    // One line per call whatever the size of delta; a negative delta moves down. The value is read
    // back from the scroller, so m_Top follows the position it actually holds.
    m_Scroller->SetPosition(m_Scroller->GetValue() + (delta < 0 ? 1 : -1));
    OnNotify(m_Scroller, DScroller::c_ValueEvent, m_Scroller->GetValue());
    return true;
}

void DOptionsCreditsTab::Save() {}

// Nothing here can be edited, so the reload of the base class is not needed.
void DOptionsCreditsTab::Cancel() {}

void DOptionsCreditsTab::Load()
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // With 30 lines and m_Top at 25, 5 rows are filled and 4 blanked; the lower bound keeps an
    // empty list at 0.
    const int32_t shown = std::clamp(int32_t(m_Lines.size()) - m_Top, 0, c_ShownLines);
    for (int32_t i = 0; i < c_ShownLines; ++i)
    {
        DWnd* label = m_Labels[size_t(i)];
        if (!label)
            continue;
        if (i >= shown)
        {
            // Clears text left from an earlier scroll position.
            label->SetText(u"");
            continue;
        }
        const TCreditLine& line = m_Lines[size_t(m_Top + i)];
        if (controller)
        {
            // The title flag wins over the highlight, and the font is set anew each time because a
            // label holds different lines as the page scrolls.
            const DMMIHandler::TFont font =
                line.m_Title ? DMMIHandler::mfBig : line.m_Highlighted ? DMMIHandler::mfBold
                                                                       : DMMIHandler::mfNormal;
            (void)label->SetFont(controller->GetFont(font));
        }
        label->SetText(line.m_Text);
    }
    InvalidateParent(*this);
}
