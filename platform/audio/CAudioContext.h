#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "platform/audio/AudioTypes.h"

class CAudioVoice;
struct TAlContext;
struct TAlDevice;

// One mixer context of an audio output: its own listener and the voices made on it. Every
// context of a device is mixed into the device's output. Each call makes the context current
// first (OpenAL's current context is process-wide), so contexts may be used in turn from the
// playing thread. Owns its voices; destroyed before the device's last holder lets go.
class CAudioContext
{
public:
    CAudioContext(std::shared_ptr<TAlDevice> device, std::unique_ptr<TAlContext> context);
    ~CAudioContext();
    CAudioContext(const CAudioContext&) = delete;
    CAudioContext& operator=(const CAudioContext&) = delete;

    // A new voice owned by the context; null, with the reason, when no source is left.
    CAudioVoice* CreateVoice(std::string& error);
    // Listener position and orientation (facing `at`, `up` its top); velocity 0.
    void SetListener(const TAudioVector& position, const TAudioVector& at, const TAudioVector& up);
    void SetDopplerFactor(float factor);

    void MakeCurrent();
    // Property writes (gains, placements, listener) so far: tests check an unchanged value
    // writes nothing.
    uint64_t GetWriteCount() const { return m_Writes; }
    void CountWrite() { ++m_Writes; }
    const std::shared_ptr<TAlDevice>& GetDevice() const { return m_Device; }

private:
    std::shared_ptr<TAlDevice> m_Device;
    std::unique_ptr<TAlContext> m_Context;
    std::vector<std::unique_ptr<CAudioVoice>> m_Voices;
    uint64_t m_Writes = 0;
};
