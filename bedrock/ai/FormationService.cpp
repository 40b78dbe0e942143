/*
 * Gives one sentence to the followers of a group in turn and counts the acceptances, releasing
 * each follower's lock before taking the next.
 */
#include "bedrock/ai/FormationService.h"
#include "bedrock/ai/CALSentence.h"
#include "bedrock/ai/CBaseAIMachine.h"
#include "bedrock/elements/CHighLevelElement.h"

int32_t FormationService::MoveGroup(const CALSentence& sentence, const std::vector<CHighLevelElement*>& followers,
                                    const CHighLevelElement* leader, bool queue)
{
    int32_t taken = 0;
    for (CHighLevelElement* follower : followers)
    {
        if (!follower || follower == leader)
            continue;
        follower->Lock();
        const int32_t result = queue ? follower->InsertOrder(sentence) : follower->ReplaceOrder(sentence, true);
        follower->Unlock();
        // A refusal only lowers the count; the remaining followers still get the order.
        if (result == porAccepted)
            ++taken;
    }
    return taken;
}
