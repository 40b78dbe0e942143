/*
 * Gives an element its orders and AI machines and runs them. Orders arrive through InsertOrder or
 * ReplaceOrder, wait in a ring queue under a separate orders lock, and reach the machines through
 * HandOrderToMachines, either at once or in a later Decide. SetThinkingState puts the element into
 * the timer's decide list or takes it out, and ChangeController creates or removes machines as the
 * client player gains or loses control. Machines are called with the orders lock left. On
 * re-typing, the layer's state travels in a THighLevelKept.
 */
#include "bedrock/elements/CHighLevelElement.h"
#include <algorithm>
#include <cstdlib>
#include <memory>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/elements/TElementSnapshot.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/map/CRevPosHTAI.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/map/CRevPosHTSquare.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "bedrock/ai/CSerializedVariant.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/threads/CCriticalSection.h"
#include "wirebus/CMsg.h"

namespace
{
// One table serves the elements of this layer; each constructor points its element at it.
const TAIVariantTable s_SharedVariantTable{};

// Binary log records of the layer (module lmCore3 unless noted).
enum THighLevelRecord : uint32_t
{
    hlrEnteringMachine = 0,
    hlrThinkingState = 8,
    hlrRemoveAllMachines = 10,
    hlrRemoveMachine = 11,
    hlrOrderOnPosition = 16,
    hlrOrderOnElement = 17,
    hlrOrderDefault = 18,
    hlrOrderParse = 19,
    hlrOrderCarryOut = 20,
};

constexpr uint16_t c_RequestRejectType = 9;
constexpr int32_t c_PerceptionRadius = 16;

// Stream offsets of the machine transfer messages (body offsets).
constexpr uint32_t c_ConnectCountOffset = 32;
// Each machine id takes 8 bytes from here on, low half first. The 4-byte count ends at 36, so
// bytes 36 to 43 are neither written nor read by this code.
constexpr uint32_t c_ConnectIdsOffset = 44;
// The count byte at 20 puts the element id at 21, its 8 bytes put the verbs at 29, and 4 verbs of
// 2 bytes put the variants at 37.
constexpr uint32_t c_StateCountOffset = 20;
constexpr uint32_t c_StateElementOffset = 21;
constexpr uint32_t c_StateVerbsOffset = 29;
constexpr uint32_t c_StateVariantsOffset = 37;
constexpr uint32_t c_StreamedVariables = 4;
// The state is written and read field after field from the count on; the offsets say where each lands.
static_assert(c_StateElementOffset == c_StateCountOffset + 1 && c_StateVerbsOffset == c_StateElementOffset + 8 &&
              c_StateVariantsOffset == c_StateVerbsOffset + 2 * c_StreamedVariables);

CHighLevelTimer* Timer() { return CoreGlobals ? CoreGlobals->GetTimer() : nullptr; }
bool IsAIActive() { return CoreGlobals && CoreGlobals->IsAIActive(); }
// Reads as tick 0 while there is no core object or timer.
uint32_t CurrentTick()
{
    const CHighLevelTimer* timer = Timer();
    return timer ? timer->GetCurrentTimeTick() : 0;
}

// Picks the spatial hash that matches the world, just as GetIDTableOf picks the ID table, so an AI
// world element stays out of the main hash.
CRevPosHT* RevPosOf(bool aiWorld)
{
    if (!CoreGlobals)
        return nullptr;
    if (aiWorld)
        return CoreGlobals->GetRevPosHTAI();
    return CoreGlobals->GetRevPosHT();
}

// Every element of the spatial hash within `radius` cells of the element (both axes), read
// square by square under each square's lock; what the area queries will answer.
TUniqueID ControllerID(const CMapLocatedElement& element)
{
    const CMapLocatedElement* controller = element.GetController();
    return controller ? controller->GetUniqueID() : NullElementID;
}

// Most elements never take an order: an element's queue is made with its first order, and
// until then it reads as the empty queue. Both under the element's orders lock.
const COrderQueue& ReadOrders(const std::unique_ptr<COrderQueue>& orders)
{
    // One constant empty queue is shared by the elements that have none, so reading allocates
    // nothing.
    static const COrderQueue none;
    return orders ? *orders : none;
}

// Any change goes through here, since the shared empty queue must not be written. The queue is
// made on first use.
COrderQueue& WriteOrders(std::unique_ptr<COrderQueue>& orders)
{
    if (!orders)
        orders.reset(new COrderQueue);
    return *orders;
}
}  // namespace

// Carries this layer's state from the old object's destructor to the new object's constructor
// while an element is re-typed. Whoever holds it last decides the outcome: once taken, its
// destructor does nothing more for the machines; if not taken, it releases them and detaches the
// element from the decide list.
struct THighLevelKept
{
    // Slots from m_AIMachinesNum on hold whatever the element had there, normally &NullAIMachine.
    CBaseAIMachine* m_AIMachines[_NUMBER_OF_AI_MACHINES_];
    int32_t m_AIMachinesNum = 0;
    TAIVariable m_AIVariables[_NUMBER_OF_AI_VARIABLES_];
    int32_t m_AIWaitTick = 0;
    std::unique_ptr<COrderQueue> m_OrderQueue;
    std::unique_ptr<CCriticalSection> m_OrdersLock;
    std::vector<CMapLocatedElement*> m_PerceptionList;
    int32_t m_AILevelStamp = 0;
    TThinkingRegistration m_Registration;
    int32_t m_ThinkingState = 0;
    bool m_AIWorld = false;
    int32_t m_SubTreeThinkingCount = 1;
    // Set by the constructor that takes the state over. Without it the machines would be released
    // while the new object still uses them.
    bool m_Taken = false;

    ~THighLevelKept()
    {
        if (m_Taken)
            return;
        // Re-typed to a class without this layer: nothing may think for it any more.
        CHighLevelTimer* timer = Timer();
        if (m_Registration.m_Valid && timer)
            timer->GetDecideList().Detach(m_Registration.m_Entry);
        CAIMachineSource* source = GetAIMachineSource();
        // NullAIMachine is the shared filler for empty slots and did not come from the source, so
        // it is never released.
        for (int32_t i = m_AIMachinesNum - 1; i >= 0; --i)
            if (source && m_AIMachines[i] && m_AIMachines[i] != &NullAIMachine)
                source->ReleaseMachine(m_AIMachines[i]);
    }
};

// While no query is installed, the perception list stays empty.
CHighLevelElement::TPerceptionQuery CHighLevelElement::s_PerceptionQuery = nullptr;

// Writes at the tail of the ring, which wraps from MAX_SENTENCES - 1 to 0. The queue must not be
// full: a push then would overwrite the head, which is why InsertOrder tests IsFull first.
void COrderQueue::Push(const CALSentence& sentence)
{
    QV_ASSERT_TEXT(NumOfOrders < MAX_SENTENCES, "NumOfOrders <= MAX_SENTENCES", lmAI);
    m_Sentences[m_Tail] = sentence;
    m_Tail = (m_Tail + 1) % MAX_SENTENCES;
    ++NumOfOrders;
}

// Moves the head into m_CurrentOrder, where it stays as the order being carried out, then blanks
// its slot and advances. The queue must not be empty.
void COrderQueue::Pop()
{
    QV_ASSERT_TEXT(NumOfOrders > 0, "NumOfOrders >= 0", lmAI);
    m_CurrentOrder = m_Sentences[m_Head];
    m_Sentences[m_Head] = CALSentence();
    m_Head = (m_Head + 1) % MAX_SENTENCES;
    --NumOfOrders;
}

// The current order is reset along with the queued ones, and with it the importance that
// ReplaceOrder compares against.
void COrderQueue::Clear() { *this = COrderQueue(); }

CHighLevelElement::CHighLevelElement(TUniqueID id, bool aiWorld)
    : CLowLevelElement(id, GetIDTableOf(aiWorld), RevPosOf(aiWorld)), m_VariantTable(&s_SharedVariantTable), m_OrdersLock(new CCriticalSection), m_AIWorld(aiWorld)
{
    // Empty slots point to NullAIMachine rather than null, so a slot can always be dereferenced.
    for (CBaseAIMachine*& machine : m_AIMachines)
        machine = &NullAIMachine;
}

CHighLevelElement::CHighLevelElement(TElementSnapshot& kept)
    : CLowLevelElement(kept), m_VariantTable(&s_SharedVariantTable)
{
    // The parcel is taken out of the snapshot; the local pointer keeps it alive until the
    // constructor ends.
    std::shared_ptr<THighLevelKept> layer = std::static_pointer_cast<THighLevelKept>(kept.m_HighLevelKept);
    kept.m_HighLevelKept.reset();
    // The former class had no such layer, so this part starts fresh, with its own orders lock and
    // no machines.
    if (!layer)
    {
        m_OrdersLock = new CCriticalSection;
        for (CBaseAIMachine*& machine : m_AIMachines)
            machine = &NullAIMachine;
        return;
    }
    layer->m_Taken = true;
    for (int32_t i = 0; i < _NUMBER_OF_AI_MACHINES_; ++i)
        m_AIMachines[i] = layer->m_AIMachines[i];
    m_AIMachinesNum = layer->m_AIMachinesNum;
    for (int32_t i = 0; i < _NUMBER_OF_AI_VARIABLES_; ++i)
        m_AIVariables[i] = layer->m_AIVariables[i];
    m_AIWaitTick = layer->m_AIWaitTick;
    // The queue object is reused but emptied: orders given to the former class do not carry over,
    // and neither does the pending flag.
    m_OrderQueue = std::move(layer->m_OrderQueue);
    if (m_OrderQueue)
        m_OrderQueue->Clear();
    // Ownership moves to the raw pointer, which the destructor deletes. The lock object itself
    // stays the same across the re-typing.
    m_OrdersLock = layer->m_OrdersLock.release();
    m_PerceptionList = std::move(layer->m_PerceptionList);
    m_AILevelStamp = layer->m_AILevelStamp;
    m_ThinkingRegistration = layer->m_Registration;
    m_ThinkingElement.store(layer->m_ThinkingState, std::memory_order_relaxed);
    m_AIWorld = layer->m_AIWorld;
    m_SubTreeThinkingCount = layer->m_SubTreeThinkingCount;
}

CHighLevelElement::~CHighLevelElement()
{
    // The re-typing path hands everything over and releases nothing. The machines keep pointing at
    // this address, which stays valid because the new object is built in the same place.
    if (TElementSnapshot* kept = GetRetypeSnapshot())
    {
        std::shared_ptr<THighLevelKept> layer = std::make_shared<THighLevelKept>();
        for (int32_t i = 0; i < _NUMBER_OF_AI_MACHINES_; ++i)
            layer->m_AIMachines[i] = m_AIMachines[i];
        layer->m_AIMachinesNum = m_AIMachinesNum;
        for (int32_t i = 0; i < _NUMBER_OF_AI_VARIABLES_; ++i)
            layer->m_AIVariables[i] = m_AIVariables[i];
        layer->m_AIWaitTick = m_AIWaitTick;
        layer->m_OrderQueue = std::move(m_OrderQueue);
        layer->m_OrdersLock.reset(m_OrdersLock);
        layer->m_PerceptionList = std::move(m_PerceptionList);
        layer->m_AILevelStamp = m_AILevelStamp;
        layer->m_Registration = m_ThinkingRegistration;
        layer->m_ThinkingState = GetThinkingState();
        layer->m_AIWorld = m_AIWorld;
        layer->m_SubTreeThinkingCount = m_SubTreeThinkingCount;
        kept->m_HighLevelKept = layer;
        m_OrdersLock = nullptr;
        return;
    }
    // The element leaves the timer's lists first, so they no longer name it while its queue,
    // machines and lock go away.
    LeaveAILoops();
    m_OrderQueue.reset();
    m_PerceptionList.clear();
    // False keeps the controller from being read for the log; NullElementID is logged in its
    // place.
    DeleteThinkingMachines(false);
    delete m_OrdersLock;
    m_OrdersLock = nullptr;
}

void CHighLevelElement::LeaveAILoops()
{
    CHighLevelTimer* timer = Timer();
    if (!timer)
        return;
    if (GetThinkingState() > 1)
        timer->RemoveFromDecideList(*this);
    timer->DetachFromDecideList(*this);
}

CHighLevelElement* CHighLevelElement::GetClientPlayer()
{
    // The player element classes stand above this layer in one single-inheritance chain, so
    // the player's object and its high-level layer share the address.
    return CoreGlobals ? reinterpret_cast<CHighLevelElement*>(CoreGlobals->GetClientPlayerElement()) : nullptr;
}

bool CHighLevelElement::IsControlledByClientPlayer() const
{
    const CHighLevelElement* player = GetClientPlayer();
    // The player is tested for null first: without that, an element with no controller would count
    // as controlled when there is no client player.
    return player && GetController() == player;
}

TAIVariable& CHighLevelElement::GetAIVariable(int32_t number)
{
    QV_ASSERT_TEXT(number >= 0 && number < _NUMBER_OF_AI_VARIABLES_, "(num>=0) && (num<_NUMBER_OF_AI_VARIABLES_)",
                   lmAI);
    return m_AIVariables[number];
}

// A copy is returned because the queue may change as soon as the orders lock is left.
COrderQueue CHighLevelElement::GetOrderQueueCopy() const
{
    CCriticalSectionLock lock(OrdersLock());
    return ReadOrders(m_OrderQueue);
}

int32_t CHighLevelElement::GetCurrentOrderVerb() const
{
    CCriticalSectionLock lock(OrdersLock());
    return ReadOrders(m_OrderQueue).GetCurrentOrder().Verb;
}

void CHighLevelElement::SetCurrentOrderVerb(int32_t verb)
{
    CCriticalSectionLock lock(OrdersLock());
    WriteOrders(m_OrderQueue).GetCurrentOrder().Verb = verb;
}

bool CHighLevelElement::IsOrderPending() const
{
    CCriticalSectionLock lock(OrdersLock());
    return m_PendingOrder;
}

bool CHighLevelElement::IsOrdersLockedByThisThread() const { return OrdersLock().IsLockedByThisThread(); }

// Appends an order behind those already waiting and does not mark it as pending. Decide takes it
// once every machine reports that it is done and the order's condition holds.
int32_t CHighLevelElement::InsertOrder(const CALSentence& sentence)
{
    CCriticalSectionLock lock(OrdersLock());
    if (GetThinkingState() < eaitsGuidedByUser)
        return porRefused;
    if (ReadOrders(m_OrderQueue).IsFull())
        return porQueueFull;
    WriteOrders(m_OrderQueue).Push(sentence);
    return porAccepted;
}

// The caller holds the orders lock and has made sure the queue is not empty. The returned copy has
// both variables resolved against this element, while Pop stores the unresolved sentence as the
// current order.
CALSentence CHighLevelElement::PopResolvedHead()
{
    CALSentence order = ReadOrders(m_OrderQueue).Head();
    order.Var1.Resolve(*this);
    order.Var2.Resolve(*this);
    WriteOrders(m_OrderQueue).Pop();
    return order;
}

// Each machine gets the order, and the highest answer is returned, never less than 0: answers 0, 2
// and 1 give 2, and only negative ones give 0. It is called without the orders lock.
int32_t CHighLevelElement::HandOrderToMachines(CALSentence& order)
{
    QV_ASSERT_TEXT(m_AIMachinesNum < _NUMBER_OF_AI_MACHINES_, "m_AIMachinesNum<_NUMBER_OF_AI_MACHINES_", lmCore);
    int32_t result = 0;
    for (int32_t i = 0; i < m_AIMachinesNum; ++i)
    {
        CBaseAIMachine* machine = m_AIMachines[i];
        QV_ASSERT_TEXT(machine, "m_AIMachines[i]", lmCore);
        QV_ASSERT_TEXT(machine->m_DecideElement == this, "m_AIMachines[i]->m_DecideElement == this", lmCore);
        GLogRecord(lmCore3, lsDebug8, hlrOrderParse, GetUniqueID().Get64(), i, machine->m_AIMachineType,
                   machine->m_AIMachineType);
        const int32_t answer = machine->ProcessOrder(order);
        if (answer > result)
            result = answer;
    }
    return result;
}

// Drops every waiting order and puts this one in their place. With executeNow the machines get it
// in this call and their best answer is returned; otherwise it waits for the next Decide and
// porPending is returned. A refusal leaves the queue untouched.
int32_t CHighLevelElement::ReplaceOrder(const CALSentence& sentence, bool executeNow)
{
    const TALVariantType target = sentence.Var2.GetType();
    if (target == alvtPosition)
    {
        const CMapLocation where = sentence.Var2.GetPosition();
        GLogRecord(lmCore3, lsMinor, hlrOrderOnPosition, GetUniqueID().Get64(), sentence.Verb, sentence.Verb,
                   where.x, where.y);
    }
    else if (target == alvtElement || target == alvtElementID)
        GLogRecord(lmCore3, lsMinor, hlrOrderOnElement, GetUniqueID().Get64(), sentence.Verb, sentence.Verb,
                   sentence.Var2.GetElementID().Get64());
    else
        GLogRecord(lmCore3, lsMinor, hlrOrderDefault, GetUniqueID().Get64(), sentence.Verb, sentence.Verb);

    if (!m_ReplacementAllowed)
    {
        GLog(lmAI, lsDebug6, "Element %I64X Order was rejected (replacement disallowed)\n", GetUniqueID());
        return porRefused;
    }
    if (GetThinkingState() < eaitsGuidedByUser)
    {
        GLog(lmAI, lsDebug6,
             "Element %I64X Order was rejected (m_ThinkingElement (%d) is less then eaitsGuidedByUser(%d) ) \n",
             GetUniqueID(), GetThinkingState(), static_cast<int32_t>(eaitsGuidedByUser));
        return porRefused;
    }
    // The lock is entered and left by hand because it must be left before the machines run; each
    // early return therefore leaves it too.
    OrdersLock().Enter();
    const int32_t current = ReadOrders(m_OrderQueue).GetCurrentOrder().Importance;
    // A weaker order may replace the current one by a margin of 3. Against a current importance of
    // 5, an order of 2 passes (2 + 3 is not below 5) and one of 1 is refused. The reset verb
    // passes in any case.
    if (sentence.Importance + 3 < current && sentence.Verb != c_ResetVerb)
    {
        GLog(lmAI, lsDebug6, "Element %I64X Order was rejected (low importance Current %d Order %d) \n",
             GetUniqueID(), current, sentence.Importance);
        OrdersLock().Leave();
        return porLowImportance;
    }
    COrderQueue& orders = WriteOrders(m_OrderQueue);
    orders.Clear();
    orders.Push(sentence);
    if (!executeNow)
    {
        m_PendingOrder = true;
        OrdersLock().Leave();
        return porPending;
    }
    CALSentence order = PopResolvedHead();
    OrdersLock().Leave();

    const int32_t result = HandOrderToMachines(order);
    GLogRecord(lmCore3, lsDebug6, hlrOrderCarryOut, GetUniqueID().Get64());
    m_LastOrderTick = static_cast<int32_t>(CurrentTick());
    (void)TranslateToLowLevel();
    return result;
}

// One thinking pass: take a pending order, count the thinking subtree, look around, let the
// machines decide, then start the next queued order if they are done. It returns false without
// doing any of this for an element the client player does not control; such an element must have
// no machines.
bool CHighLevelElement::Decide()
{
    if (!IsControlledByClientPlayer())
    {
        if (m_AIMachinesNum != 0)
            QV_ASSERT_TEXT(m_AIMachinesNum == 0, "m_AIMachinesNum==0", lmCore);
        return false;
    }
    bool haveOrder = false;
    CALSentence order;
    OrdersLock().Enter();
    // The flag is cleared even if the queue turns out to be empty, as it does when ReplaceOrder
    // has since replaced the pending order with one carried out at once.
    if (m_PendingOrder)
    {
        m_PendingOrder = false;
        if (!ReadOrders(m_OrderQueue).IsEmpty())
        {
            order = PopResolvedHead();
            haveOrder = true;
        }
    }
    OrdersLock().Leave();
    if (haveOrder)
        (void)HandOrderToMachines(order);

    // The element counts as 1 and adds what each thinking child stored in its own last pass.
    // Children with counts 1 and 3 give 5; contained ones and those below esThinking add nothing.
    m_SubTreeThinkingCount = 1;
    for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
    {
        const CHighLevelElement* thinking = ElementCast<const CHighLevelElement>(child);
        if (thinking && thinking->GetElementState() >= esThinking && !thinking->IsContained())
            m_SubTreeThinkingCount += thinking->m_SubTreeThinkingCount;
    }

    // An element outside the spatial hash has no surroundings to query, so its list stays empty
    // and its representative is not run from here.
    if (IsInRevPos())
    {
        m_PerceptionList.clear();
        if (s_PerceptionQuery)
            s_PerceptionQuery(*this, c_PerceptionRadius, m_PerceptionList);
        // The element itself, anything without a sight layer and anything not visible in line of
        // sight are dropped, so the machines see only the rest.
        std::erase_if(m_PerceptionList, [this](CMapLocatedElement* element) {
            if (element == this)
                return true;
            CLOSElement* sight = ElementCast<CLOSElement>(element);
            return !sight || !sight->_IsVisibleInLOS();
        });
        // The representative decides for a group, so it runs only when some child is thinking too.
        // It is a separate element and needs its own lock.
        if (m_SubTreeThinkingCount > 1 && m_Representative)
        {
            CElementLock held(*m_Representative);
            (void)m_Representative->Decide();
        }
    }

    OrdersLock().Enter();
    // The current order loses one point of importance per pass, so it gets easier to replace: from
    // 5 it falls to 2 after three passes, and an order of importance 0 is then accepted.
    --WriteOrders(m_OrderQueue).GetCurrentOrder().Importance;
    OrdersLock().Leave();

    QV_ASSERT_TEXT(m_AIMachinesNum < _NUMBER_OF_AI_MACHINES_, "m_AIMachinesNum<_NUMBER_OF_AI_MACHINES_", lmCore);
    // Starts as true, so an element without machines counts as done and can move on to its next
    // order.
    bool allDone = true;
    for (int32_t i = 0; i < m_AIMachinesNum; ++i)
    {
        CBaseAIMachine* machine = m_AIMachines[i];
        QV_ASSERT_TEXT(machine && machine->VCurrentData(), "m_AIMachines[i] && m_AIMachines[i]->VCurrentData()",
                       lmCore);
        QV_ASSERT_TEXT(machine->DecidingElement() == this, "m_AIMachines[i]->DecidingElement() == this", lmCore);
        const TAIVariable* record = machine->VCurrentData();
        GLogRecord(lmAI, lsDebug8, hlrEnteringMachine, GetUniqueID().Get64(), m_AIWorld ? 1 : 0, i,
                   machine->m_AIMachineType, record->m_Verb, static_cast<int32_t>(record->m_Value.GetType()));
        // The &= does not short-circuit: every machine decides, even after one has reported that
        // it isn't done.
        allDone &= machine->Decide();
        CBaseAIMachine* successor = machine->LearnAndImprove();
        // A machine may name a successor, which takes over its slot from the next pass on. Null or
        // the machine itself means no change.
        if (successor && successor != machine)
            m_AIMachines[i] = successor;
    }

    haveOrder = false;
    OrdersLock().Enter();
    // At most one queued order starts here per pass, and only when all machines are done, so a
    // running order isn't cut short by one that was merely appended.
    if (allDone && !ReadOrders(m_OrderQueue).IsEmpty())
    {
        // The condition is tested on a resolved copy. If it doesn't hold, the original stays at
        // the head, still unresolved, and is tried again in a later pass.
        CALSentence head = ReadOrders(m_OrderQueue).Head();
        head.Var1.Resolve(*this);
        head.Var2.Resolve(*this);
        if (head.CheckCondition(this))
        {
            // The order taken may be one that ReplaceOrder left pending while the machines ran.
            // Left set, the flag would make the next pass take another order without waiting for
            // the machines or testing its condition.
            m_PendingOrder = false;
            WriteOrders(m_OrderQueue).Pop();
            order = head;
            haveOrder = true;
        }
    }
    OrdersLock().Leave();
    if (haveOrder)
        (void)HandOrderToMachines(order);
    // The list holds bare pointers, so it is emptied before the pass ends and doesn't outlast the
    // elements it names.
    m_PerceptionList.clear();
    return true;
}

// The timer is told only when the state crosses eaitsGuidedByUser. A change between two states on
// the same side stores the value alone, so the element is neither inserted twice nor removed
// twice.
void CHighLevelElement::SetThinkingState(int32_t state)
{
    const int32_t old = GetThinkingState();
    GLogRecord(lmCore3, lsDebug8, hlrThinkingState, GetUniqueID().Get64(), ControllerID(*this).Get64(), old, state);
    m_ThinkingElement.store(state, std::memory_order_relaxed);
    CHighLevelTimer* timer = Timer();
    if (!timer)
        return;
    if (old < eaitsGuidedByUser && state >= eaitsGuidedByUser)
        timer->InsertIntoDecideList(*this);
    else if (old >= eaitsGuidedByUser && state < eaitsGuidedByUser)
        timer->RemoveFromDecideList(*this);
}

// Replaces the element's machines with those the registry lists for it, then sends them a reset
// order. Nothing happens when create is false, when AI is inactive or when the element's state is
// esGarbage or lower.
void CHighLevelElement::CreateThinkingMachines(bool create)
{
    if (!IsAIActive() || GetElementState() <= esGarbage || !create)
        return;
    EngineElementTypeMngr* types = CoreGlobals->GetEngineElementTypeMngr();
    if (!types)
        return;
    const uint8_t* classes = nullptr;
    const std::string typeName = types->GetTypeName(GetType());
    // A subtype without a prototype is named by its type.
    const std::string subTypeName = GetSubType() < types->GetNumOfPrototypes(GetType())
                                        ? std::string(types->GetPrototypeEntry(GetType(), GetSubType())->m_Name)
                                        : typeName;
    // The prototype's own list is used only in the main world and for a subtype in range. With 3
    // prototypes, subtype 2 uses its own list and subtype 3 the type's default; an element of the
    // AI world uses the default as well.
    if (types->GetNumOfPrototypes(GetType()) != 0 && !m_AIWorld && GetSubType() < types->GetNumOfPrototypes(GetType()))
    {
        TPrototypeEntry* entry = types->GetPrototypeEntry(GetType(), GetSubType());
        GLog(lmAI, lsDebug5, "Using default ai machines for %I64Xtype:%s-%s\n", GetUniqueID(), typeName,
             LogSafeText(entry->m_Name));
        classes = entry->m_AIMachines;
    }
    else
    {
        GLog(lmAI, lsDebug5, "Using default ai machines for %I64Xtype:%s\n", GetUniqueID(), typeName);
        classes = types->GetDefaultEntry(GetType())->m_AIMachines;
    }
    // The old machines go first, which also brings the count to 0, so the new ones fill the slots
    // from the start.
    DeleteThinkingMachines();
    CAIMachineSource* source = GetAIMachineSource();
    for (uint32_t i = 0; i < MaxAIMachinesPerPrototype && source; ++i)
    {
        if (classes[i] == NoAIMachine)
            continue;
        // The last slot stays free, since other methods assert that the count is below
        // _NUMBER_OF_AI_MACHINES_.
        if (m_AIMachinesNum >= _NUMBER_OF_AI_MACHINES_ - 1)
            break;
        GLog(lmAI, lsDebug8, "Creating %s AI Machine for element %I64Xof type:%s(%d) subtype:%s(%d) controlled by %I64X \n",
             source->GetMachineClassName(classes[i]), GetUniqueID(), typeName, GetType(), subTypeName, GetSubType(),
             ControllerID(*this));
        CBaseAIMachine* machine = source->CreateMachine(classes[i]);
        if (!machine)
            continue;
        machine->Init(this, false);
        m_AIMachines[m_AIMachinesNum++] = machine;
    }
    // The reset verb skips the importance test in ReplaceOrder, though not the test of the
    // thinking state.
    const CALSentence reset(alcAlways, CVariant(), CVariant(), c_ResetVerb, 1);
    (void)ReplaceOrder(reset, true);
}

void CHighLevelElement::DeleteThinkingMachines(bool controllerKnown)
{
    if (GLogAdmits(lmCore3, lsDebug8))
        GLogRecord(lmCore3, lsDebug8, hlrRemoveAllMachines, GetUniqueID().Get64(),
                   (controllerKnown ? ControllerID(*this) : NullElementID).Get64());
    if (!IsAIActive())
        return;
    // Going from the last slot down lets each call lower the count, so the next number is again
    // the last one in use.
    for (int32_t i = m_AIMachinesNum - 1; i >= 0; --i)
        DeleteThinkingMachine(i);
    m_AIMachinesNum = 0;
    ClearAIVariables();
}

void CHighLevelElement::DeleteThinkingMachine(int32_t number)
{
    QV_ASSERT_TEXT(number >= 0 && number < m_AIMachinesNum, "num<m_AIMachinesNum", lmCoreAI);
    CBaseAIMachine* machine = m_AIMachines[number];
    GLogRecord(lmCore3, lsDebug4, hlrRemoveMachine, number, machine->m_AIMachineType, GetUniqueID().Get64(),
               m_AIMachinesNum);
    if (machine != &NullAIMachine)
        if (CAIMachineSource* source = GetAIMachineSource())
            source->ReleaseMachine(machine);
    // The slot is filled with NullAIMachine and the count falls only for the last one. Of 3
    // machines, removing number 1 leaves the count at 3; removing number 2 then makes it 2.
    m_AIMachines[number] = &NullAIMachine;
    if (number == m_AIMachinesNum - 1)
        --m_AIMachinesNum;
}

void CHighLevelElement::ClearAIVariables()
{
    for (TAIVariable& variable : m_AIVariables)
        variable = TAIVariable();
}

// Changes the controller in the layers below, then adjusts the AI to it. If the client player was
// the old controller, machines are removed and thinking stops; if it is the new one, machines are
// created and thinking may start. Other changes leave the AI alone, and setting the same
// controller again does nothing.
void CHighLevelElement::ChangeController(CMapLocatedElement& controller, bool a, bool b)
{
    // The old controller is read before the base call replaces it.
    CMapLocatedElement* old = GetController();
    if (&controller == old)
        return;
    CLowLevelElement::ChangeController(controller, a, b);
    CHighLevelElement* player = GetClientPlayer();
    if (player && old == player)
    {
        DeleteThinkingMachines();
        // A collected player stays collected: the server may still move its control.
        const bool collected = IsElementOfType(eetPlayer) && GetElementState() <= esGarbage;
        if (collected)
            LogRecoverable(lmAICore, "Collected player %I64X changes its controller\n", GetUniqueID());
        if (IsElementOfType(eetPlayer) && !collected)
        {
            // Queued messages have no use once the player loses control. Each one popped belongs
            // to this loop and is deleted here.
            while (CMsg* msg = GetMsgQueue().Pop())
            {
                GLog(lmCore, lsCrash, "found msg %s in queue\n", msg->GetName());
                // Queued messages came from the server: anything but a rejection is dropped
                // with a line, not a stop.
                if (msg->GetType() != c_RequestRejectType)
                    LogRecoverable(lmCore, "Player %I64X lost its controller with message %d queued\n",
                                   GetUniqueID(), msg->GetType());
                CMsg_delete(msg);
            }
            SetStateAndTicking(esDummyWithType);
            SetThinkingState(eaitsNotThinking);
            if (IsAIActive())
                SetThinkingState(eaitsNotThinking);
        }
        else
            SetThinkingState(eaitsNotThinking);
        return;
    }
    // Machines are made only for an element above state 14 and while the player itself is
    // thinking. Thinking starts after they exist, and only from esThinking up, so an element may
    // have machines without being in the decide list.
    if (player && &controller == player && GetElementState() > 14 && player->GetThinkingState() > 1)
    {
        if (m_AIMachinesNum != 0)
            GLog(lmAI, lsDebug8,
                 "Change Controller Creates the thinking machines for %I64X although machines already exist(%d)",
                 GetUniqueID(), m_AIMachinesNum);
        CreateThinkingMachines(true);
        if (GetElementState() >= esThinking)
            SetThinkingState(eaitsClientElement);
    }
}

// Walks the element and everything below it, depth first. With AI active it also makes sure that
// each element has machines before its thinking state changes; without AI only elements above
// state 23 are changed, and no machines are made.
void CHighLevelElement::SetSubTreeThinkingState(int32_t state)
{
    const bool aiActive = IsAIActive();
    // The first node after the subtree is found once and marks where the walk stops; it is null
    // when the subtree ends the tree.
    const CBTreeElement* end = GetNextTreeElementDFSAfterSubTree();
    for (CBTreeElement* node = this; node && node != end; node = node->GetNextTreeElementDFS())
    {
        CHighLevelElement* element = ElementCast<CHighLevelElement>(node);
        if (!element)
            continue;
        if (aiActive)
        {
            if (element->GetElementState() <= 14)
                continue;
            // Each element is locked for its own step only, so the walk doesn't hold the whole
            // subtree at once.
            CElementLock held(*element);
            if (element->m_AIMachinesNum == 0)
            {
                // With no machines to release, this call still clears the AI variables.
                element->DeleteThinkingMachines();
                element->CreateThinkingMachines(true);
            }
            else
                element->CreateThinkingMachines(false);
            if (element->GetElementState() >= esThinking)
                element->SetThinkingState(state);
        }
        else if (element->GetElementState() > 23)
            element->SetThinkingState(state);
    }
    GetPlatformClock().Sleep(20);
}

void CHighLevelElement::CopyOrdersFrom(CHighLevelElement& other)
{
    // Both elements must be able to take orders, and copying from itself would gain nothing.
    if (GetThinkingState() < eaitsGuidedByUser || other.GetThinkingState() < eaitsGuidedByUser || &other == this)
        return;
    COrderQueue queue;
    bool pending = false;
    {
        // The source's lock is left before this element's own is taken. Holding both could
        // deadlock two elements that copy from each other at the same time.
        CCriticalSectionLock lock(other.OrdersLock());
        queue = ReadOrders(other.m_OrderQueue);
        pending = other.m_PendingOrder;
    }
    CCriticalSectionLock lock(OrdersLock());
    WriteOrders(m_OrderQueue) = queue;
    m_PendingOrder = pending;
}

void CHighLevelElement::CopyStateFrom(CMapLocatedElement& other)
{
    CLowLevelElement::CopyStateFrom(other);
    CElementLock held(other);
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // Orders are copied only when the other element's type is this one's or derives from it.
    if (types && types->IsElementOfType(other.GetType(), GetType()))
        if (CHighLevelElement* thinking = ElementCast<CHighLevelElement>(&other))
            CopyOrdersFrom(*thinking);
}

void CHighLevelElement::CopyInstanceFrom(CMapLocatedElement& other)
{
    CLowLevelElement::CopyInstanceFrom(other);
    CElementLock held(other);
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // The same type rule as in CopyStateFrom decides whether the orders come along.
    if (types && types->IsElementOfType(other.GetType(), GetType()))
        if (CHighLevelElement* thinking = ElementCast<CHighLevelElement>(&other))
            CopyOrdersFrom(*thinking);
}

// These four return a fixed value and touch no state. ReplaceOrder calls TranslateToLowLevel after
// the machines have had the order and ignores its answer.
float CHighLevelElement::EstimateChangeInDesiresFulfilment(int32_t, int32_t) const { return 0.0f; }
bool CHighLevelElement::OrderSiblings() { return true; }
int32_t CHighLevelElement::RecalculateDesiresFulfilment() { return 0; }
bool CHighLevelElement::TranslateToLowLevel() { return true; }

// Writes the machine count and ids into a message that must already be large enough: 3 machines
// need 44 + 3 * 8 = 68 bytes. A shorter message is refused before anything is written.
bool CHighLevelElement::DumpAIToStream(CMsg& msg)
{
    const uint32_t needed = c_ConnectIdsOffset + 8u * static_cast<uint32_t>(m_AIMachinesNum);
    if (msg.GetDataLen() < needed)
    {
        GLog(lmAI, lsSevere, "Machine connection message for %I64X holds %d bytes, needs %d\n", GetUniqueID(),
             msg.GetDataLen(), needed);
        return false;
    }
    CByteWriter writer(msg.GetBody(), msg.GetDataLen());
    bool ok = writer.Seek(c_ConnectCountOffset) && writer.WriteI32(m_AIMachinesNum) && writer.Seek(c_ConnectIdsOffset);
    for (int32_t i = 0; ok && i < m_AIMachinesNum; ++i)
        ok = writer.WriteU32(m_AIMachines[i]->m_UniqueID.m_Low) && writer.WriteU32(m_AIMachines[i]->m_UniqueID.m_High);
    return ok;
}

// Replaces the machines with those the message names. The count and the space for all ids are
// checked first, so a malformed message leaves the present machines in place.
bool CHighLevelElement::LoadAIFromStream(CMsg& msg)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    int32_t count = 0;
    if (!reader.Seek(c_ConnectCountOffset) || !reader.ReadI32(count) || count < 0 ||
        count >= _NUMBER_OF_AI_MACHINES_ || !reader.Seek(c_ConnectIdsOffset) ||
        reader.GetRemaining() < 8u * static_cast<uint32_t>(count))
    {
        LogRecoverable(lmAI, "Machine connection message for %I64X is malformed\n", GetUniqueID());
        return false;
    }
    DeleteThinkingMachines();
    CAIMachineSource* source = GetAIMachineSource();
    for (int32_t i = 0; i < count; ++i)
    {
        uint32_t low = 0, high = 0;
        (void)reader.ReadU32(low);
        (void)reader.ReadU32(high);
        // The machine is looked up by the low half alone; the high half is read to move on to the
        // next id.
        CBaseAIMachine* machine = source ? source->GetMachineByIndex(low) : nullptr;
        if (!machine)
        {
            LogRecoverable(lmAI, "Machine %d for %I64X is not in the machine table\n", low, GetUniqueID());
            // An unknown id takes no slot: of three ids with the second unknown, the machines land
            // in slots 0 and 1 and the count is 2.
            continue;
        }
        machine->Init(this, false);
        m_AIMachines[m_AIMachinesNum++] = machine;
    }
    return true;
}

// Writes the element's id and its first 4 AI variables, all the verbs before all the values. The
// first write that fails stops the rest and makes the result false.
bool CHighLevelElement::DumpAIMachineStateToStream(CMsg& msg)
{
    CByteWriter writer(msg.GetBody(), msg.GetDataLen());
    bool ok = writer.Seek(c_StateCountOffset) && writer.WriteU8(c_StreamedVariables) &&
              writer.WriteU32(GetUniqueID().m_Low) && writer.WriteU32(GetUniqueID().m_High);
    for (uint32_t i = 0; ok && i < c_StreamedVariables; ++i)
        ok = writer.WriteU16(static_cast<uint16_t>(m_AIVariables[i].m_Verb));
    for (uint32_t i = 0; ok && i < c_StreamedVariables; ++i)
    {
        CSerializedVariant serialized;
        serialized.Serialize(m_AIVariables[i].m_Value);
        ok = serialized.WriteTo(writer);
    }
    if (!ok)
        GLog(lmAI, lsSevere, "Machine state message for %I64X holds %d bytes\n", GetUniqueID(), msg.GetDataLen());
    return ok;
}

// Reads back what DumpAIMachineStateToStream writes. The whole body is read into locals first, so
// a short message changes no variable.
bool CHighLevelElement::LoadAIMachineStateFromStream(CMsg& msg)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    uint8_t count = 0;
    uint32_t low = 0, high = 0;
    uint16_t verbs[c_StreamedVariables] = {};
    CSerializedVariant variants[c_StreamedVariables];
    bool ok = reader.Seek(c_StateCountOffset) && reader.ReadU8(count) && reader.ReadU32(low) && reader.ReadU32(high);
    for (uint32_t i = 0; ok && i < c_StreamedVariables; ++i)
        ok = reader.ReadU16(verbs[i]);
    for (uint32_t i = 0; ok && i < c_StreamedVariables; ++i)
        ok = variants[i].ReadFrom(reader);
    if (!ok)
    {
        LogRecoverable(lmAI, "Machine state message for %I64X has a body of %d bytes\n", GetUniqueID(),
                       msg.GetDataLen());
        return false;
    }
    // The state is accepted only by the element it was written for.
    if (TUniqueID(low, high) != GetUniqueID())
    {
        LogRecoverable(lmAI, "Machine state message for %I64X names element %I64X; refused\n", GetUniqueID(),
                       TUniqueID(low, high));
        return false;
    }
    for (uint32_t i = 0; i < c_StreamedVariables; ++i)
    {
        CVariant value;
        if (!variants[i].Unserialize(value, false))
            return false;
        m_AIVariables[i].m_Verb = verbs[i];
        m_AIVariables[i].m_Value = value;
    }
    return true;
}
