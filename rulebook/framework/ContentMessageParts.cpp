/*
 * Finds the bytes a content layer owns inside Create Instance and Create Prototype messages, and
 * sets the final length of messages being built. Received messages are parsed and measured against
 * the data they carry, while built ones are loaded and measured against their whole room. Each
 * getter returns a pointer into the message's own body, so it is good only while that message
 * lives. The two length functions pass the message through, or return null once it has been given
 * up.
 */
#include "rulebook/framework/ContentMessageParts.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "wirebus/CMsg.h"

const uint8_t* GetContentInstancePart(const CMsg& msg, size_t offset, size_t size, const char* layer,
                                      const TUniqueID& element, size_t* es)
{
    TCreateInstanceBase part;
    if (!ParseElementMsg(msg, part, element))
        return nullptr;
    const size_t at = part.GetElementSpecificData() + offset;
    // The part may end exactly where the data ends: were the element-specific data to start at
    // 114, offset 18 and size 1 would need 133 bytes.
    if (at + size > msg.GetDataLen())
    {
        LogRecoverable(lmContent, "Create Instance for %I64X has a body of %d bytes, its %s part needs %d; dropped\n",
                       element, msg.GetDataLen(), layer, static_cast<int32_t>(at + size));
        return nullptr;
    }
    if (es)
        *es = part.GetElementSpecificData();
    return msg.GetBody() + at;
}

uint8_t* GetContentInstanceRoom(CMsg& msg, size_t offset, size_t size, const char* layer, const TUniqueID& element,
                                size_t* es)
{
    TCreateInstanceBase part;
    if (!LoadElementMsg(msg, part))
        return nullptr;
    const size_t at = part.GetElementSpecificData() + offset;
    if (at + size > msg.GetMaxDataLen())
    {
        GLog(lmContent, lsSevere, "Create Instance of %I64X has no room for its %s part\n", element, layer);
        return nullptr;
    }
    if (es)
        *es = part.GetElementSpecificData();
    return msg.GetBody() + at;
}

CMsg* WithElementMsgLength(CMsg* msg, size_t length)
{
    // A null message passes straight through, so the call can wrap a builder's result unchecked.
    if (msg && !SetElementMsgLength(*msg, length))
        return FinishElementMsg(msg, false, length);
    return msg;
}

uint8_t* GetContentPrototypePart(CMsg& msg, size_t offset, size_t size, bool received, const char* layer,
                                 const TUniqueID& element)
{
    TCreatePrototypeBase part;
    if (received ? !ParseElementMsg(msg, part, element) : !LoadElementMsg(msg, part))
        return nullptr;
    const size_t end = part.GetSize() + offset + size;
    if (received && end > msg.GetDataLen())
    {
        LogRecoverable(lmContent, "Create Prototype for %I64X has a body of %d bytes, its %s part needs %d; dropped\n",
                       element, msg.GetDataLen(), layer, static_cast<int32_t>(end));
        return nullptr;
    }
    if (!received && end > msg.GetMaxDataLen())
    {
        GLog(lmContent, lsSevere, "Create Prototype of %I64X has no room for its %s part\n", element, layer);
        return nullptr;
    }
    return msg.GetBody() + part.GetSize() + offset;
}

CMsg* WithInstanceLength(CMsg* msg, size_t end, const TUniqueID& element)
{
    if (!msg)
        return nullptr;
    // Size 0 asks only that the end lies within the room, which may be filled exactly.
    uint8_t* at = GetContentInstanceRoom(*msg, end, 0, "spare", element);
    if (!at)
        return FinishElementMsg(msg, false, 0);
    return WithElementMsgLength(msg, static_cast<size_t>(at - msg->GetBody()));
}
