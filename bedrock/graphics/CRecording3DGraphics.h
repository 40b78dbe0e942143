#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"
#include "bedrock/graphics/C3DGraphicsServices.h"
#include "bedrock/map/CMapLocation.h"
#include "platform/threads/CCriticalSection.h"

class CLowLevelTimer;

// A 3D view for tests and windowless roles: keeps every call as a line, the terrain squares
// queued for rebuilding and the entered elements, and reads game state under the tick lock
// with the view's marks as the real view does. Any thread; m_Lock guards the records.
class BEDROCK_API CRecording3DGraphics : public C3DGraphicsServices
{
public:
    // `timer` (not owned) is the one whose tick lock OnTick and MoveCamera take. The frame
    // rates come from section "General" of `gfxIni`, read once here.
    explicit CRecording3DGraphics(CLowLevelTimer& timer, const char* gfxIni = "../DataFiles/Gfx.ini");

    bool Init(void* mainWindow) override;
    void Shutdown() override;
    void OnTick() override;
    void Render(float secondsSinceLastFrame) override;
    void OnTerrainChanged(const CMapLocation& at) override;
    uint32_t GetMaxFPS() const override;
    void SetActive(bool active) override { m_Active.store(active); }
    void AddGraphicElement(CEngineElement& element) override;
    void RemoveGraphicElement(CEngineElement& element) override;
    void UpdateElementAnimations() override;
    void MoveCamera(float x, float y, float z) override;

    // Init fails while the device is unavailable.
    void SetDeviceAvailable(bool available) { m_DeviceAvailable.store(available); }
    std::vector<std::string> GetCalls() const;
    std::vector<CMapLocation> GetQueuedTerrainSquares() const;
    std::vector<TUniqueID> GetElements() const;

private:
    void Record(std::string line);

    CLowLevelTimer& m_Timer;
    uint32_t m_FrameRateLimit;
    uint32_t m_UIFrameRate;
    std::atomic<bool> m_Active{false};
    std::atomic<bool> m_DeviceAvailable{true};
    mutable CCriticalSection m_Lock;
    std::vector<std::string> m_Calls;          // guarded by m_Lock
    std::vector<CMapLocation> m_TerrainQueue;  // guarded by m_Lock
    std::vector<TUniqueID> m_Elements;         // guarded by m_Lock
};
