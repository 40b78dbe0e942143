/*
 * Opens a sound device or a loopback mixer, makes contexts on it and gets the mix rendered. A null
 * output is driven by its own thread, a capture output by calls to Render, and both count the
 * frames produced. The device is shared with the decoder and the contexts, so it can outlive the
 * output. Its render lock keeps rendering and the creation of further contexts apart.
 */
#include "platform/audio/CAudioOutput.h"
#include <AL/alext.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include "platform/audio/CAudioContext.h"
#include "platform/audio/CSoundDecoder.h"
#include "platform/audio/openal/AlDevice.h"

// The null output's pacing thread: renders the mix in steps of 10 ms at the pace of real
// time (not the process clock, which tests may hold still) and throws it away, so sources
// advance and end as they would on a device.
struct CAudioOutput::TPacer
{
    // A hundredth of the mix rate is 10 ms of frames, which must match the step added to the due
    // time in Run.
    static constexpr uint32_t c_StepFrames = CAudioOutput::c_MixRate / 100;

    explicit TPacer(TAlDevice& device) : m_Device(device)
    {
        // Started in the constructor's body, when the members Run uses are already initialised.
        m_Thread = std::thread([this] { Run(); });
    }
    ~TPacer()
    {
        {
            // Setting the flag under the lock keeps the wake-up from falling between the thread's
            // test of it and its wait.
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Stop = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
    }
    void Run()
    {
        std::vector<float> scratch(c_StepFrames * CAudioOutput::c_Channels);
        auto due = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> hold(m_Lock);
        while (!m_Stop)
        {
            // The pacer's lock is free while rendering, so the destructor can set the flag without
            // waiting for the mixer.
            hold.unlock();
            {
                std::lock_guard<std::mutex> render(m_Device.m_RenderLock);
                alcRenderSamplesSOFT(m_Device.m_Device, scratch.data(), c_StepFrames);
            }
            // Atomic because GetRenderedFrames reads it from other threads without a lock.
            m_Rendered.fetch_add(c_StepFrames);
            hold.lock();
            // A pacer held up (a busy machine, a context being made) does not catch up in a
            // burst: sounds started meanwhile would end before their time.
            due = std::max(due + std::chrono::milliseconds(10), std::chrono::steady_clock::now());
            // If a step was due at 100 ms and its render ends at 135, the next is due at max(110,
            // 135) = 135: the wait returns at once and the 25 ms lost are not made up. A stop
            // request ends the wait early.
            m_Wake.wait_until(hold, due, [this] { return m_Stop; });
        }
    }

    TAlDevice& m_Device;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_Stop = false;
    std::atomic<uint64_t> m_Rendered{0};
    std::thread m_Thread;
};

namespace
{
const char* KindName(TAudioOutputKind kind)
{
    switch (kind)
    {
    case aokDevice: return "device";
    case aokNull: return "null";
    case aokCapture: return "capture";
    }
    return "?";
}
}  // namespace

// Returns null with the reason in error when a step fails; the output object is built only after
// the device and its first context exist.
std::unique_ptr<CAudioOutput> CAudioOutput::Open(TAudioOutputKind kind, std::string& error)
{
    auto device = std::make_shared<TAlDevice>();
    if (kind == aokDevice)
    {
        device->m_Device = alcOpenDevice(nullptr);
        if (!device->m_Device)
        {
            error = "the default sound device does not open";
            return nullptr;
        }
    }
    else
    {
        // Asked of the null device because none is open yet; the loopback functions may be called
        // only where the extension exists.
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        {
            error = "the mixer has no loopback device";
            return nullptr;
        }
        device->m_Device = alcLoopbackOpenDeviceSOFT(nullptr);
        device->m_Loopback = true;
        if (!device->m_Device)
        {
            error = "the loopback device does not open";
            return nullptr;
        }
        if (!alcIsRenderFormatSupportedSOFT(device->m_Device, c_MixRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT))
        {
            error = "the loopback device does not render stereo floats";
            return nullptr;
        }
    }
    ALCint attributes[TAlDevice::c_AttributeCount];
    device->FillAttributes(attributes, c_MixRate);
    // Needs no render lock, since the pacer that could render at the same time starts later.
    device->m_Utility = alcCreateContext(device->m_Device, attributes);
    if (!device->m_Utility)
    {
        error = std::string("the ") + KindName(kind) + " output makes no context";
        return nullptr;
    }
    std::unique_ptr<CAudioOutput> output(new CAudioOutput());
    output->m_Kind = kind;
    const ALCchar* name = alcGetString(device->m_Device, ALC_DEVICE_SPECIFIER);
    output->m_Name = name ? name : "";
    ALCint rate = 0;
    alcGetIntegerv(device->m_Device, ALC_FREQUENCY, 1, &rate);
    // The device may run at another rate than the one asked for. The actual rate is kept for later
    // contexts, and the requested one stands in when the query yields nothing.
    output->m_MixRate = rate > 0 ? static_cast<uint32_t>(rate) : c_MixRate;
    output->m_Device = device;
    output->m_Decoder = std::make_unique<CSoundDecoder>(device);
    if (kind == aokNull)
        output->m_Pacer = std::make_unique<TPacer>(*device);
    return output;
}

CAudioOutput::~CAudioOutput()
{
    // Nothing renders once the output goes; the device itself closes with its last holder.
    m_Pacer.reset();
    m_Decoder.reset();
}

std::unique_ptr<CAudioContext> CAudioOutput::CreateContext(std::string& error)
{
    ALCint attributes[TAlDevice::c_AttributeCount];
    m_Device->FillAttributes(attributes, static_cast<ALCint>(m_MixRate));
    auto context = std::make_unique<TAlContext>();
    {
        // On a null output the pacer may be rendering this device right now, so creation waits for
        // its step to end.
        std::lock_guard<std::mutex> render(m_Device->m_RenderLock);
        context->m_Context = alcCreateContext(m_Device->m_Device, attributes);
    }
    if (!context->m_Context)
    {
        error = "the sound device makes no further context";
        return nullptr;
    }
    return std::make_unique<CAudioContext>(m_Device, std::move(context));
}

bool CAudioOutput::Render(float* out, uint32_t frames)
{
    // Other kinds are refused: the null output's frames belong to its pacer, and a real device
    // does its own mixing.
    if (m_Kind != aokCapture || !out)
        return false;
    std::lock_guard<std::mutex> render(m_Device->m_RenderLock);
    alcRenderSamplesSOFT(m_Device->m_Device, out, static_cast<ALCsizei>(frames));
    m_Rendered += frames;
    return true;
}

uint64_t CAudioOutput::GetRenderedFrames() const
{
    // Only a null output has a pacer. For a device output the plain counter never moves, because
    // Render refuses that kind.
    return m_Pacer ? m_Pacer->m_Rendered.load() : m_Rendered;
}
