/*
 * Keeps the AI classes, makes their machines and files them in a single array whose index becomes
 * the machine's id. RegisterClass comes first for a class: it stores the factory, loads the
 * prototype and sets the pool. GetMachine then takes from the pool, making a batch when it runs
 * low, and ReleaseMachine puts the machine back. Restored machines enter through
 * CreateMachineFromMessage, and GetMachineByIndex can hand out a chosen one. Methods call one
 * another with m_Lock already held, so it must be a lock that its own thread can enter again.
 */
#include "bedrock/ai/CAIMachinesRegistry.h"
#include <new>
#include "bedrock/ai/CAIMachinesList.h"
#include "bedrock/ai/CPopulation.h"
#include "bedrock/ai/CTranferAIMAchineMsg.h"
#include "bedrock/core/CCoreGlobals.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/files/Profile.h"
#include "platform/text/SNPrintf.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/CMsgRegistry.h"

namespace
{
constexpr const char* c_ClientIni = "../DataFiles/Client.ini";
constexpr const char* c_QuelvarisIni = "../DataFiles/Quelvaris.ini";
constexpr const char* c_DefaultProfilesDir = "../DataFiles/Content/AIProfiles/";
constexpr int32_t c_OfflineMaxMachines = 50000;
constexpr int32_t c_ClientMaxMachines = 5000;
constexpr uint32_t c_CatalogNameSize = 100;
constexpr uint32_t c_CatalogValueSize = 50;
constexpr int32_t c_EvolvingKind = 1;

bool IsClassNumber(int32_t classNumber)
{
    return classNumber >= 0 && classNumber < _MAX_NUMBER_OF_AI_CLASSES_;
}
}  // namespace

CAIMachinesRegistry::CAIMachinesRegistry(CMsgRegistry* messages)
{
    const bool offline = CoreGlobals && CoreGlobals->GetProcessRole() == prOfflineClient;
    // Each role has its own section and fallback, 50000 machines offline and 5000 otherwise. A
    // process without a core object takes the client values.
    int32_t capacity = offline ? GetPrivateProfileInt("OfflineAlloc", "MaxNumOfAIMachines", c_OfflineMaxMachines, c_ClientIni)
                               : GetPrivateProfileInt("ClientAlloc", "MaxNumOfAIMachines", c_ClientMaxMachines, c_ClientIni);
    if (capacity < 0)
    {
        GLog(lmAI, lsSevere, "MaxNumOfAIMachines is %d: no machines can be made\n", capacity);
        capacity = 0;
    }
    m_MaxNumOfAIMachines = static_cast<uint32_t>(capacity);
    // The entries start as null. A capacity of 0 still allocates one entry, so a null array means
    // only that memory ran out; the capacity then drops to 0 and nothing can be filed.
    m_MachineDB = new (std::nothrow) CBaseAIMachine*[m_MaxNumOfAIMachines == 0 ? 1 : m_MaxNumOfAIMachines]();
    if (!m_MachineDB)
    {
        GLog(lmAI, lsSevere, "No memory for a database of %d machines\n", m_MaxNumOfAIMachines);
        m_MaxNumOfAIMachines = 0;
    }

    if (!messages && CoreGlobals && CoreGlobals->GetComm())
        messages = &CoreGlobals->GetComm()->GetRegistry();
    if (messages)
    {
        (void)messages->RegisterMsg(c_TransferMsgId, c_TransferMsgBody, 50, 50, true, true, 0, 0, 0,
                                    "Transfer AI Machine");
        (void)messages->RegisterMsg(c_Msg132Id, c_Msg132Body, 50, 50, true, false, 0, 0, 0, nullptr);
    }

    (void)GetPrivateProfileString("AI", "AIProfilesDir", c_DefaultProfilesDir, m_ProfilesDir, c_ProfileDirSize,
                                  c_QuelvarisIni);
}

// The order matters: the source is withdrawn first so that new requests no longer find this
// object, then the machines go while their pools still exist to unlink them, and the pools and
// prototypes go last.
CAIMachinesRegistry::~CAIMachinesRegistry()
{
    // Another source may have been set since; that one is left in place.
    if (GetAIMachineSource() == this)
        SetAIMachineSource(nullptr);
    DeleteAllMachines();
    CCriticalSectionLock lock(m_Lock);
    for (int32_t i = 0; i < _MAX_NUMBER_OF_AI_CLASSES_; ++i)
    {
        delete m_Pools[i];
        m_Pools[i] = nullptr;
        delete m_AIMachineClassRegistryEntry[i].m_Prototype;
        m_AIMachineClassRegistryEntry[i].m_Prototype = nullptr;
    }
    delete[] m_MachineDB;
    m_MachineDB = nullptr;
}

bool CAIMachinesRegistry::RegisterClass(int32_t classNumber, const char* name, int32_t value,
                                        TAIMachineFactory factory, const void*, const void*, const void*,
                                        int32_t kind, CAIMachinesList* pool)
{
    CCriticalSectionLock lock(m_Lock);
    QV_ASSERT_TEXT(IsClassNumber(classNumber), "theType<_MAX_NUMBER_OF_AI_CLASSES_", lmAI);
    QV_ASSERT_TEXT(factory != nullptr, "newFunc!=NULL", lmAI);
    TAIMachineClassRegistryEntry& entry = m_AIMachineClassRegistryEntry[classNumber];
    // Class 0 keeps type 0 once registered; its factory shows the entry is taken.
    QV_ASSERT_TEXT(entry.m_Type == 0 && entry.m_Factory == nullptr, "m_AIMachineClassRegistryEntry[theType].theType==0",
                   lmAI);
    // This is the highest registered number plus one, not a tally: registering only class 5 gives
    // 6. Loops up to it must expect gaps.
    if (m_ClassCount < static_cast<uint32_t>(classNumber) + 1)
        m_ClassCount = static_cast<uint32_t>(classNumber) + 1;

    entry.m_Flags[0] = entry.m_Flags[1] = entry.m_Flags[2] = 0;
    entry.m_Factory = factory;
    entry.m_Value = value;
    entry.m_Type = classNumber;
    entry.m_Name = name ? name : "";

    // The catalog gives the profile name for the class name, and the path is the profile directory
    // followed by that name. Without a core object the lookup is skipped and the path is the
    // directory alone.
    char catalog[c_CatalogNameSize] = {};
    (void)SNPrintf(catalog, sizeof(catalog), "%scatalog.dat", m_ProfilesDir);
    char profile[c_CatalogValueSize] = {};
    if (CoreGlobals)
        (void)CoreGlobals->GetConfigString("Profiles", entry.m_Name.c_str(), "", profile, sizeof(profile), catalog);
    char* path = m_ProfilePaths[classNumber];
    (void)SNPrintf(path, c_ProfilePathSize - 1, "%s%s", m_ProfilesDir, profile);

    // The null pool tells the factory that this is the prototype. Its profile is loaded here,
    // once, and CreatePooledMachine copies it into the machines made later.
    entry.m_Prototype = factory(classNumber, nullptr);
    QV_ASSERT_TEXT(entry.m_Prototype != nullptr, "m_AIMachineClassRegistryEntry[theType].Prototype!=NULL", lmAI);
    (void)entry.m_Prototype->LoadProfile(path);

    if (!pool)
        pool = kind == c_EvolvingKind ? new CPopulation(classNumber) : new CAIMachinesList(classNumber);
    SetPool(classNumber, pool);
    return true;
}

void CAIMachinesRegistry::SetPool(int32_t classNumber, CAIMachinesList* pool)
{
    CCriticalSectionLock lock(m_Lock);
    QV_ASSERT_TEXT(IsClassNumber(classNumber), "MachineClass<_MAX_NUMBER_OF_AI_CLASSES_", lmAI);
    // Setting the pool a class already has must not delete it, or the entry would point to freed
    // memory.
    if (m_Pools[classNumber] != pool)
        delete m_Pools[classNumber];
    m_Pools[classNumber] = pool;
}

// Tests the factory, not m_Type, since class 0 has type 0 even when registered. Takes no lock
// itself; the callers hold it.
bool CAIMachinesRegistry::IsRegistered(int32_t classNumber) const
{
    return IsClassNumber(classNumber) && m_AIMachineClassRegistryEntry[classNumber].m_Factory != nullptr;
}

const char* CAIMachinesRegistry::GetClassName(int32_t classNumber)
{
    CCriticalSectionLock lock(m_Lock);
    // The pointer leads into the entry's own string, so it is good only while the registry lives.
    return IsRegistered(classNumber) ? m_AIMachineClassRegistryEntry[classNumber].m_Name.c_str() : "";
}

// The factory gets the pool, the prototype's state is copied in, and the machine then joins the
// free chain and the database. It is left free: a caller that wants to use it must still take it
// from the pool.
CBaseAIMachine* CAIMachinesRegistry::CreatePooledMachine(int32_t classNumber)
{
    CCriticalSectionLock lock(m_Lock);
    QV_ASSERT_TEXT(IsClassNumber(classNumber), "MachineClass<_MAX_NUMBER_OF_AI_CLASSES_", lmAI);
    const TAIMachineClassRegistryEntry& entry = m_AIMachineClassRegistryEntry[classNumber];
    QV_ASSERT_TEXT(entry.m_Factory != nullptr, "m_AIMachineClassRegistryEntry[MachineClass].newFunc!=NULL", lmAI);
    CAIMachinesList* pool = m_Pools[classNumber];
    CBaseAIMachine* machine = entry.m_Factory(classNumber, pool);
    QV_ASSERT(machine, lmAI);
    machine->CopyFromPrototype(*entry.m_Prototype);
    pool->AddMachine(machine);
    FileMachine(machine);
    return machine;
}

// Gives the machine the next index as its id: with 12 machines filed, the new one lands in entry
// 12 with TUniqueID(12, 0). The array never grows, hence the check against the capacity. Entries
// are not removed one by one, so an index stays valid until DeleteAllMachines.
void CAIMachinesRegistry::FileMachine(CBaseAIMachine* machine)
{
    CCriticalSectionLock lock(m_Lock);
    QV_ASSERT_TEXT(m_AIMachineDBSize < m_MaxNumOfAIMachines, "m_AIMachineDBSize<m_MaxNumOfAIMachines", lmAI);
    m_MachineDB[m_AIMachineDBSize] = machine;
    machine->m_UniqueID = TUniqueID(m_AIMachineDBSize, 0);
    ++m_AIMachineDBSize;
}

// Tops the pool up to 100 machines, used and free together: with 30 used and 20 free it makes 50,
// and with 100 or more it makes none.
void CAIMachinesRegistry::Replenish(CAIMachinesList* pool, int32_t classNumber)
{
    CCriticalSectionLock lock(m_Lock);
    // New machines join the class's pool: any other pool would never fill and this would not end.
    if (!pool || !IsRegistered(classNumber) || pool != m_Pools[classNumber])
    {
        GLog(lmAI, lsSevere, "Cannot replenish a pool for machine class %d\n", classNumber);
        return;
    }
    while (pool->GetCurrentUsed() + pool->GetFreeCount() < AI_MACHINE_LIST_DEFAULT_SIZE_)
        (void)CreatePooledMachine(classNumber);
}

void CAIMachinesRegistry::ReplenishAll()
{
    CCriticalSectionLock lock(m_Lock);
    // Numbers below m_ClassCount may be unregistered, so those without a factory are passed over.
    for (uint32_t i = 0; i < m_ClassCount; ++i)
        if (m_AIMachineClassRegistryEntry[i].m_Factory)
            Replenish(m_Pools[i], static_cast<int32_t>(i));
}

// Takes the front machine of the class's free chain, after making 100 more if fewer than 5 are
// free. The registry lock spans the check, the batch and the taking, so no other caller of this
// method can use up the machines in between.
CBaseAIMachine* CAIMachinesRegistry::GetMachine(int32_t classNumber)
{
    CCriticalSectionLock lock(m_Lock);
    // Class numbers arrive with prototype data: an unknown one is refused, not fatal.
    if (!IsRegistered(classNumber))
    {
        GLog(lmAI, lsSevere, "No machine of class %d: the class is not registered\n", classNumber);
        return nullptr;
    }
    CAIMachinesList* pool = m_Pools[classNumber];
    if (pool->IsFull())
    {
        // The whole batch must fit before any of it is made. With a capacity of 5000, a database
        // of 4899 passes (4999 < 5000) and one of 4900 does not.
        QV_ASSERT_TEXT(m_AIMachineDBSize + AI_MACHINE_LIST_DEFAULT_SIZE_ < m_MaxNumOfAIMachines,
                       "m_AIMachineDBSize+AI_MACHINE_LIST_DEFAULT_SIZE_ < m_MaxNumOfAIMachines", lmAI);
        for (int32_t i = 0; i < AI_MACHINE_LIST_DEFAULT_SIZE_; ++i)
            (void)CreatePooledMachine(classNumber);
    }
    CBaseAIMachine* machine = pool->TakeMachine();
    QV_ASSERT_TEXT(machine->m_DecideElement == nullptr, "Machine->m_DecideElement == NULL", lmAI);
    return machine;
}

CBaseAIMachine* CAIMachinesRegistry::CreateMachine(int32_t machineClass)
{
    return GetMachine(machineClass);
}

const char* CAIMachinesRegistry::GetMachineClassName(int32_t machineClass)
{
    return GetClassName(machineClass);
}

void CAIMachinesRegistry::ReleaseMachine(CBaseAIMachine* machine)
{
    CCriticalSectionLock lock(m_Lock);
    QV_ASSERT(machine, lmAI);
    QV_ASSERT_TEXT(machine->m_List != nullptr, "Machine->m_List!=NULL", lmAI);
    // Unbound before it goes back, because GetMachine asserts that a machine from the free chain
    // has no element.
    machine->m_DecideElement = nullptr;
    machine->m_List->ReturnMachine(machine);
}

// Every machine must have been returned by now, which CheckNoneUsed asserts for each pool. The
// pools themselves stay, empty, and the ids start again from 0.
void CAIMachinesRegistry::DeleteAllMachines()
{
    CCriticalSectionLock lock(m_Lock);
    for (CAIMachinesList* pool : m_Pools)
        if (pool)
            pool->CheckNoneUsed();
    // The free chains would otherwise hand out the machines deleted below.
    for (CAIMachinesList* pool : m_Pools)
        if (pool)
            pool->ForgetFreeMachines();
    for (uint32_t i = 0; i < m_AIMachineDBSize; ++i)
    {
        delete m_MachineDB[i];
        m_MachineDB[i] = nullptr;
    }
    m_AIMachineDBSize = 0;
}

// Everything that could be wrong with the message is tested before a machine is made, so a refusal
// leaves the pool and the database as they were. This also keeps bad input away from the
// assertions in CreatePooledMachine and FileMachine.
CBaseAIMachine* CAIMachinesRegistry::CreateMachineFromMessage(CMsg& msg)
{
    CCriticalSectionLock lock(m_Lock);
    CTranferAIMAchineMsg fields;
    if (!fields.Read(msg))
    {
        LogRecoverable(lmAI, "Machine message %d has a body of %d bytes\n", msg.GetType(), msg.GetDataLen());
        return nullptr;
    }
    if (!IsRegistered(fields.m_AIMachineType))
    {
        LogRecoverable(lmAI, "Machine message for machine %I64X names class %d, which is not registered\n",
                       fields.m_UniqueID, fields.m_AIMachineType);
        return nullptr;
    }
    if (m_AIMachineDBSize >= m_MaxNumOfAIMachines)
    {
        LogRecoverable(lmAI, "Machine message for machine %I64X: the machine database is full (%d)\n",
                       fields.m_UniqueID, m_MaxNumOfAIMachines);
        return nullptr;
    }
    // The id must be the very next index, because FileMachine will assign that one: with 12
    // machines filed only id 12 is accepted. Messages therefore have to arrive in index order.
    if (fields.m_UniqueID != TUniqueID(m_AIMachineDBSize, 0))
    {
        LogRecoverable(lmAI, "Machine message for machine %I64X reached a database of %d machines\n",
                       fields.m_UniqueID, m_AIMachineDBSize);
        return nullptr;
    }
    CBaseAIMachine* machine = CreatePooledMachine(fields.m_AIMachineType);
    // Checked above, so the machine takes the state.
    (void)machine->ApplyInstanceMessage(msg);
    // The machine is still in its pool's free chain; GetMachineByIndex or GetMachine hands it out
    // later.
    return machine;
}

// An index beyond the database returns null without a log line, while a machine that is bound or
// not in its pool's free chain is logged and refused.
CBaseAIMachine* CAIMachinesRegistry::GetMachineByIndex(uint32_t index)
{
    CCriticalSectionLock lock(m_Lock);
    CBaseAIMachine* machine = index < m_AIMachineDBSize ? m_MachineDB[index] : nullptr;
    if (!machine)
        return nullptr;
    // A free machine left in the free chain would be handed to a second element.
    if (machine->m_DecideElement || !machine->m_List || !machine->m_List->TakeThisMachine(machine))
    {
        GLog(lmAI, lsSevere, "Machine %d is not free to hand out\n", index);
        return nullptr;
    }
    // TakeThisMachine, the last test above, has already moved the machine to the used chain, so
    // the caller must give it back through ReleaseMachine.
    return machine;
}

// Looks the machine up without touching its chain or binding, so a dump can read machines that are
// in use.
CBaseAIMachine* CAIMachinesRegistry::GetFiledMachine(uint32_t index) const
{
    CCriticalSectionLock lock(m_Lock);
    return index < m_AIMachineDBSize ? m_MachineDB[index] : nullptr;
}

uint32_t CAIMachinesRegistry::GetAIMachineDBSize() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_AIMachineDBSize;
}

uint32_t CAIMachinesRegistry::GetClassCount() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_ClassCount;
}

// Returns a copy made under the lock, so the caller's string does not depend on the registry's
// buffer.
std::string CAIMachinesRegistry::GetProfilePath(int32_t classNumber) const
{
    CCriticalSectionLock lock(m_Lock);
    return IsRegistered(classNumber) ? std::string(m_ProfilePaths[classNumber]) : std::string();
}

// The lock covers only the lookup. The registry keeps ownership, and the pointer goes stale once
// SetPool replaces the pool.
CAIMachinesList* CAIMachinesRegistry::GetPool(int32_t classNumber) const
{
    CCriticalSectionLock lock(m_Lock);
    return IsClassNumber(classNumber) ? m_Pools[classNumber] : nullptr;
}

// The prototype belongs to the registry and is in neither a pool nor the database, so it must not
// be released or deleted by the caller.
CBaseAIMachine* CAIMachinesRegistry::GetPrototype(int32_t classNumber) const
{
    CCriticalSectionLock lock(m_Lock);
    return IsClassNumber(classNumber) ? m_AIMachineClassRegistryEntry[classNumber].m_Prototype : nullptr;
}
