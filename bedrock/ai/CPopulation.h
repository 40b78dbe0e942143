#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/ai/CAIMachinesList.h"

class CGenome;

// The pool of an evolving machine class: lends and takes back genomes like any pool, and
// breeds a successor for a genome that has lived out its time. Holds genomes only; owned by
// the machine registry, the genomes by its database. Any thread; the list's lock guards the
// chains and the best genomes, taken inside the element's and the registry's locks.
class BEDROCK_API CPopulation : public CAIMachinesList
{
public:
    // Fewer genomes in use than this and nothing is bred.
    static constexpr int32_t c_MinimumUsedToBreed = 8;

    explicit CPopulation(int32_t classNumber);
    ~CPopulation() override;                               // 0
    void ListOperation(int32_t argument) override;         // 1
    void AddMachine(CBaseAIMachine* machine) override;     // 2
    void ReturnMachine(CBaseAIMachine* machine) override;  // 5
    // True once 90 % or more of the genomes are in use.
    bool IsFull() override;  // 7
    // The genome that takes `genome`'s place (bound to its element, kept in use, while
    // `genome` is set free), or `genome` itself when too few are in use to breed.
    virtual CGenome* Evolve(CGenome* genome);  // 8
    virtual bool ReservedCheck1();             // 9
    virtual bool ReservedCheck2();             // 10

    CGenome* GetBestGenome() const;
    CGenome* GetSecondBestGenome() const;

private:
    CGenome* m_BestGenome = nullptr;
    CGenome* m_SecondBestGenome = nullptr;
};
