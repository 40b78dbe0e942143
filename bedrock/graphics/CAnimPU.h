#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/graphics/TAnimPartDef.h"

// The animation command unit of one drawn object: a queue of two-byte commands that
// NextAnimation runs up to the next wait, giving the animation, object and wait to show.
// Owned by its CAnimation (or by whoever took it from NextAnimation); driven by one thread at
// a time, without a lock. The sequence and name tables are shared by all units: the renderer
// fills them at start-up, before any unit runs, and keeps what they point to alive.
class BEDROCK_API CAnimPU
{
public:
    // A call stops after this many commands without a wait (a cycle of sequences); the rest
    // of the queue is then dropped.
    static constexpr uint32_t c_MaxCommandsPerCall = 4096;
    // Appends and expansions that would make the queue longer are refused.
    static constexpr size_t c_MaxQueuedCommands = 65536;

    CAnimPU() = default;

    // Registers the sequence at `index`, replacing an earlier one. Refused (logged) when it
    // has no gacEnd or gacDelete within its length; null removes the registration.
    [[nodiscard]] static bool AddSequenceDefinition(uint8_t index, const TAnimPartDef* definition);
    // Names of the argument values of one command code, for the command log; `count` names.
    [[nodiscard]] static bool SetDebugNames(uint8_t command, const char* const* names, size_t count);
    // Forgets every registered sequence and name array (the renderer at shutdown, tests).
    static void ClearSequenceDefinitions();
    static bool HasSequenceDefinition(uint8_t index);

    // Appending refuses (logged) an unknown code or a full queue.
    [[nodiscard]] bool AddCommand(uint8_t command, uint8_t argument);
    // Refused (logged) for a sequence that is not registered.
    [[nodiscard]] bool AddSequence(uint8_t sequence);
    [[nodiscard]] bool AddAnimationAndWait(uint8_t animation, uint8_t wait);
    [[nodiscard]] bool AddAnimationSignalAndWait(uint8_t animation, uint8_t signals, uint8_t wait);
    [[nodiscard]] bool EndLoop();

    // Runs commands up to a wait, a delete or the queue's end. Units detached meanwhile are
    // appended to `detached`; the caller owns them from then on.
    TAnimData NextAnimation(std::vector<std::unique_ptr<CAnimPU>>& detached);
    // Consumes the gacSetParm1..5 commands at the front of the queue.
    void ParseParms();
    // The parameter that a reference (251..255) names; a smaller one is refused (logged) with 0.
    uint8_t GetParm(uint8_t parmReference) const;
    uint8_t GetAndClearSignals(uint8_t mask);
    void Reset();
    void Log(bool on) { m_LogCommands = on; }

    size_t GetCommandCount() const { return m_Commands.size(); }
    const std::deque<TAnimCommand>& GetCommands() const { return m_Commands; }
    uint8_t GetSignals() const { return m_Signals; }
    uint8_t GetLoopSequence() const { return m_LoopSequence; }
    const TAnimData& GetCurrent() const { return m_Current; }

private:
    [[nodiscard]] bool Append(const TAnimCommand* commands, size_t count);
    uint8_t Resolve(uint8_t argument) const;
    void LogCommand(uint8_t command, uint8_t argument) const;
    void Execute(uint8_t command, uint8_t argument, std::vector<std::unique_ptr<CAnimPU>>& detached);
    void StartSequence(uint8_t sequence);
    void Expand(uint8_t sequence);
    void DetachSequence(uint8_t sequence, std::vector<std::unique_ptr<CAnimPU>>& detached);

    std::deque<TAnimCommand> m_Commands;
    uint8_t m_LoopSequence = GAC_DEFAULT_VALUE;
    TAnimData m_Current;
    uint8_t m_Parms[GAC_NUM_PARMS] = {};
    uint8_t m_Signals = 0;
    bool m_LogCommands = false;

    struct TDebugNames
    {
        const char* const* m_Names = nullptr;  // not owned
        size_t m_Count = 0;
    };
    static const TAnimPartDef* m_AnimationDefinitions[256];  // not owned
    static TDebugNames m_DebugNames[c_AnimCommandCount];
};
