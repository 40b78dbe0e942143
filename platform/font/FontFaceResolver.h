#pragma once
#include <string>
#include <string_view>

// Where the font files live, as seen from the working folder beside "DataFiles".
inline constexpr const char* c_DefaultFontFolder = "../DataFiles/Fonts/";

// Maps a face name to a font file: a file in `folder` whose name without its extension
// equals the face name ignoring case, else such a file of the default folder, else the
// system's DejaVu Sans in the face that the
// weight and italic ask for. Each distinct resolution is logged once per process.
// Returns an empty string when neither exists. Safe from any thread.
std::string ResolveFontFace(std::u16string_view faceName, int weight, bool italic,
                            std::string_view folder = c_DefaultFontFolder);

// Weights from this one on select a bold face.
inline constexpr int c_BoldWeight = 600;
