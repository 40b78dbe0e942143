#pragma once
#include <cstdint>
#include <vector>
#include "bedrock/BedrockExport.h"

class CALSentence;
class CHighLevelElement;

// Group moves of the interface's selection: the leader is ordered by the caller, and the
// other elements of the group are given the same sentence so they go with it. Called on
// the interface thread; each follower's lock is taken around its order.
class BEDROCK_API FormationService
{
public:
    // With `queue` (Shift held) the sentence joins each follower's order queue, else it
    // replaces the queue and the follower decides on it at once. The leader and null
    // entries are skipped. Returns how many followers took the order.
    static int32_t MoveGroup(const CALSentence& sentence, const std::vector<CHighLevelElement*>& followers,
                             const CHighLevelElement* leader, bool queue);
};
