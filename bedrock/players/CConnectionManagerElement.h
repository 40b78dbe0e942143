#pragma once
#include <atomic>
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/players/TConnectionStage.h"

class CMsg;

// Type 9, the class of the two roots of the element tree: the World root (core object member
// 15) and the AI World root (member 32), both under WorldElementID; a player that controls its
// own subtree. Every server message addressed to WorldElementID ends here: the connection
// handshake (stages 3 to 6), creation of prototypes, players and elements, timer resumption,
// flow-control round trips and the server's consistency checks. Handled on the distributor
// thread with the element's lock held (at once while the timer is halted, else in the tick
// under the tick lock). Start-up and tear-down build and delete the roots on the host thread.
class BEDROCK_API CConnectionManagerElement : public CPlayerElement
{
public:
    static constexpr uint8_t c_ElementType = 9;
    static constexpr int32_t c_FlowControlPeriod = 60;

    // Registers in the main or the AI mirror's element-ID table; named "System".
    CConnectionManagerElement(TUniqueID id, bool aiMirror);
    explicit CConnectionManagerElement(TElementSnapshot& kept);
    ~CConnectionManagerElement() override;

    // One byte more than the player's in each element message; Create Instance carries 8
    // reserved bytes after the player's part instead.
    CMsg* BuildCreatePrototypeMsg() override;            // 6
    CMsg* BuildAdditionalDataMsg() override;             // 7
    CMsg* BuildCreateInstanceMsg() override;             // 8
    CMsg* BuildUpdateInstanceMsg() override;             // 9
    bool HandleMessage(CMsg* msg) override;              // 33
    bool ProcessTick() override;                         // 34
    virtual bool IsConnectionManager() { return true; }  // 119
    // The player's count stays visible beside the root's own helper of the same name.
    using CPlayerElement::GetDummyElements;

    bool IsAIMirror() const { return IsAIWorldElement(); }
    // Reserved bytes of this layer in Create Instance, after the player's part.
    static constexpr size_t c_ReservedInstanceBytes = 8;

    // Create Prototype (18): builds or re-types the prototype element and registers it.
    void CreatePrototypeFromMessage(CMsg& msg);
    // Create Instance (19) of a player type: the player is built as one before it is created
    // from the message, so its death object exists first.
    void CreatePlayerFromMessage(CMsg& msg);

    // The client player's connection stage: the client player element's, or kept here while
    // the host logged in without one.
    uint8_t GetClientConnectionStage() const;
    int32_t GetFlowControlCountdown() const { return m_FlowControlCountdown; }
    int32_t GetCommRoundTripCount() const { return m_CommRoundTripCount; }
    int32_t GetFullRoundTripCount() const { return m_FullRoundTripCount; }
    int32_t GetFailedChecks() const { return m_FailedChecks; }
    // A pass of consistency checks failed and was reported: the client is out of step with
    // the server and its session ends.
    bool HasConsistencyFailed() const { return m_ConsistencyFailed.load(); }
    // Milliseconds the client keeps its connection after a failure report, so it leaves.
    static constexpr uint32_t c_ConsistencyReportWaitMs = 4000;
    // The square check reports more and waits longer.
    static constexpr uint32_t c_RevPosReportWaitMs = 14000;
    // The wait that the failures reported so far ask for (the longest); 0 before any.
    uint32_t GetConsistencyReportWaitMs() const { return m_ConsistencyReportWaitMs.load(); }

    // The independent tick action: a flow-control message every 60 ticks.
    static bool FlowControlTick(CLowLevelElement& element);

protected:
    // A class layer that writes nothing: the length grows by `bytes` over the zero-filled
    // body. A message without the room is deleted (null), as a layer that cannot write.
    static CMsg* ExtendElementMsg(CMsg* msg, size_t bytes);

private:
    void HandleConnectionStage(CMsg& msg);
    void SendBeforeCore(uint32_t retryCount);
    void StartPlaying();
    void HandleRequest(CMsg& msg);
    void TransferAIControl(CMsg& msg);
    void AccountRoundTrip(CMsg& msg);
    void ResumeTimer();
    void CheckElementSignatures(CMsg& msg);
    void CheckRevPosConsistency(CMsg& msg);
    void CheckDiplomaticSignatures(CMsg& msg);
    void CountFailure(TUniqueID id);
    // Sends "Consistency Failed" naming `id` and a location (map id, x, y) to the client
    // player; the host keeps the connection `waitMs` longer, then ends the session.
    void ReportConsistencyFailure(TUniqueID id, TUniqueID mapID = NullElementID, int32_t x = 0, int32_t y = 0,
                                  uint32_t waitMs = c_ConsistencyReportWaitMs);
    void SetClientConnectionStage(uint8_t stage);
    // Number of dummy elements whose data is still asked for (the client player's query).
    uint32_t GetDummyElements();

    uint8_t m_ClientConnectionStage = ecsNone;
    int32_t m_FlowControlCountdown = c_FlowControlPeriod;
    int32_t m_CommRoundTripSum = 0;
    int32_t m_CommRoundTripCount = 0;
    int32_t m_FullRoundTripSum = 0;
    int32_t m_FullRoundTripCount = 0;
    int32_t m_FailedChecks = 0;
    TUniqueID m_ReportedFailureID = NullElementID;
    std::atomic<bool> m_ConsistencyFailed{false};  // set on the distributor thread, read by the host
    std::atomic<uint32_t> m_ConsistencyReportWaitMs{0};
};

// Sends one connection-stage message to the World root of the server (stage, retry count).
BEDROCK_API bool SendConnectionStage(uint8_t stage, uint32_t retryCount);
