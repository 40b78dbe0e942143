/*
 * Moves the machine fields between a message body and the record. Both directions seek to the id,
 * run through the three 32-bit fields and seek once more to the genome byte, and the first failing
 * step stops the rest. Writing settles the body length first.
 */
#include "bedrock/ai/CTranferAIMAchineMsg.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CMsg.h"

bool CTranferAIMAchineMsg::Read(const CMsg& msg)
{
    if (msg.GetDataLen() < c_BodySize)
        return false;
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    // Decoding goes into a local copy, so a failed read leaves this object unchanged.
    CTranferAIMAchineMsg read;
    bool ok = reader.Seek(c_OffUniqueID) && ReadUniqueID(reader, read.m_UniqueID);
    ok = ok && reader.ReadI32(read.m_AIMachineType) && reader.ReadI32(read.m_OrderImportance) &&
         reader.ReadI32(read.m_TargetAction);
    // The integers end at 52, so the seek passes over the 24 variant bytes to 76.
    ok = ok && reader.Seek(c_OffGenomeValue) && reader.ReadU8(read.m_GenomeValue);
    if (!ok)
        return false;
    *this = read;
    return true;
}

bool CTranferAIMAchineMsg::SetBodyLength(CMsg& msg)
{
    if (msg.GetDataLen() == c_BodySize)
        return true;
    // Only a variable-size message with room for 77 bytes can be resized.
    if (!msg.IsVariableSize() || msg.GetMaxDataLen() < c_BodySize)
    {
        GLog(lmAI, lsSevere, "Message %d cannot carry a machine (body %d, room %d)\n", msg.GetType(),
             msg.GetDataLen(), msg.GetMaxDataLen());
        return false;
    }
    msg.SetDataLen(c_BodySize);
    return true;
}

bool CTranferAIMAchineMsg::Write(CMsg& msg) const
{
    if (!SetBodyLength(msg))
        return false;
    CByteWriter writer(msg.GetBody(), msg.GetDataLen());
    bool ok = writer.Seek(c_OffUniqueID) && WriteUniqueID(writer, m_UniqueID);
    ok = ok && writer.WriteI32(m_AIMachineType) && writer.WriteI32(m_OrderImportance) &&
         writer.WriteI32(m_TargetAction);
    return ok && writer.Seek(c_OffGenomeValue) && writer.WriteU8(m_GenomeValue);
}
