/*
 * Keeps genomes on a used and a free chain and replaces an aged one by breeding over the
 * lowest-scoring free genome. Evolve creates nothing: the chosen free genome becomes the child of
 * two used ones, takes the element and changes chains with the genome it replaces. AddMachine
 * ranks the two best genomes as they arrive. Methods that touch the chains or the ranking hold
 * m_Lock for their whole body.
 */
#include "bedrock/ai/CPopulation.h"
#include <utility>
#include "bedrock/ai/CGenome.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

CPopulation::CPopulation(int32_t classNumber) : CAIMachinesList(classNumber) {}

CPopulation::~CPopulation() = default;

void CPopulation::ListOperation(int32_t) {}

void CPopulation::AddMachine(CBaseAIMachine* machine)
{
    CCriticalSectionLock lock(m_Lock);
    QV_ASSERT_TEXT(machine, "machine", lmCore);
    // Evolve breeds from whatever the chains hold.
    CGenome* genome = dynamic_cast<CGenome*>(machine);
    QV_ASSERT_TEXT(genome, "machine is a CGenome", lmAI);
    // The first genome fills both places, so the comparisons below have a genome to call.
    if (m_Used.m_Count == 0 && m_Free.m_Count == 0)
    {
        m_BestGenome = genome;
        m_SecondBestGenome = genome;
    }
    else
    {
        const int32_t score = genome->GetScore();
        // With best 5 and second 3, a score of 4 replaces the second; a score of 7 first replaces
        // the second and is then swapped up, leaving 7 and 5.
        if (score > m_SecondBestGenome->GetScore())
        {
            m_SecondBestGenome = genome;
            if (score > m_BestGenome->GetScore())
                std::swap(m_BestGenome, m_SecondBestGenome);
        }
    }
    CAIMachinesList::AddMachine(genome);
}

void CPopulation::ReturnMachine(CBaseAIMachine* machine)
{
    CCriticalSectionLock lock(m_Lock);
    CAIMachinesList::ReturnMachine(machine);
}

bool CPopulation::IsFull()
{
    CCriticalSectionLock lock(m_Lock);
    const int64_t used = m_Used.m_Count;
    // Whole-number form of used / total >= 0.9: 9 used and 1 free gives 90 >= 90, full; 8 and 2
    // gives 80 >= 90, not full. An empty pool gives 0 >= 0 and counts as full.
    return used * 10 >= (used + m_Free.m_Count) * 9;
}

CGenome* CPopulation::Evolve(CGenome* genome)
{
    CCriticalSectionLock lock(m_Lock);
    QV_ASSERT(genome, lmAI);
    // Checked before any chain changes, so a stray genome cannot leave them half moved.
    QV_ASSERT_TEXT(genome->m_ListNode.m_Chain == &m_Used, "genome is in use in this population", lmAI);
    // The minimum also guarantees that the used chain has the two parents taken below.
    if (m_Used.m_Count < c_MinimumUsedToBreed)
        return genome;

    // The earliest of equal scores wins.
    CGenome* least = nullptr;
    int32_t leastScore = 0;
    for (CBaseAIMachine* machine = m_Free.m_First; machine; machine = machine->m_ListNode.m_Next)
    {
        CGenome* candidate = static_cast<CGenome*>(machine);
        const int32_t score = candidate->GetScore();
        if (!least || score < leastScore)
        {
            least = candidate;
            leastScore = score;
        }
    }
    if (!least)
    {
        GLog(lmAI, lsSevere, "Population of class %d has no free genome to breed into\n", GetClassNumber());
        return genome;
    }
    // A free genome must have no element, or Init below would take it away from one it still
    // decides for.
    QV_ASSERT_TEXT(least->m_DecideElement == nullptr, "LeastScoreGenome->m_DecideElement == NULL", lmCore);

    // The two at the head become parents and go to the tail, so A B C D is left as C D A B and the
    // next breeding starts with another pair. The aged genome may itself be a parent.
    CGenome* parentA = static_cast<CGenome*>(m_Used.m_First);
    CGenome* parentB = static_cast<CGenome*>(parentA->m_ListNode.m_Next);
    Unlink(m_Used, parentA);
    Unlink(m_Used, parentB);
    (void)least->BreedFrom(parentA, parentB);
    Append(m_Used, parentA);
    Append(m_Used, parentB);

    // The successor keeps the element's decision record.
    least->Init(genome->m_DecideElement, true);
    // Cleared only after Init has read it; it also keeps the rule that free genomes have no
    // element.
    genome->m_DecideElement = nullptr;
    Unlink(m_Used, genome);
    Append(m_Free, genome);
    Unlink(m_Free, least);
    Append(m_Used, least);
    return least;
}

bool CPopulation::ReservedCheck1() { return false; }
bool CPopulation::ReservedCheck2() { return false; }

CGenome* CPopulation::GetBestGenome() const
{
    CCriticalSectionLock lock(m_Lock);
    // Null until the first genome is added; only AddMachine changes the ranking.
    return m_BestGenome;
}

CGenome* CPopulation::GetSecondBestGenome() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_SecondBestGenome;
}
