#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include "platform/audio/AudioTypes.h"

class CAudioContext;
class CSoundBuffer;

// What one start or append put into a voice's queue: the voice's generation (bumped by each
// start) and the range of queue entries, so a later question about it is answered even after
// the voice moved on to other sounds.
struct TVoicePlay
{
    uint32_t m_Generation = 0;
    uint64_t m_FirstEntry = 0;
    uint32_t m_Entries = 0;
};

// One source of a context: plays a queue of buffers, each pass of a sound one queue entry,
// so repeats and sounds appended behind each other follow sample-exact. Owned by its
// context; used from the playing thread.
class CAudioVoice
{
public:
    CAudioVoice(CAudioContext& context, uint32_t source);
    ~CAudioVoice();
    CAudioVoice(const CAudioVoice&) = delete;
    CAudioVoice& operator=(const CAudioVoice&) = delete;

    // Each writes only when the value differs from the one the voice has.
    void SetPlacement(const TVoicePlacement& placement);
    void SetGain(float gain);

    // Stops what plays, empties the queue and plays `passes` passes of `buffer` from the
    // next rendered sample.
    TVoicePlay Start(const std::shared_ptr<const CSoundBuffer>& buffer, uint32_t passes);
    // Queues `passes` passes behind what the voice plays; false (nothing queued) when it
    // plays nothing or the buffer's format differs from the queue's.
    [[nodiscard]] bool Append(const std::shared_ptr<const CSoundBuffer>& buffer, uint32_t passes,
                              TVoicePlay& play);
    // True while the play sounds or waits in the queue.
    bool IsLive(const TVoicePlay& play);
    // Stops the voice when the play is live (what was queued behind it ends too).
    void StopPlay(const TVoicePlay& play);
    void Stop();
    bool IsPlaying();

private:
    void DropProcessed();

    CAudioContext& m_Context;
    uint32_t m_Source = 0;
    uint32_t m_Generation = 0;
    uint64_t m_Unqueued = 0;                                    // entries taken off the front of the queue since the start
    uint64_t m_Queued = 0;                                      // entries queued since the start
    std::deque<std::shared_ptr<const CSoundBuffer>> m_Buffers;  // the queue's entries, kept alive
    TVoicePlacement m_Placement;
    bool m_PlacementSet = false;
    float m_Gain = 1.0f;
};
