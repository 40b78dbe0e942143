#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/ai/CBaseAIMachine.h"

// A machine that learns by evolution: it carries a genome value and the tick of its birth,
// and once it has decided for more than c_LifeTicks its population breeds a successor that
// takes its element over. Owned like any machine (the registry's database); it must be kept
// by a CPopulation. Runs on an AI loop thread with its element's lock held.
class BEDROCK_API CGenome : public CBaseAIMachine
{
public:
    static constexpr int32_t c_LifeTicks = 3600;

    CGenome(int32_t classNumber, CAIMachinesList* list);

    void Init(CHighLevelElement* element, bool keepState) override;  // 5
    CBaseAIMachine* LearnAndImprove() override;                      // 8
    void CreateInstanceMessage(CTranferAIMAchineMsg& msg) override;  // 14
    void InitInstance(const CTranferAIMAchineMsg& msg) override;     // 15
    // The deciding element's AI variable 0; the machine's own record while unbound.
    TAIVariable* GetDecisionRecord() override;  // 16
    virtual int32_t GetScore();                 // 17
    virtual void ReservedGenomeOperation();     // 18
    // Whether the bred child is complete; called last by BreedFrom.
    virtual bool CompleteChild();                              // 19
    virtual void Combine(CGenome* parentA, CGenome* parentB);  // 20
    virtual void ReservedGenomeOperation(int32_t argument);    // 21

    // Makes this genome a child of the two parents (same class as this one, else the
    // process stops); returns CompleteChild's answer.
    bool BreedFrom(CGenome* parentA, CGenome* parentB);

    uint8_t m_GenomeValue = 0;
    int32_t m_BirthTick = 0;
};
