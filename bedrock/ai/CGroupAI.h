#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/ai/CBaseAIMachine.h"

// A thin base for group machines: the base machine's behaviour with two reserved
// operations for the classes built on it. Owned and called like any machine.
class BEDROCK_API CGroupAI : public CBaseAIMachine
{
public:
    CGroupAI(int32_t classNumber, CAIMachinesList* list);
    virtual void ReservedOperation();                           // 17
    virtual bool ReservedQuery(int32_t first, int32_t second);  // 18
};
