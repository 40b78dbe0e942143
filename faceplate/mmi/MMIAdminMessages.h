#pragma once
#include <cstdint>
#include "bedrock/identity/TUniqueID.h"

class CByteWriter;
class CMsg;

// The admin keys' messages, built field by field and addressed; the caller sends them.
// Each is null (one log line from the allocator) without a communication object.
namespace MMIAdminMessages
{
inline constexpr uint16_t c_ClusterBackupMsg = 44;
inline constexpr uint16_t c_RequestMsg = 30;
inline constexpr uint16_t c_SetPositionMsg = 25;
inline constexpr uint16_t c_AITransferStatesMsg = 131;
inline constexpr uint32_t c_ClusterBackupBody = 14;
inline constexpr uint32_t c_RequestBody = 24;
inline constexpr uint32_t c_SetPositionBody = 26;
inline constexpr uint32_t c_AITransferStatesBody = 117;
inline constexpr int32_t c_RequestPlayerKind = 3;

// The pieces every interface-built message uses: a zeroed body of `body` bytes addressed to
// `target`; an id in the wire's short form (low part, then the high part widened to 32
// bits); the message, or null (and freed) when the writer ran past its body.
CMsg* NewMessage(uint16_t id, uint32_t body, const TUniqueID& target);
bool WriteShortID(CByteWriter& writer, const TUniqueID& id);
CMsg* Finished(CMsg* msg, const CByteWriter& writer);

// Back-up of the cluster, to the server element.
CMsg* BuildClusterBackup(const TUniqueID& server);
// The server is asked for player `player`; to the null element.
CMsg* BuildPlayerRequest(const TUniqueID& player);
// The admin's eye `child` moves to (map, x, y); to the admin player `player`.
CMsg* BuildSetPosition(const TUniqueID& player, const TUniqueID& child, const TUniqueID& map, int32_t x,
                       int32_t y);
// The AI machine states of `element` are asked for; to the admin player `player`.
CMsg* BuildAIStatesRequest(const TUniqueID& player, const TUniqueID& controller, const TUniqueID& element);
}  // namespace MMIAdminMessages
