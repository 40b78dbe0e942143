/*
 * Runs a queue of small commands that decide which animation and object a drawn thing shows and
 * for how long. The adding methods all go through Append, while a gacStartSequence that runs puts
 * a registered sequence at the front of the queue. NextAnimation takes commands one at a time,
 * resolves parameter references and passes them to Execute, which updates the current state, the
 * parameters or the signals. A sequence that restarts itself on an empty queue loops until further
 * commands are appended. Detached sequences become units of their own, handed to the caller.
 */
#include "bedrock/graphics/CAnimPU.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

const TAnimPartDef* CAnimPU::m_AnimationDefinitions[256] = {};
CAnimPU::TDebugNames CAnimPU::m_DebugNames[c_AnimCommandCount] = {};

namespace
{
// Indexed by command code, so the order must match the codes.
const char* const c_CommandNames[c_AnimCommandCount] = {
    "gacSetAnimation", "gacSetObject", "gacSetParm1", "gacSetParm2", "gacSetParm3",
    "gacSetParm4", "gacSetParm5", "gacStartSequence", "gacDetachSequence", "gacWait",
    "gacDelete", "gacSignal", "gacEnd"};

bool IsKnownCommand(uint8_t command) { return command < c_AnimCommandCount; }
bool IsTerminator(uint8_t command) { return command == gacEnd || command == gacDelete; }
}  // namespace

bool CAnimPU::AddSequenceDefinition(uint8_t index, const TAnimPartDef* definition)
{
    if (!definition)
    {
        m_AnimationDefinitions[index] = nullptr;
        return true;
    }
    // Finds the first terminator; commands behind it are never checked, since Expand stops there
    // too.
    size_t end = 0;
    while (end < definition->length && definition->commands && !IsTerminator(definition->commands[end].command))
        ++end;
    if (!definition->commands || end == definition->length)
    {
        LogRecoverable(lmGraphics, "Animation sequence %d has no gacEnd or gacDelete within its %d commands\n",
                       static_cast<int>(index), static_cast<int>(definition->length));
        // A refused definition leaves an earlier one at this index registered.
        return false;
    }
    // Unknown codes are skipped when they run; said once here rather than on every pass.
    for (size_t i = 0; i < end; ++i)
        if (!IsKnownCommand(definition->commands[i].command))
            LogRecoverable(lmGraphics, "Animation sequence %d: unknown command %d at %d is skipped\n",
                           static_cast<int>(index), static_cast<int>(definition->commands[i].command),
                           static_cast<int>(i));
    m_AnimationDefinitions[index] = definition;
    return true;
}

bool CAnimPU::SetDebugNames(uint8_t command, const char* const* names, size_t count)
{
    if (!IsKnownCommand(command))
    {
        LogRecoverable(lmGraphics, "Animation debug names for unknown command %d\n", static_cast<int>(command));
        return false;
    }
    m_DebugNames[command] = names ? TDebugNames{names, count} : TDebugNames{};
    return true;
}

void CAnimPU::ClearSequenceDefinitions()
{
    for (const TAnimPartDef*& definition : m_AnimationDefinitions)
        definition = nullptr;
    for (TDebugNames& names : m_DebugNames)
        names = TDebugNames{};
}

bool CAnimPU::HasSequenceDefinition(uint8_t index) { return m_AnimationDefinitions[index] != nullptr; }

bool CAnimPU::Append(const TAnimCommand* commands, size_t count)
{
    // All commands are checked before one is queued, so a refused group leaves the queue unchanged
    // and a half-added animation without its wait cannot occur.
    for (size_t i = 0; i < count; ++i)
        if (!IsKnownCommand(commands[i].command))
        {
            LogRecoverable(lmGraphics, "Animation unit %p: unknown command %d (argument %d) refused\n",
                           static_cast<const void*>(this), static_cast<int>(commands[i].command),
                           static_cast<int>(commands[i].argument));
            return false;
        }
    if (m_Commands.size() + count > c_MaxQueuedCommands)
    {
        LogRecoverable(lmGraphics, "Animation unit %p: queue full (%d commands), %d more refused\n",
                       static_cast<const void*>(this), static_cast<int>(m_Commands.size()), static_cast<int>(count));
        return false;
    }
    m_Commands.insert(m_Commands.end(), commands, commands + count);
    return true;
}

bool CAnimPU::AddCommand(uint8_t command, uint8_t argument)
{
    const TAnimCommand one{command, argument};
    return Append(&one, 1);
}

bool CAnimPU::AddSequence(uint8_t sequence)
{
    if (!m_AnimationDefinitions[sequence])
    {
        LogRecoverable(lmGraphics, "Animation unit %p: sequence %d is not registered\n", static_cast<const void*>(this),
                       static_cast<int>(sequence));
        return false;
    }
    return AddCommand(gacStartSequence, sequence);
}

bool CAnimPU::AddAnimationAndWait(uint8_t animation, uint8_t wait)
{
    const TAnimCommand commands[] = {{gacSetAnimation, animation}, {gacWait, wait}};
    return Append(commands, 2);
}

bool CAnimPU::AddAnimationSignalAndWait(uint8_t animation, uint8_t signals, uint8_t wait)
{
    // The signal comes before the wait because NextAnimation stops at the wait; behind it, the
    // signal would be raised one call later.
    const TAnimCommand commands[] = {{gacSetAnimation, animation}, {gacSignal, signals}, {gacWait, wait}};
    return Append(commands, 3);
}

// The queued gacEnd makes the loop's pending restart find a non-empty queue, so StartSequence
// skips it. The gacEnd then runs last and sets the animation back to the default.
bool CAnimPU::EndLoop() { return AddCommand(gacEnd, 0); }

uint8_t CAnimPU::Resolve(uint8_t argument) const
{
    // References count down from the top: 255 reads m_Parms[0], 254 reads m_Parms[1] and 251 reads
    // m_Parms[4]. Smaller arguments are literal values.
    return argument >= c_FirstParmReference ? m_Parms[256 - argument - 1] : argument;
}

void CAnimPU::LogCommand(uint8_t command, uint8_t argument) const
{
    if (!GLogAdmits(lmGraphics, lsDebug9))
        return;
    const char* name = IsKnownCommand(command) ? c_CommandNames[command] : "unknown";
    // Counted after the command was taken off but before it runs, so commands it adds by starting
    // a sequence are not included.
    const int left = static_cast<int>(m_Commands.size());
    const void* unit = this;
    const TDebugNames* names = IsKnownCommand(command) ? &m_DebugNames[command] : nullptr;
    if (names && argument < names->m_Count && names->m_Names[argument])
        GLog(lmGraphics, lsDebug9, "%s %s %s (%d to go) (%p)\n", "AP LOG:", name, names->m_Names[argument], left, unit);
    else
        GLog(lmGraphics, lsDebug9, "%s %s %d (%d to go) (%p)\n", "AP LOG:", name, static_cast<int>(argument), left,
             unit);
}

TAnimData CAnimPU::NextAnimation(std::vector<std::unique_ptr<CAnimPU>>& detached)
{
    // Only the wait is cleared on each call; animation and object carry over until a command
    // changes them.
    m_Current.wait = GAC_DEFAULT_VALUE;
    if (m_Commands.empty())
    {
        m_Current.animation = GAC_DEFAULT_VALUE;
        return m_Current;
    }
    for (uint32_t run = 0;; ++run)
    {
        // Sequences that start each other without a wait would otherwise keep refilling the queue
        // and never return. Forgetting the loop sequence as well leaves the unit idle but usable.
        if (run == c_MaxCommandsPerCall)
        {
            LogRecoverable(lmGraphics, "Animation unit %p ran %d commands without a wait; %d queued commands dropped\n",
                           static_cast<const void*>(this), static_cast<int>(run), static_cast<int>(m_Commands.size()));
            m_Commands.clear();
            m_LoopSequence = GAC_DEFAULT_VALUE;
            break;
        }
        const TAnimCommand taken = m_Commands.front();
        m_Commands.pop_front();
        const uint8_t argument = Resolve(taken.argument);
        if (m_LogCommands)
            LogCommand(taken.command, argument);
        Execute(taken.command, argument, detached);
        // The empty check must follow Execute: a start command taken as the last entry may just
        // have refilled the queue, and then the run goes on.
        if (taken.command == gacWait || taken.command == gacDelete || m_Commands.empty())
            break;
    }
    return m_Current;
}

void CAnimPU::Execute(uint8_t command, uint8_t argument, std::vector<std::unique_ptr<CAnimPU>>& detached)
{
    switch (command)
    {
    case gacSetAnimation:
        m_Current.animation = argument;
        break;
    case gacSetObject:
        m_Current.object = argument;
        break;
    case gacSetParm1:
    case gacSetParm2:
    case gacSetParm3:
    case gacSetParm4:
    case gacSetParm5:
        // Relies on the five gacSetParm codes being consecutive.
        m_Parms[command - gacSetParm1] = argument;
        break;
    case gacStartSequence:
        StartSequence(argument);
        break;
    case gacDetachSequence:
        DetachSequence(argument, detached);
        break;
    case gacWait:
        m_Current.wait = argument;
        break;
    case gacDelete:
        m_Current.deleted = true;
        break;
    case gacSignal:
        // Signals add up over calls until GetAndClearSignals takes them.
        m_Signals |= argument;
        break;
    case gacEnd:
        // With commands still queued, gacEnd changes nothing, so the animation shown carries on
        // into what follows.
        if (m_Commands.empty())
            m_Current.animation = GAC_DEFAULT_VALUE;
        break;
    default:
        // Only a registered definition can carry one; registration said so already.
        break;
    }
}

void CAnimPU::StartSequence(uint8_t sequence)
{
    // The start command is already off the queue, so empty means nothing follows it and the
    // sequence becomes the loop sequence. If commands wait, a restart of the loop sequence is
    // dropped to let them run, and another sequence is expanded ahead of them.
    if (m_Commands.empty())
    {
        m_LoopSequence = sequence;
        Expand(sequence);
    }
    else if (sequence != m_LoopSequence)
        Expand(sequence);
}

void CAnimPU::Expand(uint8_t sequence)
{
    const TAnimPartDef* definition = m_AnimationDefinitions[sequence];
    // AddSequence checks registration, but a start added through AddCommand or nested in another
    // sequence gets here unchecked.
    if (!definition)
    {
        LogRecoverable(lmGraphics, "Animation unit %p: sequence %d is not registered, start skipped\n",
                       static_cast<const void*>(this), static_cast<int>(sequence));
        return;
    }
    const TAnimCommand* commands = definition->commands;
    // Registration guarantees a terminator within the length; the bound stays for safety.
    ptrdiff_t k = -1;
    // Becomes true only for a wait ahead of the self-restart or terminator, as the scan stops
    // there.
    bool hasWait = false;
    bool selfRestarting = false;
    for (size_t i = 0; i < definition->length; ++i)
    {
        if (IsTerminator(commands[i].command))
        {
            k = static_cast<ptrdiff_t>(i);
            break;
        }
        if (commands[i].command == gacStartSequence && commands[i].argument == sequence)
        {
            selfRestarting = true;
            // Points one past the restart, so that the gacEnd step below brings k back onto the
            // restart itself.
            k = static_cast<ptrdiff_t>(i) + 1;
            break;
        }
        if (commands[i].command == gacWait)
            hasWait = true;
    }
    if (k < 0)
        return;
    // From here k is the last command to copy. A gacEnd is left out, while a gacDelete stays in
    // because it has to run.
    if (static_cast<size_t>(k) < definition->length && commands[k].command == gacEnd)
        --k;
    // The restart is kept only if the sequence can loop: nothing else queued and a wait inside.
    // For set, wait, restart, end, k goes from 3 to 2 and three commands are copied; with other
    // commands queued it drops to 1 and two are copied.
    if (selfRestarting && !(m_Commands.empty() && hasWait))
    {
        --k;
        if (!hasWait)
            GLog(lmGraphics, lsMinor, "Endless loop without gacWait for sequence %d\n", static_cast<int>(sequence));
    }
    // Nothing is left to copy, as for a sequence holding just gacEnd.
    if (k < 0)
        return;
    const size_t count = static_cast<size_t>(k) + 1;
    if (m_Commands.size() + count > c_MaxQueuedCommands)
    {
        LogRecoverable(lmGraphics, "Animation unit %p: queue full (%d commands), sequence %d skipped\n",
                       static_cast<const void*>(this), static_cast<int>(m_Commands.size()),
                       static_cast<int>(sequence));
        return;
    }
    // Inserted at the front so the sequence plays before the commands that were queued behind its
    // start.
    m_Commands.insert(m_Commands.begin(), commands, commands + count);
}

void CAnimPU::DetachSequence(uint8_t sequence, std::vector<std::unique_ptr<CAnimPU>>& detached)
{
    if (!m_AnimationDefinitions[sequence])
    {
        LogRecoverable(lmGraphics, "Animation unit %p: sequence %d is not registered, detach skipped\n",
                       static_cast<const void*>(this), static_cast<int>(sequence));
        return;
    }
    std::unique_ptr<CAnimPU> unit(new CAnimPU);
    // The parameters are set before the start, so references in the sequence resolve to this
    // unit's values as they are now. The start is the new unit's last command, which lets the
    // sequence loop there.
    const TAnimCommand commands[GAC_NUM_PARMS + 1] = {
        {gacSetParm1, m_Parms[0]}, {gacSetParm2, m_Parms[1]}, {gacSetParm3, m_Parms[2]}, {gacSetParm4, m_Parms[3]}, {gacSetParm5, m_Parms[4]}, {gacStartSequence, sequence}};
    if (!unit->Append(commands, GAC_NUM_PARMS + 1))
        return;
    detached.push_back(std::move(unit));
}

void CAnimPU::ParseParms()
{
    while (!m_Commands.empty() && m_Commands.front().command >= gacSetParm1 &&
           m_Commands.front().command <= gacSetParm5)
    {
        const TAnimCommand taken = m_Commands.front();
        m_Commands.pop_front();
        // Resolved one by one, so a later command sees earlier results: setting parameter 1 to 7
        // and then parameter 2 to 255 makes both 7.
        const uint8_t argument = Resolve(taken.argument);
        if (m_LogCommands)
            LogCommand(taken.command, argument);
        m_Parms[taken.command - gacSetParm1] = argument;
    }
}

uint8_t CAnimPU::GetParm(uint8_t parmReference) const
{
    if (parmReference < c_FirstParmReference)
    {
        LogRecoverable(lmGraphics, "Animation unit %p: %d is no parameter reference\n",
                       static_cast<const void*>(this), static_cast<int>(parmReference));
        return 0;
    }
    return Resolve(parmReference);
}

uint8_t CAnimPU::GetAndClearSignals(uint8_t mask)
{
    const uint8_t raised = m_Signals & mask;
    // Signals outside the mask stay raised: with signals 5 and mask 6, the call returns 4 and
    // leaves 1.
    m_Signals &= static_cast<uint8_t>(~mask);
    return raised;
}

// Returns the unit to its starting state except for the command log switch, which stays as set.
void CAnimPU::Reset()
{
    m_Commands.clear();
    for (uint8_t& parm : m_Parms)
        parm = 0;
    m_LoopSequence = GAC_DEFAULT_VALUE;
    m_Current = TAnimData{};
    m_Signals = 0;
}
