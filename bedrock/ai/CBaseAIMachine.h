#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/ai/CALSentence.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/elements/TUniqueID.h"

class CHighLevelElement;
class CMsg;

// Results of handing an order to an element or a machine.
enum TProcessOrderReturnCodes : int32_t
{
    porAccepted = 0,
    porLowImportance = 1,
    porQueueFull = 2,
    porRefused = 3,
    porPending = 24,
};

// The verb that resets a machine's decision (AI_VERB_RESET); orders carrying it pass any
// importance test.
inline constexpr int32_t c_ResetVerb = 1;

// The layout of an AI variable and of a machine's decision record.
struct TAIVariable
{
    CVariant m_Value;
    int32_t m_Verb = AI_VERB_NONE;
    int32_t m_Score = 0;
};

// A decision object one thinking element borrows: bound with Init, asked to Decide and to
// ProcessOrder on the thread that holds the element's lock, handed back when the element
// stops thinking. The machine has no lock of its own. This is the least machine (every
// slot's base answer); the machine classes and their registry build on it.
class BEDROCK_API CBaseAIMachine
{
public:
    CBaseAIMachine(int32_t machineType, void* list);
    virtual void ApplyInstanceMessage(CMsg* msg);                                  // 0
    virtual void BuildInstanceMessage(CMsg* msg);                                  // 1
    virtual ~CBaseAIMachine();                                                     // 2
    virtual bool LoadProfile(const char* profileFile);                             // 3
    virtual void CopyFromPrototype(const CBaseAIMachine& prototype);               // 4
    virtual void Init(CHighLevelElement* element, bool keepState);                 // 5
    virtual bool Decide();                                                         // 6
    virtual int32_t ProcessOrder(CALSentence& sentence);                           // 7
    virtual CBaseAIMachine* LearnAndImprove();                                     // 8
    virtual int32_t IntegerQuery();                                                // 9
    virtual void FilterRelevantTargets();                                          // 10
    virtual float InfluenceMapAt();                                                // 11
    virtual float InfluenceMapOf();                                                // 12
    virtual float AverageWeightedPosition();                                       // 13
    virtual void CreateInstanceMessage(CMsg* msg);                                 // 14
    virtual void InitInstance(CMsg* msg);                                          // 15
    virtual TAIVariable* GetDecisionRecord();                                      // 16

    CBaseAIMachine(const CBaseAIMachine&) = delete;
    CBaseAIMachine& operator=(const CBaseAIMachine&) = delete;

    // The element the machine decides for; its lock must be held by this thread.
    CHighLevelElement* DecidingElement() const;
    // Non-null while the machine has data to decide on.
    const TAIVariable* VCurrentData() { return GetDecisionRecord(); }

    int32_t m_TargetAction = 0;
    CVariant m_Target;
    int32_t m_OrderImportance = 0;
    int32_t m_DecideCounter = 0;
    int32_t m_DefaultAction = 0;
    CHighLevelElement* m_DecideElement = nullptr;   // not owned
    TUniqueID m_UniqueID;
    int32_t m_AIMachineType = 0;
    void* m_List = nullptr;                          // not owned: the pool that keeps it
    TAIVariable m_DecisionRecord;
};

// The empty machine that stands in every unused slot of an element.
BEDROCK_API extern CBaseAIMachine NullAIMachine;

// What an element asks of the machine registry: machines by class number, back when done,
// and the machines of an element transferred by identity. The registry installs itself
// (SetAIMachineSource) before elements think; without one no machines are made.
class BEDROCK_API CAIMachineSource
{
public:
    virtual ~CAIMachineSource();
    // A ready machine of the class, or null when none can be had.
    virtual CBaseAIMachine* CreateMachine(int32_t machineClass) = 0;
    // Takes the machine back (it is unbound from its element).
    virtual void ReleaseMachine(CBaseAIMachine* machine) = 0;
    // The machine filed under `index` of the machine database, or null.
    virtual CBaseAIMachine* GetMachineByIndex(uint32_t index) = 0;
    // The name of a machine class (for log lines).
    virtual const char* GetMachineClassName(int32_t machineClass) = 0;
};

BEDROCK_API CAIMachineSource* GetAIMachineSource();
BEDROCK_API void SetAIMachineSource(CAIMachineSource* source);
