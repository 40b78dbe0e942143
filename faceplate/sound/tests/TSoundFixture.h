#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "bedrock/elements/tests/TEngineElementsFixture.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/sound/CZqAudio.h"
#include "platform/audio/CAudioOutput.h"
#include "platform/audio/WavFile.h"
#include "platform/clock/CClock.h"
#include "platform/files/CPathResolver.h"

// The engine on a throw-away install with sound switched on, this library's core object, the
// capture output for every player (tests render it and read the mix), a virtual clock and
// the log captured. Sound files go under DataFiles/Sounds.
class TSoundFixture : public TEngineElementsFixture
{
protected:
    static constexpr uint32_t c_Rate = CAudioOutput::c_MixRate;

    void SetUp() override
    {
        TEngineElementsFixture::SetUp();
        m_PreviousCore = CoreGlobals;
        CoreGlobals = &m_Core;
        m_Core.m_SoundEnabled = true;
        m_PreviousLogger = GLogger;
        GLogger = &m_Log;
        CZqAudio::SetOutputKinds({aokCapture});
    }
    void TearDown() override
    {
        CZqAudio::SetOutputKinds({aokDevice, aokNull});
        GLogger = m_PreviousLogger;
        CoreGlobals = m_PreviousCore;
        TEngineElementsFixture::TearDown();
    }

    // DataFiles/Sounds/<name> (a WAV of 16-bit samples at the mix rate).
    void WriteSound(const std::string& name, const std::vector<int16_t>& samples, uint32_t channels = 1)
    {
        WriteDataBytes("Sounds/" + name, BuildWavFile(channels, c_Rate, samples));
        ForgetResolvedPaths();
    }
    static std::vector<int16_t> Constant(uint32_t frames, int16_t value)
    {
        return std::vector<int16_t>(frames, value);
    }

    // The next `frames` frames of the mix, interleaved left and right.
    std::vector<float> Render(uint32_t frames)
    {
        std::vector<float> mixed(static_cast<size_t>(frames) * 2);
        CAudioOutput* output = CZqAudio::GetOutput();
        EXPECT_NE(output, nullptr);
        if (output)
        {
            EXPECT_TRUE(output->Render(mixed.data(), frames));
        }
        return mixed;
    }
    static float Left(const std::vector<float>& mixed, size_t frame) { return mixed[frame * 2]; }
    static float Right(const std::vector<float>& mixed, size_t frame) { return mixed[frame * 2 + 1]; }

    size_t CountLines(const std::string& part) const
    {
        size_t count = 0;
        for (const std::string& line : m_Log.m_Lines)
            count += line.find(part) != std::string::npos;
        return count;
    }

    CCaptureLogger m_Log;
    CVirtualClock m_Clock{100000};
    CCoreGlobals* m_PreviousCore = nullptr;
    CLogger* m_PreviousLogger = nullptr;
};
