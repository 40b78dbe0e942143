/*
 * Keeps one process-wide set of sound objects behind a count of joined players. The Init that
 * finds the count at zero opens the output, later ones only report whether it is there, and the
 * last Close clears the decoder and destroys the output. The output kinds are read only by that
 * first Init, so they have to be set before it.
 */
#include "faceplate/sound/CZqAudio.h"
#include "groundwork/logger/CLogger.h"
#include "platform/audio/CAudioOutput.h"
#include "platform/audio/CSoundDecoder.h"

namespace
{
struct TShared
{
    int m_InstanceCount = 0;
    std::unique_ptr<CAudioOutput> m_Output;
    std::vector<TAudioOutputKind> m_Kinds{aokDevice, aokNull};
    std::vector<CZqAudioSegment*> m_Players;
    std::string m_SearchDirectory;
};

TShared& Shared()
{
    // Built on first use, so it is ready whatever the order in which other files' static objects
    // are set up.
    static TShared shared;
    return shared;
}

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

int CZqAudio::Init()
{
    TShared& shared = Shared();
    // The join counts even when no output opens. Later calls then return 1 without another attempt
    // until the count is back at zero.
    if (shared.m_InstanceCount++ != 0)
        return shared.m_Output ? 0 : 1;
    for (TAudioOutputKind kind : shared.m_Kinds)
    {
        std::string error;
        shared.m_Output = CAudioOutput::Open(kind, error);
        if (shared.m_Output)
        {
            GLog(lmSound, lsMinor, "CZqAudio::Init(): sound plays on the %s output \"%s\" at %d Hz\n",
                 KindName(kind), shared.m_Output->GetName(), shared.m_Output->GetMixRate());
            return 0;
        }
        GLog(lmSound, lsMinor, "CZqAudio::Init(): the %s output did not open: %s\n", KindName(kind), error);
    }
    GLog(lmSound, lsSevere, "CZqAudio::Init(): no sound output could be opened; sound is off\n");
    return 1;
}

void CZqAudio::Close()
{
    TShared& shared = Shared();
    // Without this test an extra Close would take the count to -1, and the next Init would take
    // itself for a later one and open nothing.
    if (shared.m_InstanceCount == 0)
        return;
    if (--shared.m_InstanceCount != 0)
        return;
    if (shared.m_Output)
    {
        // The decoder is reached through the output, so it is cleared before the reset. Sounds
        // still cached afterwards are only logged.
        shared.m_Output->GetDecoder().Clear();
        if (shared.m_Output->GetDecoder().GetCachedCount() != 0)
            GLog(lmSound, lsMinor, "CZqAudio::~CZqAudio(): sound loader didn't  release cache.\n");
    }
    shared.m_Output.reset();
    GLog(lmSound, lsMinor, "CZqAudio::~CZqAudio(): Sound finished ok..\n");
}

void CZqAudio::SetOutputKinds(std::vector<TAudioOutputKind> kinds)
{
    Shared().m_Kinds = std::move(kinds);
}

CAudioOutput* CZqAudio::GetOutput()
{
    return Shared().m_Output.get();
}

int CZqAudio::GetInstanceCount()
{
    return Shared().m_InstanceCount;
}

std::vector<CZqAudioSegment*>& CZqAudio::Players()
{
    return Shared().m_Players;
}

std::string& CZqAudio::SearchDirectory()
{
    return Shared().m_SearchDirectory;
}
