/*
 * Uploads 16-bit samples into an OpenAL buffer and ties the buffer's name to the object's
 * lifetime. Both ends work under the device's utility context, so no voice context is needed.
 */
#include "platform/audio/CSoundBuffer.h"
#include "platform/audio/openal/AlDevice.h"

std::shared_ptr<CSoundBuffer> CSoundBuffer::Create(const std::shared_ptr<TAlDevice>& device,
                                                   const int16_t* samples, uint64_t frames, uint32_t channels,
                                                   uint32_t sampleRate, std::string& error, int& code)
{
    const uint64_t bytes = frames * channels * sizeof(int16_t);
    // The byte count is worked out in 64 bits and must fit the signed 32-bit size alBufferData
    // takes; 1000 stereo frames are 4000 bytes.
    if (!device || !samples || frames == 0 || (channels != 1 && channels != 2) || sampleRate == 0 ||
        bytes > 0x7FFFFFFFu)
    {
        error = "no samples the device takes";
        code = AL_INVALID_VALUE;
        return nullptr;
    }
    device->MakeUtilityCurrent();
    alGetError();
    std::shared_ptr<CSoundBuffer> buffer(new CSoundBuffer());
    buffer->m_Device = device;
    alGenBuffers(1, &buffer->m_Name);
    if ((code = alGetError()) != AL_NO_ERROR)
    {
        // A zero name tells the destructor there is nothing to delete.
        buffer->m_Name = 0;
        error = "the device has no buffer left";
        return nullptr;
    }
    alBufferData(buffer->m_Name, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples,
                 static_cast<ALsizei>(bytes), static_cast<ALsizei>(sampleRate));
    if ((code = alGetError()) != AL_NO_ERROR)
    {
        // Returning drops the only reference, and the destructor frees the name generated above.
        error = "the device refuses the samples";
        return nullptr;
    }
    buffer->m_Channels = channels;
    buffer->m_SampleRate = sampleRate;
    buffer->m_Frames = frames;
    return buffer;
}

CSoundBuffer::~CSoundBuffer()
{
    if (m_Name == 0)
        return;
    m_Device->MakeUtilityCurrent();
    alDeleteBuffers(1, &m_Name);
}
