#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>
#include "platform/threads/CCriticalSection.h"
#include "wirebus/WirebusExport.h"
#include "wirebus/transport/CTransport.h"

// A sent message as the loopback saw it: the 41-byte header image and the body (bytes 0-3
// and 11-14 zero, as on the wire), and the word given to CMsg_Send.
struct TCapturedMsg
{
    uint32_t m_Word = 0;
    std::vector<uint8_t> m_Image;

    uint16_t GetType() const;
    uint32_t GetSerial() const;
    uint16_t GetDataLen() const;
    uint64_t GetElementID() const;
    std::vector<uint8_t> GetBody() const;
};

// In-process transport for tests and benchmarks. Inject puts a message on the inbound
// queue as if it had arrived (through the same frame validation as TCP); sent messages are
// captured (copies) and, when reflecting, come back in through that validation too. Any
// thread; m_Lock guards the captured list and the frame buffer.
class WIREBUS_API CLoopbackTransport final : public CTransport
{
public:
    const char* GetName() const override { return "loopback"; }
    [[nodiscard]] bool Start(CTransportSink* sink) override;
    void Stop() override;
    bool Send(CMsg* msg, uint32_t word) override;
    bool Flush(uint32_t) override { return true; }
    uint32_t GetBacklog() const override { return 0; }
    bool Poll() override { return !m_Lost.load(); }

    // A frame with the given header fields and body. False when it was dropped (logged) or
    // the transport has not started.
    bool Inject(uint32_t serial, uint64_t source, uint64_t target, uint16_t id, const uint8_t* body, size_t size,
                uint32_t seq = 0);
    // Raw payload (header bytes 4-40 and body), for malformed frames.
    bool InjectPayload(const uint8_t* payload, size_t size);
    // Payloads handed on as the frames of one socket read. False when any was dropped.
    bool InjectRead(const std::vector<std::vector<uint8_t>>& payloads);
    // The payload Inject sends.
    static std::vector<uint8_t> MakePayload(uint32_t serial, uint64_t source, uint64_t target, uint16_t id,
                                            const uint8_t* body, size_t size, uint32_t seq = 0);
    // Reports a lost connection to the sink (once).
    void LoseConnection();

    std::vector<TCapturedMsg> Captured() const;
    void ClearCaptured();
    void SetCapture(bool capture) { m_Capture.store(capture); }
    void SetReflect(bool reflect) { m_Reflect.store(reflect); }
    uint64_t GetSentCount() const { return m_Sent.load(); }

private:
    std::atomic<CTransportSink*> m_Sink{nullptr};  // not owned
    std::atomic<bool> m_Capture{true};
    std::atomic<bool> m_Reflect{false};
    std::atomic<bool> m_Lost{false};
    std::atomic<uint64_t> m_Sent{0};
    mutable CCriticalSection m_Lock;
    std::vector<TCapturedMsg> m_Captured;  // guarded by m_Lock
    std::vector<uint8_t> m_Frame;          // guarded by m_Lock
};
