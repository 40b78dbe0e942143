#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "platform/audio/AudioTypes.h"

class CAudioContext;
class CSoundDecoder;
struct TAlDevice;

// One audio device of the process: the machine's default output, a null output that a
// pacing thread renders in real time and throws away, or a capture output that its caller
// renders on demand (tests read the mixed samples). Every context of the device is mixed
// into the same output. Made, used and destroyed on the thread that plays sound; Render is
// for that thread too.
class CAudioOutput
{
public:
    static constexpr uint32_t c_MixRate = 44100;
    static constexpr uint32_t c_Channels = 2;

    // Null, with the reason in `error`, when the device cannot be opened.
    static std::unique_ptr<CAudioOutput> Open(TAudioOutputKind kind, std::string& error);
    ~CAudioOutput();
    CAudioOutput(const CAudioOutput&) = delete;
    CAudioOutput& operator=(const CAudioOutput&) = delete;

    TAudioOutputKind GetKind() const { return m_Kind; }
    // The device's own name ("OpenAL Soft" for the mixers of the null and capture outputs).
    const std::string& GetName() const { return m_Name; }
    uint32_t GetMixRate() const { return m_MixRate; }

    // A context on this device: its own listener and voices. Null, with the reason, when
    // the device refuses one.
    std::unique_ptr<CAudioContext> CreateContext(std::string& error);
    // The decoder whose buffers play on this device.
    CSoundDecoder& GetDecoder() { return *m_Decoder; }

    // Capture output only: mixes the next `frames` stereo frames (left, right as floats
    // from -1 to 1) into `out`. False, writing nothing, on the other kinds.
    [[nodiscard]] bool Render(float* out, uint32_t frames);
    // Frames rendered so far (the capture output's clock; the null output's as well).
    uint64_t GetRenderedFrames() const;

    const std::shared_ptr<TAlDevice>& GetDevice() const { return m_Device; }

private:
    struct TPacer;

    CAudioOutput() = default;

    TAudioOutputKind m_Kind = aokDevice;
    std::string m_Name;
    uint32_t m_MixRate = c_MixRate;
    std::shared_ptr<TAlDevice> m_Device;
    std::unique_ptr<CSoundDecoder> m_Decoder;
    std::unique_ptr<TPacer> m_Pacer;
    uint64_t m_Rendered = 0;
};
