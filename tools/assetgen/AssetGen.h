#pragma once
#include <string>

// Draws every sample media file procedurally into `folder` (created when missing). The same
// call always writes the same files. False, with a line on stderr, when a file cannot be
// written.
[[nodiscard]] bool GenerateSampleMedia(const std::string& folder);
