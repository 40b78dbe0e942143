#pragma once
#include <cstdint>
#include <string>
#include <vector>

// PCM WAV files of interleaved 16-bit samples, written by the project's own small writer
// (the sample data generator and the tests' recordings).
std::vector<uint8_t> BuildWavFile(uint32_t channels, uint32_t sampleRate,
                                  const std::vector<int16_t>& samples);
// Written to a temporary file and renamed into place; false when it cannot be written.
[[nodiscard]] bool WriteWavFile(const std::string& path, uint32_t channels, uint32_t sampleRate,
                                const std::vector<int16_t>& samples);
// Mixed float samples (-1 to 1) as 16-bit ones, clipped.
std::vector<int16_t> FloatSamplesTo16(const std::vector<float>& samples);
