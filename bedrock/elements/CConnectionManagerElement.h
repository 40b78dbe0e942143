#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/TConnectionStage.h"

class CMsg;

// Class of the two roots of the element tree: the World root (core object member 15) and
// the AI World root (member 32), both under WorldElementID. Every server message addressed
// to WorldElementID ends here: the connection handshake (stages 3 to 6), timer resumption,
// flow-control round trips. Handled on the distributor thread with the element's lock held
// (at once while the timer is halted, else in the tick under the tick lock). Start-up and
// tear-down build and delete the roots on the host thread.
class BEDROCK_API CConnectionManagerElement : public CBaseElement
{
public:
    static constexpr uint8_t c_ElementType = 9;
    static constexpr int32_t c_FlowControlPeriod = 60;

    // Registers in the main or the AI mirror's element-ID table; named "System".
    CConnectionManagerElement(TUniqueID id, bool aiMirror);
    explicit CConnectionManagerElement(TElementSnapshot& kept);
    ~CConnectionManagerElement() override;

    bool HandleMessage(CMsg* msg) override;                                        // 33
    bool ProcessTick() override;                                                   // 34
    virtual bool IsConnectionManager() { return true; }                            // 119

    void SetElementName(const char* name) { m_ElementName = name ? name : ""; }
    const std::string& GetElementName() const { return m_ElementName; }
    bool IsAIMirror() const { return m_AIMirror; }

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

    // The independent tick action: a flow-control message every 60 ticks.
    static bool FlowControlTick(CLowLevelElement& element);

private:
    void HandleConnectionStage(CMsg& msg);
    void SendBeforeCore(uint32_t retryCount);
    void StartPlaying();
    void HandleRequest(CMsg& msg);
    void AccountRoundTrip(CMsg& msg);
    void ResumeTimer();
    void CheckElementSignatures(CMsg& msg);
    void CountFailure(TUniqueID id);
    // Sends "Consistency Failed" naming `id` (and a location, null here) to the client player.
    void ReportConsistencyFailure(TUniqueID id);
    void SetClientConnectionStage(uint8_t stage);
    // Number of dummy elements whose data is still asked for (the client player's query).
    uint32_t GetDummyElements();

    std::string m_ElementName;
    bool m_AIMirror;
    uint8_t m_ClientConnectionStage = ecsNone;
    int32_t m_FlowControlCountdown = c_FlowControlPeriod;
    int32_t m_CommRoundTripSum = 0;
    int32_t m_CommRoundTripCount = 0;
    int32_t m_FullRoundTripSum = 0;
    int32_t m_FullRoundTripCount = 0;
    int32_t m_FailedChecks = 0;
    TUniqueID m_ReportedFailureID = NullElementID;
    std::atomic<bool> m_ConsistencyFailed{false};   // set on the distributor thread, read by the host
};

// Sends one connection-stage message to the World root of the server (stage, retry count).
BEDROCK_API bool SendConnectionStage(uint8_t stage, uint32_t retryCount);
