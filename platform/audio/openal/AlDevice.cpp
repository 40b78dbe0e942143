#include "platform/audio/openal/AlDevice.h"
#include <AL/alext.h>

namespace
{
// One playing thread makes contexts current; the pacing thread never does.
ALCcontext* s_Current = nullptr;
}  // namespace

TAlDevice::~TAlDevice()
{
    if (m_Utility)
    {
        Forget(m_Utility);
        alcDestroyContext(m_Utility);
    }
    if (m_Device)
        alcCloseDevice(m_Device);
}

void TAlDevice::MakeCurrent(ALCcontext* context)
{
    if (context == s_Current)
        return;
    alcMakeContextCurrent(context);
    s_Current = context;
}

void TAlDevice::Forget(ALCcontext* context)
{
    if (s_Current == context)
    {
        alcMakeContextCurrent(nullptr);
        s_Current = nullptr;
    }
}

void TAlDevice::FillAttributes(ALCint (&attributes)[c_AttributeCount], ALCint sampleRate) const
{
    int at = 0;
    if (m_Loopback)
    {
        attributes[at++] = ALC_FORMAT_CHANNELS_SOFT;
        attributes[at++] = ALC_STEREO_SOFT;
        attributes[at++] = ALC_FORMAT_TYPE_SOFT;
        attributes[at++] = ALC_FLOAT_SOFT;
        attributes[at++] = ALC_FREQUENCY;
        attributes[at++] = sampleRate;
    }
    // Plain panning and no limiter, so gains stay what the sound layer sets.
    attributes[at++] = ALC_HRTF_SOFT;
    attributes[at++] = ALC_FALSE;
    attributes[at++] = ALC_OUTPUT_LIMITER_SOFT;
    attributes[at++] = ALC_FALSE;
    attributes[at] = 0;
}
