#pragma once
#include <memory>
#include <string>
#include <vector>
#include "groundwork/object/CBaseObject.h"
#include "platform/audio/AudioTypes.h"

class CAudioOutput;
class CZqAudioSegment;

// How the sound players map onto the mixer (OpenAL Soft mixes, positions and resamples;
// libsndfile decodes):
// - One audio output per process, opened by the first player's Init and closed by the last
//   player's Close: the default device, else the null output (a mixer paced in real time
//   whose output is thrown away, for machines without a sound card), else none, and every
//   Init then returns 1. Tests choose the capture output (SetOutputKinds) and read its mix.
// - One mixer context per player, each with its own listener; all contexts are mixed into
//   the output. Every call comes from the interface thread.
// - Paths: the stereo path plays a file as recorded on a voice centred on the listener; the
//   mono path plays its mono mix-down centred; a 3D path plays the mono mix-down at the
//   play's position with the inverse-distance-clamped model, reference distance 10 (the
//   minimum distance), maximum distance 1e9 and the listener's roll-off 0.1 set on the voice:
//   gain = 10 / (10 + 0.1 x (d - 10)), so a sound 20 away has 0.9091 of its level at 10.
// - Coordinates: positions and directions pass with z negated (the 3D view is left-handed,
//   the mixer right-handed). The listener faces the view's origin: front (-x, -y, -z), top
//   (0, -z, y), velocity 0, Doppler factor 0.
// - Volume: hundredths of a decibel v become the gain 10^(v / 2000) on the player's voices;
//   -9600 and below is silence, above 0 full level.
// - Segments and states: a segment is a decoded file (cached by resolved path, so the same
//   file is the same segment) with a repeat count; n repeats are n + 1 passes, queued back to
//   back. A play's state is the voice that plays it and its entries in the voice's queue. A
//   player has 16 voices used in turn with its ring of 16 recent plays: the 17th play stops
//   the oldest. Mode 1 with the previous segment still playing queues the new segment behind
//   the previous play on that play's voice (sample-exact, when both have the same channels
//   and rate; otherwise it starts at once).
//
// CZqAudio is the base of every player: it joins and leaves the shared objects (the output,
// the decoder's cache, the search directory). Interface thread only; no locks.
class CZqAudio : public CBaseObject
{
public:
    CZqAudio() = default;
    ~CZqAudio() override = default;

    // 0 when the shared objects exist (created for the first instance), 1 when they do not.
    virtual int Init();  // 0
    // Leaves them, destroying them with the last instance.
    virtual void Close();  // 1

    // The outputs the first Init tries, in order (device, then null unless changed).
    static void SetOutputKinds(std::vector<TAudioOutputKind> kinds);
    // The shared output while an instance has joined (null otherwise or when none opened).
    static CAudioOutput* GetOutput();
    static int GetInstanceCount();

protected:
    // The players whose plays the shared objects know (a segment plays while any of them
    // plays it).
    static std::vector<CZqAudioSegment*>& Players();
    static std::string& SearchDirectory();
};
