#pragma once
#include <functional>
#include "bedrock/elements/CLowLevelElement.h"
#include "bedrock/identity/TElementState.h"
#include "bedrock/timer/CLowLevelTimer.h"

// A bare element that runs `m_OnTick` while a timer ticks it, so that code which asks the
// timer for its current element (the dice) can be driven from tests and benchmarks.
class TTickHookElement : public CLowLevelElement
{
public:
    TTickHookElement(TUniqueID id, CIDToPointerConverter* table) : CLowLevelElement(id, table, nullptr)
    {
        SetElementStateValue(esThinking);
    }
    bool ProcessTick() override
    {
        if (m_OnTick)
            m_OnTick();
        return true;
    }
    // One tick of `timer` at `tick` with this element alone in its walk besides the engine's.
    void TickAt(CLowLevelTimer& timer, uint32_t tick, std::function<void()> onTick)
    {
        m_OnTick = std::move(onTick);
        // An element ticks once per tick: the same tick again is a fresh one here.
        SetLastTickedTick(-1);
        timer.InsertIntoTickList(*this);
        timer.SetCurrentTimeTick(tick);
        timer.ProcessTick();
        timer.RemoveFromTickList(*this);
    }
    std::function<void()> m_OnTick;
};
