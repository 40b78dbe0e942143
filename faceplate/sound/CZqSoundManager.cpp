/*
 * Owns the three players and routes requests to them by channel: music, effects and interface
 * sounds. The constructor makes the players only when sound is enabled, Init opens them and
 * applies the settings, and Shutdown stops and closes them. Each channel has a disabled flag that
 * gates play requests and ticks, and a failed flag, set when its player cannot open, that keeps
 * EnableChannel from turning it on. OnTick has to be called regularly, since it advances the music
 * and frees the busy lists.
 */
#include "faceplate/sound/CZqSoundManager.h"
#include "bedrock/core/CCoreGlobals.h"
#include "faceplate/sound/CZqMusic.h"
#include "faceplate/sound/CZqSfx.h"
#include "faceplate/sound/SoundNames.h"
#include "faceplate/sound/TSoundElement.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"

namespace
{
bool IsSoundOn()
{
    return CoreGlobals && CoreGlobals->IsSoundEnabled();
}

// CoreGlobals must be set here; Init makes sure of that through IsSoundOn. A missing key reads as
// 0, which means not disabled for the switches and full volume for the levels.
int ReadSetting(const char* key)
{
    return CoreGlobals->GetConfigInt("Settings", key, 0, c_SoundIni);
}

void RefuseRegistration(int kind, uint8_t type, uint8_t subType, const char* names)
{
    GLog(lmSound, lsSevere,
         "reached registed sound with unknown sound type %d for element Type %d Subtype %d Requested name: "
         "%s\n",
         kind, type, subType, names ? names : "");
}

// AI verbs and the acknowledgement each gets.
constexpr struct
{
    int m_Verb;
    int m_Kind;
} c_VerbSounds[] = {
    {4, 12}, {17, 12}, {22, 12},  // hold position, guard, user hold position
    {7, 6},
    {8, 6},
    {10, 6},
    {21, 6},
    {39, 6},   // parallel, move, enter place, user move, activate item
    {16, 8},   // attack
    {40, 10},  // pick item
    {47, 14},  // build
};
constexpr int c_VerbModifiers = 0x80 | 0x100;
constexpr int c_SystemNewMine = 40;
}  // namespace

CZqSoundManager::CZqSoundManager(CClock* clock, TSoundRandom random)
    : m_Clock(clock ? *clock : GetPlatformClock())
{
    if (!IsSoundOn())
        return;
    // All players that need a clock share this one, while each player that picks at random gets
    // its own copy of the random source.
    m_Music = std::make_unique<CZqMusic>(&m_Clock);
    m_Sfx = std::make_unique<CZqSfx>(random);
    m_MMISnd = std::make_unique<CZqMMISnd>(&m_Clock, random);
}

CZqSoundManager::~CZqSoundManager() = default;

CZqAudioSegment* CZqSoundManager::PlayerOf(int channel) const
{
    switch (channel)
    {
    case c_MMIChannel: return m_MMISnd.get();
    case c_SfxChannel: return m_Sfx.get();
    case c_MusicChannel: return m_Music.get();
    default: return nullptr;
    }
}

// Gives null for an unknown channel, which EnableChannel and DisableChannel take as nothing to do.
bool* CZqSoundManager::DisabledFlagOf(int channel)
{
    switch (channel)
    {
    case c_MMIChannel: return &m_MMIDisabled;
    case c_SfxChannel: return &m_SfxDisabled;
    case c_MusicChannel: return &m_MusicDisabled;
    default: return nullptr;
    }
}

bool CZqSoundManager::IsChannelDisabled(int channel) const
{
    switch (channel)
    {
    case c_MMIChannel: return m_MMIDisabled;
    case c_SfxChannel: return m_SfxDisabled;
    case c_MusicChannel: return m_MusicDisabled;
    default: return false;
    }
}

bool CZqSoundManager::HasChannelFailed(int channel) const
{
    switch (channel)
    {
    case c_MMIChannel: return m_MMIFailed;
    case c_SfxChannel: return m_SfxFailed;
    case c_MusicChannel: return m_MusicFailed;
    default: return false;
    }
}

int CZqSoundManager::GetChannelVolume(int channel) const
{
    switch (channel)
    {
    case c_MMIChannel: return m_MMIVolume;
    case c_SfxChannel: return m_SfxVolume;
    case c_MusicChannel: return m_MusicVolume;
    default: return 0;
    }
}

void CZqSoundManager::Init()
{
    if (!IsSoundOn() || !m_Music || !m_Sfx || !m_MMISnd)
        return;
    const int music = m_Music->Init();
    const int sfx = m_Sfx->Init();
    const int mmi = m_MMISnd->Init();
    m_SfxDisabled = ReadSetting("NoSoundEffects") == 1;
    m_MusicDisabled = ReadSetting("NoMusic") == 1;
    m_MMIDisabled = ReadSetting("NoMMISounds") == 1;
    m_SfxVolume = ReadSetting("SFXVol");
    m_MusicVolume = ReadSetting("MusicVol");
    m_MMIVolume = ReadSetting("MMISoundsVol");
    // Comes after the settings are read, so a player that failed to open stays disabled whatever
    // the ini file says.
    if (music != 0)
        m_MusicDisabled = m_MusicFailed = true;
    if (sfx != 0)
        m_SfxDisabled = m_SfxFailed = true;
    if (mmi != 0)
        m_MMIDisabled = m_MMIFailed = true;
    QuietAll();
    m_Music->SetVolume(m_MusicVolume);
    m_Sfx->SetVolume(m_SfxVolume);
    m_MMISnd->SetVolume(m_MMIVolume);
}

void CZqSoundManager::Shutdown()
{
    if (!IsSoundOn())
        return;
    // The flags are set before the wait, so no play request or tick starts a new sound on a player
    // about to be closed.
    DisableAll();
    QuietAll();
    // What was stopped ends in the mixer before the players close.
    m_Clock.Sleep(c_ShutdownWait);
    for (CZqAudioSegment* player : {PlayerOf(c_MusicChannel), PlayerOf(c_SfxChannel), PlayerOf(c_MMIChannel)})
        if (player)
            player->Close();
}

// Does not look at the disabled flag, so it also reaches a channel that is already off.
void CZqSoundManager::Quiet(int channel)
{
    if (!IsSoundOn())
        return;
    if (CZqAudioSegment* player = PlayerOf(channel))
        (void)player->Stop();
}

void CZqSoundManager::QuietAll()
{
    if (!IsSoundOn())
        return;
    Quiet(c_SfxChannel);
    Quiet(c_MMIChannel);
    Quiet(c_MusicChannel);
}

void CZqSoundManager::RegisterElementSound(uint8_t type, uint8_t subType, int kind, const char* names)
{
    if (!IsSoundOn() || !m_MMISnd)
        return;
    // Kind 0 is refused here, although RegisterSound would take it. System kinds 39 to 46 pass
    // this test and are refused there.
    if (kind < 1 || kind >= c_SoundKindCount)
    {
        RefuseRegistration(kind, type, subType, names);
        return;
    }
    m_MMISnd->RegisterSound(type, subType, kind, names);
}

void CZqSoundManager::RegisterElementSfx(uint8_t type, uint8_t subType, int action, const char* names)
{
    if (!IsSoundOn() || !m_Sfx)
        return;
    if (action < 0 || action >= c_SfxActionCount)
    {
        RefuseRegistration(action, type, subType, names);
        return;
    }
    m_Sfx->RegisterSfx(type, subType, action, names);
}

void CZqSoundManager::OnTick()
{
    if (!IsSoundOn())
        return;
    if (!m_MusicDisabled && m_Music)
        m_Music->OnTick();
    // Effects are all freed on each tick, while an interface sound stays busy until its time has
    // run out.
    if (!m_SfxDisabled && m_Sfx)
        m_Sfx->ClearBusy();
    if (!m_MMIDisabled && m_MMISnd)
        m_MMISnd->PurgeBusy();
}

void CZqSoundManager::PlayLoadingMusic()
{
    if (!m_MusicDisabled && m_Music)
        m_Music->PlayLoadingMusic();
}

void CZqSoundManager::PlayMMISound(int kind, const TUniqueID& element, const TSoundPosition* position)
{
    if (m_MMIDisabled || !m_MMISnd)
        return;
    // Of the system kinds only 40 is accepted here; PlayMMISoundDirect takes the others. Kind 0,
    // which GetVerbSound gives for a verb without a sound, matches neither branch and does
    // nothing.
    if (kind >= 1 && kind <= c_LastElementSoundKind)
    {
        // An element that is gone makes no sound.
        TSoundElement found;
        if (ResolveSoundElement(element, found))
            m_MMISnd->PlayForElement(kind, found, position);
    }
    else if (kind == c_SystemNewMine)
    {
        m_MMISnd->PlaySystemSound(kind, position);
    }
}

void CZqSoundManager::PlayMMISoundDirect(int kind, const TSoundPosition* position)
{
    if (!m_MMIDisabled && m_MMISnd)
        m_MMISnd->PlaySystemSound(kind, position);
}

void CZqSoundManager::SfxPlay(const TUniqueID& element, int type, int subType, int action,
                              const TSoundPosition* position)
{
    if (m_SfxDisabled || !m_Sfx)
        return;
    TSoundElement found;
    // The null ID means no element: the effect then plays from the given type and subtype alone.
    const bool given = element != NullElementID && ResolveSoundElement(element, found);
    // A request that names an element that is gone plays nothing.
    if (element != NullElementID && !given)
        return;
    m_Sfx->SfxPlay(given ? &found : nullptr, type, subType, action, position);
}

void CZqSoundManager::SetListenerPosition(float x, float y, float z)
{
    // The disabled flag is not checked, so the position is current when effects are enabled again.
    if (IsSoundOn() && m_Sfx)
        m_Sfx->SetListenerPosition(x, y, z);
}

void CZqSoundManager::UnusedSlot13() {}

int CZqSoundManager::GetVerbSound(int verb)
{
    // The two modifier bits are dropped before the search: 0x90 (144) becomes 16 and gives kind 8.
    const int plain = verb & ~c_VerbModifiers;
    for (const auto& row : c_VerbSounds)
        if (row.m_Verb == plain)
            return row.m_Kind;
    return 0;
}

void CZqSoundManager::EnableChannel(int channel)
{
    bool* disabled = DisabledFlagOf(channel);
    // A failed channel stays off because its player never became usable.
    if (!IsSoundOn() || !disabled || HasChannelFailed(channel))
        return;
    const bool wasDisabled = *disabled;
    *disabled = false;
    // This tick clears effects left busy from before the channel was disabled, and lets music
    // start without waiting for the next regular tick. It serves every enabled channel, not just
    // this one, and the music's own 1000 ms gate still applies.
    if (wasDisabled)
        OnTick();
}

void CZqSoundManager::DisableChannel(int channel)
{
    bool* disabled = DisabledFlagOf(channel);
    if (!IsSoundOn() || !disabled)
        return;
    // Sounds are stopped only on the change from on to off.
    if (!*disabled)
        Quiet(channel);
    *disabled = true;
}

void CZqSoundManager::DisableAll()
{
    if (!IsSoundOn())
        return;
    DisableChannel(c_MusicChannel);
    DisableChannel(c_SfxChannel);
    DisableChannel(c_MMIChannel);
}

void CZqSoundManager::SetVolume(int channel, int volume)
{
    if (!IsSoundOn())
        return;
    // Reaches the player even while its channel is disabled, so the level can be set before the
    // channel is turned on.
    if (CZqAudioSegment* player = PlayerOf(channel))
        player->SetVolume(volume);
}
