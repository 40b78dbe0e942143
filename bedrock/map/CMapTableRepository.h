#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/map/TMapTables.h"

// The 16 x 16 terrain pattern of a terrain-modifier prototype, keyed by (a, b) (its type and
// subtype). Owned by the repository; its address stays valid until the repository goes.
struct TTerrainModificationRecord
{
    uint8_t m_Data[256] = {};
    uint32_t m_A = 0;
    uint32_t m_B = 0;
};

// The terrain tables maps price movement with (member 21): two tables of 256 cost rows, 16
// classes and two constants, read once at start-up; maps point into them, so they never move.
// File faults are logged and leave impassable defaults. Read-only after ReadTables; the
// terrain-modification records are guarded by their own lock.
class BEDROCK_API CMapTableRepository
{
public:
    static constexpr int32_t c_NumOfTables = 2;
    static constexpr int32_t MAP_TABLE_VERSION = 2;
    static constexpr uint32_t c_NumOfModificationBuckets = 512;
    static constexpr const char* c_MapIni = "../DataFiles/Core/Map.ini";

    CMapTableRepository();
    virtual ~CMapTableRepository();
    CMapTableRepository(const CMapTableRepository&) = delete;
    CMapTableRepository& operator=(const CMapTableRepository&) = delete;

    // Reads table 1, then table 0, through the core object's configuration. True when both
    // came from their files without a fault; otherwise the faulty parts hold defaults (each
    // fault logged once) and the repository is still usable.
    [[nodiscard]] bool ReadTables();
    bool HasReadTables() const { return m_TablesRead; }

    // The record with keys (a, b), or null.
    virtual TTerrainModificationRecord* FindTerrainModification(uint32_t a, uint32_t b);  // 0
    // The record with keys (a, b), made (zero data) when there is none yet.
    virtual TTerrainModificationRecord* GetTerrainModification(uint32_t a, uint32_t b);  // 1

    // Table look-ups; a table number other than 0 or 1 is refused (null, or 0 for the
    // constants) with a log line.
    const TMovementCostTable* GetCostTable(int32_t table) const;
    const TTerrainEquivalenceTable* GetEquivalenceTable(int32_t table) const;
    int32_t GetFlyCost(int32_t table) const;
    int32_t GetChangingHeightCost(int32_t table) const;

private:
    // Reads one table; false (and the fault logged) when any part fell back to a default.
    bool ReadTable(int32_t table);
    bool ReadTableFile(int32_t table, const char* fileName);
    bool ReadTerrainEntries(int32_t table, const char* fileName);
    bool ReadConstants(int32_t table, const char* fileName);
    // Every row impassable, no class with a first type, fly cost impassable, no climb cost.
    void SetDefaultTable(int32_t table);
    // Types 64 to 255 from types 0 to 63.
    void DeriveUpperBlocks(int32_t table);
    static bool IsValidTable(int32_t table);
    static uint32_t BucketOf(uint32_t a, uint32_t b) { return (b + 31u * a) & (c_NumOfModificationBuckets - 1); }

    // Kept in this order: maps point at the tables.
    TMovementCostTable m_CostTables[c_NumOfTables];
    TTerrainEquivalenceTable m_EquivalenceTables[c_NumOfTables];
    int32_t m_FlyCost[c_NumOfTables] = {};
    int32_t m_ChangingHeightCost[c_NumOfTables] = {};

    bool m_TablesRead = false;
    std::mutex m_ModificationLock;  // guards the buckets
    std::vector<std::vector<std::unique_ptr<TTerrainModificationRecord>>> m_ModificationBuckets;
};
