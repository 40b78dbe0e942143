#pragma once

// Interface sound kinds 0 to 46: 1 to 38 belong to elements, 39 to 46 are system sounds.
// The name is also the key of a prototype's [SOUNDS] section and of Sound.ini's
// [System Sounds].
inline constexpr int c_SoundKindCount = 47;
inline constexpr int c_LastElementSoundKind = 38;
inline constexpr int c_FirstSystemSoundKind = 39;
const char* GetSoundKindName(int kind);  // "" outside 0 to 46

// Element effect actions 0 to 9 (9 has no name).
inline constexpr int c_SfxActionCount = 10;
const char* GetSfxActionName(int action);  // "" outside 0 to 8

// The file every sound setting is read from, and the folder sound names are relative to.
inline constexpr const char* c_SoundIni = "../DataFiles/Sound.ini";
inline constexpr const char* c_SoundsFolder = "..\\DataFiles\\Sounds\\";
