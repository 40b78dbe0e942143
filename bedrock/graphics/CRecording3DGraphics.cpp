/*
 * Stands in for a 3D view by writing each operation down as a text line instead of drawing. Lines,
 * changed terrain squares and entered elements gather in three lists under m_Lock, and the getters
 * hand out copies, so a caller can inspect them while other threads go on recording. OnTick and
 * MoveCamera first take the timer's tick lock and then m_Lock inside Record; keep that order in
 * new code.
 */
#include "bedrock/graphics/CRecording3DGraphics.h"
#include <algorithm>
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/timer/CLowLevelTimer.h"
#include "platform/files/Profile.h"
#include "platform/text/SNPrintf.h"

namespace
{
uint32_t ReadRate(const char* key, int32_t fallback, const char* file)
{
    // A missing file, section or key gives the fallback.
    const int32_t value = GetPrivateProfileInt("General", key, fallback, file);
    // Zero and negative settings also give the fallback, so FrameRateLimit=0 yields 60 and the
    // rate stays positive.
    return value > 0 ? static_cast<uint32_t>(value) : static_cast<uint32_t>(fallback);
}
}  // namespace

CRecording3DGraphics::CRecording3DGraphics(CLowLevelTimer& timer, const char* gfxIni)
    : m_Timer(timer), m_FrameRateLimit(ReadRate("FrameRateLimit", 60, gfxIni)), m_UIFrameRate(ReadRate("UIFrameRate", 8, gfxIni))
{
}

void CRecording3DGraphics::Record(std::string line)
{
    CCriticalSectionLock lock(m_Lock);
    m_Calls.push_back(std::move(line));
}

bool CRecording3DGraphics::Init(void*)
{
    // Read once, so that the recorded line and the result agree even if another thread changes the
    // flag in between.
    const bool available = m_DeviceAvailable.load();
    Record(available ? "Init" : "Init failed: no device");
    return available;
}

void CRecording3DGraphics::Shutdown()
{
    // m_Calls is kept, so the history can still be read after the shutdown.
    CCriticalSectionLock lock(m_Lock);
    m_Calls.push_back("Shutdown");
    m_TerrainQueue.clear();
    m_Elements.clear();
}

void CRecording3DGraphics::OnTick()
{
    // Taken before the line is built, so tick, period and mark belong to the same moment.
    CTickLockScope scope(m_Timer, tlhViewTick);
    Record(StrPrintf("OnTick tick=%u period=%u mark=%u", m_Timer.GetCurrentTimeTick(), m_Timer.GetTickPeriod(),
                     m_Timer.GetLockHolder()));
}

void CRecording3DGraphics::MoveCamera(float x, float y, float z)
{
    CTickLockScope scope(m_Timer, tlhCameraMove);
    Record(StrPrintf("MoveCamera %.1f %.1f %.1f mark=%u", x, y, z, m_Timer.GetLockHolder()));
}

void CRecording3DGraphics::Render(float secondsSinceLastFrame)
{
    Record(StrPrintf("Render %.3f", secondsSinceLastFrame));
}

void CRecording3DGraphics::OnTerrainChanged(const CMapLocation& at)
{
    // Masking rounds down for negative coordinates too: with squares of 16, x = 31 gives 16 and x
    // = -1 gives -16, where a division would give 0.
    const CMapLocation square(at.Map, at.x & ~(_SIZE_OF_SQUARE_ - 1), at.y & ~(_SIZE_OF_SQUARE_ - 1));
    CCriticalSectionLock lock(m_Lock);
    // Only the last entry is compared, so a square returns to the queue once another one came
    // between.
    if (m_TerrainQueue.empty() || m_TerrainQueue.back() != square)
        m_TerrainQueue.push_back(square);
}

uint32_t CRecording3DGraphics::GetMaxFPS() const
{
    return m_Active.load() ? m_FrameRateLimit : m_UIFrameRate;
}

void CRecording3DGraphics::AddGraphicElement(CEngineElement& element)
{
    CCriticalSectionLock lock(m_Lock);
    m_Calls.push_back(StrPrintf("AddGraphicElement %I64X", element.GetUniqueID().Get64()));
    // An element entered twice is listed once, though both calls are recorded.
    if (std::find(m_Elements.begin(), m_Elements.end(), element.GetUniqueID()) == m_Elements.end())
        m_Elements.push_back(element.GetUniqueID());
}

void CRecording3DGraphics::RemoveGraphicElement(CEngineElement& element)
{
    CCriticalSectionLock lock(m_Lock);
    m_Calls.push_back(StrPrintf("RemoveGraphicElement %I64X", element.GetUniqueID().Get64()));
    m_Elements.erase(std::remove(m_Elements.begin(), m_Elements.end(), element.GetUniqueID()), m_Elements.end());
}

void CRecording3DGraphics::UpdateElementAnimations()
{
    Record("UpdateElementAnimations");
}

std::vector<std::string> CRecording3DGraphics::GetCalls() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_Calls;
}

std::vector<CMapLocation> CRecording3DGraphics::GetQueuedTerrainSquares() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_TerrainQueue;
}

std::vector<TUniqueID> CRecording3DGraphics::GetElements() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_Elements;
}
