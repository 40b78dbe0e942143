#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/ai/CBaseAIMachine.h"

// A thin base for personal machines: the base machine's behaviour with two reserved
// operations for the classes built on it. Owned and called like any machine.
class BEDROCK_API CPersonalAI : public CBaseAIMachine
{
public:
    CPersonalAI(int32_t classNumber, CAIMachinesList* list);
    ~CPersonalAI() override;
    virtual void ReservedOperation();                           // 17
    virtual bool ReservedQuery(int32_t first, int32_t second);  // 18
};
