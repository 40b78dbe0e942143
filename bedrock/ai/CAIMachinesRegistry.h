#pragma once
#include <cstdint>
#include <string>
#include "bedrock/BedrockExport.h"
#include "bedrock/ai/CBaseAIMachine.h"
#include "bedrock/map/CRevPosHT.h"
#include "platform/threads/CCriticalSection.h"

class CAIMachinesList;
class CMsg;
class CMsgRegistry;

inline constexpr int32_t _MAX_NUMBER_OF_AI_CLASSES_ = 64;
inline constexpr int32_t AI_MACHINE_LIST_DEFAULT_SIZE_ = 100;

// Makes a machine of the class for the pool (null pool: the class's prototype machine).
using TAIMachineFactory = CBaseAIMachine* (*)(int32_t classNumber, CAIMachinesList* pool);

struct TAIMachineClassRegistryEntry
{
    int32_t m_Type = 0;   // 0: a free entry
    int32_t m_Value = 0;  // kept only
    TAIMachineFactory m_Factory = nullptr;
    uint8_t m_Flags[3] = {};
    CBaseAIMachine* m_Prototype = nullptr;  // owned
    std::string m_Name;
};

// The machine classes, their pools and every machine made: machines are made in batches
// ahead of need so that no thinking element waits for one, and each is filed under its id
// in one machine database. Owns the pools, the prototypes and the filed machines. Called
// from the host (registration) and from the AI loop threads with an element's lock held;
// the registry's lock guards everything here and is taken before any pool's lock.
class BEDROCK_API CAIMachinesRegistry : public CListOwnerBase, public CAIMachineSource
{
public:
    static constexpr uint16_t c_TransferMsgId = 130;
    static constexpr uint16_t c_TransferMsgBody = 77;
    static constexpr uint16_t c_Msg132Id = 132;
    static constexpr uint16_t c_Msg132Body = 172;
    static constexpr uint32_t c_ProfileDirSize = 100;
    static constexpr uint32_t c_ProfilePathSize = 150;

    // Capacity and profile directory come from the settings files; the two machine messages
    // go to `messages`, or to the communication object's registry when null (none: skipped).
    explicit CAIMachinesRegistry(CMsgRegistry* messages = nullptr);
    ~CAIMachinesRegistry() override;
    CAIMachinesRegistry(const CAIMachinesRegistry&) = delete;
    CAIMachinesRegistry& operator=(const CAIMachinesRegistry&) = delete;

    // Takes ownership of `pool`; without one, kind 1 (an evolving class) gets a population
    // and any other kind a plain pool.
    [[nodiscard]] virtual bool RegisterClass(int32_t classNumber, const char* name, int32_t value,
                                             TAIMachineFactory factory, const void* unused1, const void* unused2,
                                             const void* unused3, int32_t kind, CAIMachinesList* pool);  // 1
    // "" for a class that is not registered.
    virtual const char* GetClassName(int32_t classNumber);               // 2
    virtual void Replenish(CAIMachinesList* pool, int32_t classNumber);  // 3
    virtual void ReplenishAll();                                         // 4
    // A free machine of the class, unbound; null (logged) for a class that is not registered.
    virtual CBaseAIMachine* GetMachine(int32_t classNumber);  // 5
    void ReleaseMachine(CBaseAIMachine* machine) override;    // 6
    virtual void DeleteAllMachines();                         // 7

    // A new machine (next database index) that takes its state from a "Transfer AI Machine"
    // body. Outside bytes: a short body, an unknown class, an id other than the index the
    // machine would get, or a full database give a "Recoverable error." line and null.
    CBaseAIMachine* CreateMachineFromMessage(CMsg& msg);

    // CAIMachineSource. The forwarders stay out of line: GCC 12 at -O3 (IPA constant
    // propagation with devirtualisation) turned a loop of them inlined into unreachable code.
    CBaseAIMachine* CreateMachine(int32_t machineClass) override;
    // The filed machine, handed out as GetMachine would: null (logged) for an index beyond the
    // database or a machine that is not free (bound elsewhere).
    CBaseAIMachine* GetMachineByIndex(uint32_t index) override;
    const char* GetMachineClassName(int32_t machineClass) override;

    // The filed machine whatever its state, or null.
    CBaseAIMachine* GetFiledMachine(uint32_t index) const;
    uint32_t GetAIMachineDBSize() const;
    uint32_t GetMaxNumOfAIMachines() const { return m_MaxNumOfAIMachines; }
    uint32_t GetClassCount() const;
    const char* GetProfilesDir() const { return m_ProfilesDir; }
    // "" for a class that is not registered.
    std::string GetProfilePath(int32_t classNumber) const;
    CAIMachinesList* GetPool(int32_t classNumber) const;
    CBaseAIMachine* GetPrototype(int32_t classNumber) const;
    CCriticalSection& GetLock() const { return m_Lock; }

protected:
    // Under the lock: a machine of the class made from its prototype, pooled and filed.
    CBaseAIMachine* CreatePooledMachine(int32_t classNumber);
    void FileMachine(CBaseAIMachine* machine);
    // Sets (or replaces) the pool of a class, taking ownership.
    void SetPool(int32_t classNumber, CAIMachinesList* pool);

private:
    bool IsRegistered(int32_t classNumber) const;

    CAIMachinesList* m_Pools[_MAX_NUMBER_OF_AI_CLASSES_] = {};
    TAIMachineClassRegistryEntry m_AIMachineClassRegistryEntry[_MAX_NUMBER_OF_AI_CLASSES_];
    char m_ProfilePaths[_MAX_NUMBER_OF_AI_CLASSES_][c_ProfilePathSize] = {};
    CBaseAIMachine** m_MachineDB = nullptr;
    uint32_t m_AIMachineDBSize = 0;
    uint32_t m_ClassCount = 0;
    char m_ProfilesDir[c_ProfileDirSize] = {};
    mutable CCriticalSection m_Lock;
    uint32_t m_MaxNumOfAIMachines = 0;
};
