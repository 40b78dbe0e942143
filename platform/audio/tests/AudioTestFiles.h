/*
 * Generates 16-bit samples, writes them to sound files through libsndfile and supplies a temporary
 * folder to keep the files in. Samples are interleaved, so a vector holds frames times channels
 * values. A test joins a file name to a TFolder with operator/, passes the path to Write or
 * WriteWav, and loses the file when the folder object is destroyed.
 */
#pragma once
#include <sndfile.h>
#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Sound files the audio tests write with libsndfile, and a folder of their own.
namespace AudioTestFiles
{
inline bool Write(const std::string& path, int format, uint32_t channels, uint32_t rate,
                  const std::vector<int16_t>& samples)
{
    SF_INFO info{};
    info.channels = static_cast<int>(channels);
    info.samplerate = static_cast<int>(rate);
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    // Counts whole frames: 2000 samples in 2 channels are 1000 frames. Channels must not be zero.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
    const bool ok = sf_writef_short(file, samples.data(), frames) == frames;
    sf_close(file);
    return ok;
}

inline bool WriteWav(const std::string& path, uint32_t channels, const std::vector<int16_t>& samples,
                     uint32_t rate = 44100)
{
    return Write(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, rate, samples);
}

inline std::vector<int16_t> Constant(uint32_t frames, int16_t value, uint32_t channels = 1)
{
    return std::vector<int16_t>(static_cast<size_t>(frames) * channels, value);
}

// The step is in radians per sample: 0.05 gives a period of about 126 samples.
inline std::vector<int16_t> Sine(uint32_t frames, double step = 0.05, double amplitude = 8000.0)
{
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i)
        samples[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(i * step)));
    return samples;
}

// A fresh folder under the temporary directory, removed with the object.
class TFolder
{
public:
    TFolder()
    {
        char pattern[] = "/tmp/qv-audio-XXXXXX";
        // mkdtemp replaces the X's in place, hence the writable array. On failure m_Path stays
        // empty and the destructor removes nothing.
        if (mkdtemp(pattern))
            m_Path = pattern;
    }
    ~TFolder()
    {
        std::error_code error;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, error);
    }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};
}  // namespace AudioTestFiles
