/*
 * Applies a create-instance message to an element's thinking layer once the lower layer accepts
 * it, deriving the thinking state from element state and controller.
 */
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CHighLevelElement.h"
#include "bedrock/messages/ElementMessages.h"
#include "wirebus/CMsg.h"

bool CHighLevelElement::InitInstance(CMsg& msg)
{
    TCreateInstanceBase part;
    if (!CLowLevelElement::InitInstance(msg) || !ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    ApplyHighLevelInstancePart(part);
    return true;
}

void CHighLevelElement::ApplyHighLevelInstancePart(const TCreateInstanceBase& part)
{
    // The ticking and thinking steps of a state change, without the interface's notice.
    const TElementState state = static_cast<TElementState>(part.m_State);
    SetStateAndTicking(state);
    // Without core globals or active AI, the thinking state is left as it was, not reset.
    if (CoreGlobals && CoreGlobals->IsAIActive())
    {
        const CHighLevelElement* player = GetClientPlayer();
        // The player's own state gates its elements: at 0 they get eaitsNotThinking, at 2 or 3
        // they may think.
        if (state >= esThinking && IsControlledByClientPlayer() && player &&
            player->GetThinkingState() >= eaitsGuidedByUser)
            SetThinkingState(eaitsClientElement);
        else
            SetThinkingState(eaitsNotThinking);
    }
}
