#pragma once
#include <cstddef>
#include <cstdint>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/identity/TUniqueID.h"
#include "bedrock/map/CMapLocation.h"
#include "bedrock/messages/MsgHelpers.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CMsg.h"

// What the unit's message handlers and senders share: reading ids and locations out of a
// body that was checked to hold them, and opening a command of the unit.
namespace UnitMsgBodies
{
inline constexpr uint8_t c_WalkStepsMask = 0x0F;
inline constexpr uint8_t c_UserWalkSteps = 6;
inline constexpr size_t c_AbsLocationSize = 16;

// The body must hold `needed` bytes; a shorter one is a "Recoverable error." line.
inline bool HoldsBody(const CMsg& msg, size_t needed, const TUniqueID& self)
{
    if (msg.GetDataLen() >= needed)
        return true;
    LogRecoverable(lmContent8, "unit message %d to %I64X has a body of %d bytes, needs %d; dropped\n",
                   static_cast<int32_t>(msg.GetType()), self, static_cast<int32_t>(msg.GetDataLen()),
                   static_cast<int32_t>(needed));
    return false;
}

inline TUniqueID BodyId(const CMsg& msg, size_t at)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    uint32_t low = 0, high = 0;
    if (!reader.Seek(at) || !reader.ReadU32(low) || !reader.ReadU32(high))
        return NullElementID;
    return TUniqueID::FromParts(low, static_cast<uint8_t>(high));
}

// The id as BodyId reads it back.
inline bool WriteBodyId(CByteWriter& writer, const TUniqueID& id)
{
    return writer.WriteU32(id.GetLowPart()) && writer.WriteU32(id.GetHighPart());
}

inline CEngineElement* FindById(const TUniqueID& id)
{
    CIDToPointerConverter* table = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    return table && id != NullElementID ? table->FindElement(id) : nullptr;
}

// An absolute location (map id, x, y) at `at`; the map is null when it is not known here.
inline CMapLocation BodyLocation(const CMsg& msg, size_t at, TUniqueID* mapId = nullptr)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    int32_t x = 0, y = 0;
    (void)reader.Seek(at + 8);
    (void)reader.ReadI32(x);
    (void)reader.ReadI32(y);
    const TUniqueID id = BodyId(msg, at);
    if (mapId)
        *mapId = id;
    return CMapLocation(ElementCast<CMapLocatedElement>(FindById(id)), x, y);
}

inline uint32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? static_cast<uint32_t>(timer->GetCurrentTimeTick()) : 0;
}

inline CMsg* NewUnitCommand(uint16_t id, uint16_t body, const TUniqueID& self)
{
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + body, id, 1);
    if (msg)
        SetTargetElementID(*CheckNullElementID(msg), self);
    return msg;
}
}  // namespace UnitMsgBodies
