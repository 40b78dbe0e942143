#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include "faceplate/sound/CZqAudio.h"
#include "platform/audio/AudioTypes.h"
#include "platform/audio/CAudioVoice.h"

class CAudioContext;
struct TDecodedSound;
struct TSoundPosition;

// A loaded file: the decoder's cached sound (the same file is the same sound) and the
// repeat count it was loaded with. Owns its share of the sound.
struct TZqSegment
{
    std::shared_ptr<const TDecodedSound> m_Sound;
    uint32_t m_Repeats = 0;

    explicit operator bool() const { return m_Sound != nullptr; }
};

// The player base: loads one file at a time as its current segment (keeping the one before),
// plays it on its mono, stereo or a 3D path (see CZqAudio.h for the mapping) and stops the
// oldest of its last 16 plays when a 17th starts. Constructed empty, usable after slot 0,
// closed once by slot 1 before it is destroyed. Interface thread only.
class CZqAudioSegment : public CZqAudio
{
public:
    static constexpr int c_RecentPlays = 16;
    static constexpr int c_NameSize = 260;
    static constexpr float c_MinDistance = 10.0f;
    static constexpr float c_MaxDistance = 1.0e9f;
    static constexpr float c_RolloffFactor = 0.1f;
    static constexpr int c_SilentVolume = -9600;

    CZqAudioSegment();
    ~CZqAudioSegment() override;
    CZqAudioSegment(const CZqAudioSegment&) = delete;
    CZqAudioSegment& operator=(const CZqAudioSegment&) = delete;

    // 0 when the player is usable: CZqAudio::Init, then CreatePaths.
    int Init() override;    // 0
    void Close() override;  // 1
    // 0, or -1 when the paths or the listener cannot be made.
    virtual int CreatePaths();  // 2
    // Plays the current segment: mode 0 at once, mode 1 behind the previous segment while
    // that still plays.
    virtual void Play(int mode, const TSoundPosition* position);  // 3

    // 0 played, -1 not loaded, -2 empty or null name. Names are relative to the search
    // directory.
    int AudioPlayFile(const char* name, int mode, const TSoundPosition* position, int repeats);
    // 0, or -1 (logged) when the file cannot be loaded; the current segment then stays.
    int LoadFile(const char16_t* name, int repeats);
    int Stop();
    bool IsPreviousPlaying();
    // Hundredths of a decibel, 0 full and -9600 silent.
    void SetVolume(int volume);
    // The listener's position in the view's coordinates; it faces the origin.
    void SetListenerPosition(float x, float y, float z);
    // The directory every player's names are relative to (at most 259 characters).
    static void SetSearchDirectory(const char* directory);

    int GetVolume() const { return m_Volume; }
    int GetRingIndex() const { return m_RingIndex; }
    const TZqSegment& GetCurrentSegment() const { return m_CurrentSegment; }
    const TZqSegment& GetPreviousSegment() const { return m_PreviousSegment; }
    CAudioContext* GetContext() const { return m_Context.get(); }
    // Which of the 16 voices the last play went to (-1 before any).
    int GetCurrentVoiceIndex() const
    {
        return m_CurrentSlot < 0 ? -1 : m_RecentPlays[m_CurrentSlot].m_VoiceIndex;
    }
    // True while any player plays or has queued a play of `segment`.
    static bool IsSegmentPlaying(const TZqSegment& segment);
    // The gain a volume gives.
    static float GainFromVolume(int volume);

private:
    struct TPlayState
    {
        TZqSegment m_Segment;
        CAudioVoice* m_Voice = nullptr;  // not owned: one of the player's voices
        int m_VoiceIndex = -1;
        TVoicePlay m_Play;

        explicit operator bool() const { return m_Voice != nullptr; }
    };
    struct TListenerParameters
    {
        TAudioVector m_Position;
        TAudioVector m_Front{0.0f, 0.0f, 1.0f};
        TAudioVector m_Top{0.0f, 1.0f, 0.0f};
        float m_RolloffFactor = 1.0f;
        float m_DopplerFactor = 1.0f;
    };

    // The last file this player loaded, so loading it again asks the decoder nothing.
    struct TLastLoad
    {
        std::string m_Name;
        std::shared_ptr<const TDecodedSound> m_Sound;
        uint32_t m_DecoderVersion = 0;
        uint32_t m_SearchVersion = 0;
    };

    bool IsLive(const TPlayState& state) const;
    void WriteListener();
    int LoadNarrow(std::string_view name, int repeats);

    int m_Volume = 0;
    float m_Gain = 1.0f;  // of m_Volume
    TZqSegment m_CurrentSegment;
    TZqSegment m_PreviousSegment;
    TPlayState m_RecentPlays[c_RecentPlays];
    // The current and previous states, as their slots of the ring (-1: none). The ring keeps
    // the last 16 plays, so the play before the current one is always still there.
    int m_CurrentSlot = -1;
    int m_PreviousSlot = -1;
    std::unique_ptr<CAudioContext> m_Context;   // the paths' voices and the listener
    CAudioVoice* m_Voices[c_RecentPlays] = {};  // owned by the context
    TListenerParameters m_Listener;
    bool m_HasListener = false;
    int m_RingIndex = 0;
    TLastLoad m_LastLoad;

    static uint32_t s_SearchVersion;  // changes with the search directory
};
