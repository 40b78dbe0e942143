/*
 * Measures a machine's age in timer ticks and, once its lifetime is over, passes its element to a
 * bred successor. LearnAndImprove asks the population's Evolve for that successor; Evolve in turn
 * calls BreedFrom and Init on the genome it picks, and each of them restarts the birth tick.
 * Scoring, combining and completing are virtual hooks with empty or constant bodies here, so a
 * derived class supplies the actual evolution. The genome value travels in the instance message.
 */
#include "bedrock/ai/CGenome.h"
#include "bedrock/ai/CPopulation.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CHighLevelElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

namespace
{
int32_t CurrentTick()
{
    // Without core globals or a timer the tick is 0, so a genome made that early counts its age
    // from tick 0.
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? static_cast<int32_t>(timer->GetCurrentTimeTick()) : 0;
}
}  // namespace

CGenome::CGenome(int32_t classNumber, CAIMachinesList* list) : CBaseAIMachine(classNumber, list)
{
    m_BirthTick = CurrentTick();
    m_GenomeValue = 0;
}

void CGenome::Init(CHighLevelElement* element, bool keepState)
{
    CBaseAIMachine::Init(element, keepState);
    m_BirthTick = CurrentTick();
}

CBaseAIMachine* CGenome::LearnAndImprove()
{
    // Ticks wrap as unsigned numbers; a birth tick ahead of the timer counts as young.
    const int32_t age = static_cast<int32_t>(static_cast<uint32_t>(CurrentTick()) - static_cast<uint32_t>(m_BirthTick));
    // An age of exactly 3600 still keeps the machine; 3601 is the first that asks for a successor.
    if (age <= c_LifeTicks)
        return this;
    CPopulation* population = dynamic_cast<CPopulation*>(m_List);
    QV_ASSERT_TEXT(population != nullptr, "m_List is a CPopulation", lmAI);
    CGenome* successor = population->Evolve(this);
    // Evolve may return this same genome; the copies then change nothing, and since the birth tick
    // stays old the next call tries again.
    successor->m_TargetAction = m_TargetAction;
    successor->m_Target = m_Target;
    GLog(lmCore, lsDebug6, "Element: %I64X Evolved machine from ID:%I64X to ID:%I64X\n",
         successor->m_DecideElement ? successor->m_DecideElement->GetUniqueID() : NullElementID, m_UniqueID,
         successor->m_UniqueID);
    return successor;
}

void CGenome::CreateInstanceMessage(CTranferAIMAchineMsg& msg)
{
    // The birth tick is not added to the message, only the genome value.
    CBaseAIMachine::CreateInstanceMessage(msg);
    msg.m_GenomeValue = m_GenomeValue;
}

void CGenome::InitInstance(const CTranferAIMAchineMsg& msg)
{
    CBaseAIMachine::InitInstance(msg);
    m_GenomeValue = msg.m_GenomeValue;
}

TAIVariable* CGenome::GetDecisionRecord()
{
    // The record lives in the element, so a successor bound to the same element goes on with the
    // same record.
    return m_DecideElement ? &m_DecideElement->GetAIVariable(0) : CBaseAIMachine::GetDecisionRecord();
}

// With this constant score the populations's search for the lowest score settles on the first free
// genome.
int32_t CGenome::GetScore() { return 0; }
void CGenome::ReservedGenomeOperation() {}
bool CGenome::CompleteChild() { return false; }
void CGenome::Combine(CGenome*, CGenome*) {}
void CGenome::ReservedGenomeOperation(int32_t) {}

bool CGenome::BreedFrom(CGenome* parentA, CGenome* parentB)
{
    const bool sameClass = parentA && parentB && parentA->m_AIMachineType == m_AIMachineType &&
                           parentB->m_AIMachineType == m_AIMachineType;
    QV_ASSERT_TEXT(sameClass, "0", lmAI);
    m_BirthTick = CurrentTick();
    // Combine must run before CompleteChild, which judges the result.
    Combine(parentA, parentB);
    return CompleteChild();
}
