/*
 * Discards what is sent, so Start takes even a null sink; null messages fail.
 */
#include "wirebus/transport/CNullTransport.h"
#include "wirebus/CMsg.h"

bool CNullTransport::Start(CTransportSink* sink)
{
    (void)sink;
    return true;
}

bool CNullTransport::Send(CMsg* msg, uint32_t word)
{
    (void)word;
    CMsg_delete(msg);
    return msg != nullptr;
}
