#pragma once
#include <atomic>
#include <cstdint>
#include "bedrock/BedrockExport.h"

struct CMapLocation;

// The graphics core (member 30, client role only): the registered views and the
// "GraphicsThread" that drives them. Operation 2 stops that thread; this form has no views
// and no thread yet, so stopping only records it. Owned by the engine globals object.
class BEDROCK_API CGraphicCore
{
public:
    CGraphicCore();
    virtual ~CGraphicCore();
    CGraphicCore(const CGraphicCore&) = delete;
    CGraphicCore& operator=(const CGraphicCore&) = delete;

    virtual bool StartGraphicsThread();                                        // 0
    virtual bool IsGraphicsThreadRunning() const;                              // 1
    virtual void StopGraphicsThread();                                         // 2
    // Terrain at a cell changed (terrain modifiers, maps, places): every view would rebuild
    // the square holding it. Any thread. With no views yet, only counted.
    virtual void TerrainChanged(const CMapLocation& where);                    // 3
    uint32_t GetTerrainChangedCount() const { return m_TerrainChanges.load(std::memory_order_relaxed); }

private:
    bool m_ThreadRunning = false;
    std::atomic<uint32_t> m_TerrainChanges{0};
};
