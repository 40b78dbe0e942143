/*
 * Runs the sample content against a real sound manager, to show that the files named by the
 * prototypes and Sound.ini are registered, exist and can be heard. Loading the content sends each
 * registration to the controller, whose handler passes it to the manager and also records it. The
 * tests then look up the entries or play them and measure the captured output. The order in SetUp
 * matters: output kind and sound byte first, then the manager, then the controller, and PostLoad
 * last.
 */
#include <gtest/gtest.h>
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/sound/CZqMMISnd.h"
#include "faceplate/sound/CZqMusic.h"
#include "faceplate/sound/CZqSfx.h"
#include "faceplate/sound/CZqSoundManager.h"
#include "platform/audio/CAudioOutput.h"
#include "platform/clock/CClock.h"
#include "rulebook/framework/tests/TContentFixture.h"

namespace
{
// Hands the sound registrations to the sound manager as the controller's resource manager
// will (kinds 9 and 10), and records everything else.
class CSoundForwardingMMIHandler final : public CRecordingMMIHandler
{
public:
    // Here extra carries the sound kind for 9 and the action for 10, and data is read as a C
    // string of file names. The base still records both, and its answer is the one returned.
    bool SetResourceData(int kind, uint8_t type, uint8_t subType, const void* data, int extra) override
    {
        if (m_Sound && kind == 9)
            m_Sound->RegisterElementSound(type, subType, extra, static_cast<const char*>(data));
        if (m_Sound && kind == 10)
            m_Sound->RegisterElementSfx(type, subType, extra, static_cast<const char*>(data));
        return CRecordingMMIHandler::SetResourceData(kind, type, subType, data, extra);
    }
    // Not owned. While it is null, registrations are only recorded.
    CSoundManagerBase* m_Sound = nullptr;
};

// The sample DataFiles loaded by the engine and the content library with sound on: what
// their prototypes and Sound.ini register, and what plays, on the capture output.
class SampleSoundsTest : public TContentFixture
{
protected:
    void SetUp() override
    {
        TContentFixture::SetUp();
        m_PreviousCore = CoreGlobals;
        m_PreviousLogger = GLogger;
        CZqAudio::SetOutputKinds({aokCapture});
        m_Core.m_SoundEnabled = true;
        Start(prNoCommClient);
        CoreGlobals = &m_Core;
        GLogger = &m_Log;
        m_Manager = std::make_unique<CZqSoundManager>(&m_Clock, [] { return 0u; });
        m_Controller.m_Sound = m_Manager.get();
        // Must be set before PostLoad, or the registrations would never reach the manager that the
        // tests query.
        m_Core.m_MMIController = &m_Controller;
        m_Content->PostLoad();
    }
    void TearDown() override
    {
        // Shuts down while the log and core object are still installed, then detaches the
        // controller before the manager it points to is freed.
        m_Manager->Shutdown();
        m_Core.m_MMIController = nullptr;
        m_Manager.reset();
        GLogger = m_PreviousLogger;
        CoreGlobals = m_PreviousCore;
        CZqAudio::SetOutputKinds({aokDevice, aokNull});
        TContentFixture::TearDown();
    }
    // Loudest sample of the next 2000 frames in either channel. Using the absolute value counts
    // swings below zero; a single sample of a real recording could happen to be near zero. Each
    // call moves the output on by those frames.
    float Level()
    {
        std::vector<float> mixed(2 * 2000);
        EXPECT_TRUE(CZqAudio::GetOutput()->Render(mixed.data(), 2000));
        float peak = 0.0f;
        for (float sample : mixed)
            peak = std::max(peak, std::fabs(sample));
        return peak;
    }

    CCaptureLogger m_Log;
    CVirtualClock m_Clock{50000};
    CSoundForwardingMMIHandler m_Controller;
    std::unique_ptr<CZqSoundManager> m_Manager;
    CCoreGlobals* m_PreviousCore = nullptr;
    CLogger* m_PreviousLogger = nullptr;
};

constexpr uint8_t c_RaceUnit = 34, c_AnimalUnit = 40, c_MonsterUnit = 41;

TEST_F(SampleSoundsTest, ThePrototypesAndSoundIniRegisterTheirFiles)
{
    const TMMISoundEntry* select = m_Manager->GetMMISnd()->FindEntry(c_RaceUnit, 0, 1);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->m_Names,
              (std::vector<std::string>{"Units\\Spearman\\select1.wav", "Units\\Spearman\\select2.wav"}));
    // 6218 / 12 is about 518, so the bound of 400 leaves some room.
    EXPECT_GT(select->m_Durations[0], 400);  // 6218 bytes / 12
    const TMMISoundEntry* again = m_Manager->GetMMISnd()->FindEntry(c_RaceUnit, 0, 2);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetCount(), 2);
    const TSfxEntry* club = m_Manager->GetSfx()->FindEntry(c_MonsterUnit, 0, 2);
    ASSERT_NE(club, nullptr);
    EXPECT_EQ(club->m_Names, (std::vector<std::string>{"Sfx\\club.wav"}));
    // From Sound.ini's class section, as the standing effect.
    const TSfxEntry* howl = m_Manager->GetSfx()->FindEntry(c_AnimalUnit, 0, 4);
    ASSERT_NE(howl, nullptr);
    EXPECT_EQ(howl->m_Names, (std::vector<std::string>{"Sfx\\howl.wav"}));
    // None of the sample content's registrations was refused for its kind or action.
    EXPECT_FALSE(m_Log.Contains("reached registed sound with unknown sound type"));
}

TEST_F(SampleSoundsTest, TheSampleSoundsPlay)
{
    m_Manager->Init();
    ASSERT_FALSE(m_Manager->IsChannelDisabled(48));
    EXPECT_EQ(m_Manager->GetMusic()->GetVolume(), -600);
    m_Manager->PlayMMISoundDirect(40, nullptr);
    EXPECT_GT(Level(), 0.01f);
    m_Manager->QuietAll();
    (void)Level();
    // The speech was silenced and one stretch rendered and dropped, so the level below belongs to
    // this effect. There is no element, so type and subtype are given outright.
    m_Manager->SfxPlay(NullElementID, c_MonsterUnit, 0, 2, nullptr);
    EXPECT_TRUE(m_Log.Contains("CZqSfx::SfxPlay() playing sound file Sfx\\club.wav"));
    EXPECT_GT(Level(), 0.01f);
    m_Manager->OnTick();
    // The club may still be sounding, so the log rather than the level shows which file the tick
    // loaded.
    EXPECT_TRUE(m_Log.Contains("CZqMusic::OnTick(): playing sound file Music\\theme0.wav"));
    m_Manager->PlayLoadingMusic();
    EXPECT_GT(Level(), 0.01f);
    EXPECT_FALSE(m_Log.Contains("sound file missing"));
}
}  // namespace
