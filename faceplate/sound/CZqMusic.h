#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "faceplate/sound/CZqAudioSegment.h"

class CClock;

// The music player (channel 48): the play list of Sound.ini [BackGround Sounds], read once
// at construction, one wave queued behind the other, and the loading music. Its tick acts at
// most once per 1000 ms. Interface thread only.
class CZqMusic : public CZqAudioSegment
{
public:
    static constexpr uint32_t c_TickInterval = 1000;
    static constexpr int c_LoadingRepeats = 999;

    // The clock of the tick gate (the process clock when null).
    explicit CZqMusic(CClock* clock = nullptr);
    ~CZqMusic() override;

    // CZqAudioSegment::Init, then the search directory "..\DataFiles\Sounds\".
    int Init() override;  // 0

    void PlayLoadingMusic();
    void OnTick();

    int GetWaveCount() const { return m_WaveCount; }
    int GetNextWave() const { return m_NextWave; }
    const std::vector<std::string>& GetWaveNames() const { return m_WaveNames; }
    bool IsLoadingMusicPlaying() const { return m_LoadingMusicPlaying; }

private:
    int m_WaveCount = 0;
    int m_NextWave = 0;
    std::vector<std::string> m_WaveNames;
    bool m_LoadingMusicPlaying = false;
    uint32_t m_LastTick = 0;
    CClock& m_Clock;
};
