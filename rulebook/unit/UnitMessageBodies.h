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
#include "bedrock/messages/MsgReaders.h"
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

// The id as BodyId reads it back.
inline bool WriteBodyId(CByteWriter& writer, const TUniqueID& id)
{
    return writer.WriteU32(id.GetLowPart()) && writer.WriteU32(id.GetHighPart());
}

// An absolute location (map id, x, y) at `at`; the map is null when it is not known here.
inline CMapLocation BodyLocation(const CMsg& msg, size_t at, TUniqueID* mapId = nullptr)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    int32_t x = 0, y = 0;
    (void)reader.Seek(at + 8);
    (void)reader.ReadI32(x);
    (void)reader.ReadI32(y);
    const TUniqueID id = ReadBodyIDParts(msg, at);
    if (mapId)
        *mapId = id;
    return CMapLocation(ElementCast<CMapLocatedElement>(FindElementByID(id)), x, y);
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
