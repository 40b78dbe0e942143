/*
 * Applies the low-level layer's share of the create messages and fills in its share of Update
 * Instance. Both Init methods follow the same path: the line-of-sight layer handles the message
 * first, the same message is then parsed again into this layer's own part, and an Apply method
 * turns that part into state. A failure in the lower layer or in parsing ends the chain with false
 * before this layer changes anything.
 */
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CLowLevelElement.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "wirebus/CMsg.h"

namespace
{
// Gives 0 when there is no core object or no timer, so an instance can be initialised without
// either.
int32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? static_cast<int32_t>(timer->GetCurrentTimeTick()) : 0;
}
}  // namespace

bool CLowLevelElement::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    return CLOSElement::InitPrototype(msg) && ParseElementMsg(msg, part, GetUniqueID()) &&
           ApplyLowLevelPrototypePart(part);
}

bool CLowLevelElement::InitInstance(CMsg& msg)
{
    TCreateInstanceBase part;
    if (!CLOSElement::InitInstance(msg) || !ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    ApplyLowLevelInstancePart(part);
    return true;
}

bool CLowLevelElement::ApplyLowLevelPrototypePart(const TCreatePrototypeBase&)
{
    // A prototype never ticks: from 24 or more it leaves the ticking list.
    SetStateAndTicking(esPrototype);
    return true;
}

void CLowLevelElement::ApplyLowLevelInstancePart(const TCreateInstanceBase& part)
{
    const int32_t now = CurrentTick();
    // An element that has acted is stamped with the current tick, any other with the tick before:
    // at tick 500 that is 500 or 499, and at tick 0 the second case gives -1.
    const bool acted = (part.m_Flags & TCreateInstanceBase::c_FlagActed) != 0;
    // Wrap-around subtraction: the tick counter is unsigned underneath.
    m_LastTickedTick = acted ? now : static_cast<int32_t>(static_cast<uint32_t>(now) - 1u);
    GLog(lmCore, lsDebug, "llve Init instance Element %I64Xon tick %ld Received Played this tick %s ticker is %ld\n",
         GetUniqueID(), m_LastTickedTick, acted ? "Yes" : "No", now);
}

void CLowLevelElement::WriteUpdateInstancePart(TUpdateInstanceBase& part) const
{
    part.m_ID = GetUniqueID();
    part.m_LastRecv = m_LastRecv;
    part.m_WantsToAct = m_WantsToAct;
}
