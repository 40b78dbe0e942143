#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"

// The spatial hash of map squares as the engine's start-up builds it: a square pool of a
// given size, a hash of 2^logSize chains, an optional parent level and a zoom step.
// This form keeps the shape and the switches start-up sets; squares, queries and
// membership arrive with the map work. Built and deleted by the engine globals object.
class BEDROCK_API CRevPosHTQueries
{
public:
    CRevPosHTQueries(uint32_t poolSize, uint32_t logHashSize, CRevPosHTQueries* parent, uint32_t zoomStep,
                     uint32_t squareSize);
    virtual ~CRevPosHTQueries();
    CRevPosHTQueries(const CRevPosHTQueries&) = delete;
    CRevPosHTQueries& operator=(const CRevPosHTQueries&) = delete;

    // First virtual operation: the pool check that a debug tick callback runs.
    virtual void ValidateActiveList();                                         // 0
    // False when the pool cannot be set up (an unusable size).
    [[nodiscard]] virtual bool InitSquares();

    uint32_t GetPoolSize() const { return m_PoolSize; }
    uint32_t GetLogHashSize() const { return m_LogHashSize; }
    CRevPosHTQueries* GetParent() const { return m_Parent; }
    uint32_t GetZoomStep() const { return m_ZoomStep; }
    uint32_t GetSquareSize() const { return m_SquareSize; }
    bool AreSquaresInitialised() const { return m_SquaresInitialised; }

    // Tick callback form of ValidateActiveList (parameter: the level).
    static void ValidateActiveListCallback(void* level, uint32_t tick);

    uint32_t m_CurrentTick = 0;
    bool m_SendConsistencyToClients = false;
    int32_t m_DebugLevel = 0;

private:
    uint32_t m_PoolSize;
    uint32_t m_LogHashSize;
    CRevPosHTQueries* m_Parent;                // not owned
    uint32_t m_ZoomStep;
    uint32_t m_SquareSize;
    bool m_SquaresInitialised = false;
};
