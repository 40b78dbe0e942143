/*
 * Replays a prototype back-up into the live elements: the file is read whole, cut into fixed-size
 * records, and each accepted record is handled by its target element as if it had arrived as a
 * message. One message and one record buffer serve the whole pass. The target elements must be in
 * the ID table beforehand, since nothing here creates them. The checksum is left in the core
 * globals even when the caller wants no counts.
 */
#include "bedrock/core/PrototypeBackup.h"
#include <algorithm>
#include <vector>
#include "bedrock/core/CBackUpSystem.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CLowLevelElement.h"
#include "groundwork/checksum/Checksum.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/CMsgRegistry.h"

namespace
{
constexpr uint16_t c_CreatePrototypeType = 18;
constexpr uint32_t c_CreatePrototypeTotalSize = 104;
// Header bytes 17 to 40 travel with every record.
constexpr uint32_t c_RecordHeaderSize = CMsg::c_HeaderSize - CMsg::c_OffTypeWord;

// Builds the value byte by byte, independent of host byte order and alignment: bytes 0x12, 0x00
// give 18.
uint16_t Le16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}
}  // namespace

uint32_t GetPrototypeRecordSize()
{
    // 24 header bytes plus 104 - 41 = 63 data bytes make 87.
    return c_RecordHeaderSize + (c_CreatePrototypeTotalSize - CMsg::c_HeaderSize);
}

bool ReadPrototypeBackup(CByteReader& stream, uint32_t recordSize, TPrototypeBackupResult* result)
{
    QV_ASSERT(CoreGlobals && CoreGlobals->m_IDToPointerConverter, lmCore);
    QV_ASSERT_TEXT(recordSize >= c_RecordHeaderSize, "Data->ChunkSize>=24", lmCore);
    // The check above keeps this unsigned subtraction from wrapping. A record of 87 bytes leaves
    // 63 for data.
    const uint32_t maxDataLen = recordSize - c_RecordHeaderSize;
    // Reused and overwritten for every record and deleted after the loop, so a handler must not
    // keep a pointer to it.
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + maxDataLen, c_CreatePrototypeType, 1);
    QV_ASSERT_TEXT(msg, "Msg!=NULL", lmCore);
    TDSHandle checksum = nullptr;
    const bool created = DSCreate(&checksum);
    QV_ASSERT_TEXT(created, "DSCreate", lmCore);
    DSBegin(checksum);

    TPrototypeBackupResult counts;
    std::vector<uint8_t> record(recordSize);
    // Two records of 87 bytes and a tail of 10 give two passes. An empty file gives none, but the
    // checksum and the log line still follow.
    while (stream.GetRemaining() >= recordSize)
    {
        QV_ASSERT_TEXT(stream.ReadBytes(record.data(), recordSize), "Prototype Loading Failed", lmCore);
        const uint16_t typeWord = Le16(&record[0]);
        const uint16_t dataLen = Le16(&record[CMsg::c_OffDataLen - CMsg::c_OffTypeWord]);
        // Only the type bits of the word are compared. The length check must come before the copy
        // below, which writes 24 + dataLen bytes into an image with room for 24 + maxDataLen.
        if ((typeWord & CMsg::c_TypeMask) != c_CreatePrototypeType || dataLen > maxDataLen)
        {
            LogRecoverable(lmCore, "Prototype back-up record %u of type %d with data length %d skipped (records of %u "
                                   "bytes)\n",
                           counts.m_Applied + counts.m_Skipped, typeWord & CMsg::c_TypeMask, dataLen, recordSize);
            ++counts.m_Skipped;
            continue;
        }
        // The record is the message image from the type word on; what follows the data is
        // cleared so a shorter record never sees the previous one's bytes.
        uint8_t* image = msg->GetImage() + CMsg::c_OffTypeWord;
        std::copy(record.begin(), record.begin() + c_RecordHeaderSize + dataLen, image);
        std::fill(image + c_RecordHeaderSize + dataLen, image + recordSize, uint8_t{0});
        // Covers the header part and the real data, not the cleared rest: a data length of 10 adds
        // 34 bytes.
        DSUpdate2(checksum, image, c_RecordHeaderSize + dataLen);

        const TUniqueID targetID = TUniqueID::From64(msg->GetElementID());
        CEngineElement* element = CoreGlobals->m_IDToPointerConverter->FindElement(targetID);
        // An unknown id is asserted on, while an element of a class that takes no messages only
        // costs its own record.
        QV_ASSERT_TEXT(element, "ElementPtr!=NULL", lmCore);
        CLowLevelElement* target = dynamic_cast<CLowLevelElement*>(element);
        if (!target)
        {
            LogRecoverable(lmCore, "Prototype back-up record for element %I64X that takes no messages\n",
                           msg->GetElementID());
            ++counts.m_Skipped;
            continue;
        }
        CElementLock held(*target);
        (void)target->HandleMessage(msg);
        held.Unlock();
        ++counts.m_Applied;
    }
    CMsg_delete(msg);
    counts.m_Checksum = DSOutPut(checksum);
    CoreGlobals->m_PrototypeChecksum = counts.m_Checksum;
    DSDestroy(&checksum);
    GLog(lmCore, lsDebug6, "Read %d Elements for backup system prototyps md=%X\n", counts.m_Applied,
         counts.m_Checksum);
    if (result)
        *result = counts;
    return true;
}

bool ReadPrototypeBackupRecord(TBackupSubSystem& record)
{
    std::vector<uint8_t> bytes;
    QV_ASSERT_TEXT(record.File.ReadToEnd(bytes), "Prototype Loading Failed", lmCore);
    CByteReader stream(bytes.data(), bytes.size());
    // The record length comes from the subsystem's registration and must be the one the file was
    // written with, or every record after the first is cut at the wrong place.
    return ReadPrototypeBackup(stream, record.ChunkSize, nullptr);
}
