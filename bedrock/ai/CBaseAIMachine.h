#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/ai/CALSentence.h"
#include "bedrock/ai/CTranferAIMAchineMsg.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/containers/CChunkBasedList.h"
#include "bedrock/identity/TUniqueID.h"
#include "groundwork/object/CBaseObject.h"

class CAIMachinesList;
class CBaseAIMachine;
class CHighLevelElement;
class CMapLocatedElement;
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
// AI_VERB_SET_DEFAULT_ACTION_: the integer operand names a machine class and carries the
// new default action as a float in its second word.
inline constexpr int32_t c_SetDefaultActionVerb = 2;

// The layout of an AI variable and of a machine's decision record.
struct TAIVariable
{
    CVariant m_Value;
    int32_t m_Verb = AI_VERB_NONE;
    float m_Score = 0.0f;
};

// Links of a machine in one chain (free or used) of the list that keeps it; all null while
// the machine is in no chain. Written only by that list, under its lock.
struct TAIMachineListNode
{
    CBaseAIMachine* m_Next = nullptr;
    CBaseAIMachine* m_Previous = nullptr;
    const void* m_Chain = nullptr;
};

using TElementPointerList = CChunkBasedList<CMapLocatedElement*>;

inline constexpr int32_t c_HostilityCategories = 3;
inline constexpr int32_t c_HostilityCategoryWidth = 64;

// Elements sorted by how hostile a deciding element's owner is towards theirs: list k holds
// hostility 64k to 64k + 63. Lives on the deciding thread (no lock) and holds a reference on
// the lists' node allocator for its whole life.
struct BEDROCK_API _TFilteredList_
{
    _TFilteredList_();
    ~_TFilteredList_();
    _TFilteredList_(const _TFilteredList_&) = delete;
    _TFilteredList_& operator=(const _TFilteredList_&) = delete;

    void Clear();

private:
    struct TAllocatorReference
    {
        TAllocatorReference();
        ~TAllocatorReference();
        bool m_Taken;
    };
    TAllocatorReference m_Reference;  // first: the lists below take nodes from it

public:
    TElementPointerList m_Lists[c_HostilityCategories];
};

// A decision object one thinking element borrows: bound with Init, asked to Decide and to
// ProcessOrder on the thread that holds the element's lock, handed back when the element
// stops thinking. The machine has no lock of its own. The base itself is a complete inert
// machine (neutral evaluations); its geometric operations serve every machine class.
class BEDROCK_API CBaseAIMachine : public CBaseObject
{
public:
    // Draws the decision counter from rand(); the list is the pool that keeps the machine.
    CBaseAIMachine(int32_t machineType, CAIMachinesList* list);

    // False (a "Recoverable error." line, nothing changed) for a body that is too short or
    // belongs to another machine.
    [[nodiscard]] virtual bool ApplyInstanceMessage(CMsg& msg);  // 0
    // False (logged) when the message cannot carry the 77-byte body.
    [[nodiscard]] virtual bool BuildInstanceMessage(CMsg& msg);       // 1
    ~CBaseAIMachine() override;                                       // 2
    virtual bool LoadProfile(const char* profileFile);                // 3
    virtual void CopyFromPrototype(const CBaseAIMachine& prototype);  // 4
    // `keepState` keeps the decision record as it is.
    virtual void Init(CHighLevelElement* element, bool keepState);  // 5
    virtual bool Decide();                                          // 6
    // 0 for the orders the machine takes, -1 for the others.
    virtual int32_t ProcessOrder(CALSentence& sentence);  // 7
    virtual CBaseAIMachine* LearnAndImprove();            // 8
    virtual int32_t IntegerQuery();                       // 9
    // Null `elements`: the deciding element's perception list of this decision pass.
    virtual void FilterRelevantTargets(_TFilteredList_& filtered, TElementPointerList* elements);  // 10
    virtual float InfluenceMap(const CMapLocation& location, CHighLevelElement* element);          // 11
    virtual float InfluenceMap(const CMapLocation& location, _TFilteredList_& filtered);           // 12
    // Moves `location` to the mean position of the lists whose bit is set in `mask`;
    // returns how many elements counted.
    virtual float AverageWeightedPosition(_TFilteredList_& filtered, CMapLocation& location, int32_t mask);  // 13
    virtual void CreateInstanceMessage(CTranferAIMAchineMsg& msg);                                           // 14
    virtual void InitInstance(const CTranferAIMAchineMsg& msg);                                              // 15
    virtual TAIVariable* GetDecisionRecord();                                                                // 16

    CBaseAIMachine(const CBaseAIMachine&) = delete;
    CBaseAIMachine& operator=(const CBaseAIMachine&) = delete;

    // The element the machine decides for; its lock must be held by this thread.
    CHighLevelElement* DecidingElement() const;
    // Non-null while the machine has data to decide on.
    const TAIVariable* VCurrentData() { return GetDecisionRecord(); }

    // A local search of InfluenceMap (slot 12) around `location`, which ends on the best
    // point found; returns its value. `maximum` looks for the largest value, else the
    // smallest. An area size outside 0..c_MaxSearchAreaSize is refused (logged): the value
    // at `location` is returned and `location` stays.
    float GetBestPositionInArea(_TFilteredList_& filtered, CMapLocation& location, int32_t areaSize, bool maximum);
    static constexpr int32_t c_MaxSearchAreaSize = 4096;

    // An element as a target: an element reference with its type and subtype, or empty.
    static CVariant MakeTarget(CMapLocatedElement* element);
    // How hostile `self`'s owner is towards `element`'s owner: 0 for the same owner, 96 for
    // the World root's elements (and for owners the diplomacy table cannot compare),
    // otherwise the diplomacy table's value.
    static int32_t HostilityTowards(const CMapLocatedElement& self, const CMapLocatedElement& element);

    TAIMachineListNode m_ListNode;
    int32_t m_TargetAction = 0;
    CVariant m_Target;
    int32_t m_OrderImportance = 0;
    int32_t m_DecideCounter = 0;
    int32_t m_DefaultAction = 0;
    CHighLevelElement* m_DecideElement = nullptr;  // not owned
    TUniqueID m_UniqueID;
    int32_t m_AIMachineType = 0;
    CAIMachinesList* m_List = nullptr;  // not owned: the pool that keeps it

protected:
    // The decision record gets the default action, the deciding element and score 0.
    void ResetDecisionRecord(CHighLevelElement* element);

private:
    TAIVariable m_DecisionRecord;
};

// The empty machine that stands in every unused slot of an element (class 0, no list).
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
