/*
 * A device backend that draws nothing and answers from queues filled in advance. Multisample
 * levels, query results and read-back pixels are queued through the public methods, and the
 * Backend methods hand them out when the device asks. FindCall searches the recorded call strings.
 */
#include "platform/device/recording/CRecordingGfxDevice.h"

#include <algorithm>
#include <cstring>

#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxQuery.h"
#include "platform/device/CGfxSurface.h"

// The caps are adjusted before InitialiseDevice runs, so it sees the final values. A failure there
// is logged and does not stop construction.
CRecordingGfxDevice::CRecordingGfxDevice(const TGfxPresentParams& params, const TGfxDeviceOptions& options)
    : CGfxDeviceBase(params, DefaultCaps())
{
    if (options.m_AdjustCaps)
        options.m_AdjustCaps(m_Caps);
    m_TraceCalls = true;
    if (!InitialiseDevice())
        GfxLog(glvSevere, "Recording device: no back buffer");
}

// Shutdown runs here because, once the base destructor is running, virtual calls no longer reach
// this class.
CRecordingGfxDevice::~CRecordingGfxDevice()
{
    ShutdownDevice();
}

TGfxCaps CRecordingGfxDevice::DefaultCaps()
{
    TGfxCaps caps;
    caps.m_MaxTextureWidth = 8192;
    caps.m_MaxTextureHeight = 8192;
    caps.m_MaxSimultaneousTextures = 8;
    caps.m_TexturePow2 = false;
    caps.m_TextureNonPow2Conditional = false;
    caps.m_ColorWriteEnable = true;
    caps.m_DynamicTextures = true;
    caps.m_DepthBias = true;
    caps.m_MaxStreams = 8;
    caps.m_MaxAnisotropy = 16;
    caps.m_HardwareTransformAndLight = true;
    caps.m_StreamOffset = true;
    caps.m_MaxActiveLights = 8;
    caps.m_PixelShaderVersion = 0;
    caps.m_AvailableTextureMem = 256u << 20;
    return caps;
}

// Returns the index of the first entry at or after `from` that starts with `prefix`, or -1. Pass
// the result plus one to find the next match; an empty prefix matches at once.
int32_t CRecordingGfxDevice::FindCall(const std::string& prefix, size_t from) const
{
    for (size_t i = from; i < m_Calls.size(); ++i)
    {
        if (m_Calls[i].compare(0, prefix.size(), prefix) == 0)
            return int32_t(i);
    }
    return -1;
}

// Answers are not used up, and the first one for a type wins, so queueing the same type again
// changes nothing.
void CRecordingGfxDevice::QueueMultisampleAnswer(TGfxMultisample type, uint32_t qualityLevels)
{
    CGfxDeviceLock hold(*this);
    m_MultisampleAnswers.push_back({type, qualityLevels});
}

// A type without a queued answer reports 0 levels.
uint32_t CRecordingGfxDevice::BackendMultisampleQualityLevels(TGfxMultisample type)
{
    if (type == gmsNone)
        return 1;
    for (const TMultisampleAnswer& answer : m_MultisampleAnswers)
    {
        if (answer.m_Type == type)
            return answer.m_Levels;
    }
    return 0;
}

void CRecordingGfxDevice::QueueQueryResult(uint32_t count, uint32_t notReadyPolls)
{
    CGfxDeviceLock hold(*this);
    m_QueryAnswers.push_back({count, notReadyPolls});
}

// An answer is taken when the query ends, not when it is read, so results follow the order of
// issue. Ending a query again replaces its pending answer.
void CRecordingGfxDevice::BackendQueryIssue(CGfxQuery& query, uint32_t flags)
{
    if (flags != GISSUE_END)
        return;
    TQueryAnswer answer;
    if (!m_QueryAnswers.empty())
    {
        answer = m_QueryAnswers.front();
        m_QueryAnswers.pop_front();
    }
    auto it = std::find_if(m_IssuedQueries.begin(), m_IssuedQueries.end(),
                           [&](const auto& entry) { return entry.first == &query; });
    if (it == m_IssuedQueries.end())
        m_IssuedQueries.push_back({&query, answer});
    else
        it->second = answer;
}

// With notReadyPolls 2, two calls return grNotReady and leave `count` alone, and the third
// delivers it. The entry is then erased, so further reads give 0 with grOk.
TGfxResult CRecordingGfxDevice::BackendQueryData(CGfxQuery& query, uint32_t& count)
{
    auto it = std::find_if(m_IssuedQueries.begin(), m_IssuedQueries.end(),
                           [&](const auto& entry) { return entry.first == &query; });
    if (it == m_IssuedQueries.end())
    {
        count = 0;
        return grOk;
    }
    if (it->second.m_NotReadyPolls > 0)
    {
        --it->second.m_NotReadyPolls;
        return grNotReady;
    }
    count = it->second.m_Count;
    m_IssuedQueries.erase(it);
    return grOk;
}

void CRecordingGfxDevice::QueueReadBackPixels(std::vector<uint32_t> pixels)
{
    CGfxDeviceLock hold(*this);
    m_ReadBacks.push_back(std::move(pixels));
}

// Pixels beyond either size are ignored, and bytes not covered stay zero. Words are stored low
// byte first: 0x11223344 becomes 44 33 22 11.
TGfxResult CRecordingGfxDevice::BackendReadRenderTarget(CGfxSurface&, CGfxSurface& destination)
{
    std::vector<uint8_t>& memory = destination.GetMemory();
    std::fill(memory.begin(), memory.end(), uint8_t(0));
    if (!m_ReadBacks.empty())
    {
        const std::vector<uint32_t>& pixels = m_ReadBacks.front();
        const size_t count = std::min(pixels.size(), memory.size() / 4);
        for (size_t i = 0; i < count; ++i)
        {
            const uint32_t argb = pixels[i];
            memory[4 * i + 0] = uint8_t(argb);
            memory[4 * i + 1] = uint8_t(argb >> 8);
            memory[4 * i + 2] = uint8_t(argb >> 16);
            memory[4 * i + 3] = uint8_t(argb >> 24);
        }
        // Popped after the copy, because `pixels` refers to the queue's front element.
        m_ReadBacks.pop_front();
    }
    return grOk;
}

bool CRecordingGfxDevice::SaveScreenshot(const char* path)
{
    // A null path is replaced, since %s requires a string.
    GfxLog(glvMinor, "The recording device has no pixels for a screenshot (%s)", path ? path : "");
    return false;
}
