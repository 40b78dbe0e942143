#pragma once
#include <atomic>
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/containers/CChunkBasedQueue.h"
#include "bedrock/identity/TUniqueID.h"

class CLowLevelTimer;
class CDistributor;
class CMsg;
class CEngineElement;
class CBaseElement;

// Section "Garbage" of Client.ini.
struct TGarbageSettings
{
    uint32_t m_ElementsPerTick = 100;
    // The ageing period D, in ticks.
    int32_t m_TicksPerGarbageTime = 4;
};

// Returns elements to the element allocator (held by the engine globals object): each tick
// it ages a bounded stretch of the AI tree, depth-first from where the last tick stopped,
// and serves the server's "GarbageCollect" requests (type 33) queued since the last tick.
// Start-up and tear-down run on the host thread; the message handler and the tick operation
// both run on the distributor thread and never at once, so the queue and the cursor need no
// lock. Elements change only under their own lock.
class BEDROCK_API CGarbageCollection
{
public:
    static constexpr uint32_t c_GarbageCollectMsgType = 33;

    // Reads the settings from Client.ini. Timer and distributor are not owned.
    CGarbageCollection(CLowLevelTimer* timer, CDistributor* distributor);
    CGarbageCollection(CLowLevelTimer* timer, CDistributor* distributor, const TGarbageSettings& settings);
    // Takes back the tick operation and the handler; frees requests no tick served.
    ~CGarbageCollection();
    CGarbageCollection(const CGarbageCollection&) = delete;
    CGarbageCollection& operator=(const CGarbageCollection&) = delete;

    static TGarbageSettings ReadSettings();

    // Cursor back to the AI World root; registers the tick operation and the type 33 handler.
    void Start();

    // The tick operation (parameter: the collector).
    static void TickCallback(void* collector, uint32_t tick);
    void Tick(uint32_t tick);
    // The handler of type 33: queues a copy for the next tick. Always consumes the message.
    static bool OnGarbageCollectMsg(CMsg* msg);
    bool QueueRequest(const CMsg& msg);

    // The root the ageing walks; by default the core object's AI World root (tests set
    // their own before Start).
    void SetAIRoot(CEngineElement* root) { m_AIRoot = root; }
    CEngineElement* GetAIRoot() const;

    const TGarbageSettings& GetSettings() const { return m_Settings; }
    uint32_t GetQueuedRequestCount() const { return m_GarbageQueue.Size(); }
    // Where the next tick's walk resumes; NullElementID means at the AI World root.
    const TUniqueID& GetCursorID() const { return m_CursorID; }

private:
    void AgeAITree(uint32_t tick);
    // One visit; returns the element to visit next (null at the end of the tree).
    CEngineElement* AgeingStep(CEngineElement& element, CEngineElement& root, uint32_t tick);
    void RetireMainTwin(const CEngineElement& element, uint32_t tick);
    CEngineElement* ResumeCursor(CEngineElement& root) const;
    bool CanResumeAt(const CEngineElement& element, const CEngineElement& root) const;
    void ServeRequests();
    void CollectRequested(const CMsg& msg);

    CChunkBasedQueue m_GarbageQueue;
    // The walk's position is kept as the id of the next element to visit and looked up
    // again each tick, so an element deleted between ticks leaves nothing dangling.
    TUniqueID m_CursorID = NullElementID;
    TGarbageSettings m_Settings;
    CLowLevelTimer* m_Timer;             // not owned
    CDistributor* m_Distributor;         // not owned
    CEngineElement* m_AIRoot = nullptr;  // not owned; null: the core object's
    bool m_Started = false;

    // The collector whose handler is registered (the handler has no parameter).
    static std::atomic<CGarbageCollection*> s_Registered;
};
