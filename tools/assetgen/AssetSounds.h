#pragma once
#include <string>

// Synthesises every sample sound file (short tones, clicks and noise bursts, 16-bit PCM WAV)
// into `folder` and its subfolders (created when missing). The same call always writes the
// same bytes. False, with a line on stderr, when a file cannot be written.
[[nodiscard]] bool GenerateSampleSounds(const std::string& folder);
