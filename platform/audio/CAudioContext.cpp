/*
 * Creates voices on one OpenAL context, sets its listener and Doppler factor, and tears it down.
 * OpenAL calls act on the current context, so it is made current before them. Teardown runs voices
 * first, then the context under the device's render lock, so no render overlaps its destruction.
 */
#include "platform/audio/CAudioContext.h"
#include "platform/audio/CAudioVoice.h"
#include "platform/audio/openal/AlDevice.h"

CAudioContext::CAudioContext(std::shared_ptr<TAlDevice> device, std::unique_ptr<TAlContext> context)
    : m_Device(std::move(device)), m_Context(std::move(context))
{
}

CAudioContext::~CAudioContext()
{
    MakeCurrent();
    // The voices delete their sources with this context current.
    m_Voices.clear();
    TAlDevice::Forget(m_Context->m_Context);
    std::lock_guard<std::mutex> render(m_Device->m_RenderLock);
    alcDestroyContext(m_Context->m_Context);
}

void CAudioContext::MakeCurrent()
{
    TAlDevice::MakeCurrent(m_Context->m_Context);
}

CAudioVoice* CAudioContext::CreateVoice(std::string& error)
{
    MakeCurrent();
    // OpenAL keeps an error until it is read; clearing an older one stops it from being blamed on
    // alGenSources.
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR || source == 0)
    {
        error = "the sound device has no source left";
        return nullptr;
    }
    // The vector holds pointers, so a voice's address stays valid when the vector grows.
    m_Voices.push_back(std::make_unique<CAudioVoice>(*this, source));
    return m_Voices.back().get();
}

void CAudioContext::SetListener(const TAudioVector& position, const TAudioVector& at, const TAudioVector& up)
{
    MakeCurrent();
    ++m_Writes;
    alListener3f(AL_POSITION, position.m_X, position.m_Y, position.m_Z);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    const ALfloat orientation[6] = {at.m_X, at.m_Y, at.m_Z, up.m_X, up.m_Y, up.m_Z};
    alListenerfv(AL_ORIENTATION, orientation);
}

void CAudioContext::SetDopplerFactor(float factor)
{
    MakeCurrent();
    ++m_Writes;
    alDopplerFactor(factor);
}
