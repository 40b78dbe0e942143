#include "bedrock/ai/CBaseAIMachine.h"
#include <atomic>
#include "bedrock/elements/CHighLevelElement.h"
#include "groundwork/logger/Assert.h"

namespace
{
std::atomic<CAIMachineSource*> s_MachineSource{nullptr};
}  // namespace

CBaseAIMachine NullAIMachine(0, nullptr);

CBaseAIMachine::CBaseAIMachine(int32_t machineType, void* list) : m_AIMachineType(machineType), m_List(list) {}
CBaseAIMachine::~CBaseAIMachine() = default;

void CBaseAIMachine::ApplyInstanceMessage(CMsg* msg) { InitInstance(msg); }
void CBaseAIMachine::BuildInstanceMessage(CMsg* msg) { CreateInstanceMessage(msg); }
bool CBaseAIMachine::LoadProfile(const char*) { return false; }
void CBaseAIMachine::CopyFromPrototype(const CBaseAIMachine&) {}

void CBaseAIMachine::Init(CHighLevelElement* element, bool keepState)
{
    m_DecideElement = element;
    if (m_Target.GetType() == alvtNone)
    {
        m_TargetAction = m_DefaultAction;
        m_Target = CVariant(element);
    }
    if (!keepState)
    {
        m_DecisionRecord.m_Verb = m_DefaultAction;
        m_DecisionRecord.m_Value = CVariant(element);
        m_DecisionRecord.m_Score = 0;
    }
}

bool CBaseAIMachine::Decide()
{
    ++m_DecideCounter;
    if (m_OrderImportance > 0)
        --m_OrderImportance;
    return true;
}

int32_t CBaseAIMachine::ProcessOrder(CALSentence& sentence)
{
    if (sentence.Verb != c_ResetVerb)
        return -1;
    m_DecisionRecord.m_Verb = m_DefaultAction;
    m_DecisionRecord.m_Value = CVariant(DecidingElement());
    m_DecisionRecord.m_Score = 0;
    return 0;
}

CBaseAIMachine* CBaseAIMachine::LearnAndImprove() { return this; }
int32_t CBaseAIMachine::IntegerQuery() { return 0; }
void CBaseAIMachine::FilterRelevantTargets() {}
float CBaseAIMachine::InfluenceMapAt() { return 0.0f; }
float CBaseAIMachine::InfluenceMapOf() { return 0.0f; }
float CBaseAIMachine::AverageWeightedPosition() { return 0.0f; }
void CBaseAIMachine::CreateInstanceMessage(CMsg*) {}
void CBaseAIMachine::InitInstance(CMsg*) {}
TAIVariable* CBaseAIMachine::GetDecisionRecord() { return &m_DecisionRecord; }

CHighLevelElement* CBaseAIMachine::DecidingElement() const
{
    QV_ASSERT_TEXT(m_DecideElement && m_DecideElement->IsLockedByThisThread(),
                   "m_DecideElement && (((CEngineElement*)m_DecideElement)->IsLockedByThisThread())", lmAI);
    return m_DecideElement;
}

CAIMachineSource::~CAIMachineSource() = default;

CAIMachineSource* GetAIMachineSource() { return s_MachineSource.load(std::memory_order_acquire); }
void SetAIMachineSource(CAIMachineSource* source) { s_MachineSource.store(source, std::memory_order_release); }
