#include "bedrock/map/CRevPosHTAI.h"

CRevPosHTAI::~CRevPosHTAI() = default;

void CRevPosHTAI::ProcessAILevel() {}

void CRevPosHTAI::ProcessAILevelCallback(void* level, uint32_t)
{
    static_cast<CRevPosHTAI*>(level)->ProcessAILevel();
}
