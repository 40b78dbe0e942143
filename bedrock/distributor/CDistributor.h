#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"

class CMsg;

// Handler of one low-level message type: true when it consumed the message.
using TMsgHandler = bool (*)(CMsg* msg);

// Hands incoming messages on (core object member 5): a handler per low-level type 0 to
// 1022. Handlers are registered at start-up on the host thread, before the distributor's
// thread runs; the thread itself arrives with the message routing. Owned by the engine
// globals object.
class BEDROCK_API CDistributor
{
public:
    static constexpr uint32_t c_HandlerCount = 1023;

    CDistributor();
    virtual ~CDistributor();
    CDistributor(const CDistributor&) = delete;
    CDistributor& operator=(const CDistributor&) = delete;

    virtual bool Start();                                                     // 0
    virtual void Stop();                                                      // 1
    // The previous handler of the type; a type above 1022 is refused (null).
    virtual TMsgHandler RegisterHandler(uint32_t type, TMsgHandler handler);  // 2

    TMsgHandler GetHandler(uint32_t type) const { return type < c_HandlerCount ? m_Handlers[type] : nullptr; }
    bool IsRunning() const { return m_Running; }

private:
    TMsgHandler m_Handlers[c_HandlerCount] = {};
    bool m_Running = false;
};
