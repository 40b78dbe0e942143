/*
 * Packs a store change into a wire message: it refuses too many cells, allocates the message,
 * writes the fixed part and the cells in order, and sets the length actually used. The caller gets
 * the finished message or null.
 */
#include "faceplate/mmi/CUpdateStoreMsg.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CMsg.h"

CMsg* CUpdateStoreMsg::Build(const TUniqueID& actor, const TUniqueID& store, int32_t transfer,
                             const std::vector<TCell>& cells)
{
    if (cells.size() > c_MaxCells)
    {
        GLog(lmMMI, lsSevere, "Store update with %d cells refused: the message holds %d\n", int32_t(cells.size()),
             int32_t(c_MaxCells));
        return nullptr;
    }
    CMsg* msg = CMsg_new(c_Size, c_Type, 1);
    if (!msg)
        return nullptr;
    msg->SetElementID(actor.Get64());
    CByteWriter writer(msg->GetBody(), c_BodySize);
    bool written = writer.WriteU32(store.GetLowPart()) && writer.WriteU32(store.GetHighPart()) &&
                   writer.WriteI32(transfer) && writer.WriteU8(uint8_t(cells.size()));
    for (const TCell& cell : cells)
        written = written && writer.WriteU8(cell.m_Cell) && writer.WriteU8(cell.m_Type) &&
                  writer.WriteU16(cell.m_Sell) && writer.WriteU16(cell.m_Buy);
    // One failed write stops the later ones, and the half-filled message is deleted here.
    if (!written)
    {
        CMsg_delete(msg);
        return nullptr;
    }
    // Three cells give 13 + 3 * 6 = 31 bytes; ten fill the body's 73.
    msg->SetDataLen(uint16_t(c_FixedBody + c_CellBytes * cells.size()));
    return msg;
}
