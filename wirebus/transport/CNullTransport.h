#pragma once
#include "wirebus/WirebusExport.h"
#include "wirebus/transport/CTransport.h"

// No communication at all (the role without a server): every sent message is freed at
// once, nothing ever arrives, and it never fails. Stateless; any thread.
class WIREBUS_API CNullTransport final : public CTransport
{
public:
    const char* GetName() const override { return "null"; }
    [[nodiscard]] bool Start(CTransportSink* sink) override;
    void Stop() override {}
    bool Send(CMsg* msg, uint32_t word) override;
    bool Flush(uint32_t) override { return true; }
    uint32_t GetBacklog() const override { return 0; }
    bool Poll() override { return true; }
};
