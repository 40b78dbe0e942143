#pragma once
#include <cstdint>
#include "wirebus/CMsg.h"

// The element messages of the small player classes carry one byte more than the player's:
// their class layer, which writes nothing (the body is zero-filled). Returns `msg`.
inline CMsg* AddPlayerClassByte(CMsg* msg)
{
    if (msg && msg->IsVariableSize() && msg->GetDataLen() < msg->GetMaxDataLen())
        msg->SetDataLen(static_cast<uint16_t>(msg->GetDataLen() + 1));
    return msg;
}
