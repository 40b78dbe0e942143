#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"

class CByteReader;
class CMsgRegistry;
struct TBackupSubSystem;

// What one pass over a "Prototype" back-up gave.
struct TPrototypeBackupResult
{
    uint32_t m_Applied = 0;      // records handed to their prototype elements
    uint32_t m_Skipped = 0;      // records refused (wrong type, data length beyond the record)
    uint32_t m_Checksum = 0;     // over the applied records' bytes from the type word on
};

// Size of one record of the "Prototype" back-up: the wire header (type word to target id,
// 24 bytes) and the largest registered Create Prototype body, so no registered layer is cut.
BEDROCK_API uint32_t GetPrototypeRecordSize(const CMsgRegistry& registry);

// The reader of the "Prototype" back-up: each record becomes a Create Prototype message that
// its target element (main element-ID table) handles under its lock. A tail shorter than a
// record is ignored. The checksum goes to core object member 36 and one line is logged.
// Runs where the back-up system reads its files; takes each element's lock in turn.
BEDROCK_API bool ReadPrototypeBackup(CByteReader& stream, TPrototypeBackupResult* result);

// The "Prototype" subsystem's Read: the rest of the record's file (from byte 12) through
// ReadPrototypeBackup. A read error before the end of the file stops the process.
BEDROCK_API bool ReadPrototypeBackupRecord(TBackupSubSystem& record);
