/*
 * Keeps the machines of one class in two doubly linked chains, free and used, threaded through a
 * node inside each machine, so a move needs no allocation or search. A machine joins the end of
 * the free chain, goes to the end of the used chain when taken, and back when returned. The node's
 * m_Chain names the chain it is in; Append and Unlink check it and leave the locking to their
 * callers.
 */
#include "bedrock/ai/CAIMachinesList.h"
#include "bedrock/ai/CBaseAIMachine.h"
#include "groundwork/logger/Assert.h"

CAIMachinesList::CAIMachinesList(int32_t classNumber) : m_ClassNumber(classNumber) {}

CAIMachinesList::~CAIMachinesList() = default;

void CAIMachinesList::ListOperation(int32_t) {}

void CAIMachinesList::Append(TChain& chain, CBaseAIMachine* machine)
{
    TAIMachineListNode& node = machine->m_ListNode;
    QV_ASSERT_TEXT(node.m_Chain == nullptr, "machine->m_ListNode.m_Chain==NULL", lmAI);
    node.m_Previous = chain.m_Last;
    node.m_Next = nullptr;
    node.m_Chain = &chain;
    if (chain.m_Last)
        chain.m_Last->m_ListNode.m_Next = machine;
    else
        chain.m_First = machine;
    chain.m_Last = machine;
    ++chain.m_Count;
}

void CAIMachinesList::Unlink(TChain& chain, CBaseAIMachine* machine)
{
    TAIMachineListNode& node = machine->m_ListNode;
    // A machine of another chain or pool would corrupt both.
    QV_ASSERT_TEXT(node.m_Chain == &chain, "machine is in this chain", lmAI);
    if (node.m_Previous)
        node.m_Previous->m_ListNode.m_Next = node.m_Next;
    else
        chain.m_First = node.m_Next;
    if (node.m_Next)
        node.m_Next->m_ListNode.m_Previous = node.m_Previous;
    else
        chain.m_Last = node.m_Previous;
    // Resetting the node clears m_Chain, without which the next Append would fail its assertion.
    node = TAIMachineListNode();
    --chain.m_Count;
}

void CAIMachinesList::AddMachine(CBaseAIMachine* machine)
{
    CCriticalSectionLock lock(m_Lock);
    QV_ASSERT(machine, lmAI);
    Append(m_Free, machine);
}

CBaseAIMachine* CAIMachinesList::TakeMachine()
{
    CCriticalSectionLock lock(m_Lock);
    QV_ASSERT(!IsFull(), lmAI);
    // IsFull was false under this same lock, so at least 5 machines are free and the front one
    // exists.
    CBaseAIMachine* machine = m_Free.m_First;
    Unlink(m_Free, machine);
    Append(m_Used, machine);
    return machine;
}

bool CAIMachinesList::TakeThisMachine(CBaseAIMachine* machine)
{
    CCriticalSectionLock lock(m_Lock);
    if (!machine || machine->m_ListNode.m_Chain != &m_Free)
        return false;
    Unlink(m_Free, machine);
    Append(m_Used, machine);
    return true;
}

void CAIMachinesList::MoveToBack(CBaseAIMachine* machine)
{
    CCriticalSectionLock lock(m_Lock);
    QV_ASSERT(machine, lmAI);
    Unlink(m_Used, machine);
    Append(m_Used, machine);
}

void CAIMachinesList::ReturnMachine(CBaseAIMachine* machine)
{
    CCriticalSectionLock lock(m_Lock);
    QV_ASSERT(machine, lmAI);
    Unlink(m_Used, machine);
    Append(m_Free, machine);
}

void CAIMachinesList::CheckNoneUsed()
{
    CCriticalSectionLock lock(m_Lock);
    QV_ASSERT(GetCurrentUsed()==0, lmAI);
}

// True means that free machines are running out: 4 free gives true, 5 gives false. The registry
// then makes a batch before it takes one.
bool CAIMachinesList::IsFull()
{
    CCriticalSectionLock lock(m_Lock);
    return m_Free.m_Count < c_MinimumFree;
}

int32_t CAIMachinesList::GetCurrentUsed() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_Used.m_Count;
}

int32_t CAIMachinesList::GetFreeCount() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_Free.m_Count;
}

// Writes to the machines' nodes, so it must run before the machines are deleted.
void CAIMachinesList::ForgetFreeMachines()
{
    CCriticalSectionLock lock(m_Lock);
    while (m_Free.m_First)
        Unlink(m_Free, m_Free.m_First);
}
