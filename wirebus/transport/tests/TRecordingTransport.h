#pragma once
#include <cstdint>
#include <vector>
#include "wirebus/CMsg.h"
#include "wirebus/transport/CTransport.h"

// What went out: type, target, body and the word given with it.
struct TSentMsg
{
    uint16_t m_Type = 0;
    uint64_t m_Target = 0;
    std::vector<uint8_t> m_Body;
    uint32_t m_Word = 0;
};

// A transport for tests that keeps every message sent, in order, in a list the test owns, and
// frees the message as a real transport would. Everything else succeeds at once.
class TRecordingTransport final : public CTransport
{
public:
    explicit TRecordingTransport(std::vector<TSentMsg>& sent) : m_Sent(sent) {}
    const char* GetName() const override { return "recording"; }
    bool Start(CTransportSink*) override { return true; }
    void Stop() override {}
    bool Send(CMsg* msg, uint32_t word) override
    {
        m_Sent.push_back({msg->GetType(), msg->GetElementID(),
                          std::vector<uint8_t>(msg->GetBody(), msg->GetBody() + msg->GetDataLen()), word});
        CMsg_delete(msg);
        return true;
    }
    bool Flush(uint32_t) override { return true; }
    uint32_t GetBacklog() const override { return 0; }
    bool Poll() override { return true; }

private:
    std::vector<TSentMsg>& m_Sent;  // not owned
};
