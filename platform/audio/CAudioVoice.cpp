/*
 * Drives one OpenAL source as a queue and tells whether a given sound on it is still going. Start
 * and Append hand out a TVoicePlay numbered by generation and queue entry, and IsLive compares
 * those numbers with m_Unqueued plus what the source reports as processed. m_Buffers mirrors the
 * source's queue entry for entry, so queueing and unqueueing must change both. The voice's context
 * has to be current before an AL call; DropProcessed relies on Append for that.
 */
#include "platform/audio/CAudioVoice.h"
#include <vector>
#include "platform/audio/CAudioContext.h"
#include "platform/audio/CSoundBuffer.h"
#include "platform/audio/openal/AlDevice.h"

CAudioVoice::CAudioVoice(CAudioContext& context, uint32_t source) : m_Context(context), m_Source(source) {}

CAudioVoice::~CAudioVoice()
{
    m_Context.MakeCurrent();
    alSourceStop(m_Source);
    // Detaching needs a stopped source, and it comes before m_Buffers lets go of the buffers:
    // OpenAL refuses to delete a buffer that a source still holds.
    alSourcei(m_Source, AL_BUFFER, 0);
    alDeleteSources(1, &m_Source);
}

void CAudioVoice::SetPlacement(const TVoicePlacement& placement)
{
    // The flag makes the first call write even when the placement equals the default one, which
    // the source was never given.
    if (m_PlacementSet && placement == m_Placement)
        return;
    m_Context.MakeCurrent();
    m_Context.CountWrite();
    if (placement.m_Positioned)
    {
        alSourcei(m_Source, AL_SOURCE_RELATIVE, AL_FALSE);
        alSource3f(m_Source, AL_POSITION, placement.m_Position.m_X, placement.m_Position.m_Y,
                   placement.m_Position.m_Z);
        alSourcef(m_Source, AL_REFERENCE_DISTANCE, placement.m_ReferenceDistance);
        alSourcef(m_Source, AL_MAX_DISTANCE, placement.m_MaxDistance);
        alSourcef(m_Source, AL_ROLLOFF_FACTOR, placement.m_RolloffFactor);
    }
    else
    {
        // On the listener: no direction and no distance.
        alSourcei(m_Source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(m_Source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    }
    m_Placement = placement;
    m_PlacementSet = true;
}

void CAudioVoice::SetGain(float gain)
{
    if (gain == m_Gain)
        return;
    m_Context.MakeCurrent();
    m_Context.CountWrite();
    alSourcef(m_Source, AL_GAIN, gain);
    m_Gain = gain;
}

TVoicePlay CAudioVoice::Start(const std::shared_ptr<const CSoundBuffer>& buffer, uint32_t passes)
{
    m_Context.MakeCurrent();
    // The same sound again on a voice whose queue holds just it: playing restarts the queue
    // from its first entry, with nothing to queue.
    if (buffer && passes != 0 && m_Unqueued == 0 && m_Queued == passes && m_Buffers.size() == passes &&
        m_Buffers.front() == buffer && m_Buffers.back() == buffer)
    {
        ++m_Generation;
        alSourcePlay(m_Source);
        return TVoicePlay{m_Generation, 0, passes};
    }
    alSourceStop(m_Source);
    alSourcei(m_Source, AL_BUFFER, 0);
    m_Buffers.clear();
    // Plays handed out earlier stop being live here, so entry numbers can count from zero again.
    ++m_Generation;
    m_Unqueued = 0;
    m_Queued = 0;
    TVoicePlay play;
    // The queue is empty now, so Append skips its tests for a playing voice and a matching format.
    // On failure the voice stays silent and the returned play has no entries, which IsLive answers
    // with false.
    if (!Append(buffer, passes, play))
        return TVoicePlay{};
    alSourcePlay(m_Source);
    return play;
}

bool CAudioVoice::Append(const std::shared_ptr<const CSoundBuffer>& buffer, uint32_t passes, TVoicePlay& play)
{
    if (!buffer || passes == 0)
        return false;
    m_Context.MakeCurrent();
    // Taken before DropProcessed, which may empty m_Buffers; the test after queueing still has to
    // know that something was playing.
    const bool behind = !m_Buffers.empty();
    if (behind)
    {
        if (!IsPlaying() || !buffer->HasFormatOf(*m_Buffers.back()))
            return false;
        DropProcessed();
    }
    const std::vector<ALuint> names(passes, buffer->GetName());
    // Clears an older error, so the check below sees only the queueing.
    alGetError();
    alSourceQueueBuffers(m_Source, static_cast<ALsizei>(passes), names.data());
    if (alGetError() != AL_NO_ERROR)
        return false;
    for (uint32_t i = 0; i < passes; ++i)
        m_Buffers.push_back(buffer);
    play.m_Generation = m_Generation;
    // Entries count on from the start: after a Start of 2 passes, an Append of 3 gets first entry
    // 2 and leaves m_Queued at 5.
    play.m_FirstEntry = m_Queued;
    play.m_Entries = passes;
    m_Queued += passes;
    // The mixer may have ended the queue between the test above and the queueing: a stopped
    // source would start again from the entries already heard, so this sound starts afresh.
    if (behind && !IsPlaying())
    {
        play = Start(buffer, passes);
        return play.m_Entries != 0;
    }
    return true;
}

void CAudioVoice::DropProcessed()
{
    ALint processed = 0;
    alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
    if (processed <= 0)
        return;
    std::vector<ALuint> names(static_cast<size_t>(processed));
    // The names come back in queue order and are not needed, as the front of m_Buffers holds the
    // same entries.
    alSourceUnqueueBuffers(m_Source, processed, names.data());
    for (ALint i = 0; i < processed && !m_Buffers.empty(); ++i)
        m_Buffers.pop_front();
    m_Unqueued += static_cast<uint64_t>(processed);
}

bool CAudioVoice::IsLive(const TVoicePlay& play)
{
    if (play.m_Entries == 0 || play.m_Generation != m_Generation || !IsPlaying())
        return false;
    ALint processed = 0;
    alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
    // With plays of 2 and then 3 entries, 2 unqueued and 1 processed make 3: the first play is
    // over (3 is not below 2), the second is live (3 is below 5).
    return m_Unqueued + static_cast<uint64_t>(processed) < play.m_FirstEntry + play.m_Entries;
}

void CAudioVoice::StopPlay(const TVoicePlay& play)
{
    if (IsLive(play))
        Stop();
}

// The queue stays attached, so a Start of the same sound may replay it; Append refuses until then.
void CAudioVoice::Stop()
{
    m_Context.MakeCurrent();
    alSourceStop(m_Source);
}

bool CAudioVoice::IsPlaying()
{
    m_Context.MakeCurrent();
    ALint state = AL_STOPPED;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
}
