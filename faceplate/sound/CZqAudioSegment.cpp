/*
 * Plays decoded sound files for one player on a ring of voices in the player's own mixer context.
 * AudioPlayFile loads a name into the current segment, which moves the old one to previous, and
 * Play then starts it on the ring's next voice or queues it behind the previous play. Each play is
 * recorded in a ring slot, and the shared list of players lets a segment be looked up in all their
 * rings. Init joins the shared output and Close leaves it; the destructor only takes the player
 * off the list.
 */
#include "faceplate/sound/CZqAudioSegment.h"
#include <algorithm>
#include <cmath>
#include <string>
#include "faceplate/sound/TSoundPosition.h"
#include "groundwork/logger/CLogger.h"
#include "platform/audio/CAudioContext.h"
#include "platform/audio/CAudioOutput.h"
#include "platform/audio/CSoundBuffer.h"
#include "platform/audio/CSoundDecoder.h"
#include "platform/text/Utf16.h"

namespace
{
// The result codes the load lines report.
constexpr uint32_t c_FailedOpen = 0x88781182u;
constexpr uint32_t c_OutOfMemory = 0x8007000Eu;

// The view's left-handed coordinates to the mixer's right-handed ones.
TAudioVector ToMixer(float x, float y, float z)
{
    return TAudioVector{x, y, -z};
}
TAudioVector ToMixer(const TAudioVector& v)
{
    return ToMixer(v.m_X, v.m_Y, v.m_Z);
}
}  // namespace

// Raised by SetSearchDirectory, so that no player reuses its last load for a name that may now
// lead to another file.
uint32_t CZqAudioSegment::s_SearchVersion = 0;

CZqAudioSegment::CZqAudioSegment()
{
    Players().push_back(this);
}

CZqAudioSegment::~CZqAudioSegment()
{
    std::vector<CZqAudioSegment*>& players = Players();
    players.erase(std::remove(players.begin(), players.end(), this), players.end());
}

int CZqAudioSegment::Init()
{
    // The base has counted the join even if it or CreatePaths fails, so a Close is still due after
    // a failed Init.
    const int result = CZqAudio::Init();
    if (result != 0)
        return result;
    return CreatePaths();
}

int CZqAudioSegment::CreatePaths()
{
    CAudioOutput* output = GetOutput();
    if (!output)
        return -1;
    std::string error;
    std::unique_ptr<CAudioContext> context = output->CreateContext(error);
    // A voice that cannot be made drops the whole context, which also ends the loop: the player
    // gets all its voices or none.
    for (int i = 0; context && i < c_RecentPlays; ++i)
    {
        m_Voices[i] = context->CreateVoice(error);
        if (!m_Voices[i])
            context.reset();
    }
    if (!context)
    {
        // These are raw pointers to voices of the context just dropped, so none may stay behind.
        std::fill(std::begin(m_Voices), std::end(m_Voices), nullptr);
        GLog(lmSound, lsSevere, "CZqAudioSegment::CreatePaths(): %s\n", error);
        return -1;
    }
    m_Context = std::move(context);
    m_HasListener = true;
    m_Listener.m_RolloffFactor = c_RolloffFactor;
    m_Listener.m_DopplerFactor = 0.0f;
    m_Context->SetDopplerFactor(m_Listener.m_DopplerFactor);
    // Written now because SetListenerPosition skips a position equal to the stored one and would
    // never send the starting values.
    WriteListener();
    return 0;
}

void CZqAudioSegment::WriteListener()
{
    m_Context->SetListener(ToMixer(m_Listener.m_Position), ToMixer(m_Listener.m_Front),
                           ToMixer(m_Listener.m_Top));
}

float CZqAudioSegment::GainFromVolume(int volume)
{
    // The lower limit gives exact silence instead of a tiny gain. Between the limits, -2000 gives
    // 0.1 and -600 gives 10^-0.3, about 0.5.
    if (volume <= c_SilentVolume)
        return 0.0f;
    if (volume >= 0)
        return 1.0f;
    return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

int CZqAudioSegment::AudioPlayFile(const char* name, int mode, const TSoundPosition* position, int repeats)
{
    // Returns before the load, so the current and previous segments stay as they were.
    if (!name || !*name)
    {
        GLog(lmSound, lsDebug1, "AudioPlayFile: Empty sound file name \n");
        return -2;
    }
    // Names are cut to the loader's 259 characters.
    const std::string_view given(name);
    // UTF-8 never takes fewer bytes than UTF-16 takes units, so a name short enough in bytes needs
    // no cut and skips the conversion. A longer one is cut in UTF-16 units.
    const int result = given.size() < c_NameSize
                           ? LoadNarrow(given, repeats)
                           : LoadFile(Utf8ToUtf16(given).substr(0, c_NameSize - 1).c_str(), repeats);
    if (result != 0)
    {
        GLog(lmSound, lsSevere, "AudioPlayFile: sound file missing %s\n", name);
        return -1;
    }
    Play(mode, position);
    return 0;
}

int CZqAudioSegment::LoadFile(const char16_t* name, int repeats)
{
    return LoadNarrow(Utf16ToUtf8(name ? name : u""), repeats);
}

int CZqAudioSegment::LoadNarrow(std::string_view name, int repeats)
{
    CAudioOutput* output = GetOutput();
    TDecodeError error;
    std::shared_ptr<const TDecodedSound> sound;
    if (output)
    {
        CSoundDecoder& decoder = output->GetDecoder();
        // Playing the same name again reuses the decoded sound without asking the decoder. A
        // change in either version forces a new load.
        if (m_LastLoad.m_Sound && m_LastLoad.m_DecoderVersion == decoder.GetVersion() &&
            m_LastLoad.m_SearchVersion == s_SearchVersion && m_LastLoad.m_Name == name)
        {
            sound = m_LastLoad.m_Sound;
        }
        else
        {
            // The name is joined straight onto the directory, which therefore has to bring its own
            // trailing separator.
            sound = decoder.Load(SearchDirectory() + std::string(name), error);
            // Only a success is remembered, so a failed name goes to the decoder again at the next
            // call.
            if (sound)
                m_LastLoad = TLastLoad{std::string(name), sound, decoder.GetVersion(), s_SearchVersion};
        }
    }
    else
    {
        error.m_Result = drMissing;
    }
    if (!sound)
    {
        const std::u16string wide = Utf8ToUtf16(name);
        switch (error.m_Result)
        {
        case drMissing:
            GLog(lmSound, lsMinor, "sound file missing %S. reason DMUS_E_LOADER_FAILEDOPEN %x\n",
                 wide.c_str(), c_FailedOpen);
            break;
        case drTooLarge:
            GLog(lmSound, lsMinor,
                 "sound file %S load error. reason Not enough storage is available to complete this "
                 "operation. "
                 "%x\n",
                 wide.c_str(), c_OutOfMemory);
            break;
        case drNoBuffer:
            GLog(lmSound, lsMinor, "Error in sound %S (Download method). Error %x.\n", wide.c_str(),
                 static_cast<uint32_t>(error.m_Code));
            break;
        default:
            GLog(lmSound, lsMinor, "sound file %S load error. reason %x\n", wide.c_str(),
                 static_cast<uint32_t>(error.m_Code));
            break;
        }
        return -1;
    }
    // Reached only after a successful load; a failed one leaves segments and slots alone. The slot
    // moves along with the segment, so that Play can find the play to follow. Negative repeats
    // count as 0, which is one pass.
    m_PreviousSegment = std::move(m_CurrentSegment);
    m_CurrentSegment = TZqSegment{std::move(sound), static_cast<uint32_t>(std::max(repeats, 0))};
    m_PreviousSlot = m_CurrentSlot;
    return 0;
}

bool CZqAudioSegment::IsLive(const TPlayState& state) const
{
    // An empty state has no voice to ask, so it is ruled out first.
    return state && state.m_Voice->IsLive(state.m_Play);
}

bool CZqAudioSegment::IsSegmentPlaying(const TZqSegment& segment)
{
    if (!segment)
        return false;
    // Searches the rings of all players and compares the decoded sounds, not their names.
    for (const CZqAudioSegment* player : Players())
        for (const TPlayState& state : player->m_RecentPlays)
            if (state.m_Segment.m_Sound == segment.m_Sound && player->IsLive(state))
                return true;
    return false;
}

void CZqAudioSegment::Play(int mode, const TSoundPosition* position)
{
    if (!m_Context)
    {
        GLog(lmSound, lsSevere, "CZqAudioSegment::Play(): the player has no audio paths; nothing plays\n");
        return;
    }
    if (!m_CurrentSegment)
        return;
    const TDecodedSound& sound = *m_CurrentSegment.m_Sound;
    // No position or kind 1 takes the recorded samples, kind 0 the mono mix centred, and any other
    // kind the mono mix at the given position.
    const bool stereo = !position || position->m_Kind == 1;
    const bool positioned = position && position->m_Kind != 0 && position->m_Kind != 1;
    const std::shared_ptr<const CSoundBuffer>* buffer = stereo ? &sound.m_AsRecorded : &sound.m_Mono;
    TVoicePlacement placement;
    if (!*buffer)
    {
        GLog(lmSound, lsSevere,
             "CZqAudioSegment::Play(): no mono samples of %s; it plays on the stereo path\n", sound.m_Path);
        // The placement keeps its defaults here, even for a sound that came with a position.
        buffer = &sound.m_AsRecorded;
    }
    else if (positioned)
    {
        placement.m_Positioned = true;
        placement.m_Position = ToMixer(position->m_X, position->m_Y, position->m_Z);
        placement.m_ReferenceDistance = c_MinDistance;
        placement.m_MaxDistance = c_MaxDistance;
        placement.m_RolloffFactor = m_Listener.m_RolloffFactor;
    }
    const float gain = m_Gain;
    const uint32_t passes = m_CurrentSegment.m_Repeats + 1;

    TPlayState state;
    state.m_Segment = m_CurrentSegment;
    const TPlayState* previous = m_PreviousSlot < 0 ? nullptr : &m_RecentPlays[m_PreviousSlot];
    // IsSegmentPlaying can be true through another player's play, so this player's own previous
    // play must be live too: its voice is the one to queue on.
    if (mode == 1 && previous && IsSegmentPlaying(m_PreviousSegment) && IsLive(*previous))
    {
        if (previous->m_Voice->Append(*buffer, passes, state.m_Play))
        {
            // Only the gain is set; the voice keeps the placement it already has. If Append
            // refuses, the state stays empty and the block below starts the sound on a voice of
            // its own.
            state.m_Voice = previous->m_Voice;
            state.m_VoiceIndex = previous->m_VoiceIndex;
            state.m_Voice->SetGain(gain);
        }
        else
        {
            GLog(lmSound, lsMinor,
                 "CZqAudioSegment::Play(): %s differs in channels or rate from the sound it follows; it "
                 "starts "
                 "at once\n",
                 sound.m_Path);
        }
    }
    if (!state)
    {
        state.m_Voice = m_Voices[m_RingIndex];
        state.m_VoiceIndex = m_RingIndex;
        state.m_Voice->SetPlacement(placement);
        state.m_Voice->SetGain(gain);
        state.m_Play = state.m_Voice->Start(*buffer, passes);
    }
    // A queued play takes a ring slot as well, so slot and voice numbers can differ: with the ring
    // at 5 and the previous play on voice 4, slot 5 records a play on voice 4 and voice 5 is not
    // started.
    m_CurrentSlot = m_RingIndex;
    // The 17th play stops the oldest (a no-op when the new play already took its voice).
    TPlayState& slot = m_RecentPlays[m_RingIndex];
    // The replaced play may have been queued on a voice other than this slot's, where the Start
    // above would not have ended it.
    if (slot)
        slot.m_Voice->StopPlay(slot.m_Play);
    slot = std::move(state);
    m_RingIndex = (m_RingIndex + 1) % c_RecentPlays;
}

int CZqAudioSegment::Stop()
{
    for (CAudioVoice* voice : m_Voices)
        if (voice)
            voice->Stop();
    // With the slots at -1 the next mode 1 play finds nothing to follow and starts at once. The
    // last load is kept, so the same name can be played again without the decoder.
    m_CurrentSegment = TZqSegment{};
    m_PreviousSegment = TZqSegment{};
    m_CurrentSlot = -1;
    m_PreviousSlot = -1;
    return 0;
}

bool CZqAudioSegment::IsPreviousPlaying()
{
    return IsSegmentPlaying(m_PreviousSegment);
}

void CZqAudioSegment::SetVolume(int volume)
{
    if (volume == m_Volume)
        return;
    // The gain is stored for plays to come and also sent to the voices. Before CreatePaths there
    // are none, and the stored gain waits for the first play.
    m_Volume = volume;
    m_Gain = GainFromVolume(volume);
    for (CAudioVoice* voice : m_Voices)
        if (voice)
            voice->SetGain(m_Gain);
}

void CZqAudioSegment::SetListenerPosition(float x, float y, float z)
{
    const TAudioVector position{x, y, z};
    // A position given before the paths exist is dropped, not stored.
    if (!m_HasListener || !m_Context || position == m_Listener.m_Position)
        return;
    m_Listener.m_Position = position;
    // Front and top stay at right angles, as their dot product is y*z - z*y = 0. At (0, 10, 20)
    // the front is (0, -10, -20) and the top (0, -20, 10).
    m_Listener.m_Front = TAudioVector{-x, -y, -z};
    m_Listener.m_Top = TAudioVector{0.0f, -z, y};
    WriteListener();
}

void CZqAudioSegment::SetSearchDirectory(const char* directory)
{
    // The directory is shared, so this changes where every player looks for its next load.
    ++s_SearchVersion;
    std::string& search = SearchDirectory();
    search = directory ? directory : "";
    if (search.size() > c_NameSize - 1)
        search.resize(c_NameSize - 1);
}

void CZqAudioSegment::Close()
{
    // Copied first, because Stop empties both segments and the decoder still has to be told which
    // sounds to release.
    const TZqSegment previous = m_PreviousSegment;
    const TZqSegment current = m_CurrentSegment;
    Stop();
    if (CAudioOutput* output = GetOutput())
    {
        CSoundDecoder& decoder = output->GetDecoder();
        // When both segments hold the same sound, it is released once, by the test for the current
        // one.
        if (previous && previous.m_Sound != current.m_Sound && !decoder.Release(previous.m_Sound.get()))
            GLog(lmSound, lsMinor,
                 "CZqAudioSegment::~CZqAudioSegment(): prev sound file was not released on exit.\n");
        if (current && !decoder.Release(current.m_Sound.get()))
            GLog(lmSound, lsMinor,
                 "CZqAudioSegment::~CZqAudioSegment(): sound file was not released on exit.\n");
    }
    // Plays, the last load and the voice pointers are dropped before the context, and the context
    // before the base's Close, which may destroy the output that created it.
    for (TPlayState& state : m_RecentPlays)
        state = TPlayState{};
    m_LastLoad = TLastLoad{};
    std::fill(std::begin(m_Voices), std::end(m_Voices), nullptr);
    m_Context.reset();
    m_HasListener = false;
    CZqAudio::Close();
}
