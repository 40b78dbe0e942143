#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "faceplate/sound/CZqAudio.h"
#include "faceplate/sound/CZqSoundManager.h"
#include "platform/audio/CAudioOutput.h"
#include "platform/audio/WavFile.h"
#include "platform/files/CPathResolver.h"

namespace
{
constexpr uint32_t c_Frames = 4410;  // 100 ms at the mix rate

// The controller with the real sound manager on the capture output: what is posted to the
// interface thread reaches the mix.
class DMMIHandlerSoundTest : public TMMIFixture
{
protected:
    void SetUp() override
    {
        TMMIFixture::SetUp();
        CZqAudio::SetOutputKinds({aokCapture});
        WriteSettings("", "[Sound]\nActive=1\n");
        WriteDataFile("Sound.ini", "[Settings]\nNoSoundEffects=0\nNoMusic=0\nNoMMISounds=0\nSFXVol=0\nMusicVol=0\n"
                                   "MMISoundsVol=0\n[System Sounds]\nsndSystemChat=System\\chat.wav\n"
                                   "[BackGround Sounds]\nNumber=1\nWave0=Music\\theme.wav\n"
                                   "loadingmusic=Music\\loading.wav\n");
        WriteSound("System/chat.wav", 8000);
        WriteSound("Units/select1.wav", 6000);
        WriteSound("Sfx/step.wav", 4000);
        WriteSound("Music/loading.wav", 3000);
        WriteSound("Music/theme.wav", 2000);
        m_Unit = Make<CPlayerElement>(0x6000);
        MakeController();
        ASSERT_TRUE(m_Core.IsSoundEnabled());
        m_Controller->SetSoundManager(std::make_unique<CZqSoundManager>(&m_Clock, [] { return 0u; }));
        m_Sound = nullptr;
        // The content registers before the interface thread starts, as the host has it.
        const uint8_t type = m_Unit->GetType();
        const uint8_t subType = m_Unit->GetSubType();
        EXPECT_TRUE(m_Controller->SetResourceData(9, type, subType, "Units\\select*.wav", 1));
        EXPECT_TRUE(m_Controller->SetResourceData(10, type, subType, "Sfx\\step.wav", 0));
        ASSERT_TRUE(m_Controller->Init(nullptr, 0));
        Pump();
    }
    void TearDown() override
    {
        TMMIFixture::TearDown();
        CZqAudio::SetOutputKinds({aokDevice, aokNull});
    }
    void WriteSound(const std::string& name, int16_t value)
    {
        WriteDataBytes("Sounds/" + name, BuildWavFile(1, CAudioOutput::c_MixRate,
                                                      std::vector<int16_t>(c_Frames, value)));
        ForgetResolvedPaths();
    }
    // The loudest sample of the next `frames` frames of the mix.
    float Peak(uint32_t frames)
    {
        CAudioOutput* output = CZqAudio::GetOutput();
        EXPECT_NE(output, nullptr);
        if (!output)
            return -1.0f;
        std::vector<float> mixed(size_t(frames) * 2);
        EXPECT_TRUE(output->Render(mixed.data(), frames));
        float peak = 0.0f;
        for (float sample : mixed)
            peak = std::max(peak, std::fabs(sample));
        return peak;
    }

    CPlayerElement* m_Unit = nullptr;
};

TEST_F(DMMIHandlerSoundTest, PostedSoundsReachTheMix)
{
    ASSERT_NE(CZqAudio::GetOutput(), nullptr);
    EXPECT_EQ(CZqAudio::GetOutput()->GetKind(), aokCapture);
    const TUniqueID unit = m_Unit->GetUniqueID();
    const struct
    {
        const char* m_Name;
        std::function<bool()> m_Post;
        const char* m_File;
        int16_t m_Level;
    } cases[] = {
        {"WM_USER+16 without an element: the system sound",
         [&] { return m_Controller->PostMMIMessage(mmcElementSound, 45, 0); }, "System\\chat.wav", 8000},
        {"WM_USER+16 at an element: its registered sound",
         [&] { return m_Controller->PostMMIMessage(mmcElementSound, 1, TMMIParam(static_cast<CBaseElement*>(m_Unit))); }, "Units\\select1.wav", 6000},
        {"WM_USER+10: the element's effect",
         [&] { return m_Controller->PostSoundEvent(unit, m_Unit->GetType(), m_Unit->GetSubType(), 0); },
         "Sfx\\step.wav", 4000},
        {"load stage 0: the loading music",
         [&] {
             m_Controller->PostLoadStage(0, 0);
             return true;
         },
         "Music\\loading.wav", 3000},
    };
    float firstGain = -1.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // What played before has ended.
        (void)Peak(4 * c_Frames);
        EXPECT_EQ(Peak(1000), 0.0f);
        ASSERT_TRUE(c.m_Post());
        Pump();
        // Each file is a constant level: the mix holds that file at the one gain of a
        // centred stereo play.
        const float gain = Peak(2000) / (float(c.m_Level) / 32768.0f);
        EXPECT_GT(gain, 0.3f) << c.m_File;
        if (firstGain < 0.0f)
            firstGain = gain;
        EXPECT_NEAR(gain, firstGain, 0.01f) << c.m_File;
    }
    EXPECT_EQ(LogCount("sound file missing"), 0u);
    EXPECT_EQ(LogCount("CZqSfx::SfxPlay() playing sound file Sfx\\step.wav"), 1u);
}

TEST_F(DMMIHandlerSoundTest, TheControllerTickStartsThePlayList)
{
    TMMIVector3 at{1.0f, 2.0f, 3.0f};
    ASSERT_TRUE(m_Controller->PostMMIMessage(mmcListenerPosition, TMMIParam(&at), 0));
    Pump();
    EXPECT_EQ(Peak(1000), 0.0f);
    // The engine's tick reaches the interface thread as WM_USER+9.
    m_Clock.Advance(1000);
    ASSERT_TRUE(m_Controller->GetWindowSystem()->GetQueue().PostMessage(m_Controller->GetHWnd(), mwmTick, 0, 0));
    Pump();
    EXPECT_EQ(LogCount("CZqMusic::OnTick(): playing sound file Music\\theme.wav"), 1u);
    EXPECT_GT(Peak(2000), 0.02f);
}
}  // namespace
