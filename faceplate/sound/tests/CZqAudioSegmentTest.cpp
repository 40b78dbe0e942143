/*
 * Plays small generated WAV files through one player on the capture output and compares the mixed
 * frames with worked-out values. The files are mostly constant levels, so a single sample tells
 * which plays are audible at that frame. Time moves on this output as the tests call Render, which
 * makes start and end frames exact. The cases cover gain, queueing, repeats, the ring of voices,
 * failed loads and 3D placement.
 */
#include <cmath>
#include <filesystem>
#include "faceplate/sound/CZqAudioSegment.h"
#include "faceplate/sound/TSoundPosition.h"
#include "faceplate/sound/tests/TSoundFixture.h"
#include "platform/audio/CAudioContext.h"

namespace
{
// Frames after which a changed gain or position has fully taken effect in the mix.
constexpr uint32_t c_Settle = 4096;

// One player on the capture output, its names relative to DataFiles/Sounds.
class CZqAudioSegmentTest : public TSoundFixture
{
protected:
    void SetUp() override
    {
        TSoundFixture::SetUp();
        ASSERT_EQ(m_Player.Init(), 0);
        CZqAudioSegment::SetSearchDirectory("..\\DataFiles\\Sounds\\");
    }
    // Runs in the reverse order of SetUp: the player is closed before the base fixture does its
    // own cleanup.
    void TearDown() override
    {
        m_Player.Close();
        TSoundFixture::TearDown();
    }
    // The level a constant file reaches once its play settled.
    float SettledLevel(const char* file, int volume, const TSoundPosition* position = nullptr)
    {
        // Without this stop the file of the previous call would still be sounding and would add to
        // the measured level.
        m_Player.Stop();
        m_Player.SetVolume(volume);
        EXPECT_EQ(m_Player.AudioPlayFile(file, 0, position, 0), 0);
        // Reads the last of the settled frames, so a gain still moving towards its new value does
        // not distort the result. The file has to be longer than c_Settle frames, as the 44100
        // frames used here are.
        return Left(Render(c_Settle), c_Settle - 1);
    }

    CZqAudioSegment m_Player;
};

TEST_F(CZqAudioSegmentTest, VolumeIsHundredthsOfADecibelAndMinus9600IsSilence)
{
    WriteSound("level.wav", Constant(44100, 12000));
    const float full = SettledLevel("level.wav", 0);
    ASSERT_GT(full, 0.0f);
    // The ratio is 10 to the power of volume / 2000: -600 gives 10^-0.3 = 0.501 and -2000 gives
    // 0.1. For -9600 the formula alone would give about 0.000016, which the tolerance of 0.000001
    // rejects, so the player has to cut to true silence from there down.
    const struct
    {
        int m_Volume;
        float m_Ratio;
    } cases[] = {{-600, 0.501f}, {-2000, 0.1f}, {-9600, 0.0f}, {-12000, 0.0f}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.m_Volume);
        EXPECT_NEAR(SettledLevel("level.wav", row.m_Volume) / full, row.m_Ratio, 0.01f * row.m_Ratio + 1e-6f);
    }
    EXPECT_EQ(CZqAudioSegment::GainFromVolume(-600), std::pow(10.0f, -0.3f));
}

TEST_F(CZqAudioSegmentTest, AnUnchangedVolumeOrListenerPositionTouchesNothing)
{
    CAudioContext* context = m_Player.GetContext();
    ASSERT_NE(context, nullptr);
    // The context counts its writes, so an equal count shows that a call was dropped before
    // reaching it. Volume 0 and a listener at the origin are expected to be the state right after
    // Init.
    const uint64_t before = context->GetWriteCount();
    m_Player.SetVolume(0);
    m_Player.SetListenerPosition(0, 0, 0);
    EXPECT_EQ(context->GetWriteCount(), before);
    m_Player.SetVolume(-300);
    m_Player.SetListenerPosition(1, 2, 3);
    const uint64_t changed = context->GetWriteCount();
    EXPECT_GT(changed, before);
    m_Player.SetVolume(-300);
    m_Player.SetListenerPosition(1, 2, 3);
    EXPECT_EQ(context->GetWriteCount(), changed);
}

// Frames 0 to 999 hold the first file alone and frames 1000 to 1499 the second, whose samples are
// twice as large, hence the doubled level. Frame 1500 is silent. The 123 frames rendered
// beforehand put the output at an uneven position, so the queued start cannot be right merely
// because counting began at zero.
TEST_F(CZqAudioSegmentTest, ModeOneStartsOnTheSampleAfterThePreviousSegmentEnds)
{
    WriteSound("first.wav", Constant(1000, 6000));
    WriteSound("second.wav", Constant(500, 12000));
    (void)Render(123);
    ASSERT_EQ(m_Player.AudioPlayFile("first.wav", 0, nullptr, 0), 0);
    ASSERT_EQ(m_Player.AudioPlayFile("second.wav", 1, nullptr, 0), 0);
    EXPECT_TRUE(m_Player.IsPreviousPlaying());
    std::vector<float> mixed = Render(2000);
    const float low = Left(mixed, 0);
    ASSERT_GT(low, 0.0f);
    EXPECT_FLOAT_EQ(Left(mixed, 999), low);
    EXPECT_NEAR(Left(mixed, 1000), 2.0f * low, 1e-4f);
    EXPECT_NEAR(Left(mixed, 1499), 2.0f * low, 1e-4f);
    EXPECT_EQ(Left(mixed, 1500), 0.0f);
    EXPECT_FALSE(m_Player.IsPreviousPlaying());
    // With the previous segment over, mode 1 starts at once.
    ASSERT_EQ(m_Player.AudioPlayFile("first.wav", 1, nullptr, 0), 0);
    mixed = Render(10);
    EXPECT_FLOAT_EQ(Left(mixed, 0), low);
}

// The impulse file is 300 frames long with one loud sample at its start, so each pass leaves one
// mark: two repeats give marks at 0, 300 and 600 and none at 900. The long constant file runs
// underneath to show that mode 0 does not wait for it.
TEST_F(CZqAudioSegmentTest, RepeatsTwoPlayThreePassesAndModeZeroStartsAtOnce)
{
    std::vector<int16_t> impulse(300, 0);
    impulse[0] = 20000;
    WriteSound("impulse.wav", impulse);
    WriteSound("long.wav", Constant(44100, 3000));
    ASSERT_EQ(m_Player.AudioPlayFile("long.wav", 0, nullptr, 0), 0);
    ASSERT_EQ(m_Player.AudioPlayFile("impulse.wav", 0, nullptr, 2), 0);
    const std::vector<float> mixed = Render(1500);
    // Frame 1 lies just after the first impulse and holds the background alone, which makes it the
    // level to compare with.
    const float base = Left(mixed, 1);
    std::vector<size_t> onsets;
    for (size_t i = 0; i < 1500; ++i)
        if (std::fabs(Left(mixed, i) - base) > 1e-4f)
            onsets.push_back(i);
    EXPECT_EQ(onsets, (std::vector<size_t>{0, 300, 600}));
}

// The first a.wav covers frames 0 to 440, the queued b.wav 441 to 881, and the last a.wav, with
// three repeats, 0 to 1763. At frame 500 both files therefore still sound, and after 500 + 1764 =
// 2264 frames everything is over.
TEST_F(CZqAudioSegmentTest, IsPlayingCoversEveryPlayAndQueuedPlayOfTheSameFile)
{
    WriteSound("a.wav", Constant(441, 5000));
    WriteSound("b.wav", Constant(441, 5000));
    ASSERT_EQ(m_Player.AudioPlayFile("a.wav", 0, nullptr, 0), 0);
    const TZqSegment a = m_Player.GetCurrentSegment();
    ASSERT_EQ(m_Player.AudioPlayFile("b.wav", 1, nullptr, 0), 0);
    const TZqSegment b = m_Player.GetCurrentSegment();
    // The same file loaded again is the same segment: its first play keeps it playing.
    ASSERT_EQ(m_Player.AudioPlayFile("a.wav", 0, nullptr, 3), 0);
    // Both loads share one sound object, which is why a question about the older segment also
    // covers the newer play.
    EXPECT_EQ(m_Player.GetCurrentSegment().m_Sound, a.m_Sound);
    EXPECT_TRUE(CZqAudioSegment::IsSegmentPlaying(a));
    EXPECT_TRUE(CZqAudioSegment::IsSegmentPlaying(b));  // queued behind the first play of a.wav
    (void)Render(500);
    EXPECT_TRUE(CZqAudioSegment::IsSegmentPlaying(a));  // the four passes of the last play
    EXPECT_TRUE(CZqAudioSegment::IsSegmentPlaying(b));
    (void)Render(441 * 4);
    EXPECT_FALSE(CZqAudioSegment::IsSegmentPlaying(a));
    EXPECT_FALSE(CZqAudioSegment::IsSegmentPlaying(b));
    // Stop ends every play and forgets both segments.
    ASSERT_EQ(m_Player.AudioPlayFile("a.wav", 0, nullptr, 0), 0);
    EXPECT_EQ(m_Player.Stop(), 0);
    EXPECT_FALSE(CZqAudioSegment::IsSegmentPlaying(a));
    EXPECT_FALSE(m_Player.GetCurrentSegment());
    EXPECT_FALSE(m_Player.IsPreviousPlaying());
}

// The player has a ring of 16 voices for positioned plays. The tone takes voice 0 and fifteen
// silent files take 1 to 15, so whatever is heard comes from the tone. It lasts 44100 frames, so
// its silence after 200 can only come from the next play taking its voice.
TEST_F(CZqAudioSegmentTest, TheSeventeenthPlayStopsTheFirstAndTakesItsVoice)
{
    WriteSound("tone.wav", Constant(44100, 8000));
    WriteSound("silence.wav", Constant(44100, 0));
    const TSoundPosition at{2, 0, 0, 5};
    ASSERT_EQ(m_Player.AudioPlayFile("tone.wav", 0, &at, 0), 0);
    EXPECT_EQ(m_Player.GetCurrentVoiceIndex(), 0);
    for (int i = 1; i < 16; ++i)
        ASSERT_EQ(m_Player.AudioPlayFile("silence.wav", 0, &at, 0), 0);
    EXPECT_EQ(m_Player.GetCurrentVoiceIndex(), 15);
    // The ring index names the voice taken next: it has wrapped to 0 after sixteen plays and is 1
    // after the seventeenth.
    EXPECT_EQ(m_Player.GetRingIndex(), 0);
    const float before = Left(Render(200), 199);
    EXPECT_GT(before, 0.0f);
    ASSERT_EQ(m_Player.AudioPlayFile("silence.wav", 0, &at, 0), 0);
    EXPECT_EQ(m_Player.GetCurrentVoiceIndex(), 0);
    EXPECT_EQ(m_Player.GetRingIndex(), 1);
    const std::vector<float> after = Render(200);
    // Silent from the very first frame: the replaced play is cut at once and leaves no tail.
    EXPECT_EQ(Left(after, 0), 0.0f);
    EXPECT_EQ(Right(after, 199), 0.0f);
}

// Two failures are told apart by the return value: -2 for a null or empty name and -1 for a file
// that cannot be loaded. A file that exists but has no valid contents also returns -1, with a load
// error line in place of the missing file line.
TEST_F(CZqAudioSegmentTest, AnEmptyNameLoadsNothingAndAMissingFileLogsBothLines)
{
    EXPECT_EQ(m_Player.AudioPlayFile("", 0, nullptr, 0), -2);
    EXPECT_EQ(m_Player.AudioPlayFile(nullptr, 0, nullptr, 0), -2);
    EXPECT_TRUE(m_Log.Contains("AudioPlayFile: Empty sound file name \n"));
    EXPECT_FALSE(m_Player.GetCurrentSegment());
    WriteSound("kept.wav", Constant(441, 100));
    ASSERT_EQ(m_Player.AudioPlayFile("kept.wav", 0, nullptr, 0), 0);
    EXPECT_EQ(m_Player.AudioPlayFile("Nowhere\\missing.wav", 0, nullptr, 0), -1);
    EXPECT_TRUE(m_Log.Contains(
        "sound file missing Nowhere\\missing.wav. reason DMUS_E_LOADER_FAILEDOPEN 88781182\n"));
    EXPECT_TRUE(m_Log.Contains("AudioPlayFile: sound file missing Nowhere\\missing.wav\n"));
    // A failed load keeps what was loaded.
    EXPECT_TRUE(m_Player.GetCurrentSegment());
    WriteDataFile("Sounds/broken.wav", "RIFF, but nothing after it");
    EXPECT_EQ(m_Player.AudioPlayFile("broken.wav", 0, nullptr, 0), -1);
    EXPECT_TRUE(m_Log.Contains("sound file broken.wav load error. reason "));
}

// Listener and sources in the view's coordinates; what the mix gives is also written to
// test-output/CZqAudio-capture.wav for a listen (a tone moving away, then to the left and right).
TEST_F(CZqAudioSegmentTest, DistanceAndSideFollowThePositionInTheViewsCoordinates)
{
    WriteSound("far.wav", Constant(44100 * 3, 9000));
    m_Player.SetListenerPosition(0, 0, -10);  // faces the origin: +z of the view, top +y
    std::vector<float> recording;
    auto record = [&](const std::vector<float>& mixed) { recording.insert(recording.end(), mixed.begin(), mixed.end()); };
    // In front at 10 (the reference distance), then at 10 + z along the view's +z.
    const TSoundPosition reference{2, 0, 0, 0};
    ASSERT_EQ(m_Player.AudioPlayFile("far.wav", 0, &reference, 0), 0);
    std::vector<float> mixed = Render(c_Settle * 2);
    record(mixed);
    const float atTen = Left(mixed, c_Settle * 2 - 1);
    ASSERT_GT(atTen, 0.0f);
    EXPECT_FLOAT_EQ(atTen, Right(mixed, c_Settle * 2 - 1));
    // The listener stands at z = -10, so a source at z is z + 10 away. The ratios fit 10 / (10 +
    // 0.1 * (distance - 10)): z = 40 gives distance 50 and 10 / 14 = 0.714, z = 100 gives 10 / 20
    // = 0.5. At z = -5 the distance of 5 is below the reference, and the level stays at 1.
    const struct
    {
        float m_Z;
        float m_Ratio;
    } distances[] = {{10, 0.909091f}, {40, 0.714286f}, {100, 0.5f}, {-5, 1.0f}};
    for (const auto& row : distances)
    {
        SCOPED_TRACE(row.m_Z);
        m_Player.Stop();
        const TSoundPosition at{2, 0, 0, row.m_Z};
        ASSERT_EQ(m_Player.AudioPlayFile("far.wav", 0, &at, 0), 0);
        mixed = Render(c_Settle * 2);
        record(mixed);
        EXPECT_NEAR(Left(mixed, c_Settle * 2 - 1) / atTen, row.m_Ratio, 1e-3f);
    }
    // These sources share the listener's z, so they lie exactly to its left or right and the far
    // channel has to be silent. At distance 5 no attenuation applies.
    const struct
    {
        float m_X;
        bool m_Right;
    } sides[] = {{-5, false}, {5, true}};
    for (const auto& row : sides)
    {
        SCOPED_TRACE(row.m_X);
        m_Player.Stop();
        const TSoundPosition at{2, row.m_X, 0, -10};
        ASSERT_EQ(m_Player.AudioPlayFile("far.wav", 0, &at, 0), 0);
        mixed = Render(c_Settle * 4);
        record(mixed);
        const size_t last = c_Settle * 4 - 1;
        EXPECT_GT(row.m_Right ? Right(mixed, last) : Left(mixed, last), 0.1f);
        EXPECT_NEAR(row.m_Right ? Left(mixed, last) : Right(mixed, last), 0.0f, 1e-6f);
    }
    // A mono-path play sits on the listener whatever its position says.
    m_Player.Stop();
    // Kind 0 ignores the coordinates: although the point lies far off to one side, both channels
    // match and the level equals that at the reference distance.
    const TSoundPosition mono{0, 100, 0, 100};
    ASSERT_EQ(m_Player.AudioPlayFile("far.wav", 0, &mono, 0), 0);
    mixed = Render(c_Settle);
    record(mixed);
    EXPECT_FLOAT_EQ(Left(mixed, c_Settle - 1), Right(mixed, c_Settle - 1));
    EXPECT_NEAR(Left(mixed, c_Settle - 1), atTen, 1e-5f);

    const std::filesystem::path folder = std::filesystem::path(m_Previous) / "test-output";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(
        WriteWavFile((folder / "CZqAudio-capture.wav").string(), 2, c_Rate, FloatSamplesTo16(recording)));
}
}  // namespace
