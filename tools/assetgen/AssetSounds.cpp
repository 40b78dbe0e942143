/*
 * Synthesises the sample sounds as vectors of float samples and writes each as a WAV file under
 * one folder. Tone and Noise make the raw material, Then and Over join or mix it, and Tune uses
 * all but Noise to build a melody over a drone. CSoundWriter turns each finished sound into 16-bit
 * samples and remembers whether a write failed. The sounds share no generator state, so adding or
 * moving one leaves the others unchanged.
 */
#include "tools/assetgen/AssetSounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/audio/WavFile.h"

namespace
{
constexpr uint32_t c_Rate = 22050;
constexpr double c_Pi = 3.14159265358979323846;

// Samples as floats from -1 to 1 until they are written.
using TSound = std::vector<float>;

// Drops the fraction: 0.25 s is 5512.5 frames and gives 5512. Lengths added up piece by piece can
// therefore fall a little short of the length computed in one go.
uint32_t Frames(double seconds)
{
    return static_cast<uint32_t>(seconds * c_Rate);
}

// A tone gliding from `from` to `to` Hz with a quick attack and an exponential decay.
TSound Tone(double from, double to, double seconds, double decay, float level)
{
    TSound sound(Frames(seconds));
    double phase = 0.0;
    for (size_t i = 0; i < sound.size(); ++i)
    {
        const double t = double(i) / c_Rate;
        const double frequency = from + (to - from) * (t / seconds);
        // The phase is summed step by step because the frequency changes during a glide; sin(2 *
        // pi * frequency * t) would sweep past the intended pitch.
        phase += 2.0 * c_Pi * frequency / c_Rate;
        // A 5 ms ramp from zero, and below it a 10 ms ramp down to the end; without them the tone
        // would start and stop with an audible click.
        const double attack = std::min(1.0, t / 0.005);
        const double release = std::min(1.0, (seconds - t) / 0.01);
        sound[i] = static_cast<float>(level * attack * release * std::exp(-t * decay) *
                                      (std::sin(phase) + 0.25 * std::sin(2.0 * phase)));
    }
    return sound;
}

// White noise from a fixed generator, shaped by a decay and a one-pole low-pass.
TSound Noise(double seconds, double decay, double smoothing, float level, uint32_t seed)
{
    TSound sound(Frames(seconds));
    uint32_t state = seed;
    double filtered = 0.0;
    for (size_t i = 0; i < sound.size(); ++i)
    {
        // Relies on unsigned wrap-around at 32 bits. The next line drops the low 8 bits and maps
        // the other 24 to -1 up to just below 1.
        state = state * 1664525u + 1013904223u;
        const double white = double(state >> 8) / double(1u << 24) * 2.0 - 1.0;
        // A smoothing of 0 passes the noise unchanged; 0.95 moves only 5% of the way to each new
        // value, which leaves a dull, quieter rumble.
        filtered += (white - filtered) * (1.0 - smoothing);
        const double t = double(i) / c_Rate;
        sound[i] =
            static_cast<float>(level * filtered * std::exp(-t * decay) * std::min(1.0, (seconds - t) / 0.01));
    }
    return sound;
}

// A click: a few milliseconds of a decaying high tone.
TSound Click(float level)
{
    return Tone(2400.0, 1800.0, 0.02, 300.0, level);
}

// Takes `first` by value and grows that copy, so the caller's sound stays as it was. The gap is
// silence.
TSound Then(TSound first, const TSound& second, double gapSeconds = 0.0)
{
    first.resize(first.size() + Frames(gapSeconds), 0.0f);
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The result is as long as the longer sound. The sum may leave -1 to 1; ToPcm clamps it at the
// end.
TSound Over(TSound a, const TSound& b)
{
    a.resize(std::max(a.size(), b.size()), 0.0f);
    for (size_t i = 0; i < b.size(); ++i)
        a[i] += b[i];
    return a;
}

// A short tune: notes (Hz, 0 for a rest) of equal length over a soft drone.
TSound Tune(const std::vector<double>& notes, double noteSeconds, double drone)
{
    TSound tune;
    for (double note : notes)
        tune = Then(tune, note > 0.0 ? Tone(note, note, noteSeconds, 2.0, 0.25f)
                                     : TSound(Frames(noteSeconds), 0.0f));
    // The drone's length is computed in one go: eight notes of 0.25 s are 8 * 5512 = 44096 frames,
    // the drone 44100, so Over pads the tune by 4 silent frames.
    return Over(tune, Tone(drone, drone, noteSeconds * double(notes.size()), 0.3, 0.08f));
}

std::vector<int16_t> ToPcm(const TSound& sound)
{
    std::vector<int16_t> pcm(sound.size());
    for (size_t i = 0; i < sound.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(sound[i], -1.0f, 1.0f) * 32767.0f));
    return pcm;
}

class CSoundWriter
{
public:
    explicit CSoundWriter(const std::string& folder) : m_Folder(folder) {}
    void Wav(const std::string& name, const TSound& sound)
    {
        const std::filesystem::path path = std::filesystem::path(m_Folder) / name;
        std::error_code error;
        // The error is not examined here: if the folder is missing, the write below fails and
        // reports it.
        std::filesystem::create_directories(path.parent_path(), error);
        if (!WriteWavFile(path.string(), 1, c_Rate, ToPcm(sound)))
        {
            std::fprintf(stderr, "assetgen: cannot write %s\n", path.string().c_str());
            m_Ok = false;
        }
    }
    bool Succeeded() const { return m_Ok; }

private:
    std::string m_Folder;
    // Once false it stays false, so one failed file marks the whole run while the remaining files
    // are still attempted.
    bool m_Ok = true;
};
}  // namespace

bool GenerateSampleSounds(const std::string& folder)
{
    CSoundWriter out(folder);

    // The eight system sounds of Sound.ini: chimes told apart by their intervals.
    out.Wav("System/notice.wav", Then(Tone(660, 660, 0.12, 8, 0.4f), Tone(880, 880, 0.18, 8, 0.4f)));
    out.Wav("System/newmine.wav", Then(Tone(523, 523, 0.1, 6, 0.4f), Tone(784, 784, 0.22, 6, 0.4f)));
    out.Wav("System/newunits.wav", Then(Then(Tone(392, 392, 0.08, 6, 0.4f), Tone(523, 523, 0.08, 6, 0.4f)),
                                        Tone(659, 659, 0.16, 6, 0.4f)));
    out.Wav("System/diplomacy.wav", Then(Tone(440, 440, 0.15, 5, 0.4f), Tone(415, 415, 0.2, 5, 0.4f)));
    out.Wav("System/contract.wav", Then(Tone(587, 587, 0.1, 7, 0.4f), Tone(440, 440, 0.2, 7, 0.4f)));
    out.Wav("System/market.wav", Over(Tone(1318, 1318, 0.25, 12, 0.3f), Noise(0.05, 60, 0.2, 0.2f, 7)));
    out.Wav("System/chat.wav", Then(Click(0.5f), Click(0.5f), 0.06));
    out.Wav("System/marker.wav", Tone(1000, 1500, 0.2, 10, 0.35f));

    // The play list and the loading music: short tunes of one format, so they queue.
    out.Wav("Music/theme0.wav", Tune({262, 330, 392, 330, 294, 349, 440, 0}, 0.25, 131));
    out.Wav("Music/theme1.wav", Tune({392, 349, 330, 294, 262, 294, 330, 0}, 0.25, 98));
    out.Wav("Music/theme2.wav", Tune({220, 262, 330, 262, 247, 294, 392, 0}, 0.25, 110));
    // Four steps of 0.2 s; in the rests only the drone sounds.
    out.Wav("Music/loading.wav", Tune({330, 0, 392, 0}, 0.2, 82));

    // Acknowledgements of the sample units.
    out.Wav("Units/Spearman/select1.wav", Then(Click(0.4f), Tone(440, 520, 0.12, 10, 0.35f)));
    out.Wav("Units/Spearman/select2.wav", Then(Click(0.4f), Tone(520, 440, 0.12, 10, 0.35f)));
    out.Wav("Units/Spearman/move.wav", Tone(330, 440, 0.15, 8, 0.35f));
    out.Wav("Units/Spearman/attack.wav", Tone(440, 330, 0.15, 8, 0.4f));
    out.Wav("Units/Troll/select.wav", Tone(110, 90, 0.3, 5, 0.45f));

    // Effects: footsteps and blows are noise bursts, deaths falling tones.
    out.Wav("Sfx/step.wav", Noise(0.06, 50, 0.85, 0.5f, 11));
    // Each noise effect passes its own seed, so no two bursts share the same noise sequence.
    out.Wav("Sfx/thrust.wav", Over(Noise(0.12, 25, 0.3, 0.45f, 13), Click(0.3f)));
    out.Wav("Sfx/fall.wav", Over(Tone(300, 80, 0.4, 5, 0.35f), Noise(0.3, 10, 0.9, 0.3f, 17)));
    out.Wav("Sfx/club.wav", Over(Noise(0.15, 20, 0.95, 0.6f, 19), Tone(90, 60, 0.15, 12, 0.4f)));
    out.Wav("Sfx/howl.wav", Tone(300, 500, 0.5, 2, 0.3f));
    return out.Succeeded();
}
