/*
 * Implements the base decision machine that AI classes build on, and keeps the process-wide
 * pointer to the source of machines. Init binds an element and must come before Decide,
 * ProcessOrder or FilterRelevantTargets, which fetch that element through DecidingElement and
 * expect this thread to hold its lock. Orders change the default action or reset the decision
 * record, and Decide replaces dead targets and lets the importance of the current order fade.
 * FilterRelevantTargets sorts elements by hostility into lists that the position helpers then
 * read. Instance messages carry a small part of this state between copies of a machine.
 */
#include "bedrock/ai/CBaseAIMachine.h"
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>
#include "bedrock/containers/TChunkBasedListData.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CHighLevelElement.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "wirebus/CMsg.h"

namespace
{
std::atomic<CAIMachineSource*> s_MachineSource{nullptr};

constexpr uint32_t c_FilteredNodesInitial = 256;
constexpr uint32_t c_FilteredNodesGrowth = 256;

// Walks either list form an element may hand in.
template <class TVisit>
void ForEachElement(TElementPointerList* elements, const std::vector<CMapLocatedElement*>& fallback, TVisit visit)
{
    // A list that is passed in wins even when it is empty; the fallback is walked for a null
    // pointer alone.
    if (elements)
    {
        for (auto it = elements->Begin(); it != elements->End(); ++it)
            visit(*it);
        return;
    }
    for (CMapLocatedElement* element : fallback)
        visit(element);
}
}  // namespace

CBaseAIMachine NullAIMachine(0, nullptr);

_TFilteredList_::TAllocatorReference::TAllocatorReference()
    : m_Taken(TChunkBasedListData<CMapLocatedElement*>::CreateOrReference(c_FilteredNodesInitial,
                                                                          c_FilteredNodesGrowth))
{
}

_TFilteredList_::TAllocatorReference::~TAllocatorReference()
{
    // Releases just what the constructor took: after a failed CreateOrReference, a release here
    // would drop a reference held by someone else.
    if (m_Taken)
        TChunkBasedListData<CMapLocatedElement*>::Release();
}

_TFilteredList_::_TFilteredList_() = default;
// Members are destroyed in reverse order, so the lists go first, while the allocator reference is
// still held.
_TFilteredList_::~_TFilteredList_() = default;

void _TFilteredList_::Clear()
{
    for (TElementPointerList& list : m_Lists)
        list.Clear();
}

// The counter starts between 0 and 16383, so machines made together seldom count in step.
CBaseAIMachine::CBaseAIMachine(int32_t machineType, CAIMachinesList* list)
    : m_DecideCounter(std::rand() % 16384), m_AIMachineType(machineType), m_List(list)
{
}

CBaseAIMachine::~CBaseAIMachine() = default;

bool CBaseAIMachine::ApplyInstanceMessage(CMsg& msg)
{
    // Decoding into a local record means that both refusals below leave the machine as it was.
    CTranferAIMAchineMsg fields;
    if (!fields.Read(msg))
    {
        LogRecoverable(lmAI, "Machine message %d for machine %I64X is too short (%d bytes)\n", msg.GetType(),
                       m_UniqueID, msg.GetDataLen());
        return false;
    }
    // InitInstance asserts these; a stored record of another machine must not stop the client.
    if (fields.m_AIMachineType != m_AIMachineType || fields.m_UniqueID != m_UniqueID)
    {
        LogRecoverable(lmAI, "Machine message of machine %I64X class %d reached machine %I64X class %d\n",
                       fields.m_UniqueID, fields.m_AIMachineType, m_UniqueID, m_AIMachineType);
        return false;
    }
    InitInstance(fields);
    return true;
}

bool CBaseAIMachine::BuildInstanceMessage(CMsg& msg)
{
    // The length is set before the read, because Read refuses a body that is too short and the old
    // field values would then be lost.
    if (!CTranferAIMAchineMsg::SetBodyLength(msg))
        return false;
    CTranferAIMAchineMsg fields;
    (void)fields.Read(msg);  // what this class does not write stays as the message had it
    CreateInstanceMessage(fields);
    return fields.Write(msg);
}

bool CBaseAIMachine::LoadProfile(const char*) { return false; }
void CBaseAIMachine::CopyFromPrototype(const CBaseAIMachine&) {}

CVariant CBaseAIMachine::MakeTarget(CMapLocatedElement* element)
{
    return CVariant(element);
}

void CBaseAIMachine::ResetDecisionRecord(CHighLevelElement* element)
{
    // Goes through the virtual getter, so a derived class that keeps its own record has that one
    // reset.
    TAIVariable& record = *GetDecisionRecord();
    record.m_Verb = m_DefaultAction;
    record.m_Value = MakeTarget(element);
    record.m_Score = 0.0f;
}

void CBaseAIMachine::Init(CHighLevelElement* element, bool keepState)
{
    m_DecideElement = element;
    // A target that is already set survives the binding together with its action. keepState has no
    // say in this, since it covers the decision record alone.
    if (m_Target.GetType() == alvtNone)
    {
        m_TargetAction = m_DefaultAction;
        m_Target = MakeTarget(element);
    }
    if (!keepState)
        ResetDecisionRecord(element);
}

bool CBaseAIMachine::Decide()
{
    CHighLevelElement* element = DecidingElement();
    // A lost target falls back to the deciding element itself with the default action, so the
    // steps after a decision do not work on a dead one.
    if (!m_Target.IsTargetAlive())
    {
        m_TargetAction = m_DefaultAction;
        m_Target = MakeTarget(element);
    }
    if (!GetDecisionRecord()->m_Value.IsTargetAlive())
        ResetDecisionRecord(element);
    GLog(lmAI, lsDebug1, "Element %I64X. Order of importance:%d\n", element->GetUniqueID(), m_OrderImportance);
    m_DecideCounter = static_cast<int32_t>(static_cast<uint32_t>(m_DecideCounter) + 1u);  // wraps, never overflows
    // Importance fades by one with each decision: an order of importance 5 is down to 0 after five
    // calls, and it stops there.
    if (m_OrderImportance > 0)
        --m_OrderImportance;
    return true;
}

int32_t CBaseAIMachine::ProcessOrder(CALSentence& sentence)
{
    switch (sentence.Verb)
    {
    // Resets the decision record alone; the current target, its action and the order importance
    // stay.
    case c_ResetVerb:
        ResetDecisionRecord(DecidingElement());
        return 0;
    case c_SetDefaultActionVerb:
    {
        // Orders come from the server and from AI data: a malformed one is dropped.
        if (sentence.Var2.GetType() != alvtInteger)
        {
            LogRecoverable(lmAI, "Set default action order with an operand of kind %d (not an integer)\n",
                           static_cast<int32_t>(sentence.Var2.GetType()));
            return -1;
        }
        // An order meant for another machine class is taken without effect and not reported as an
        // error.
        if (static_cast<int32_t>(sentence.Var2.GetWord()) != m_AIMachineType)
            return 0;
        // The word holds the bits of a float, not a number to convert: 0x41000000 is read as 8.0
        // and gives verb 8.
        const float action = std::bit_cast<float>(static_cast<uint32_t>(sentence.Var2.value1));
        // Converting a float outside the int32_t range is undefined. 2147483648 is the first float
        // too large, and -2147483904 is the first below the minimum, so -2147483648 itself still
        // passes.
        if (!std::isfinite(action) || action >= 2147483648.0f || action <= -2147483904.0f)
        {
            LogRecoverable(lmAI, "Set default action order for class %d with an unusable action\n", m_AIMachineType);
            return -1;
        }
        m_DefaultAction = static_cast<int32_t>(action);
        return 0;
    }
    default:
        return -1;
    }
}

CBaseAIMachine* CBaseAIMachine::LearnAndImprove() { return this; }
int32_t CBaseAIMachine::IntegerQuery() { return 0; }

int32_t CBaseAIMachine::HostilityTowards(const CMapLocatedElement& self, const CMapLocatedElement& element)
{
    CEngineElement* selfOwner = self.GetOwnerPtr();
    CEngineElement* owner = element.GetOwnerPtr();
    // Two elements without an owner also count as the same side, because both pointers are null.
    // This comes before the World test, so two World elements get 0.
    if (selfOwner == owner || (selfOwner && owner && selfOwner->GetUniqueID() == owner->GetUniqueID()))
        return 0;
    if (!owner || owner->GetUniqueID() == WorldElementID)
        return c_NeutralHostility;
    CDiplomacy* diplomacy = CoreGlobals ? CoreGlobals->GetDiplomacy() : nullptr;
    // 96 is the fallback when no comparison is possible; divided by the category width of 64 it
    // lands in the middle list.
    if (!selfOwner || !diplomacy)
        return c_NeutralHostility;
    // Owners are players, which are map-located.
    return diplomacy->GetHostility(*static_cast<CMapLocatedElement*>(selfOwner),
                                   *static_cast<CMapLocatedElement*>(owner));
}

void CBaseAIMachine::FilterRelevantTargets(_TFilteredList_& filtered, TElementPointerList* elements)
{
    filtered.Clear();
    CHighLevelElement* self = DecidingElement();
    ForEachElement(elements, self->GetPerceptionList(), [&](CMapLocatedElement* element) {
        if (!element)
            return;
        // Hostility 0 goes to list 0, 96 to list 1 and 130 to list 2. A value of 192 or more would
        // index past the last list, so the diplomacy table must stay below that.
        const int32_t hostilityCategory = HostilityTowards(*self, *element) / c_HostilityCategoryWidth;
        QV_ASSERT_TEXT(hostilityCategory >= 0 && hostilityCategory < c_HostilityCategories, "hostilityCategory<3",
                       lmAI);
        filtered.m_Lists[hostilityCategory].PushBack(element);
    });
}

float CBaseAIMachine::InfluenceMap(const CMapLocation&, CHighLevelElement*) { return 0.0f; }
// With the same value everywhere no probe is strictly better, so GetBestPositionInArea leaves the
// location alone until a derived class overrides this.
float CBaseAIMachine::InfluenceMap(const CMapLocation&, _TFilteredList_&) { return 0.0f; }

float CBaseAIMachine::AverageWeightedPosition(_TFilteredList_& filtered, CMapLocation& location, int32_t mask)
{
    int64_t sumX = 0;
    int64_t sumY = 0;
    int64_t count = 0;
    for (int32_t k = 0; k < c_HostilityCategories; ++k)
    {
        // Bit k selects list k: a mask of 5 takes lists 0 and 2.
        if ((mask & (1 << k)) == 0)
            continue;
        TElementPointerList& list = filtered.m_Lists[k];
        for (auto it = list.Begin(); it != list.End(); ++it)
        {
            if (!*it)
                continue;
            const CMapLocation position = (*it)->GetPosition();
            // Sums offsets from the starting location in 64 bits. From x = 10, elements at 13 and
            // 20 give 3 + 10 = 13, and 13 / 2 = 6 moves x to 16. With no elements the location
            // stays.
            sumX += int64_t(position.x) - location.x;
            sumY += int64_t(position.y) - location.y;
            ++count;
        }
    }
    if (count > 0)
    {
        location.x = static_cast<int32_t>(location.x + sumX / count);
        location.y = static_cast<int32_t>(location.y + sumY / count);
    }
    return static_cast<float>(count);
}

float CBaseAIMachine::GetBestPositionInArea(_TFilteredList_& filtered, CMapLocation& location, int32_t areaSize,
                                            bool maximum)
{
    // Evaluated before the size check because a refused search still returns the value at the
    // starting point.
    float best = InfluenceMap(location, filtered);
    if (areaSize < 0 || areaSize > c_MaxSearchAreaSize)
    {
        LogRecoverable(lmAI, "Best position search over an area of %d cells refused\n", areaSize);
        return best;
    }
    CMapLocation bestPoint = location;
    int32_t bestDirection = 0;
    // Probes location + step x direction d; a strictly better value becomes the best.
    auto probe = [&](const CMapLocation& from, int32_t step, int32_t d) {
        const CMapLocation point =
            from.Offset(step * c_DirectionOffsets[d][0], step * c_DirectionOffsets[d][1]);
        const float value = InfluenceMap(point, filtered);
        // The strict comparison keeps the earlier point on a tie, so flat ground causes no
        // movement.
        if (maximum ? value > best : value < best)
        {
            best = value;
            bestPoint = point;
            bestDirection = d;
        }
    };

    // The first ring of eight probes lies half the area size away, to find the promising side
    // before the search goes on cell by cell.
    const int32_t h = areaSize / 2;
    const CMapLocation centre = location;
    for (int32_t d = 0; d < 8; ++d)
        probe(centre, h, d);
    location = bestPoint;

    // The direction of the wide ring says nothing about the slope at the new point, so the ring of
    // direct neighbours picks it afresh; 0 remains if none of them is better.
    bestDirection = 0;
    const CMapLocation start = location;
    for (int32_t d = 0; d < 8; ++d)
        probe(start, 1, d);
    location = bestPoint;

    // Follow the slope in the direction found and its left neighbour.
    for (int32_t i = 0; i < h - 2; ++i)
    {
        const CMapLocation from = location;
        // Copied because a successful probe changes bestDirection, and both probes of a step must
        // start from the same heading.
        const int32_t d = bestDirection;
        // Adding 7 modulo 8 is one direction back with wrap-around, so 0 becomes 7. If this probe
        // wins, the next step follows the new heading.
        probe(from, 1, (d + 7) % 8);
        probe(from, 1, d);
        if (bestPoint == from)
            break;
        location = bestPoint;
    }
    return best;
}

// The target itself is not sent, just its action. A derived class with more state must extend this
// together with InitInstance.
void CBaseAIMachine::CreateInstanceMessage(CTranferAIMAchineMsg& msg)
{
    msg.m_UniqueID = m_UniqueID;
    msg.m_AIMachineType = m_AIMachineType;
    msg.m_OrderImportance = m_OrderImportance;
    msg.m_TargetAction = m_TargetAction;
}

void CBaseAIMachine::InitInstance(const CTranferAIMAchineMsg& msg)
{
    QV_ASSERT_TEXT(m_AIMachineType == msg.m_AIMachineType, "m_AIMachineType==msg->m_AIMachineType", lmAI);
    QV_ASSERT_TEXT(m_UniqueID == msg.m_UniqueID, "(m_UniqueID==msg->m_UniqueID)", lmAI);
    m_OrderImportance = msg.m_OrderImportance;
    m_TargetAction = msg.m_TargetAction;
}

TAIVariable* CBaseAIMachine::GetDecisionRecord() { return &m_DecisionRecord; }

CHighLevelElement* CBaseAIMachine::DecidingElement() const
{
    // Callers use the result without a null check, so a bound element is a precondition for all of
    // them.
    QV_ASSERT_TEXT(m_DecideElement && m_DecideElement->IsLockedByThisThread(),
                   "m_DecideElement && (((CEngineElement*)m_DecideElement)->IsLockedByThisThread())", lmAI);
    return m_DecideElement;
}

CAIMachineSource::~CAIMachineSource() = default;

// The acquire load pairs with the release store below, so a thread that sees the pointer also sees
// the source as it was set up before being installed. Ownership stays with the installer.
CAIMachineSource* GetAIMachineSource() { return s_MachineSource.load(std::memory_order_acquire); }
void SetAIMachineSource(CAIMachineSource* source) { s_MachineSource.store(source, std::memory_order_release); }
