#pragma once
#include <memory>
#include "faceplate/sound/CSoundManagerBase.h"
#include "faceplate/sound/CZqMMISnd.h"

class CClock;
class CZqAudioSegment;
class CZqMusic;
class CZqSfx;

// The sound manager: three players, one per channel (1 interface sounds, 47 element effects,
// 48 music), switched on and off per channel. The players exist only when the core object's
// sound byte is set; every operation but GetVerbSound first tests that byte (slots 8 to 11
// test only their channel's flag, which then stays set). The interface controller constructs
// it, calls Init on its thread's start and Shutdown at its end; every call comes from that
// thread, without the interface lock held (an element is read under the timer's tick lock).
class CZqSoundManager final : public CSoundManagerBase
{
public:
    static constexpr int c_MMIChannel = 1;
    static constexpr int c_SfxChannel = 47;
    static constexpr int c_MusicChannel = 48;
    static constexpr uint32_t c_ShutdownWait = 1000;

    // The clock of the players' times and of Shutdown's wait (the process clock when null)
    // and the players' random source (rand() when empty).
    explicit CZqSoundManager(CClock* clock = nullptr, TSoundRandom random = {});
    ~CZqSoundManager() override;

    void Init() override;
    void Shutdown() override;
    void Quiet(int channel) override;
    void QuietAll() override;
    void RegisterElementSound(uint8_t type, uint8_t subType, int kind, const char* names) override;
    void RegisterElementSfx(uint8_t type, uint8_t subType, int action, const char* names) override;
    void OnTick() override;
    void PlayLoadingMusic() override;
    void PlayMMISound(int kind, const TUniqueID& element, const TSoundPosition* position) override;
    void PlayMMISoundDirect(int kind, const TSoundPosition* position) override;
    void SfxPlay(const TUniqueID& element, int type, int subType, int action,
                 const TSoundPosition* position) override;
    void SetListenerPosition(float x, float y, float z) override;
    void UnusedSlot13() override;
    int GetVerbSound(int verb) override;
    void EnableChannel(int channel) override;
    void DisableChannel(int channel) override;
    void DisableAll() override;
    void SetVolume(int channel, int volume) override;

    CZqMusic* GetMusic() const { return m_Music.get(); }
    CZqSfx* GetSfx() const { return m_Sfx.get(); }
    CZqMMISnd* GetMMISnd() const { return m_MMISnd.get(); }
    // False for channels other than 1, 47 and 48.
    bool IsChannelDisabled(int channel) const;
    bool HasChannelFailed(int channel) const;
    int GetChannelVolume(int channel) const;

private:
    CZqAudioSegment* PlayerOf(int channel) const;
    bool* DisabledFlagOf(int channel);

    std::unique_ptr<CZqMusic> m_Music;
    std::unique_ptr<CZqSfx> m_Sfx;
    std::unique_ptr<CZqMMISnd> m_MMISnd;
    bool m_SfxDisabled = true;
    bool m_MusicDisabled = true;
    bool m_MMIDisabled = true;
    int m_SfxVolume = 0;
    int m_MusicVolume = 0;
    int m_MMIVolume = 0;
    bool m_MusicFailed = false;
    bool m_SfxFailed = false;
    bool m_MMIFailed = false;
    CClock& m_Clock;
};
