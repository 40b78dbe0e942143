#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/ai/CALSentence.h"
#include "bedrock/ai/CBaseAIMachine.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/elements/CLowLevelElement.h"
#include "bedrock/timer/CDecideList.h"
#include "bedrock/elements/ElementCast.h"

class CCriticalSection;
class CMsg;

inline constexpr int32_t _NUMBER_OF_AI_MACHINES_ = 16;
inline constexpr int32_t MAX_SENTENCES = 5;
inline constexpr int32_t c_NumberOfDesires = 5;
inline constexpr int32_t c_VariantTableSize = 50;

// Thinking states: 0 and 1 do not think; 3 marks the client player's own elements.
enum TEngineAIThinkingState : int32_t
{
    eaitsNotThinking = 0,
    eaitsGuidedByUser = 2,
    eaitsClientElement = 3,
};

struct TAIDesire
{
    int32_t m_Kind = 0;
    float m_Fulfilment = 0.0f;
};

struct TAIDesires
{
    int32_t m_Count = 0;
    TAIDesire m_Entries[c_NumberOfDesires];
    int32_t m_Tick = 0;
};

// What variants of kind alvtAIDataElement resolve against. Every element shares one static
// table whose entries are all empty.
struct TAIVariantTable
{
    CMapLocation m_Locations[c_VariantTableSize];
    CVariant m_Variants[c_VariantTableSize];
    CMapLocatedElement* m_Elements[c_VariantTableSize] = {};
};

// The pending orders of one element: a ring of five sentences and the order in force, whose
// importance new orders are compared with. Guarded by the element's orders lock.
class BEDROCK_API COrderQueue
{
public:
    void Push(const CALSentence& sentence);  // the caller checked IsFull
    void Pop();                              // the head becomes the current order
    void Clear();
    bool IsEmpty() const { return NumOfOrders == 0; }
    bool IsFull() const { return NumOfOrders >= MAX_SENTENCES; }
    const CALSentence& Head() const { return m_Sentences[m_Head]; }
    CALSentence& GetCurrentOrder() { return m_CurrentOrder; }
    const CALSentence& GetCurrentOrder() const { return m_CurrentOrder; }
    int32_t GetNumOfOrders() const { return NumOfOrders; }
    bool operator==(const COrderQueue& other) const = default;

private:
    CALSentence m_Sentences[MAX_SENTENCES];
    int32_t m_Head = 0;
    int32_t m_Tail = 0;
    int32_t NumOfOrders = 0;
    CALSentence m_CurrentOrder;
};

// The element's entry in the timer's decide list, valid while it thinks. Read and written
// under the decide list's lock.
struct TThinkingRegistration
{
    CDecideList::TPosition m_Entry;
    bool m_Valid = false;
};

// What re-typing keeps of this layer.
struct THighLevelKept;

// The layer where an element thinks: up to 16 AI machines, 16 AI variables, the order queue
// (its own lock, always taken inside the element's), the elements it perceives and its
// thinking state. The AI loops call Decide and TranslateToLowLevel with the element's lock
// held; the interface inserts orders holding the element's lock. Virtual operations 37 to 47.
class BEDROCK_API CHighLevelElement : public CLowLevelElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CHighLevelElement, CLowLevelElement, eclHighLevel)
    // `aiWorld` selects the AI mirror's element-ID table and spatial-hash level.
    CHighLevelElement(TUniqueID id, bool aiWorld);
    explicit CHighLevelElement(TElementSnapshot& kept);
    ~CHighLevelElement() override;

    bool InitInstance(CMsg& msg) override;                                                // 3
    void CopyStateFrom(CMapLocatedElement& other) override;                               // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;                            // 11
    void ChangeController(CMapLocatedElement& controller, bool a, bool b) override;       // 21
    virtual void SetThinkingState(int32_t state);                                         // 37
    virtual void CreateThinkingMachines(bool create);                                     // 38
    virtual float EstimateChangeInDesiresFulfilment(int32_t kind, int32_t amount) const;  // 39
    virtual int32_t ReplaceOrder(const CALSentence& sentence, bool executeNow);           // 40
    virtual bool DumpAIToStream(CMsg& msg);                                               // 41
    virtual bool LoadAIFromStream(CMsg& msg);                                             // 42
    virtual bool DumpAIMachineStateToStream(CMsg& msg);                                   // 43
    virtual bool LoadAIMachineStateFromStream(CMsg& msg);                                 // 44
    virtual bool OrderSiblings();                                                         // 45
    // What the classes fill it with varies; the value it returns (the trader's 4) is read by no caller.
    virtual int32_t RecalculateDesiresFulfilment();  // 46
    virtual bool TranslateToLowLevel();              // 47

    // This layer's part of Create Instance: the state, without the interface's notice.
    void ApplyHighLevelInstancePart(const TCreateInstanceBase& part);
    // 0 accepted, 2 queue full, 3 not thinking. Takes only the orders lock.
    int32_t InsertOrder(const CALSentence& sentence);
    // One decision cycle (element's lock held); false when the element is not the client's.
    bool Decide();
    void SetSubTreeThinkingState(int32_t state);
    // `controllerKnown` false where the controller may already be gone (destruction at
    // tear-down: prototypes outlive the World root that controls them).
    void DeleteThinkingMachines(bool controllerKnown = true);
    void DeleteThinkingMachine(int32_t number);

    TAIVariable& GetAIVariable(int32_t number);
    int32_t GetThinkingState() const { return m_ThinkingElement.load(std::memory_order_relaxed); }
    int32_t GetLastOrderTick() const { return m_LastOrderTick; }
    void SetLastOrderTick(int32_t tick) { m_LastOrderTick = tick; }
    int32_t GetAIWaitTick() const { return m_AIWaitTick; }
    void SetAIWaitTick(int32_t tick) { m_AIWaitTick = tick; }
    CHighLevelElement* GetRepresentative() const { return m_Representative; }
    void SetRepresentative(CHighLevelElement* representative) { m_Representative = representative; }
    int32_t GetAILevelStamp() const { return m_AILevelStamp; }
    void SetAILevelStamp(int32_t stamp) { m_AILevelStamp = stamp; }
    bool IsAIWorldElement() const { return m_AIWorld; }
    bool IsReplacementAllowed() const { return m_ReplacementAllowed; }
    void SetReplacementAllowed(bool allowed) { m_ReplacementAllowed = allowed; }
    int32_t GetSubTreeThinkingCount() const { return m_SubTreeThinkingCount; }
    int32_t GetAIMachinesNum() const { return m_AIMachinesNum; }
    CBaseAIMachine* GetAIMachine(int32_t number) const { return m_AIMachines[number]; }
    const TAIDesires& GetDesires() const { return m_Desires; }
    TAIDesires& GetDesires() { return m_Desires; }
    const TAIVariantTable* GetVariantTable() const { return m_VariantTable; }
    const std::vector<CMapLocatedElement*>& GetPerceptionList() const { return m_PerceptionList; }
    // A copy of the queue and the pending flag, taken under the orders lock.
    COrderQueue GetOrderQueueCopy() const;
    // The verb of the order in force; a translation that acted on it moves it on. Both take
    // only the orders lock.
    int32_t GetCurrentOrderVerb() const;
    void SetCurrentOrderVerb(int32_t verb);
    bool IsOrderPending() const;
    bool IsOrdersLockedByThisThread() const;
    TThinkingRegistration& GetThinkingRegistration() { return m_ThinkingRegistration; }

    // The client player as a high-level element (its layers share one address), or null.
    static CHighLevelElement* GetClientPlayer();
    bool IsControlledByClientPlayer() const;

    // Fills `out` with the elements around the element (radius in cells): the spatial-hash
    // query the engine installs at start-up. Without one an element perceives nothing.
    using TPerceptionQuery = void (*)(const CMapLocatedElement& self, int32_t radius,
                                      std::vector<CMapLocatedElement*>& out);
    static void SetPerceptionQuery(TPerceptionQuery query) { s_PerceptionQuery = query; }
    static TPerceptionQuery GetPerceptionQuery() { return s_PerceptionQuery; }

protected:
    // Called first by the destructors: a thinking element leaves the AI loops before any
    // layer is torn down. Safe to call more than once.
    void LeaveAILoops();

private:
    CCriticalSection& OrdersLock() const { return *m_OrdersLock; }
    // Copies the head order, resolves both operands for this element and pops it.
    CALSentence PopResolvedHead();
    // Hands a resolved order to every machine; the largest result.
    int32_t HandOrderToMachines(CALSentence& order);
    void CopyOrdersFrom(CHighLevelElement& other);
    void ClearAIVariables();

    TAIDesires m_Desires;
    CBaseAIMachine* m_AIMachines[_NUMBER_OF_AI_MACHINES_];  // &NullAIMachine when empty
    TAIVariable m_AIVariables[_NUMBER_OF_AI_VARIABLES_];
    const TAIVariantTable* m_VariantTable;  // not owned: the shared table
    int32_t m_AIWaitTick = 0;
    std::unique_ptr<COrderQueue> m_OrderQueue;
    CCriticalSection* m_OrdersLock = nullptr;           // owned
    std::vector<CMapLocatedElement*> m_PerceptionList;  // decide thread only
    int32_t m_AILevelStamp = 0;
    bool m_ReplacementAllowed = true;
    bool m_PendingOrder = false;  // orders lock
    int32_t m_AIMachinesNum = 0;
    TThinkingRegistration m_ThinkingRegistration;
    std::atomic<int32_t> m_ThinkingElement{eaitsNotThinking};
    CHighLevelElement* m_Representative = nullptr;  // not owned
    bool m_AIWorld = false;
    int32_t m_LastOrderTick = 0;
    int32_t m_SubTreeThinkingCount = 1;

    static TPerceptionQuery s_PerceptionQuery;
};
