#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "wirebus/WirebusExport.h"

class CMsg;
struct TInboundChain;

// Where a transport delivers what arrives: implemented by the communication object, which
// validates each frame against its registry. Called on the transport's own threads.
class WIREBUS_API CTransportSink
{
public:
    virtual ~CTransportSink() = default;
    // One frame's payload as it arrived: header bytes 4-40, then the body. False when the
    // frame was dropped (already logged).
    virtual bool OnFrame(const uint8_t* payload, size_t size) = 0;
    // A frame of one socket read: kept in `read` until the read is done. By default handed
    // on at once.
    virtual bool OnFrameOfRead(const uint8_t* payload, size_t size, TInboundChain& read)
    {
        (void)read;
        return OnFrame(payload, size);
    }
    // Every frame of one read has been given: what `read` gathered is handed on together.
    virtual void OnReadDone(TInboundChain& read) { (void)read; }
    // Asked before every read: true when the receiver may read now. Otherwise it waits up to
    // `timeoutMs` for room and tells whether room came; the reader asks again after looking
    // at its stop flag, so TCP's flow control holds the peer back meanwhile.
    virtual bool WaitForRoom(uint32_t timeoutMs)
    {
        (void)timeoutMs;
        return true;
    }
    // The connection is gone for good: the disconnection message is queued.
    virtual void OnConnectionLost() = 0;
    // A control frame's payload (CControlFrame), never a message. False when it was dropped.
    virtual bool OnControlFrame(const uint8_t* payload, size_t size);
};

// A way to move messages: TCP to a server, nothing at all, or an in-process loopback.
// Owned by the communication object. Send may be called from any thread; Start and Stop by
// the owner only.
class WIREBUS_API CTransport
{
public:
    virtual ~CTransport() = default;
    virtual const char* GetName() const = 0;
    // Begins moving messages; received ones go to `sink` (not owned, outlives Stop).
    [[nodiscard]] virtual bool Start(CTransportSink* sink) = 0;
    // Ends the threads; waiting outbound messages are freed unsent. A stopped transport may
    // be started again.
    virtual void Stop() = 0;
    // Stop without waiting for the peer to end its stream: after a refused login, where
    // nothing is left for the peer to read.
    virtual void Abort() { Stop(); }
    // Takes ownership of `msg`. False when it was dropped (logged).
    virtual bool Send(CMsg* msg, uint32_t word) = 0;
    // Waits until every message handed to Send has been written, at most timeoutMs.
    virtual bool Flush(uint32_t timeoutMs) = 0;
    // A whole control frame (length word included), written in order with the messages sent
    // before and after it. False when this transport carries none (logged).
    virtual bool SendControl(std::vector<uint8_t> frame);
    // Messages handed to Send and not yet written.
    virtual uint32_t GetBacklog() const = 0;
    // False once the transport has failed (connection refused or lost).
    virtual bool Poll() = 0;
    // Where it connects, for messages to the user ("address:port"); empty when it has no peer.
    virtual std::string GetPeerName() const { return std::string(); }
};
