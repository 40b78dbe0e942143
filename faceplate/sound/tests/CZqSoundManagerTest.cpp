/*
 * Exercises the sound manager over its three players: speech on channel 1, effects on 47 and music
 * on 48. The constructor makes the players only if sound is switched on, Init opens them and
 * applies the volumes and switches of Sound.ini, and later calls reach a player only while its
 * channel is enabled. The tests observe this through the players' state, the log and the rendered
 * mix. Registration works before Init, playing needs it.
 */
#include "bedrock/elements/CAttributeElement.h"
#include "faceplate/sound/CZqMMISnd.h"
#include "faceplate/sound/CZqMusic.h"
#include "faceplate/sound/CZqSfx.h"
#include "faceplate/sound/CZqSoundManager.h"
#include "faceplate/sound/TSoundPosition.h"
#include "faceplate/sound/tests/TSoundFixture.h"
#include "platform/audio/CAudioContext.h"

namespace
{
// song.wav serves as both the list's only wave and the loading music, so either way of starting
// music is audible.
constexpr const char* c_SampleIni = "[Settings]\nSFXVol=-300\nMusicVol=-600\nMMISoundsVol=0\n"
                                    "[System Sounds]\nsndSystemNewMine=mine.wav\n"
                                    "[BackGround Sounds]\nNumber=1\nWave0=song.wav\nloadingmusic=song.wav\n";

// A sound manager as the interface controller makes it: after the core's sound byte is set,
// with Sound.ini written first.
class CZqSoundManagerTest : public TSoundFixture
{
protected:
    void TearDown() override
    {
        // The shutdown test has already released its manager, so there may be nothing left to
        // close.
        if (m_Manager)
            m_Manager->Shutdown();
        m_Manager.reset();
        TSoundFixture::TearDown();
    }
    // Sound.ini is written before the manager is made. Each sound lasts one second (44100 frames),
    // so it outlasts the short renders that check for it.
    void StartManager(const std::string& soundIni = c_SampleIni)
    {
        WriteDataFile("Sound.ini", soundIni);
        for (const char* name : {"mine.wav", "song.wav", "hello.wav", "walk.wav"})
            WriteSound(name, Constant(44100, 8000));
        m_Manager = std::make_unique<CZqSoundManager>(&m_Clock, [] { return 0u; });
    }
    // Counts the waves that music ticks have loaded, not the ticks: one that loads nothing logs no
    // such line.
    size_t Ticks() const { return CountLines("CZqMusic::OnTick(): playing sound file"); }

    std::unique_ptr<CZqSoundManager> m_Manager;
};

TEST_F(CZqSoundManagerTest, WithSoundOffNothingIsMadeOrPlayedAndTheVerbsStillAnswer)
{
    // Has to precede StartManager, because the constructor already decides whether players are
    // made.
    m_Core.m_SoundEnabled = false;
    StartManager();
    EXPECT_EQ(m_Manager->GetMusic(), nullptr);
    EXPECT_EQ(m_Manager->GetSfx(), nullptr);
    EXPECT_EQ(m_Manager->GetMMISnd(), nullptr);
    m_Manager->Init();
    m_Manager->RegisterElementSound(40, 3, 1, "hello.wav");
    m_Manager->PlayLoadingMusic();
    m_Manager->PlayMMISound(40, NullElementID, nullptr);
    m_Manager->PlayMMISoundDirect(40, nullptr);
    m_Manager->SfxPlay(NullElementID, 40, 2, 1, nullptr);
    m_Manager->EnableChannel(48);
    m_Manager->OnTick();
    EXPECT_TRUE(m_Manager->IsChannelDisabled(48));
    EXPECT_EQ(CZqAudio::GetInstanceCount(), 0);
    // 16, 144 and 272 differ by multiples of 128 and all answer 8, even with sound off.
    for (int verb : {16, 16 + 128, 16 + 256})
        EXPECT_EQ(m_Manager->GetVerbSound(verb), 8) << verb;
    for (const std::string& line : m_Log.m_Lines)
        EXPECT_EQ(line.find("CZqAudio::"), std::string::npos) << line;
}

TEST_F(CZqSoundManagerTest, EachVerbGetsItsAcknowledgement)
{
    StartManager();
    const struct
    {
        int m_Verb;
        int m_Kind;
    } cases[] = {{4, 12}, {17, 12}, {22, 12}, {7, 6}, {8, 6}, {10, 6}, {21, 6}, {39, 6}, {16, 8}, {40, 10}, {47, 14}, {0, 0}, {1, 0}, {48, 0}, {47 + 384, 14}, {200, 0}};
    // Only the low seven bits of a verb count: 47 + 384 is 431, which leaves 47 and gives 14,
    // while 200 leaves 72, which has no sound.
    for (const auto& row : cases)
        EXPECT_EQ(m_Manager->GetVerbSound(row.m_Verb), row.m_Kind) << row.m_Verb;
}

TEST_F(CZqSoundManagerTest, InitOpensThePlayersAndTakesTheSettings)
{
    StartManager();
    ASSERT_NE(m_Manager->GetMusic(), nullptr);
    m_Manager->Init();
    EXPECT_EQ(CZqAudio::GetInstanceCount(), 3);
    for (int channel : {1, 47, 48})
    {
        EXPECT_FALSE(m_Manager->IsChannelDisabled(channel)) << channel;
        EXPECT_FALSE(m_Manager->HasChannelFailed(channel)) << channel;
    }
    EXPECT_EQ(m_Manager->GetSfx()->GetVolume(), -300);
    EXPECT_EQ(m_Manager->GetMusic()->GetVolume(), -600);
    EXPECT_EQ(m_Manager->GetMMISnd()->GetVolume(), 0);
    m_Manager->SetVolume(47, -1000);
    m_Manager->SetVolume(2, -1000);
    // Channel 47 addresses the effects player, whose volume was -300 from Sound.ini.
    EXPECT_EQ(m_Manager->GetSfx()->GetVolume(), -1000);
}

TEST_F(CZqSoundManagerTest, NoMusicTwoDoesNotDisableMusic)
{
    // This adds a second [Settings] section to the text. NoSoundEffects=1 taking effect shows that
    // its keys are read, so NoMusic=2 was seen too and simply does not count as 1.
    StartManager(std::string(c_SampleIni) + "[Settings]\nNoMusic=2\nNoSoundEffects=1\n");
    m_Manager->Init();
    EXPECT_FALSE(m_Manager->IsChannelDisabled(48));
    EXPECT_TRUE(m_Manager->IsChannelDisabled(47));
}

TEST_F(CZqSoundManagerTest, NoMusicOneDisablesItAndEnablingTicksAtOnce)
{
    StartManager("[Settings]\nNoMusic=1\n[BackGround Sounds]\nNumber=1\nWave0=song.wav\n");
    m_Manager->Init();
    EXPECT_TRUE(m_Manager->IsChannelDisabled(48));
    m_Manager->OnTick();
    EXPECT_EQ(Ticks(), 0u);
    // The wave starts inside this call, with no OnTick after it; the OnTick before it loaded
    // nothing because the channel was disabled.
    m_Manager->EnableChannel(48);
    EXPECT_EQ(Ticks(), 1u);
    EXPECT_GT(Left(Render(100), 50), 0.0f);
    // Already enabled: no tick of its own.
    m_Clock.Advance(5000);
    // Five seconds have opened the one-second gate, and a tick would queue another wave behind the
    // playing one, so a count still at 1 shows that none ran.
    m_Manager->EnableChannel(48);
    EXPECT_EQ(Ticks(), 1u);
    // Disabled, the channel is quiet at once.
    m_Manager->DisableChannel(48);
    (void)Render(100);
    EXPECT_EQ(Left(Render(100), 50), 0.0f);
}

TEST_F(CZqSoundManagerTest, APlayerThatFailedStaysDisabled)
{
    // With no output kind to open, Init fails for all three players. The base TearDown puts the
    // usual kinds back.
    CZqAudio::SetOutputKinds({});
    StartManager();
    m_Manager->Init();
    for (int channel : {1, 47, 48})
    {
        EXPECT_TRUE(m_Manager->HasChannelFailed(channel));
        // Enabling must not override a failure, or later calls would reach a player that never
        // opened.
        m_Manager->EnableChannel(channel);
        EXPECT_TRUE(m_Manager->IsChannelDisabled(channel)) << channel;
    }
}

TEST_F(CZqSoundManagerTest, KindFortyPlaysTheNewMineSoundAndThirtyNineNothing)
{
    StartManager();
    m_Manager->Init();
    m_Manager->PlayMMISound(39, NullElementID, nullptr);
    EXPECT_EQ(Left(Render(100), 50), 0.0f);
    // Kind 40 takes its file from sndSystemNewMine in c_SampleIni, so it needs neither an element
    // nor a registration.
    m_Manager->PlayMMISound(40, NullElementID, nullptr);
    EXPECT_GT(Left(Render(100), 50), 0.0f);
    EXPECT_EQ(m_Manager->GetMMISnd()->GetCurrentSegment().m_Sound != nullptr, true);
}

TEST_F(CZqSoundManagerTest, ElementSoundsNameTheElementByIdAndAGoneOneIsSilent)
{
    StartManager();
    m_Manager->Init();
    CAttributeElement* unit = Make<CAttributeElement>(0x2001);
    ASSERT_NE(unit, nullptr);
    const uint8_t type = unit->GetType();
    m_Manager->RegisterElementSound(type, unit->GetSubType(), 1, "hello.wav");
    m_Manager->RegisterElementSfx(type, unit->GetSubType(), 1, "walk.wav");
    // No element has the id 0x2999. The effect request below names a valid type, yet its subtype
    // 255 has to come from the element, so it stays silent as well.
    m_Manager->PlayMMISound(1, TUniqueID{0x2999, 0}, nullptr);
    m_Manager->SfxPlay(TUniqueID{0x2999, 0}, type, 255, 1, nullptr);
    EXPECT_EQ(Left(Render(100), 50), 0.0f);
    m_Manager->PlayMMISound(1, unit->GetUniqueID(), nullptr);
    m_Manager->SfxPlay(unit->GetUniqueID(), 0, 255, 1, nullptr);
    // Speech and effect sound in the same mix, so the level alone could not show that the effect
    // started; the log line does.
    EXPECT_TRUE(m_Log.Contains("CZqSfx::SfxPlay() playing sound file walk.wav"));
    EXPECT_GT(Left(Render(100), 50), 0.0f);
    // A muted channel plays nothing (the music's channel too, or its tick would start it).
    m_Manager->QuietAll();
    m_Manager->DisableChannel(47);
    m_Manager->DisableChannel(48);
    m_Manager->OnTick();
    m_Manager->SfxPlay(unit->GetUniqueID(), 0, 255, 1, nullptr);
    (void)Render(100);
    EXPECT_EQ(Left(Render(100), 50), 0.0f);
    // The one line is from the request before the channels were disabled; the later one added
    // none.
    EXPECT_EQ(CountLines("CZqSfx::SfxPlay() playing sound file"), 1u);
}

TEST_F(CZqSoundManagerTest, RegistrationsOutsideTheKindsAndActionsAreRefused)
{
    StartManager();
    // Element sounds end at kind 38 and effects at action 9, both accepted below. Kinds 39, 46 and
    // 47 are refused here, as are 0 and the actions -1 and 10.
    const struct
    {
        bool m_Effect;
        int m_Number;
    } cases[] = {{false, 0}, {false, 47}, {false, 39}, {false, 46}, {true, -1}, {true, 10}};
    for (const auto& row : cases)
    {
        if (row.m_Effect)
            m_Manager->RegisterElementSfx(40, 3, row.m_Number, "walk.wav");
        else
            m_Manager->RegisterElementSound(40, 3, row.m_Number, "hello.wav");
    }
    EXPECT_EQ(CountLines("reached registed sound with unknown sound type"), 6u);
    m_Manager->RegisterElementSound(40, 3, 38, "hello.wav");
    m_Manager->RegisterElementSfx(40, 3, 9, "walk.wav");
    EXPECT_EQ(CountLines("reached registed sound with unknown sound type"), 6u);
}

TEST_F(CZqSoundManagerTest, TheListenerMovesWithTheEffectsPlayerOnly)
{
    StartManager();
    m_Manager->Init();
    const uint64_t sfx = m_Manager->GetSfx()->GetContext()->GetWriteCount();
    const uint64_t music = m_Manager->GetMusic()->GetContext()->GetWriteCount();
    const uint64_t mmi = m_Manager->GetMMISnd()->GetContext()->GetWriteCount();
    m_Manager->SetListenerPosition(10, 20, 30);
    // The three coordinates go to the context in a single write, and the other two players'
    // contexts see none.
    EXPECT_EQ(m_Manager->GetSfx()->GetContext()->GetWriteCount(), sfx + 1);
    EXPECT_EQ(m_Manager->GetMusic()->GetContext()->GetWriteCount(), music);
    EXPECT_EQ(m_Manager->GetMMISnd()->GetContext()->GetWriteCount(), mmi);
}

TEST_F(CZqSoundManagerTest, ShutdownSilencesWaitsOneSecondAndClosesThePlayers)
{
    StartManager();
    m_Manager->Init();
    m_Manager->PlayLoadingMusic();
    EXPECT_GT(Left(Render(100), 50), 0.0f);
    // The wait runs on the virtual clock, so the difference is exact and the test does not really
    // sleep for a second.
    const uint32_t slept = m_Clock.GetSleptTotal();
    m_Manager->Shutdown();
    EXPECT_EQ(m_Clock.GetSleptTotal() - slept, 1000u);
    EXPECT_EQ(CZqAudio::GetInstanceCount(), 0);
    EXPECT_EQ(CZqAudio::GetOutput(), nullptr);
    EXPECT_TRUE(m_Log.Contains("CZqAudio::~CZqAudio(): Sound finished ok..\n"));
    for (int channel : {1, 47, 48})
        EXPECT_TRUE(m_Manager->IsChannelDisabled(channel));
    // Released here so that TearDown finds no manager and does not shut it down a second time.
    m_Manager.reset();
}
}  // namespace
