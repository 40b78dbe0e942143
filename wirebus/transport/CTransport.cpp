/*
 * Fallbacks for a sink or transport that does not handle control frames: the frame is logged with
 * its size, dropped, and refused with false.
 */
#include "wirebus/transport/CTransport.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

bool CTransportSink::OnControlFrame(const uint8_t* payload, size_t size)
{
    (void)payload;
    LogRecoverable(lmComm, "Dropped a control frame of %u bytes: nothing here takes one\n",
                   static_cast<uint32_t>(size));
    return false;
}

bool CTransport::SendControl(std::vector<uint8_t> frame)
{
    // GetName is virtual, so the log names the concrete transport.
    GLog(lmComm, lsSevere, "The %s transport carries no control frames (%u bytes dropped)\n", GetName(),
         static_cast<uint32_t>(frame.size()));
    return false;
}
