#pragma once
#include <cstdint>
#include <memory>
#include <string>

struct TAlDevice;

// One block of 16-bit samples uploaded to the device (mono or interleaved stereo). Shared by
// the decoder's cache and the voices that queue it, so it is freed only once nothing plays it.
class CSoundBuffer
{
public:
    // Null, with the reason, when the device refuses the samples.
    static std::shared_ptr<CSoundBuffer> Create(const std::shared_ptr<TAlDevice>& device,
                                                const int16_t* samples, uint64_t frames, uint32_t channels,
                                                uint32_t sampleRate, std::string& error, int& code);
    ~CSoundBuffer();
    CSoundBuffer(const CSoundBuffer&) = delete;
    CSoundBuffer& operator=(const CSoundBuffer&) = delete;

    uint32_t GetName() const { return m_Name; }
    uint32_t GetChannels() const { return m_Channels; }
    uint32_t GetSampleRate() const { return m_SampleRate; }
    uint64_t GetFrames() const { return m_Frames; }
    // Buffers of one format can follow each other in a voice's queue.
    bool HasFormatOf(const CSoundBuffer& other) const
    {
        return m_Channels == other.m_Channels && m_SampleRate == other.m_SampleRate;
    }

private:
    CSoundBuffer() = default;

    std::shared_ptr<TAlDevice> m_Device;
    uint32_t m_Name = 0;
    uint32_t m_Channels = 0;
    uint32_t m_SampleRate = 0;
    uint64_t m_Frames = 0;
};
