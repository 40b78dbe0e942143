/*
 * Turns a settings row and a number into an ini section and key name, then reads or writes the
 * value there through the profile calls. Reads and writes split the number the same way, so a
 * group member's value is found again under the number it was written with. Integer writes go
 * through the text writer, which logs a failure.
 */
#include "faceplate/settings/SettingsKeys.h"
#include <cstdlib>
#include "groundwork/logger/CLogger.h"
#include "platform/files/Profile.h"
#include "platform/text/SNPrintf.h"

namespace
{
using namespace SettingsKeys;

constexpr TSettingsKey c_Table[] = {
    SoundActive,
    SfxVolume,
    MmiSoundVolume,
    MusicVolume,
    SfxMute,
    MmiSoundMute,
    MusicMute,
    ShadowDetail,
    FrameRate,
    Antialiasing,
    AAQuality,
    ResolutionX,
    ResolutionY,
    FullScreen,
    ChangeResolution,
    ShowFPS,
    Water,
    MapCoord,
    WoundThreshHold,
    GroupMode,
    GroupsVersion,
    GroupsOwner,
    GroupMember,
    Location,
    ChatPartner,
    ChatMode,
    RadarZoom,
    ConnectName,
    ConnectPassword,
    FirstTimeHint,
};

// A group member's section and key: the number holds the group in its high half.
int32_t GroupOf(const TSettingsKey& key, int32_t number)
{
    // Compared by content, since the field is a plain pointer. Number 196613, which is (3 << 16) |
    // 5, gives group 3 here and key 5 in KeyNumberOf: section "Group3", key "5".
    return std::string_view(key.m_Section) == "Group%d" ? number >> 16 : 0;
}

int32_t KeyNumberOf(const TSettingsKey& key, int32_t number)
{
    return std::string_view(key.m_Section) == "Group%d" ? number & 0xFFFF : number;
}
}  // namespace

std::span<const TSettingsKey> GetSettingsKeys()
{
    return c_Table;
}

std::string SettingSection(const TSettingsKey& key, int32_t group)
{
    if (std::string_view(key.m_Section) == "Group%d")
        return StrPrintf("Group%d", group);
    return key.m_Section;
}

std::string SettingKeyName(const TSettingsKey& key, int32_t number)
{
    // A row with a single key ignores the number.
    return key.IsFamily() ? StrPrintf("%d", number) : std::string(key.m_Key);
}

int32_t ReadSettingInt(const TSettingsKey& key, int32_t live, int32_t number, const char* file)
{
    // Only a null default gives way to the running value; a stored one is parsed as decimal, so
    // "00" falls back to 0.
    const int32_t fallback = key.m_Default ? int32_t(std::strtol(key.m_Default, nullptr, 10)) : live;
    return GetPrivateProfileInt(SettingSection(key, GroupOf(key, number)).c_str(),
                                SettingKeyName(key, KeyNumberOf(key, number)).c_str(), fallback, file);
}

std::string ReadSettingText(const TSettingsKey& key, int32_t number, const char* file)
{
    // There is no running value for text, so a row without a default falls back to an empty
    // string.
    return GetPrivateProfileStdString(SettingSection(key, GroupOf(key, number)).c_str(),
                                      SettingKeyName(key, KeyNumberOf(key, number)).c_str(),
                                      key.m_Default ? key.m_Default : "", file);
}

bool WriteSettingText(const TSettingsKey& key, const std::string& value, int32_t number, const char* file)
{
    const std::string section = SettingSection(key, GroupOf(key, number));
    const std::string name = SettingKeyName(key, KeyNumberOf(key, number));
    if (WritePrivateProfileString(section.c_str(), name.c_str(), value.c_str(), file))
        return true;
    GLog(lmMMI, lsSevere, "The setting [%s] %s could not be written to %s\n", section.c_str(), name.c_str(),
         file ? file : "");
    return false;
}

bool WriteSettingInt(const TSettingsKey& key, int32_t value, int32_t number, const char* file)
{
    return WriteSettingText(key, StrPrintf("%i", value), number, file);
}
