#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/map/CRevPosHT.h"

// The spatial hash that answers area queries, with the parent level and zoom step start-up
// gives it. The occupancy bits and the queries arrive with their own work; this form keeps
// the shape and the switches start-up sets. Built and deleted by the engine globals object.
class BEDROCK_API CRevPosHTQueries : public CRevPosHT
{
public:
    CRevPosHTQueries(uint32_t poolSize, uint32_t logHashSize, CRevPosHTQueries* parent, uint32_t zoomStep,
                     uint32_t squareSize);
    ~CRevPosHTQueries() override;

    uint32_t GetPoolSize() const { return m_PoolSize; }
    uint32_t GetLogHashSize() const { return m_LogHashSize; }
    CRevPosHTQueries* GetParent() const { return m_Parent; }
    uint32_t GetZoomStep() const { return m_ZoomStep; }
    bool AreSquaresInitialised() const { return GetSizeOfSquareDataTable() != 0; }

    // Tick callback form of ValidateActiveList (parameter: the level).
    static void ValidateActiveListCallback(void* level, uint32_t tick);

    bool m_SendConsistencyToClients = false;

private:
    uint32_t m_PoolSize;
    uint32_t m_LogHashSize;
    CRevPosHTQueries* m_Parent;                // not owned
    uint32_t m_ZoomStep;
};
