/*
 * Checks the options window from two sides: the plain conversions between stored numbers, slider
 * positions and credit lines, and whole windows that read Settings.ini, change the running
 * settings and write them back. The fixture puts a recording sound manager into the controller
 * before it starts, so a test can compare the file, the controls and the channels for one value.
 * Window tests write the file first, make the window, load it and send notifications straight to
 * OnNotify. A slider move acts at once, while the file changes with OK. The injured threshold is
 * static, so it is saved and restored around a test.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "faceplate/mmi/DOptionsTab.h"
#include "faceplate/mmi/DOptionsWnd.h"
#include "faceplate/settings/SettingsKeys.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DScroller.h"
#include "faceplate/mmi/controls/tests/TControlsFixture.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/files/Profile.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/unit/CFightingElement.h"

namespace
{
// Keeps what the options do to the channels: enabled, volume.
class CChannelSoundManager final : public CSoundManagerBase
{
public:
    struct TChannel
    {
        bool m_Enabled = true;
        // The volumes the tests expect are 0 or below, so a channel still at 1 shows that nothing
        // has set it.
        int m_Volume = 1;
    };
    void Init() override {}
    void Shutdown() override {}
    void Quiet(int) override {}
    void QuietAll() override {}
    void RegisterElementSound(uint8_t, uint8_t, int, const char*) override {}
    void RegisterElementSfx(uint8_t, uint8_t, int, const char*) override {}
    void OnTick() override {}
    void PlayLoadingMusic() override {}
    void PlayMMISound(int, const TUniqueID&, const TSoundPosition*) override {}
    void PlayMMISoundDirect(int, const TSoundPosition*) override {}
    void SfxPlay(const TUniqueID&, int, int, int, const TSoundPosition*) override {}
    void SetListenerPosition(float, float, float) override {}
    void UnusedSlot13() override {}
    int GetVerbSound(int) override { return 0; }
    void EnableChannel(int channel) override { Channel(channel).m_Enabled = true; }
    void DisableChannel(int channel) override { Channel(channel).m_Enabled = false; }
    void DisableAll() override {}
    void SetVolume(int channel, int volume) override { Channel(channel).m_Volume = volume; }
    // Hands out a copy taken under the lock. Asking for a channel that was not touched creates it
    // with the defaults, enabled and at volume 1.
    TChannel Get(int channel)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Channels[channel];
    }

private:
    // The reference stays good after the lock is released, because a std::map does not move its
    // entries when others are added.
    TChannel& Channel(int channel)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Channels[channel];
    }
    std::mutex m_Lock;
    std::map<int, TChannel> m_Channels;
};

// The options window made by the factory from the sample window file, on the options
// desktop, with a sound manager that keeps the channels' state.
class DOptionsWndTest : public TControlsFixture
{
protected:
    // The window file has to be on disk before AddIniFile reads it, and the threshold has to be
    // saved before StartController, because a controller start can load the user's settings and
    // change it.
    void SetUp() override
    {
        TMMIFixture::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        WriteDataFile("MMI/MMIWnd.dat", SampleWindowFile());
        ASSERT_TRUE(m_Core.GetConfiguration()->AddIniFile("../DataFiles/MMI/MMIWnd.dat"));
        m_SavedThreshold = CFightingElement::GetInjuredThreshHoldPer();
        StartController();
    }
    // The controller with the channel-keeping sound manager; a second call starts anew.
    void StartController()
    {
        // On a second call the textures made for the earlier controller are released before
        // MakeController puts a new one in its place.
        if (m_Controller)
            ReleaseTextures();
        MakeController();
        auto sound = std::make_unique<CChannelSoundManager>();
        // The raw pointer is taken before the move, which leaves sound empty. It is set anew on
        // each start, since a new controller gets a new manager.
        m_Channels = sound.get();
        // Set before Init, so that volumes and mutes applied during the start already land in the
        // recorded channels; TheSavedSettingsHoldFromTheStart relies on this.
        m_Controller->SetSoundManager(std::move(sound));
        ASSERT_TRUE(m_Controller->Init(nullptr, 0));
        ASSERT_TRUE(Input().PumpUntilIdle());
        m_Desktop = m_Controller->GetGameDesktop();
        m_WindowTexture = MakeTexture(128, 128, &WindowTexel);
        m_Controller->SetTextureSlot(0, m_WindowTexture);
    }
    void TearDown() override
    {
        // The threshold outlives the fixture, so without this a test's 35 or 42 would carry over
        // into later tests of the same process.
        CFightingElement::SetInjuredThreshHoldPer(m_SavedThreshold);
        TControlsFixture::TearDown();
    }
    // Settings.ini as `text` (the display keys the controller needs come first).
    void WriteUserSettings(const std::string& text)
    {
        WriteSettings("", text);
        FlushPrivateProfileCache();
    }
    std::string SettingsText() const
    {
        std::ifstream in(m_Root.string() + "/DataFiles/Settings.ini", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A failed creation or a window of another type gives null. The failure is recorded with
    // EXPECT, since ASSERT needs a function returning void, and the tests stop on null themselves.
    DOptionsWnd* MakeWindow()
    {
        auto* window = dynamic_cast<DOptionsWnd*>(m_Controller->CreateWndFromDat(u"Options Window", m_Desktop, 0));
        EXPECT_NE(window, nullptr);
        return window;
    }
    // The tab number and the page type have to agree, or the cast gives null: 0 is the game play
    // page, 1 the sound page, 2 the graphics page.
    template <class TPage>
    TPage* Page(DOptionsWnd& window, size_t tab)
    {
        auto* page = dynamic_cast<TPage*>(window.GetPage(tab));
        EXPECT_NE(page, nullptr);
        return page;
    }
    CChannelSoundManager* m_Channels = nullptr;
    int32_t m_SavedThreshold = 0;
};
}  // namespace

TEST_F(DOptionsWndTest, SliderLevelsGiveTheChannelVolumes)
{
    // Level 50 is full volume, 0, and lower levels fall along a curve, not a line: the first ten
    // steps down cost 454, the next fifteen 950 more. Levels outside 0 to 50 are held at the ends,
    // so -3 gives the same as 0 and 70 the same as 50.
    const std::pair<int32_t, int32_t> cases[] = {{50, 0}, {40, -454}, {25, -1404}, {0, -8196}, {-3, -8196}, {70, 0}};
    for (const auto& [level, volume] : cases)
        EXPECT_EQ(DOptionsSoundTab::VolumeOfLevel(level), volume) << "level " << level;
}

TEST_F(DOptionsWndTest, StoredRatesMapToTheSliderAndBack)
{
    // A stored rate outside 10 to 90 or off the steps of 5 lands on the slider all the same.
    const std::pair<int32_t, int32_t> toSlider[] = {{30, 12}, {10, 16}, {90, 0}, {33, 12}, {0, 16}, {-40, 16}, {500, 0}};
    // The slider runs backwards from 90 in steps of 5: (90 - 30) / 5 = 12. A rate of 33 lands on
    // 12 as well, while 0 and -40 are held at 10, position 16, and 500 at 90, position 0.
    for (const auto& [rate, position] : toSlider)
        EXPECT_EQ(DOptionsGraphicsTab::FrameRateToPosition(rate), position) << "rate " << rate;
    // The way back is 90 - 5 * position, so 12 gives 90 - 60 = 30. Positions beyond the ends are
    // held at 0 and 16, which is why 20 still gives 10.
    const std::pair<int32_t, int32_t> toRate[] = {{0, 90}, {12, 30}, {16, 10}, {20, 10}, {-1, 90}};
    for (const auto& [position, rate] : toRate)
        EXPECT_EQ(DOptionsGraphicsTab::PositionToFrameRate(position), rate) << "position " << position;
}

TEST_F(DOptionsWndTest, SectionsGiveTitlesAndTextsGiveBulletLines)
{
    CConfigFile file;
    CConfigSection hello;
    hello.m_Name = "Hello";
    // The count in num bounds the texts: with 4, keys 0 to 3 are read and key 9 is passed over.
    // The empty text at 1 gives no line, and a leading star is cut off before the bullet is put in
    // front.
    hello.m_Entries = {{"num", u"4"}, {"0", u"*x"}, {"1", u""}, {"2", u"plain"}, {"3", u"* star"}, {"9", u"beyond"}};
    CConfigSection broken;
    broken.m_Name = "XTeam";
    broken.m_Entries = {{"num", u"lots"}, {"0", u"never"}};
    file.m_Sections = {hello, broken};
    const std::vector<TCreditLine> lines = DOptionsCreditsTab::ParseCredits(&file);
    // Hello gives its title and three texts, XTeam its title alone: 4 + 1 = 5.
    ASSERT_EQ(lines.size(), 5u);
    // A title is the section name without its first character, so Hello becomes ello and XTeam
    // becomes Team.
    EXPECT_EQ(lines[0].m_Text, u"ello");
    EXPECT_TRUE(lines[0].m_Title);
    EXPECT_EQ(lines[1].m_Text, u" * x");
    EXPECT_TRUE(lines[1].m_Highlighted);
    EXPECT_EQ(lines[2].m_Text, u" * plain");
    EXPECT_FALSE(lines[2].m_Highlighted || lines[2].m_Title);
    EXPECT_EQ(lines[3].m_Text, u" *  star");
    EXPECT_EQ(lines[4].m_Text, u"Team") << "an unparsable count gives no texts";
    EXPECT_TRUE(DOptionsCreditsTab::ParseCredits(nullptr).empty()) << "a missing file leaves the page empty";
}

TEST_F(DOptionsWndTest, MoreThanAHundredCreditLinesAreDroppedWithOneLine)
{
    CConfigFile file;
    for (int s = 0; s < 3; ++s)
    {
        CConfigSection section;
        section.m_Name = StrPrintf("_Part%d", s);
        section.m_Entries.push_back({"num", u"40"});
        for (int i = 0; i < 40; ++i)
            section.m_Entries.push_back({StrPrintf("%d", i), u"name"});
        file.m_Sections.push_back(section);
    }
    const std::vector<TCreditLine> lines = DOptionsCreditsTab::ParseCredits(&file);
    ASSERT_EQ(lines.size(), DOptionsCreditsTab::c_MaxLines);
    // A section gives 1 title and 40 names, 41 lines, so the third title stands at 2 * 41 = 82.
    // All three sections would give 123 lines; the last one keeps its title and 17 names.
    EXPECT_EQ(lines[82].m_Text, u"Part2");
    EXPECT_EQ(LogCount("beyond the 100 shown"), 1u);
}

// Every key of the table, family members included, written and read back beside a section
// of someone else's that stays as it was.
TEST_F(DOptionsWndTest, EveryTableKeyRoundTripsThroughTheFile)
{
    WriteUserSettings("[Other]\nKeep=me\n");
    const char* file = SettingsKeys::c_File;
    // Each write gets a value of its own, counting up from 101, so two keys landing on the same
    // place in the file would show when read back.
    int32_t value = 100;
    std::vector<std::tuple<const TSettingsKey*, int32_t, int32_t>> written;
    for (const TSettingsKey& key : GetSettingsKeys())
    {
        // A section named Group%d stands for c_GroupSections sections, so its keys are walked once
        // per group; other keys take one pass.
        const int32_t groups = std::string_view(key.m_Section) == "Group%d" ? SettingsKeys::c_GroupSections : 1;
        for (int32_t group = 0; group < groups; ++group)
        {
            // A key that is no family runs this loop once with number 0; a family runs from
            // m_First to m_Last, both included.
            for (int32_t n = key.IsFamily() ? key.m_First : 0; n <= (key.IsFamily() ? key.m_Last : 0); ++n)
            {
                // For group sections one number carries both parts, the group above the lower 16
                // bits and the member in them: group 7, member 11 is 7 * 65536 + 11 = 458763.
                const int32_t number = groups > 1 ? (group << 16) | n : n;
                ASSERT_TRUE(WriteSettingInt(key, ++value, number, file)) << key.m_Section << " " << key.m_Key;
                written.emplace_back(&key, number, value);
            }
        }
    }
    // The four families are taken out of the 30 rows and counted by their members instead: 26 +
    // 120 + 10 + 8 + 11 = 175 writes, the last with value 275.
    EXPECT_EQ(written.size(), 30u - 4u + 120u + 10u + 8u + 11u);
    FlushPrivateProfileCache();
    for (const auto& [key, number, expected] : written)
        EXPECT_EQ(ReadSettingInt(*key, -1, number, file), expected) << key->m_Section << " " << key->m_Key << " "
                                                                    << number;
    EXPECT_EQ(GetPrivateProfileStdString("Other", "Keep", "", file), "me");
    for (const auto& [key, number, expected] : written)
    {
        if (key == &SettingsKeys::GroupMember && number == ((7 << 16) | 11))
        {
            // Read with literal names to show where the packed number ends up. The lower-case
            // section name works because profile lookups ignore case.
            EXPECT_EQ(GetPrivateProfileInt("group7", "11", -1, file), expected) << "Group7 holds member 11";
        }
    }
}

TEST_F(DOptionsWndTest, AMissingFileGivesEveryDefault)
{
    const std::string missing = m_Root.string() + "/DataFiles/NoSuchSettings.ini";
    for (const TSettingsKey& key : GetSettingsKeys())
    {
        // A family is asked for its last member, the far end of its range.
        const int32_t number = key.IsFamily() ? key.m_Last : 0;
        // A key with a default text of its own returns that text; for one without, the caller's
        // fallback comes back, here 37.
        if (key.m_Default)
            EXPECT_EQ(ReadSettingText(key, number, missing.c_str()), key.m_Default) << key.m_Key;
        else
            EXPECT_EQ(ReadSettingInt(key, 37, number, missing.c_str()), 37) << key.m_Key;
    }
    // The key's own default of 40 wins over the fallback of 0 passed in.
    EXPECT_EQ(ReadSettingInt(SettingsKeys::MusicVolume, 0, 0, missing.c_str()), 40);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "reading makes no file";
}

// Sound page: the file's levels and mutes become the sliders, buttons and channels; OK
// writes them back.
TEST_F(DOptionsWndTest, TheSoundPageLoadsAppliesAndSaves)
{
    WriteUserSettings("[Sound]\nActive=0\nSFXVol=50\nMMISoundVol=25\nMusicVol=40\nSFXMute=2\nMMISoundMute=1\n");
    DOptionsWnd* window = MakeWindow();
    ASSERT_NE(window, nullptr);
    window->LoadSettings();
    auto* sound = Page<DOptionsSoundTab>(*window, 1);
    ASSERT_NE(sound, nullptr);
    struct TExpect
    {
        size_t m_Index;
        int m_Channel;
        int32_t m_Position;
        bool m_Muted;
        int m_Volume;
        const char16_t* m_Label;
    };
    // The position is 50 - level and the label twice the level: MusicVol=40 gives position 10, 80%
    // and volume -454. Index 0 is SFXVol on channel 47, 1 is MMISoundVol on channel 1, 2 is
    // MusicVol on channel 48. The muted channel 1 is disabled but still gets its volume, -1404.
    const TExpect expect[] = {{0, 47, 0, false, 0, u"100%"}, {1, 1, 25, true, -1404, u"50%"}, {2, 48, 10, false, -454, u"80%"}};
    for (const TExpect& e : expect)
    {
        SCOPED_TRACE(e.m_Channel);
        ASSERT_NE(sound->GetSlider(e.m_Index), nullptr);
        EXPECT_EQ(sound->GetSlider(e.m_Index)->GetValue(), e.m_Position);
        EXPECT_EQ(sound->GetMute(e.m_Index)->IsDown(), e.m_Muted) << "only 1 mutes";
        EXPECT_EQ(m_Channels->Get(e.m_Channel).m_Enabled, !e.m_Muted);
        EXPECT_EQ(m_Channels->Get(e.m_Channel).m_Volume, e.m_Volume);
        EXPECT_EQ(sound->GetValueLabel(e.m_Index)->GetText(), e.m_Label);
    }
    EXPECT_TRUE(sound->GetActive()->IsDown()) << "Active=0 shows the button pressed";

    // Moving the music slider to the top applies at once.
    sound->OnNotify(sound->GetSlider(2), DScroller::c_ValueEvent, 0);
    // Position 0 is level 50, so the channel rises from -454 to 0 before OK has written anything.
    EXPECT_EQ(m_Channels->Get(48).m_Volume, 0);
    window->OnNotify(window->GetOkButton(), DButton::c_ClickEvent, 0);
    FlushPrivateProfileCache();
    const char* file = SettingsKeys::c_File;
    EXPECT_EQ(GetPrivateProfileInt("Sound", "MusicVol", -1, file), 50);
    EXPECT_EQ(GetPrivateProfileInt("Sound", "MMISoundVol", -1, file), 25);
    EXPECT_EQ(GetPrivateProfileInt("Sound", "SFXMute", -1, file), 0) << "2 was no mute and is written as 0";
    EXPECT_EQ(GetPrivateProfileInt("Sound", "MMISoundMute", -1, file), 1);
    EXPECT_EQ(GetPrivateProfileInt("Sound", "Active", -1, file), 0);
    EXPECT_EQ(GetPrivateProfileInt("Graphics", "ResolutionX", -1, file), 640) << "other keys stay";
    EXPECT_EQ(m_Controller->GetCurrentDesktop(), m_Controller->GetGameDesktop());
}

// Graphics page: shadow detail and frame rate to the labels, the slider moves apply.
TEST_F(DOptionsWndTest, TheGraphicsPageShowsShadowSizesAndFrameRates)
{
    struct TCase
    {
        const char* m_Settings;
        int32_t m_ShadowPosition;
        const char16_t* m_ShadowLabel;
        int32_t m_RatePosition;
        const char16_t* m_RateLabel;
    };
    // The shadow position is 2 - ShadowDetail, and the size doubles with each detail: 0 is
    // position 2 and 256, 2 is position 0 and 1024. FrameRate=3 is held at 10, position 16. The
    // empty case shows the defaults, detail 2 and 30 frames.
    const TCase cases[] = {
        {"ShadowDetail=0\nFrameRate=30\n", 2, u"256", 12, u"30"},
        {"ShadowDetail=2\nFrameRate=90\n", 0, u"1024", 0, u"90"},
        {"ShadowDetail=1\nFrameRate=3\n", 1, u"512", 16, u"10"},
        {"", 0, u"1024", 12, u"30"},
    };
    DOptionsWnd* window = MakeWindow();
    ASSERT_NE(window, nullptr);
    auto* graphics = Page<DOptionsGraphicsTab>(*window, 2);
    ASSERT_NE(graphics, nullptr);
    ASSERT_NE(graphics->GetShadowSlider(), nullptr);
    ASSERT_NE(graphics->GetFrameRateSlider(), nullptr);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Settings);
        WriteUserSettings(std::string("[Sound]\nActive=0\n[Graphics]\n") + c.m_Settings);
        // The same page is loaded again for each case, so a control that Load left alone would
        // still show the case before.
        graphics->Load();
        EXPECT_EQ(graphics->GetShadowSlider()->GetValue(), c.m_ShadowPosition);
        EXPECT_EQ(graphics->GetShadowLabel()->GetText(), c.m_ShadowLabel);
        EXPECT_EQ(graphics->GetFrameRateSlider()->GetValue(), c.m_RatePosition);
        EXPECT_EQ(graphics->GetFrameRateLabel()->GetText(), c.m_RateLabel);
    }
    graphics->OnNotify(graphics->GetFrameRateSlider(), DScroller::c_ValueEvent, 0);
    EXPECT_EQ(graphics->GetFrameRateLabel()->GetText(), u"90");
    graphics->Save();
    FlushPrivateProfileCache();
    EXPECT_EQ(GetPrivateProfileInt("Graphics", "FrameRate", -1, SettingsKeys::c_File), 90);
}

// Game play page without an avatar: every option row pressed; the threshold from the file.
TEST_F(DOptionsWndTest, TheGamePlayPageWithoutAnAvatar)
{
    WriteUserSettings("[Sound]\nActive=0\n[General]\nMapCoord=0\nWoundThreshHold=35\n");
    DOptionsWnd* window = MakeWindow();
    ASSERT_NE(window, nullptr);
    window->LoadSettings();
    auto* game = Page<DOptionsGameTab>(*window, 0);
    ASSERT_NE(game, nullptr);
    for (size_t row = 0; row < size_t(DOptionsGameTab::c_AvatarRows); ++row)
        EXPECT_TRUE(game->GetRowButton(row)->IsDown()) << row;
    // The rows before this index stand pressed when there is no avatar; this one follows the file,
    // where MapCoord=0.
    EXPECT_FALSE(game->GetRowButton(DOptionsGameTab::c_AvatarRows)->IsDown());
    EXPECT_FALSE(game->IsCoordinatesShown());
    EXPECT_EQ(CFightingElement::GetInjuredThreshHoldPer(), 35);
    // The slider is reversed: position = 100 - threshold, so 35 stands at 65, and the move to 80
    // below gives 20 at once.
    EXPECT_EQ(game->GetThresholdSlider()->GetValue(), 65);
    game->OnNotify(game->GetThresholdSlider(), DScroller::c_ValueEvent, 80);
    EXPECT_EQ(CFightingElement::GetInjuredThreshHoldPer(), 20);
    // Cancel reads the file again.
    window->OnNotify(window->GetCancelButton(), DButton::c_ClickEvent, 0);
    // The 20 was not saved, so the file still holds 35 and Cancel makes it the running value
    // again.
    EXPECT_EQ(CFightingElement::GetInjuredThreshHoldPer(), 35);
}

// Shown the first time, the game play page is the one on top; a tab click switches pages.
TEST_F(DOptionsWndTest, ShowSelectsTheFirstTabAndTabsSwitchPages)
{
    DOptionsWnd* window = MakeWindow();
    ASSERT_NE(window, nullptr);
    // -1 means that no page is chosen yet; making the window does not pick one, the first Show
    // does.
    EXPECT_EQ(window->GetCurrentTab(), -1);
    (void)window->Show();
    EXPECT_EQ(window->GetCurrentTab(), 0);
    EXPECT_TRUE(window->GetPage(0)->IsVisible());
    EXPECT_FALSE(window->GetPage(1)->IsVisible());
    window->OnNotify(window->GetTabButton(2), DButton::c_ClickEvent, 0);
    EXPECT_EQ(window->GetCurrentTab(), 2);
    EXPECT_TRUE(window->GetPage(2)->IsVisible());
    EXPECT_FALSE(window->GetPage(0)->IsVisible());
    EXPECT_TRUE(window->GetTabButton(2)->IsDown());
    EXPECT_FALSE(window->GetTabButton(0)->IsDown());
}

// The tabs stand in a row with the interface texture behind them; the option rows are a
// column of equal steps, as wide as their section says.
TEST_F(DOptionsWndTest, TabsAndOptionRowsArePlacedAndTheTabsAreTextured)
{
    DOptionsWnd* window = MakeWindow();
    ASSERT_NE(window, nullptr);
    // Without this check a negative index on both sides would let the texture comparison below
    // pass with no texture at all.
    ASSERT_GE(m_Controller->GetWindowTexture(), 0);
    const TGfxRect first = window->GetTabButton(0)->GetRect();
    for (size_t i = 0; i < DOptionsWnd::c_Tabs; ++i)
    {
        SCOPED_TRACE(i);
        const TGfxRect r = window->GetTabButton(i)->GetRect();
        // The first tab starts at 6 and the others follow 105 apart: 6, 111, 216.
        EXPECT_EQ(r.m_Left, int32_t(6 + 105 * i));
        EXPECT_EQ(r.m_Top, 48);
        EXPECT_EQ(r.m_Right - r.m_Left, first.m_Right - first.m_Left);
        EXPECT_EQ(window->GetTabButton(i)->GetLook(DButton::blNormal).m_Texture, m_Controller->GetWindowTexture());
    }
    auto* game = dynamic_cast<DOptionsGameTab*>(window->GetPage(0));
    ASSERT_NE(game, nullptr);
    const TGfxRect row0 = game->GetRowButton(0)->GetRect();
    const TGfxRect row1 = game->GetRowButton(1)->GetRect();
    // The step is measured from the first two rows, so the loop tests the spacing from row 2 on.
    // It has to be above 0, or rows lying on top of one another would pass as evenly spaced.
    const int32_t step = row1.m_Top - row0.m_Top;
    EXPECT_GT(step, 0);
    for (size_t row = 1; row < DOptionsGameTab::c_Rows; ++row)
    {
        const TGfxRect r = game->GetRowButton(row)->GetRect();
        EXPECT_EQ(r.m_Top, row0.m_Top + int32_t(row) * step) << row;
        EXPECT_EQ(r.m_Right - r.m_Left, row0.m_Right - row0.m_Left) << row;
    }
}

// A settings file that cannot be replaced: OK keeps what is applied and logs each key.
TEST_F(DOptionsWndTest, AnUnwritableFileKeepsTheRunningSettingsAndLogs)
{
    WriteUserSettings("[Sound]\nActive=0\nMusicVol=40\n");
    DOptionsWnd* window = MakeWindow();
    ASSERT_NE(window, nullptr);
    window->LoadSettings();
    auto* sound = Page<DOptionsSoundTab>(*window, 1);
    // Position 25 is level 50 - 25 = 25, which reaches channel 48 as -1404 before the save is
    // tried.
    sound->OnNotify(sound->GetSlider(2), DScroller::c_ValueEvent, 25);
    // A folder in the file's place: nothing can be renamed over it.
    const std::string path = m_Root.string() + "/DataFiles/Settings.ini";
    std::filesystem::remove(path);
    std::filesystem::create_directories(path);
    // The file inside keeps the folder from being empty, so it cannot simply be removed to make
    // room for a new file.
    std::ofstream(path + "/inside") << "x";
    // Drops the cached contents, so that OK meets the folder and not the file that stood there
    // before.
    FlushPrivateProfileCache();
    window->OnNotify(window->GetOkButton(), DButton::c_ClickEvent, 0);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_GE(LogCount("could not be written"), 1u);
    EXPECT_EQ(m_Channels->Get(48).m_Volume, -1404) << "the running volume stays";
}

// The window set's options window reads the file at start: the saved volumes and threshold
// hold before the options are first shown.
TEST_F(DOptionsWndTest, TheSavedSettingsHoldFromTheStart)
{
    WriteUserSettings("[Sound]\nActive=0\nMusicVol=40\nSFXMute=1\n[General]\nWoundThreshHold=42\n");
    WriteDataFile("Connection.ini", "[connection]\nServer=web.example\n");
    // The flag and Settings.ini have to be in place before the controller starts again. Neither
    // LoadSettings nor Show is called here, so what the checks see was applied by the start
    // itself.
    m_WindowSet = true;
    StartController();
    ASSERT_NE(dynamic_cast<DOptionsWnd*>(m_Controller->GetOptionsWindow()), nullptr);
    EXPECT_EQ(m_Channels->Get(48).m_Volume, -454);
    EXPECT_FALSE(m_Channels->Get(47).m_Enabled);
    EXPECT_TRUE(m_Channels->Get(1).m_Enabled);
    EXPECT_EQ(CFightingElement::GetInjuredThreshHoldPer(), 42);
}
