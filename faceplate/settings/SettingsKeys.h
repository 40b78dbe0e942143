#pragma once
#include <cstdint>
#include <span>
#include <string>
#include "faceplate/FaceplateExport.h"

// Every key of the front end's settings.ini: its section, name and default as stored. The
// windows read and write their keys through these rows, so a key's name and default are
// written once. Numbered families (Group0..9, Locations, Chat, FirstTimeHint) are one row
// with the range of their number.
struct TSettingsKey
{
    const char* m_Section;
    const char* m_Key;
    // Null: the default is the running value the reader passes.
    const char* m_Default;
    // A family: keys (and for "Group%d" sections) numbered m_First to m_Last.
    int32_t m_First = 0;
    int32_t m_Last = -1;
    bool IsFamily() const { return m_Last >= m_First; }
};

namespace SettingsKeys
{
inline constexpr const char* c_File = "..\\DataFiles\\Settings.ini";

inline constexpr TSettingsKey SoundActive{"Sound", "Active", "1"};
inline constexpr TSettingsKey SfxVolume{"Sound", "SFXVol", "50"};
inline constexpr TSettingsKey MmiSoundVolume{"Sound", "MMISoundVol", "50"};
inline constexpr TSettingsKey MusicVolume{"Sound", "MusicVol", "40"};
inline constexpr TSettingsKey SfxMute{"Sound", "SFXMute", "0"};
inline constexpr TSettingsKey MmiSoundMute{"Sound", "MMISoundMute", "0"};
inline constexpr TSettingsKey MusicMute{"Sound", "MusicMute", "0"};
inline constexpr TSettingsKey ShadowDetail{"Graphics", "ShadowDetail", "2"};
inline constexpr TSettingsKey FrameRate{"Graphics", "FrameRate", "30"};
inline constexpr TSettingsKey Antialiasing{"Graphics", "Antialiasing", "1"};
inline constexpr TSettingsKey AAQuality{"Graphics", "AAQuality", "15"};
inline constexpr TSettingsKey ResolutionX{"Graphics", "ResolutionX", "1024"};
inline constexpr TSettingsKey ResolutionY{"Graphics", "ResolutionY", "768"};
inline constexpr TSettingsKey FullScreen{"Graphics", "FullScreen", "1"};
inline constexpr TSettingsKey ChangeResolution{"Graphics", "ChangeResolution", "1"};
inline constexpr TSettingsKey ShowFPS{"Graphics", "ShowFPS", "0"};
inline constexpr TSettingsKey Water{"Graphics", "Water", "0"};
inline constexpr TSettingsKey MapCoord{"General", "MapCoord", "1"};
inline constexpr TSettingsKey WoundThreshHold{"General", "WoundThreshHold", nullptr};
inline constexpr TSettingsKey GroupMode{"General", "GroupMode", nullptr};
inline constexpr TSettingsKey GroupsVersion{"General", "Version", "0"};
inline constexpr TSettingsKey GroupsOwner{"General", "Who", "0"};
// Section "Group<n>" for n 0 to 9, keys "0" to "11".
inline constexpr TSettingsKey GroupMember{"Group%d", "%d", "00", 0, 11};
inline constexpr TSettingsKey Location{"Locations", "%d", "0,0,0", 0, 9};
inline constexpr TSettingsKey ChatPartner{"Chat", "%d", "000", 3, 10};
inline constexpr TSettingsKey ChatMode{"Chat", "Mode", "1"};
inline constexpr TSettingsKey RadarZoom{"Radar", "Zoom", "1"};
inline constexpr TSettingsKey ConnectName{"Connect", "Name", ""};
inline constexpr TSettingsKey ConnectPassword{"Connect", "Password", ""};
inline constexpr TSettingsKey FirstTimeHint{"FirstTimeHint", "%d", "1", 0, 10};

inline constexpr int32_t c_GroupSections = 10;
}  // namespace SettingsKeys

// The table in its order.
FACEPLATE_API std::span<const TSettingsKey> GetSettingsKeys();

// The key's value as a number: its default (or `live` where the row has none) when the file,
// the key or a number is missing. `number` picks a family's key; for "Group%d" it is
// (group << 16) | member.
FACEPLATE_API int32_t ReadSettingInt(const TSettingsKey& key, int32_t live = 0, int32_t number = 0,
                                     const char* file = SettingsKeys::c_File);
FACEPLATE_API std::string ReadSettingText(const TSettingsKey& key, int32_t number = 0,
                                          const char* file = SettingsKeys::c_File);
// "%i"; false, with one line, when the file cannot be written (the running value stays).
FACEPLATE_API bool WriteSettingInt(const TSettingsKey& key, int32_t value, int32_t number = 0,
                                   const char* file = SettingsKeys::c_File);
FACEPLATE_API bool WriteSettingText(const TSettingsKey& key, const std::string& value, int32_t number = 0,
                                    const char* file = SettingsKeys::c_File);
// The section and key name of a family member (`group` picks the "Group%d" section).
FACEPLATE_API std::string SettingSection(const TSettingsKey& key, int32_t group = 0);
FACEPLATE_API std::string SettingKeyName(const TSettingsKey& key, int32_t number = 0);
