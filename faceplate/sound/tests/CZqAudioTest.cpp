/*
 * Checks the output that all players share: the first Init opens it, later ones join it and raise
 * the instance count, and the Close that brings the count to zero destroys it. Further cases
 * replace the list of output kinds to see how players behave without any output and on the null
 * output.
 */
#include <chrono>
#include <thread>
#include "faceplate/sound/CZqAudioSegment.h"
#include "faceplate/sound/tests/TSoundFixture.h"

namespace
{
class CZqAudioTest : public TSoundFixture
{
};

TEST_F(CZqAudioTest, TheSecondPlayersCloseKeepsTheOutputAndTheLastOneClosesIt)
{
    CZqAudioSegment first;
    CZqAudioSegment second;
    EXPECT_EQ(first.Init(), 0);
    CAudioOutput* output = CZqAudio::GetOutput();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetKind(), aokCapture);
    EXPECT_EQ(second.Init(), 0);
    EXPECT_EQ(CZqAudio::GetInstanceCount(), 2);
    EXPECT_EQ(CZqAudio::GetOutput(), output);
    // The output must survive this close because the first player still counts as a user. The
    // finish line in the log marks its real end, so none may appear yet.
    second.Close();
    EXPECT_EQ(CZqAudio::GetOutput(), output);
    EXPECT_EQ(CountLines("Sound finished ok"), 0u);
    // The remaining player still plays.
    WriteSound("tone.wav", Constant(4410, 8000));
    CZqAudioSegment::SetSearchDirectory("..\\DataFiles\\Sounds\\");
    EXPECT_EQ(first.AudioPlayFile("tone.wav", 0, nullptr, 0), 0);
    EXPECT_GT(Left(Render(100), 50), 0.0f);
    first.Close();
    EXPECT_EQ(CZqAudio::GetOutput(), nullptr);
    EXPECT_EQ(CZqAudio::GetInstanceCount(), 0);
    EXPECT_TRUE(m_Log.Contains("CZqAudio::~CZqAudio(): Sound finished ok..\n"));
    // A close too many changes nothing.
    first.Close();
    EXPECT_EQ(CZqAudio::GetInstanceCount(), 0);
}

TEST_F(CZqAudioTest, WithoutAnyOutputEveryInitReturnsOneAndNothingPlays)
{
    // An empty list leaves nothing to open. Failed players are still closed, and the count must be
    // back at 0 afterwards.
    CZqAudio::SetOutputKinds({});
    CZqAudioSegment first;
    CZqAudioSegment second;
    EXPECT_EQ(first.Init(), 1);
    EXPECT_EQ(second.Init(), 1);
    EXPECT_TRUE(m_Log.Contains("no sound output could be opened"));
    EXPECT_EQ(first.AudioPlayFile("tone.wav", 0, nullptr, 0), -1);
    first.Close();
    second.Close();
    EXPECT_EQ(CZqAudio::GetInstanceCount(), 0);
}

TEST_F(CZqAudioTest, TheNullOutputPlaysWithoutASoundDevice)
{
    CZqAudio::SetOutputKinds({aokNull});
    WriteSound("short.wav", Constant(2205, 8000));  // 50 ms
    CZqAudioSegment player;
    ASSERT_EQ(player.Init(), 0);
    ASSERT_NE(CZqAudio::GetOutput(), nullptr);
    EXPECT_EQ(CZqAudio::GetOutput()->GetKind(), aokNull);
    EXPECT_TRUE(m_Log.Contains("sound plays on the null output"));
    CZqAudioSegment::SetSearchDirectory("..\\DataFiles\\Sounds\\");
    ASSERT_EQ(player.AudioPlayFile("short.wav", 0, nullptr, 0), 0);
    EXPECT_TRUE(CZqAudioSegment::IsSegmentPlaying(player.GetCurrentSegment()));
    // This output keeps real time.
    const auto start = std::chrono::steady_clock::now();
    // Polls because this output runs on its own clock. The five-second cap lets a play that never
    // ends fail at the check below instead of hanging the run.
    while (CZqAudioSegment::IsSegmentPlaying(player.GetCurrentSegment()) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(CZqAudioSegment::IsSegmentPlaying(player.GetCurrentSegment()));
    player.Close();
}
}  // namespace
