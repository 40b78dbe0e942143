/*
 * Exercises playback from output to context to voice to buffer, mostly by rendering frames on
 * demand and checking the mixed samples. The fixture's capture output moves forward by the frames
 * a test renders, so a test can start a sound and know exactly which sample it is looking at. The
 * null output tests instead run against the real clock, with sound rendered on another thread.
 * Plays are followed through the TVoicePlay handles that Start and Append give out, which go stale
 * when the play ends or is replaced.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "platform/audio/CAudioContext.h"
#include "platform/audio/CAudioOutput.h"
#include "platform/audio/CAudioVoice.h"
#include "platform/audio/CSoundBuffer.h"
#include "platform/audio/CSoundDecoder.h"
#include "platform/audio/tests/AudioTestFiles.h"

namespace
{
// A capture output with one context and one voice, and the mixed frames it renders.
class CAudioOutputTest : public ::testing::Test
{
protected:
    // Each object is made from the one before it. A fatal failure here keeps the test body from
    // running with null pointers.
    void SetUp() override
    {
        std::string error;
        m_Output = CAudioOutput::Open(aokCapture, error);
        ASSERT_NE(m_Output, nullptr) << error;
        m_Context = m_Output->CreateContext(error);
        ASSERT_NE(m_Context, nullptr) << error;
        m_Voice = m_Context->CreateVoice(error);
        ASSERT_NE(m_Voice, nullptr) << error;
    }

    // The samples are declared to be at the mix rate, so one buffer frame becomes one output
    // frame. The sample-exact checks below depend on that.
    std::shared_ptr<const CSoundBuffer> Buffer(const std::vector<int16_t>& samples, uint32_t channels = 1)
    {
        std::string error;
        int code = 0;
        auto buffer = CSoundBuffer::Create(m_Output->GetDevice(), samples.data(), samples.size() / channels,
                                           channels, CAudioOutput::c_MixRate, error, code);
        EXPECT_NE(buffer, nullptr) << error;
        return buffer;
    }

    // Interleaved left, right.
    std::vector<float> Render(uint32_t frames)
    {
        std::vector<float> mixed(static_cast<size_t>(frames) * 2);
        EXPECT_TRUE(m_Output->Render(mixed.data(), frames));
        return mixed;
    }

    // Members are destroyed in reverse order, so the context goes before the output that made it.
    std::unique_ptr<CAudioOutput> m_Output;
    std::unique_ptr<CAudioContext> m_Context;
    // Obtained from m_Context and never deleted by the fixture.
    CAudioVoice* m_Voice = nullptr;
};

// Frames after which a changed gain or position has fully taken effect.
constexpr uint32_t c_Settle = 4096;

// Frame n has its left sample at index 2n and its right sample at 2n + 1.
float Left(const std::vector<float>& mixed, size_t frame)
{
    return mixed[frame * 2];
}
float Right(const std::vector<float>& mixed, size_t frame)
{
    return mixed[frame * 2 + 1];
}

TEST_F(CAudioOutputTest, TheCaptureOutputIsTheMixerAndRendersSilenceWithNothingPlaying)
{
    EXPECT_EQ(m_Output->GetKind(), aokCapture);
    EXPECT_EQ(m_Output->GetName(), "OpenAL Soft");
    EXPECT_EQ(m_Output->GetMixRate(), CAudioOutput::c_MixRate);
    const std::vector<float> mixed = Render(1000);
    // ASSERT stops at the first wrong sample instead of reporting up to 2000 of them.
    for (float sample : mixed)
        ASSERT_EQ(sample, 0.0f);
    EXPECT_EQ(m_Output->GetRenderedFrames(), 1000u);
}

TEST_F(CAudioOutputTest, AStartSoundsFromTheNextRenderedSampleAndAnAppendFollowsSampleExact)
{
    auto first = Buffer(AudioTestFiles::Constant(1000, 8000));
    auto second = Buffer(AudioTestFiles::Constant(500, 16000));
    (void)Render(37);  // an odd point in the output's time
    m_Voice->SetPlacement(TVoicePlacement{});
    // With 37 frames already rendered, a start that waited for the next mixing block would leave
    // frame 0 silent and fail the check on low.
    const TVoicePlay a = m_Voice->Start(first, 1);
    TVoicePlay b;
    ASSERT_TRUE(m_Voice->Append(second, 1, b));
    const std::vector<float> mixed = Render(2000);
    const float low = Left(mixed, 0);
    EXPECT_GT(low, 0.0f);
    // The first buffer fills frames 0 to 999 and the second 1000 to 1499. The second holds twice
    // the value, so the level must double exactly at frame 1000, and a gap or an overlap of one
    // sample would show at the borders.
    EXPECT_FLOAT_EQ(Left(mixed, 999), low);
    EXPECT_NEAR(Left(mixed, 1000), 2.0f * low, 1e-4f);
    EXPECT_NEAR(Left(mixed, 1499), 2.0f * low, 1e-4f);
    EXPECT_EQ(Left(mixed, 1500), 0.0f);
    EXPECT_FALSE(m_Voice->IsLive(a));
    EXPECT_FALSE(m_Voice->IsLive(b));
}

TEST_F(CAudioOutputTest, PassesRepeatTheBufferBackToBackAndThenEnd)
{
    // One non-zero sample in 300 marks the start of each pass. Three passes give onsets at 0, 300
    // and 600 and end at 900, well inside the 1200 rendered frames.
    std::vector<int16_t> impulse(300, 0);
    impulse[0] = 20000;
    const TVoicePlay play = m_Voice->Start(Buffer(impulse), 3);
    EXPECT_TRUE(m_Voice->IsLive(play));
    const std::vector<float> mixed = Render(1200);
    std::vector<size_t> onsets;
    for (size_t i = 0; i < 1200; ++i)
        if (Left(mixed, i) != 0.0f)
            onsets.push_back(i);
    EXPECT_EQ(onsets, (std::vector<size_t>{0, 300, 600}));
    EXPECT_FALSE(m_Voice->IsLive(play));
    EXPECT_FALSE(m_Voice->IsPlaying());
}

TEST_F(CAudioOutputTest, APlayIsLiveWhileItSoundsOrWaitsAndStoppingAnEndedPlayLeavesTheVoice)
{
    auto sound = Buffer(AudioTestFiles::Constant(441, 8000));
    const TVoicePlay a = m_Voice->Start(sound, 1);
    TVoicePlay b;
    ASSERT_TRUE(m_Voice->Append(sound, 2, b));
    EXPECT_TRUE(m_Voice->IsLive(a));
    EXPECT_TRUE(m_Voice->IsLive(b));
    (void)Render(500);
    // 500 frames are past the 441 of the first play. The second play's two passes cover frames 441
    // to 1322, so it is now sounding.
    EXPECT_FALSE(m_Voice->IsLive(a));
    EXPECT_TRUE(m_Voice->IsLive(b));
    // The first play has ended, so stopping it must not cut off the second one on the same voice.
    m_Voice->StopPlay(a);
    EXPECT_TRUE(m_Voice->IsPlaying());
    (void)Render(441 * 2);
    // 500 + 882 = 1382 frames are rendered by now, past the second play's end at 1323.
    EXPECT_FALSE(m_Voice->IsLive(b));
    // An append to a voice that ended starts nothing; a new start makes the old plays stale.
    TVoicePlay late;
    EXPECT_FALSE(m_Voice->Append(sound, 1, late));
    const TVoicePlay c = m_Voice->Start(sound, 1);
    EXPECT_TRUE(m_Voice->IsLive(c));
    EXPECT_FALSE(m_Voice->IsLive(b));
    m_Voice->StopPlay(c);
    EXPECT_FALSE(m_Voice->IsPlaying());
}

TEST_F(CAudioOutputTest, StartingTheSameSoundAgainPlaysItFromItsFirstSample)
{
    std::vector<int16_t> impulse(300, 0);
    impulse[0] = 20000;
    auto sound = Buffer(impulse);
    const TVoicePlay first = m_Voice->Start(sound, 2);
    (void)Render(450);
    // Frame 450 lies 150 frames into the last pass, so a play that carried on from there would
    // have no onset left. Onsets at 0 and 300 show that both passes begin afresh.
    const TVoicePlay again = m_Voice->Start(sound, 2);
    EXPECT_FALSE(m_Voice->IsLive(first));
    EXPECT_TRUE(m_Voice->IsLive(again));
    const std::vector<float> mixed = Render(700);
    std::vector<size_t> onsets;
    for (size_t i = 0; i < 700; ++i)
        if (Left(mixed, i) != 0.0f)
            onsets.push_back(i);
    EXPECT_EQ(onsets, (std::vector<size_t>{0, 300}));
    EXPECT_FALSE(m_Voice->IsLive(again));
    // Ended, it starts again the same way.
    (void)m_Voice->Start(sound, 2);
    // The impulse is the buffer's first sample, so frame 0 is non-zero only if the sound starts at
    // its beginning.
    EXPECT_NE(Left(Render(10), 0), 0.0f);
}

TEST_F(CAudioOutputTest, ABufferOfAnotherFormatDoesNotQueueBehind)
{
    const TVoicePlay a = m_Voice->Start(Buffer(AudioTestFiles::Constant(4410, 8000)), 1);
    TVoicePlay b;
    // Buffers queued on one OpenAL source must share a format, so a stereo buffer cannot follow a
    // mono one. The refusal must leave the play that is already sounding alone.
    EXPECT_FALSE(m_Voice->Append(Buffer(AudioTestFiles::Constant(4410, 8000, 2), 2), 1, b));
    EXPECT_TRUE(m_Voice->IsLive(a));
}

TEST_F(CAudioOutputTest, TwoContextsOfOneDeviceMixIntoTheSameOutput)
{
    std::string error;
    auto other = m_Output->CreateContext(error);
    ASSERT_NE(other, nullptr) << error;
    CAudioVoice* second = other->CreateVoice(error);
    ASSERT_NE(second, nullptr) << error;
    auto sound = Buffer(AudioTestFiles::Constant(4410, 6000));
    (void)m_Voice->Start(sound, 1);
    const float one = Left(Render(100), 50);
    (void)second->Start(sound, 1);
    // The sound lasts 4410 frames, so the first voice is still playing during this second render
    // and the two equal signals add up.
    const float two = Left(Render(100), 50);
    EXPECT_GT(one, 0.0f);
    EXPECT_NEAR(two, 2.0f * one, 1e-5f);
}

TEST_F(CAudioOutputTest, APositionedVoiceFollowsTheInverseDistanceLawAndItsSide)
{
    // The test renders 500 + 7 * 4096 = 29172 frames in all, so 44100 frames keep the sound going
    // to the end.
    auto sound = Buffer(AudioTestFiles::Constant(44100, 10000));
    // The listener at the origin faces -z with +y up (the mixer's defaults, set explicitly).
    m_Context->SetListener({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    // The expected gain is reference / (reference + rolloff * (distance - reference)). With 10 and
    // 0.1, a distance of 20 gives 10 / 11 and 110 gives 10 / 20 = 0.5. Distances below the
    // reference are clamped to it, so 5 gives 1.
    auto placed = [](float x, float z) {
        TVoicePlacement placement;
        placement.m_Positioned = true;
        placement.m_Position = {x, 0, z};
        placement.m_ReferenceDistance = 10.0f;
        placement.m_RolloffFactor = 0.1f;
        return placement;
    };
    m_Voice->SetPlacement(placed(0, -10));
    (void)m_Voice->Start(sound, 1);
    // At the reference distance the law gives a gain of 1, so this level is the yardstick for the
    // ratios below.
    const float atReference = Left(Render(500), 400);
    ASSERT_GT(atReference, 0.0f);
    const struct
    {
        float m_Distance;
        float m_Expected;
    } cases[] = {{5, 1.0f}, {20, 10.0f / 11.0f}, {50, 10.0f / 14.0f}, {110, 0.5f}, {1010, 10.0f / 110.0f}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.m_Distance);
        m_Voice->SetPlacement(placed(0, -row.m_Distance));
        // The mixer eases a gain change in over its next update.
        const std::vector<float> mixed = Render(c_Settle);
        // The last frame is taken because the gain change has settled by then.
        EXPECT_NEAR(Left(mixed, c_Settle - 1) / atReference, row.m_Expected, 1e-4f);
        EXPECT_FLOAT_EQ(Left(mixed, c_Settle - 1), Right(mixed, c_Settle - 1));
    }
    // For a listener facing -z with +y up, +x is to the right. The distance is 10 again, so only
    // the direction changes and one side must fall silent.
    m_Voice->SetPlacement(placed(10, 0));
    std::vector<float> mixed = Render(c_Settle);
    EXPECT_GT(Right(mixed, c_Settle - 1), 0.1f);
    EXPECT_NEAR(Left(mixed, c_Settle - 1), 0.0f, 1e-6f);
    m_Voice->SetPlacement(placed(-10, 0));
    mixed = Render(c_Settle);
    EXPECT_GT(Left(mixed, c_Settle - 1), 0.1f);
    EXPECT_NEAR(Right(mixed, c_Settle - 1), 0.0f, 1e-6f);
}

TEST_F(CAudioOutputTest, AnUnchangedGainOrPlacementWritesNothing)
{
    const uint64_t before = m_Context->GetWriteCount();
    // A new voice already has a gain of 1, so this must not count as a write.
    m_Voice->SetGain(1.0f);
    EXPECT_EQ(m_Context->GetWriteCount(), before);
    m_Voice->SetGain(0.5f);
    m_Voice->SetGain(0.5f);
    EXPECT_EQ(m_Context->GetWriteCount(), before + 1);
    // The first placement is expected to count as one write even though it holds the default
    // values; the identical second one adds none.
    m_Voice->SetPlacement(TVoicePlacement{});
    m_Voice->SetPlacement(TVoicePlacement{});
    EXPECT_EQ(m_Context->GetWriteCount(), before + 2);
}

TEST_F(CAudioOutputTest, OnlyTheCaptureOutputRendersOnDemand)
{
    std::string error;
    auto null = CAudioOutput::Open(aokNull, error);
    ASSERT_NE(null, nullptr) << error;
    float frame[2] = {};
    // This output renders at its own pace, so a request for a frame must be refused with false.
    EXPECT_FALSE(null->Render(frame, 1));
}

TEST_F(CAudioOutputTest, TheNullOutputPlaysInRealTimeWithoutASoundDeviceTwoThreads)
{
    std::string error;
    auto output = CAudioOutput::Open(aokNull, error);
    ASSERT_NE(output, nullptr) << error;
    EXPECT_EQ(output->GetKind(), aokNull);
    auto context = output->CreateContext(error);
    ASSERT_NE(context, nullptr) << error;
    CAudioVoice* voice = context->CreateVoice(error);
    ASSERT_NE(voice, nullptr);
    int code = 0;
    const std::vector<int16_t> samples = AudioTestFiles::Constant(2205, 8000);  // 50 ms
    auto buffer = CSoundBuffer::Create(output->GetDevice(), samples.data(), samples.size(), 1,
                                       CAudioOutput::c_MixRate, error, code);
    ASSERT_NE(buffer, nullptr) << error;
    const TVoicePlay play = voice->Start(buffer, 1);
    EXPECT_TRUE(voice->IsLive(play));
    // Real time is what this output keeps: the sound ends after about 50 ms.
    const auto start = std::chrono::steady_clock::now();
    // The five-second limit turns a sound that never ends into a failed check instead of a hung
    // test.
    while (voice->IsLive(play) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(voice->IsLive(play));
    // The clock is read only after the play has started, so the measured time can fall short of 50
    // ms; the bound leaves room for that.
    EXPECT_GE(took, std::chrono::milliseconds(30));
    EXPECT_GT(output->GetRenderedFrames(), 0u);
}

// Contexts come and go (the sound manager makes one per audio path) while the null output's
// pacing thread renders: the device re-lays its mixing buffers at each, never under a render.
TEST_F(CAudioOutputTest, ContextsMadeAndFreedWhileTheNullOutputRendersTwoThreads)
{
    std::string error;
    auto output = CAudioOutput::Open(aokNull, error);
    ASSERT_NE(output, nullptr) << error;
    const std::vector<int16_t> samples = AudioTestFiles::Constant(4410, 8000);
    int code = 0;
    auto buffer = CSoundBuffer::Create(output->GetDevice(), samples.data(), samples.size(), 1,
                                       CAudioOutput::c_MixRate, error, code);
    ASSERT_NE(buffer, nullptr) << error;
    std::vector<std::unique_ptr<CAudioContext>> contexts;
    // After each round at most four contexts remain, so from the fifth round on every creation is
    // followed by freeing the oldest. Each voice has 100 ms of sound, which lets contexts be freed
    // while their voices may still be playing.
    for (int round = 0; round < 300; ++round)
    {
        auto context = output->CreateContext(error);
        ASSERT_NE(context, nullptr) << error;
        CAudioVoice* voice = context->CreateVoice(error);
        ASSERT_NE(voice, nullptr) << error;
        (void)voice->Start(buffer, 1);
        contexts.push_back(std::move(context));
        if (contexts.size() > 4)
            contexts.erase(contexts.begin());
    }
    contexts.clear();
    EXPECT_GT(output->GetRenderedFrames(), 0u);
}

// Passes with or without a sound device, as long as a failure to open gives the expected text.
TEST_F(CAudioOutputTest, TheDefaultDeviceOpensOrSaysWhyNot)
{
    std::string error;
    auto output = CAudioOutput::Open(aokDevice, error);
    if (output)
    {
        EXPECT_EQ(output->GetKind(), aokDevice);
    }
    else
    {
        EXPECT_EQ(error, "the default sound device does not open");
    }
}
}  // namespace
