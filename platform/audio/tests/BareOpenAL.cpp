/*
 * Plays one generated tone with direct OpenAL calls on the device of a CAudioOutput. The
 * constructor makes a context, fills a buffer and attaches it to a source, so that Play has
 * nothing left to do but start the source. AL calls act on the current context, so each stage
 * first makes the player's own context current. Without a context the constructor stops early and
 * IsReady returns false, which is the check to make before Play.
 */
#include "platform/audio/tests/BareOpenAL.h"
#include <cmath>
#include <vector>
#include "platform/audio/CAudioOutput.h"
#include "platform/audio/openal/AlDevice.h"

struct TBareOpenAL
{
    // Shared ownership keeps the device alive until the destructor body has destroyed the context.
    std::shared_ptr<TAlDevice> m_Device;
    ALCcontext* m_Context = nullptr;
    ALuint m_Source = 0;
    ALuint m_Buffer = 0;
};

CBareOpenALPlayer::CBareOpenALPlayer(CAudioOutput& output, uint32_t frames)
    : m_Al(std::make_unique<TBareOpenAL>())
{
    m_Al->m_Device = output.GetDevice();
    ALCint attributes[TAlDevice::c_AttributeCount];
    m_Al->m_Device->FillAttributes(attributes, static_cast<ALCint>(output.GetMixRate()));
    m_Al->m_Context = alcCreateContext(m_Al->m_Device->m_Device, attributes);
    if (!m_Al->m_Context)
        return;
    TAlDevice::MakeCurrent(m_Al->m_Context);
    std::vector<int16_t> tone(frames);
    for (uint32_t i = 0; i < frames; ++i)
        tone[i] = static_cast<int16_t>(8000.0 * std::sin(i * 0.05));
    alGenBuffers(1, &m_Al->m_Buffer);
    alBufferData(m_Al->m_Buffer, AL_FORMAT_MONO16, tone.data(),
                 static_cast<ALsizei>(frames * sizeof(int16_t)), static_cast<ALsizei>(output.GetMixRate()));
    alGenSources(1, &m_Al->m_Source);
    alSourcei(m_Al->m_Source, AL_BUFFER, static_cast<ALint>(m_Al->m_Buffer));
}

CBareOpenALPlayer::~CBareOpenALPlayer()
{
    if (!m_Al->m_Context)
        return;
    TAlDevice::MakeCurrent(m_Al->m_Context);
    alSourceStop(m_Al->m_Source);
    // The source goes first, since OpenAL refuses to delete a buffer that is still attached to
    // one.
    alDeleteSources(1, &m_Al->m_Source);
    alDeleteBuffers(1, &m_Al->m_Buffer);
    TAlDevice::Forget(m_Al->m_Context);
    alcDestroyContext(m_Al->m_Context);
}

bool CBareOpenALPlayer::IsReady() const
{
    return m_Al->m_Context && m_Al->m_Source;
}

void CBareOpenALPlayer::Play()
{
    TAlDevice::MakeCurrent(m_Al->m_Context);
    alSourcePlay(m_Al->m_Source);
}
