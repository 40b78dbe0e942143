#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include "bedrock/BedrockExport.h"

class CIDToPointerConverter;
class CInboundQueue;
class CLowLevelTimer;
class CMsg;
class CThread;

// Handler of one low-level message type: true when it consumed the message.
using TMsgHandler = bool (*)(CMsg* msg);
// Takes a message for an element that cannot have it yet; owns it from then on.
using TDummyPush = void (*)(void* dummy, CMsg* msg);

// What the distributor reads from and hands to. A null field is taken from the core object
// (and the engine's dummy collection) when the distributor starts; tests give their own.
struct TDistributorServices
{
    CInboundQueue* m_Inbound = nullptr;  // the communication object's
    CLowLevelTimer* m_Timer = nullptr;
    CIDToPointerConverter* m_IDTable = nullptr;
    TDummyPush m_PushToDummy = nullptr;
    void* m_Dummy = nullptr;
};

// Hands incoming messages on (core object member 5) on its thread
// "IncommingMsgProcessorThread": a handler per low-level type, the timer-halt message, else
// the target element's queue under that element's lock, or the dummy collection for an
// element that cannot take it yet. Handlers are registered at start-up; Start and Stop come
// from the host thread. Owned by the engine globals object.
class BEDROCK_API CDistributor
{
public:
    static constexpr uint32_t c_HandlerCount = 1024;  // every 10-bit type
    static constexpr const char* c_ThreadName = "IncommingMsgProcessorThread";
    // From this many ID-table buckets on (a slot array of 1 MiB) the thread loads what the
    // next messages need while it routes one.
    static constexpr uint32_t c_LookAheadBuckets = 32000;

    CDistributor();
    virtual ~CDistributor();  // stops the thread
    CDistributor(const CDistributor&) = delete;
    CDistributor& operator=(const CDistributor&) = delete;

    // Creates the thread; false when it could not be created (or a service is missing).
    virtual bool Start();  // 0
    // Wakes the thread and waits for its end; the message in hand is finished first.
    virtual void Stop();  // 1
    // The previous handler of the type; a type above 1023 is refused (null).
    virtual TMsgHandler RegisterHandler(uint32_t type, TMsgHandler handler);  // 2

    // Before Start.
    void SetServices(const TDistributorServices& services) { m_Services = services; }
    TMsgHandler GetHandler(uint32_t type) const
    {
        return type < c_HandlerCount ? m_Handlers[type].load(std::memory_order_acquire) : nullptr;
    }
    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }
    // True on the distributor's own thread.
    bool IsDistributorThread() const;
    // Exit code of the last thread that ended (0 when none did).
    uint32_t GetExitCode() const { return m_ExitCode; }

    // Routes one message as the thread does (the thread's body calls it for each message).
    void Dispatch(CMsg* msg);

private:
    uint32_t ThreadBody();
    bool ResolveServices();

    std::atomic<TMsgHandler> m_Handlers[c_HandlerCount] = {};
    std::unique_ptr<CThread> m_Thread;  // null when no thread
    std::atomic<bool> m_Running{false};
    TDistributorServices m_Services;
    uint32_t m_ExitCode = 0;
};
