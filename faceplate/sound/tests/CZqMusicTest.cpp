/*
 * Drives the music player through a play list and reads back what it did from two places: the log,
 * which names each wave as it is loaded, and the rendered mix, which shows when it sounds. Start
 * writes Sound.ini before Init, since the list is read there. Time moves in two independent ways:
 * Render uses up samples and m_Clock opens the one-second gate of OnTick, so a test has to advance
 * both.
 */
#include "faceplate/sound/CZqMusic.h"
#include "faceplate/sound/tests/TSoundFixture.h"

namespace
{
// The music player on the capture output with a virtual clock; each case writes its play
// list before the player reads it.
class CZqMusicTest : public TSoundFixture
{
protected:
    void TearDown() override
    {
        // A test may end before Start has made the player. Closing comes before the base TearDown,
        // while the fixture's log and core object are still installed.
        if (m_Player)
            m_Player->Close();
        m_Player.reset();
        TSoundFixture::TearDown();
    }
    void Start(const std::string& soundIni)
    {
        WriteDataFile("Sound.ini", soundIni);
        m_Player = std::make_unique<CZqMusic>(&m_Clock);
        ASSERT_EQ(m_Player->Init(), 0);
    }
    // Cuts the file names out of the log in load order. A wave counts once it is queued, even if
    // it does not sound yet; the last character of the line, after the name, is dropped.
    std::vector<std::string> Played() const
    {
        std::vector<std::string> played;
        const std::string prefix = "CZqMusic::OnTick(): playing sound file ";
        for (const std::string& line : m_Log.m_Lines)
            if (line.rfind(prefix, 0) == 0)
                played.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
        return played;
    }

    std::unique_ptr<CZqMusic> m_Player;
};

TEST_F(CZqMusicTest, TheListStartsAtFirstSongAndWraps)
{
    for (const char* name : {"w0.wav", "w1.wav", "w2.wav"})
        WriteSound(name, Constant(4410, 5000));
    Start("[BackGround Sounds]\nNumber=3\nWave0=w0.wav\nWave1=w1.wav\nWave2=w2.wav\nFirstSong=1\n");
    EXPECT_EQ(m_Player->GetWaveNames(), (std::vector<std::string>{"w0.wav", "w1.wav", "w2.wav"}));
    // Each pass renders 44100 frames, far more than the 4410 of a wave, so no wave is still
    // playing at the next tick. FirstSong=1 gives indices 1, 2, 0, 1.
    for (int i = 0; i < 4; ++i)
    {
        m_Player->OnTick();
        (void)Render(44100);
        m_Clock.Advance(1000);
    }
    EXPECT_EQ(Played(), (std::vector<std::string>{"w1.wav", "w2.wav", "w0.wav", "w1.wav"}));
}

TEST_F(CZqMusicTest, ATickActsAtMostOncePerSecond)
{
    WriteSound("w0.wav", Constant(441, 5000));
    Start("[BackGround Sounds]\nNumber=1\nWave0=w0.wav\n");
    m_Player->OnTick();
    EXPECT_EQ(Played().size(), 1u);
    (void)Render(1000);
    // The gate opens at exactly 1000 ms: 999 is still refused, one more is enough.
    m_Clock.Advance(999);
    m_Player->OnTick();
    EXPECT_EQ(Played().size(), 1u);
    m_Clock.Advance(1);
    m_Player->OnTick();
    EXPECT_EQ(Played().size(), 2u);
}

TEST_F(CZqMusicTest, TheNextWaveWaitsBehindThePlayingOneAndFollowsSampleExact)
{
    WriteSound("w0.wav", Constant(66150, 4000));  // 1.5 s
    WriteSound("w1.wav", Constant(66150, 8000));
    Start("[BackGround Sounds]\nNumber=2\nWave0=w0.wav\nWave1=w1.wav\n");
    m_Player->OnTick();
    std::vector<float> mixed = Render(44100);
    const float first = Left(mixed, 100);
    m_Clock.Advance(1000);
    m_Player->OnTick();  // w0 still plays: w1 is queued behind it
    EXPECT_EQ(Played(), (std::vector<std::string>{"w0.wav", "w1.wav"}));
    mixed = Render(44100);
    // After the first 44100 frames w0 has 66150 - 44100 = 22050 left, so frame 22049 is its last
    // and 22050 is the first of w1, whose samples are twice as large.
    EXPECT_FLOAT_EQ(Left(mixed, 22049), first);
    EXPECT_NEAR(Left(mixed, 22050), 2.0f * first, 1e-4f);
    // While w0's successor plays, the list waits.
    m_Clock.Advance(1000);
    m_Player->OnTick();
    EXPECT_EQ(Played().size(), 3u);  // w0 had ended: w0 is loaded and queued behind w1
    m_Clock.Advance(1000);
    m_Player->OnTick();
    EXPECT_EQ(Played().size(), 3u);  // w1 still plays
}

TEST_F(CZqMusicTest, TheLoadingMusicLoopsUntilTheNextActingTickAndTheListStartsOnTheOneAfter)
{
    WriteSound("loading.wav", Constant(4410, 6000));  // 0.1 s, repeated 999 times
    WriteSound("w0.wav", Constant(4410, 5000));
    Start("[BackGround Sounds]\nNumber=1\nWave0=w0.wav\nloadingmusic=loading.wav\n");
    m_Player->OnTick();  // the first tick plays the list's first wave
    m_Clock.Advance(1000);
    m_Player->PlayLoadingMusic();
    EXPECT_TRUE(m_Player->IsLoadingMusicPlaying());
    std::vector<float> mixed = Render(44100 * 2);
    EXPECT_GT(Left(mixed, 44100 * 2 - 1), 0.0f);  // still looping after two seconds
    // A full second has passed since the first tick, so this one acts: it ends the loading music
    // but loads no wave, and the count stays at 1.
    m_Player->OnTick();
    EXPECT_FALSE(m_Player->IsLoadingMusicPlaying());
    mixed = Render(100);
    EXPECT_EQ(Left(mixed, 0), 0.0f);
    EXPECT_EQ(Played().size(), 1u);
    m_Clock.Advance(1000);
    m_Player->OnTick();
    EXPECT_EQ(Played().size(), 2u);
}

TEST_F(CZqMusicTest, AFirstSongOutsideTheListStartsAtTheTop)
{
    // Neither wave file exists; Init still succeeds, and index 5 in a list of two falls back to 0.
    Start("[BackGround Sounds]\nNumber=2\nWave0=a.wav\nWave1=b.wav\nFirstSong=5\n");
    EXPECT_EQ(m_Player->GetNextWave(), 0);
}

TEST_F(CZqMusicTest, ANumberOfZeroOrLessGivesAnEmptyListThatPlaysNothing)
{
    Start("[BackGround Sounds]\nNumber=-3\nWave0=a.wav\n");
    EXPECT_EQ(m_Player->GetWaveCount(), 0);
    m_Player->OnTick();
    EXPECT_TRUE(Played().empty());
}
}  // namespace
