#pragma once
#include "bedrock/map/CRevPosHTCached.h"

// The AI level of the spatial hash (member 12, client roles only). Its per-tick work is
// ProcessAILevel, registered as a timer tick callback in the client role with AI active.
class BEDROCK_API CRevPosHTAI : public CRevPosHTCached
{
public:
    using CRevPosHTCached::CRevPosHTCached;
    ~CRevPosHTAI() override;

    virtual void ProcessAILevel();

    // Tick callback form of ProcessAILevel (parameter: the level).
    static void ProcessAILevelCallback(void* level, uint32_t tick);
};
