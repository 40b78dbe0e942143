#pragma once
#include <AL/al.h>
#include <AL/alc.h>
#include <memory>
#include <mutex>

// One OpenAL device and the small context that buffers are made and freed under (buffers
// belong to the device, but every AL call needs a current context). Shared by the output,
// its contexts and its buffers, so the device closes only after the last of them. Used on
// one thread at a time (the thread that plays); a null output's pacing thread only renders.
struct TAlDevice
{
    ALCdevice* m_Device = nullptr;
    ALCcontext* m_Utility = nullptr;
    bool m_Loopback = false;
    // Held by a render of the loopback device and by the making and freeing of a context:
    // the device lays out its mixing buffers again then, which a render must not see.
    std::mutex m_RenderLock;

    ~TAlDevice();
    // Makes `context` current unless it already is (the current one is process-wide).
    static void MakeCurrent(ALCcontext* context);
    // Forgets `context` before it is destroyed.
    static void Forget(ALCcontext* context);
    void MakeUtilityCurrent() const { MakeCurrent(m_Utility); }
    // The attribute list every context of this device is created with (zero-terminated).
    static constexpr int c_AttributeCount = 11;
    void FillAttributes(ALCint (&attributes)[c_AttributeCount], ALCint sampleRate) const;
};

using TAlDevicePtr = std::shared_ptr<TAlDevice>;

// A context of a device, held by CAudioContext (whose header stays free of OpenAL).
struct TAlContext
{
    ALCcontext* m_Context = nullptr;
};
