/*
 * Builds a 16-bit PCM WAV file in memory, a 44-byte header followed by the samples, and converts
 * float samples to that format.
 */
#include "platform/audio/WavFile.h"
#include <cmath>
#include "platform/bytes/CByteWriter.h"
#include "platform/files/CPathResolver.h"

std::vector<uint8_t> BuildWavFile(uint32_t channels, uint32_t sampleRate, const std::vector<int16_t>& samples)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    std::vector<uint8_t> bytes;
    CByteWriter out(bytes);
    out.WriteBytes("RIFF", 4);
    // Counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8 of the data
    // chunk's header and the samples. 100 stereo frames give 36 + 400 = 436.
    out.WriteU32(36 + dataBytes);
    out.WriteBytes("WAVEfmt ", 8);
    out.WriteU32(16);
    out.WriteU16(1);  // PCM
    out.WriteU16(static_cast<uint16_t>(channels));
    out.WriteU32(sampleRate);
    // Bytes per second: 44100 Hz stereo gives 176400.
    out.WriteU32(sampleRate * channels * 2);
    out.WriteU16(static_cast<uint16_t>(channels * 2));
    out.WriteU16(16);
    out.WriteBytes("data", 4);
    out.WriteU32(dataBytes);
    for (int16_t sample : samples)
        out.WriteI16(sample);
    return bytes;
}

bool WriteWavFile(const std::string& path, uint32_t channels, uint32_t sampleRate,
                  const std::vector<int16_t>& samples)
{
    const std::vector<uint8_t> bytes = BuildWavFile(channels, sampleRate, samples);
    return WriteFileAtomically(path, bytes.data(), bytes.size());
}

std::vector<int16_t> FloatSamplesTo16(const std::vector<float>& samples)
{
    std::vector<int16_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // Clipped before scaling, as a larger value would not fit 16 bits. 0.5 becomes 16384, and
        // -1 becomes -32767.
        const float clipped = samples[i] > 1.0f ? 1.0f : (samples[i] < -1.0f ? -1.0f : samples[i]);
        out[i] = static_cast<int16_t>(std::lround(clipped * 32767.0f));
    }
    return out;
}
