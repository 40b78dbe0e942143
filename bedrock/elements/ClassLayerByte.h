#pragma once
#include <cstdint>
#include "wirebus/CMsg.h"

// A class layer without fields of its own still takes one byte of each element message; it
// writes nothing (the body is zero-filled). Returns `msg`.
inline CMsg* AddClassLayerByte(CMsg* msg)
{
    if (msg && msg->IsVariableSize() && msg->GetDataLen() < msg->GetMaxDataLen())
        msg->SetDataLen(static_cast<uint16_t>(msg->GetDataLen() + 1));
    return msg;
}
