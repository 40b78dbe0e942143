/*
 * Frees the heap payload of a posted window message, choosing the type to delete from the message
 * number, so each case must match what the sender allocated. It must run once per message, since
 * the pointers stay in the parameters afterwards.
 */
#include "faceplate/mmi/MMIMessages.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "faceplate/mmi/MMIHtmlClient.h"
#include "wirebus/CMsg.h"

void FreeMMIPayload(uint32_t message, TWParam wParam, TLParam lParam)
{
    switch (message)
    {
    case mwmSoundEvent:
        delete reinterpret_cast<TMMISoundRecord*>(wParam);
        break;
    case mwmListenerPosition:
    case mwmTextBubble:
    case mwmLogText:
    case mwmCenterLocation:
        // The text bubble's record lives inside the payload.
        delete reinterpret_cast<TMMIPayload*>(wParam);
        break;
    // This message carries two allocations, one in each parameter.
    case mwmHttpReply:
        delete reinterpret_cast<std::string*>(wParam);
        delete reinterpret_cast<TMMIHtmlRequest*>(lParam);
        break;
    case mwmChat:
    case mwmAutoReply:
    case mwmChatSignal:
        if (wParam)
            CMsg_delete(reinterpret_cast<CMsg*>(wParam));
        break;
    default:
        break;
    }
}
