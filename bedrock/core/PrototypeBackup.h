#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"

class CByteReader;
struct TBackupSubSystem;

// What one pass over a "Prototype" back-up gave.
struct TPrototypeBackupResult
{
    uint32_t m_Applied = 0;   // records handed to their prototype elements
    uint32_t m_Skipped = 0;   // records refused (wrong type, data length beyond the record)
    uint32_t m_Checksum = 0;  // over the applied records' bytes from the type word on
};

// Size of one record of the "Prototype" back-up as the engine registers it: the wire header
// (type word to target id, 24 bytes) and the data of an empty Create Prototype message of
// 104 bytes (63), so files of that layout read back record for record.
BEDROCK_API uint32_t GetPrototypeRecordSize();

// The reader of the "Prototype" back-up, in records of `recordSize` bytes: each becomes a
// Create Prototype message that its target element (main element-ID table) handles under
// its lock; one whose data does not fit the record is refused with a line. A tail shorter
// than a record is ignored. The checksum goes to core object member 36 and one line is
// logged. Runs where the back-up system reads its files; takes each element's lock in turn.
BEDROCK_API bool ReadPrototypeBackup(CByteReader& stream, uint32_t recordSize, TPrototypeBackupResult* result);

// The "Prototype" subsystem's Read: the rest of the record's file (from byte 12) through
// ReadPrototypeBackup. A read error before the end of the file stops the process.
BEDROCK_API bool ReadPrototypeBackupRecord(TBackupSubSystem& record);
