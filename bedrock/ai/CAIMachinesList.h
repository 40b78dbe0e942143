#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "groundwork/object/CBaseObject.h"
#include "platform/threads/CCriticalSection.h"

class CBaseAIMachine;

// The pool of one machine class: a free chain of ready machines and a used chain of those
// handed out, linked through the machines' own list nodes. Owned by the machine registry;
// the machines are owned by the registry's machine database, not by the pool. Any thread;
// the pool's lock guards both chains and is taken inside the registry's lock.
class BEDROCK_API CAIMachinesList : public CBaseObject
{
public:
    // Fewer free machines than this and the pool counts as exhausted.
    static constexpr int32_t c_MinimumFree = 5;

    explicit CAIMachinesList(int32_t classNumber);
    ~CAIMachinesList() override;                          // 0
    virtual void ListOperation(int32_t argument);         // 1
    virtual void AddMachine(CBaseAIMachine* machine);     // 2
    virtual CBaseAIMachine* TakeMachine();                // 3
    virtual void MoveToBack(CBaseAIMachine* machine);     // 4
    virtual void ReturnMachine(CBaseAIMachine* machine);  // 5
    virtual void CheckNoneUsed();                         // 6
    virtual bool IsFull();                                // 7

    CAIMachinesList(const CAIMachinesList&) = delete;
    CAIMachinesList& operator=(const CAIMachinesList&) = delete;

    int32_t GetCurrentUsed() const;
    int32_t GetFreeCount() const;
    int32_t GetClassNumber() const { return m_ClassNumber; }
    // Moves this machine from the free chain to the end of the used chain; false (nothing
    // changed) when it is not free in this pool.
    [[nodiscard]] bool TakeThisMachine(CBaseAIMachine* machine);
    // Unlinks every free machine without deleting it (their owner is about to delete them).
    void ForgetFreeMachines();

protected:
    // Subclass pools (populations) rearrange the chains under m_Lock.
    struct TChain
    {
        CBaseAIMachine* m_First = nullptr;
        CBaseAIMachine* m_Last = nullptr;
        int32_t m_Count = 0;
    };

    void Append(TChain& chain, CBaseAIMachine* machine);
    void Unlink(TChain& chain, CBaseAIMachine* machine);

    TChain m_Used;  // in order of hand-out
    TChain m_Free;
    const int32_t m_ClassNumber;
    mutable CCriticalSection m_Lock;  // guards both chains
};
