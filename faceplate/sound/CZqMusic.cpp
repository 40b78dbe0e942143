/*
 * Cycles through a configured list of waves and plays the loading music. The constructor reads the
 * list and Init opens the player. OnTick then drives the rest: it ends the loading music if that
 * was started, otherwise it queues the next wave once the previous one has finished.
 */
#include "faceplate/sound/CZqMusic.h"
#include "bedrock/core/CCoreGlobals.h"
#include "faceplate/sound/SoundNames.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"
#include "platform/text/SNPrintf.h"

namespace
{
constexpr const char* c_Section = "BackGround Sounds";
constexpr uint32_t c_NameSize = 260;

std::string ReadName(const char* key)
{
    char value[c_NameSize] = {};
    if (CoreGlobals)
        (void)CoreGlobals->GetConfigString(c_Section, key, "", value, c_NameSize, c_SoundIni);
    return value;
}
}  // namespace

CZqMusic::CZqMusic(CClock* clock) : m_Clock(clock ? *clock : GetPlatformClock())
{
    const int number = CoreGlobals ? CoreGlobals->GetConfigInt(c_Section, "Number", 0, c_SoundIni) : 0;
    m_WaveCount = number > 0 ? number : 0;
    // A missing key still adds an empty name, so list positions match the Wave numbers.
    for (int i = 0; i < m_WaveCount; ++i)
        m_WaveNames.push_back(ReadName(StrPrintf("Wave%d", i).c_str()));
    m_NextWave = CoreGlobals ? CoreGlobals->GetConfigInt(c_Section, "FirstSong", 0, c_SoundIni) : 0;
    // A first song outside the list starts it from the top.
    if (m_NextWave < 0 || m_NextWave >= m_WaveCount)
        m_NextWave = 0;
}

CZqMusic::~CZqMusic() = default;

int CZqMusic::Init()
{
    const int result = CZqAudioSegment::Init();
    // The directory is shared by every player, so this also serves the interface-sound player,
    // which sets none itself.
    SetSearchDirectory(c_SoundsFolder);
    return result;
}

void CZqMusic::PlayLoadingMusic()
{
    const std::string file = ReadName("loadingmusic");
    m_LoadingMusicPlaying = true;
    (void)AudioPlayFile(file.c_str(), 0, nullptr, c_LoadingRepeats);
}

void CZqMusic::OnTick()
{
    const uint32_t now = m_Clock.GetTickCount();
    if (TickElapsed(m_LastTick, now) < c_TickInterval)
        return;
    m_LastTick = now;
    if (m_LoadingMusicPlaying)
    {
        // The list starts 1000 ms after this stop at the earliest, since m_LastTick was just
        // renewed.
        m_LoadingMusicPlaying = false;
        (void)Stop();
        return;
    }
    if (IsPreviousPlaying() || m_WaveCount == 0)
        return;
    const std::string& wave = m_WaveNames[static_cast<size_t>(m_NextWave)];
    GLog(lmSound, lsDebug, "CZqMusic::OnTick(): playing sound file %s\n", wave);
    (void)AudioPlayFile(wave.c_str(), 1, nullptr, 0);
    // Moves on even if the play failed, so an unloadable file does not hold up the list. Three
    // waves with FirstSong 2 play as 2, 0, 1.
    m_NextWave = (m_NextWave + 1) % m_WaveCount;
}
