/*
 * Runs a marker that gives orders to a list of target units in two stages. Once the first
 * sentence's condition holds, each target receives that sentence as an order; once the second's
 * holds, each receives the second, and the marker goes idle or starts over. Sentences and targets
 * travel in the additional data message, but the phase does not and is derived again on receipt.
 * Steps run only where the marker's controller is the client's own player. RefreshTargets drops
 * dead units and sends the new state, so its place among the steps matters.
 */
#include "rulebook/world/CAIMarkerElement.h"
#include <algorithm>
#include "bedrock/ai/CSerializedVariant.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/TElementState.h"
#include "bedrock/messages/MsgHelpers.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/place/CSanctuary.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CCountyPlayer.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/world/CRegionalSystem.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint16_t c_KillMarkerMsg = 307;
constexpr uint16_t c_KillMarkerEffectMsg = 308;
constexpr uint16_t c_AdditionalDataMsg = 58;
// Operand types from this value upward count as elements.
constexpr int32_t c_FirstElementVariant = alvtElement;
constexpr int32_t c_UntilTickVerb = 5;
constexpr int32_t c_SomeDeadVerb = 23;
constexpr int32_t c_MostDeadVerb = 24;
// Four dead targets are not enough for verb 24; five are.
constexpr int32_t c_MostDeadCount = 5;
constexpr int32_t c_ToSanctuaryKind = 10;
constexpr size_t c_PartBytes = CAIMarkerElement::c_AdditionalDataLength - CAIMarkerElement::c_PartAt;

bool IsElementOperand(const CVariant& variant) { return variant.GetType() >= c_FirstElementVariant; }

// The byte order is Var1, verb, condition kind, Var2, and ReadSentence must match it. Verb and
// kind are cut to one byte each, and Importance is not sent.
void WriteSentence(CByteWriter& writer, const CALSentence& sentence)
{
    CSerializedVariant one, two;
    one.Serialize(sentence.Var1);
    two.Serialize(sentence.Var2);
    writer.WriteU8(static_cast<uint8_t>(sentence.Verb));
    (void)one.WriteTo(writer);
    writer.WriteU8(static_cast<uint8_t>(sentence.ConditionKind));
    (void)two.WriteTo(writer);
}

bool ReadSentence(CByteReader& reader, CALSentence& sentence)
{
    uint8_t verb = 0, kind = 0;
    CSerializedVariant one, two;
    reader.ReadU8(verb);
    (void)one.ReadFrom(reader);
    reader.ReadU8(kind);
    (void)two.ReadFrom(reader);
    // On failure the sentence may already hold a new Var1, so callers should read into a local
    // copy.
    if (reader.Failed() || !one.Unserialize(sentence.Var1, false) || !two.Unserialize(sentence.Var2, false))
        return false;
    sentence.Verb = verb;
    sentence.ConditionKind = kind;
    return true;
}
}  // namespace

CAIMarkerElement::CAIMarkerElement(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
    Clear();
}

// The marker's own sentences, targets and phase start empty here, whatever the snapshot gives the
// base class.
CAIMarkerElement::CAIMarkerElement(TElementSnapshot& kept) : CBaseElement(kept)
{
    SetType(c_ElementType);
    Clear();
}

CAIMarkerElement::~CAIMarkerElement() = default;

// Importance is missing from the message, so a sentence read from one keeps the constant set here.
CALSentence CAIMarkerElement::EmptySentence()
{
    CALSentence sentence;
    sentence.Importance = c_SentenceImportance;
    return sentence;
}

void CAIMarkerElement::Clear()
{
    m_First = EmptySentence();
    m_Second = EmptySentence();
    m_Phase = mpIdle;
    for (TUniqueID& target : m_Targets)
        target = NullElementID;
}

bool CAIMarkerElement::ReadConstantsFromFile(const char*) { return true; }

bool CAIMarkerElement::CreateAdditionalDataOfInstance(CMsg& msg)
{
    if (!CBaseElement::CreateAdditionalDataOfInstance(msg))
        return false;
    // The capacity is checked before the writer is given a pointer into the body. The writer is
    // then bounded to this class's part, and running over it shows up as Failed.
    if (c_PartAt + c_PartBytes > msg.GetMaxDataLen())
        return false;
    CByteWriter writer(msg.GetBody() + c_PartAt, c_PartBytes);
    WriteSentence(writer, m_First);
    WriteSentence(writer, m_Second);
    for (const TUniqueID& target : m_Targets)
        WriteUniqueID(writer, target);
    return !writer.Failed();
}

CMsg* CAIMarkerElement::BuildAdditionalDataMsg()
{
    CMsg* msg = CBaseElement::BuildAdditionalDataMsg();
    return msg ? FinishElementMsg(msg, true, c_AdditionalDataLength) : nullptr;
}

// Everything is parsed into locals and stored only after the base class has accepted the message
// too, so a rejected message leaves the sentences, targets and phase as they were.
bool CAIMarkerElement::InitAdditionalDataOfInstance(CMsg& msg)
{
    // The last byte of the part is neither required here nor read below.
    if (msg.GetDataLen() < c_PartAt + c_PartBytes - 1)
    {
        LogRecoverable(lmContent, "Additional Data of AI marker %I64X has %d bytes, %d needed; dropped\n", GetUniqueID(),
                       static_cast<int32_t>(msg.GetDataLen()), static_cast<int32_t>(c_PartAt + c_PartBytes - 1));
        return false;
    }
    CByteReader reader(msg.GetBody() + c_PartAt, c_PartBytes - 1);
    CALSentence first = EmptySentence(), second = EmptySentence();
    TUniqueID targets[c_Targets];
    if (!ReadSentence(reader, first) || !ReadSentence(reader, second))
    {
        LogRecoverable(lmContent, "Additional Data of AI marker %I64X holds a bad operand; dropped\n", GetUniqueID());
        return false;
    }
    for (TUniqueID& target : targets)
        ReadUniqueID(reader, target);
    if (reader.Failed() || !CBaseElement::InitAdditionalDataOfInstance(msg))
        return false;
    m_First = first;
    m_Second = second;
    std::copy(std::begin(targets), std::end(targets), m_Targets);
    // A marker that was waiting for its second condition goes back to waiting for the first when
    // new data arrives. Kind 0 means there is no first condition to wait for.
    m_Phase = m_First.ConditionKind != 0 ? mpWaitFirst : mpIdle;
    return true;
}

bool CAIMarkerElement::HandleMessage(CMsg* msg)
{
    // A null message gets id 0, matches neither kill message and goes on to the base class.
    const uint16_t id = msg ? msg->GetType() : 0;
    if (id == c_KillMarkerMsg || id == c_KillMarkerEffectMsg)
    {
        KillSelf();
        return true;
    }
    return CBaseElement::HandleMessage(msg);
}

bool CAIMarkerElement::ProcessTick()
{
    const TTickAction step = [](CLowLevelElement& element) {
        static_cast<CAIMarkerElement&>(element).MarkerStep();
        return true;
    };
    return RunTickStep(step, nullptr);
}

// Restarts the cycle even if the marker was waiting for its second condition; a sentence of kind 0
// leaves it idle.
bool CAIMarkerElement::SetFirstCondition(const CALSentence& sentence, bool send)
{
    m_First = sentence;
    RefreshTargets(send);
    m_Phase = m_First.ConditionKind != 0 ? mpWaitFirst : mpIdle;
    return true;
}

// The phase stays as it is, so a marker already waiting for its second condition tests the new
// sentence at its next step.
bool CAIMarkerElement::SetSecondCondition(const CALSentence& sentence, bool send)
{
    m_Second = sentence;
    RefreshTargets(send);
    return true;
}

// Only sends the request; the marker is removed when HandleMessage receives it. The result is true
// even if no message could be created.
bool CAIMarkerElement::SendKillMarkerMsg()
{
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize, c_KillMarkerMsg, 1);
    if (!msg)
        return true;
    SetTargetElementID(*CheckNullElementID(msg), GetUniqueID());
    (void)CMsg_Send(msg, 0);
    return true;
}

// Gives null for an empty slot and for an id the table cannot resolve. The slot is not range
// checked, so callers must stay below c_Targets.
CEngineElement* CAIMarkerElement::TargetElement(int32_t slot) const
{
    const TUniqueID& id = m_Targets[slot];
    if (id == NullElementID)
        return nullptr;
    CIDToPointerConverter* table = GetIDTable();
    return table ? table->FindElement(id) : nullptr;
}

// Edits the target list instead of storing an order: the condition kind selects add or remove, and
// Var2 names the unit. Returns 1 if the list changed, and 0 for a duplicate, a full list or an
// unsuitable unit.
int32_t CAIMarkerElement::ReplaceOrder(const CALSentence& sentence, bool send)
{
    int32_t result = 0;
    CEngineElement* unit = nullptr;
    if (IsElementOperand(sentence.Var2))
    {
        CIDToPointerConverter* table = GetIDTable();
        const TUniqueID id = sentence.Var2.GetElementID();
        unit = table && id != NullElementID ? table->FindElement(id) : nullptr;
        // Dead units and those of another owner are ignored, for removal as well as for adding.
        if (unit && (unit->IsDead() || unit->GetOwnerPtr() != GetOwnerPtr()))
            unit = nullptr;
    }
    if (unit && sentence.ConditionKind == c_AddTarget)
    {
        const TUniqueID id = unit->GetUniqueID();
        const bool listed = std::find(std::begin(m_Targets), std::end(m_Targets), id) != std::end(m_Targets);
        // Free slots are filled from the end of the list, so slot 0 is used last.
        for (int32_t slot = c_Targets - 1; !listed && slot >= 0; --slot)
            if (m_Targets[slot] == NullElementID)
            {
                m_Targets[slot] = id;
                result = 1;
                break;
            }
    }
    else if (unit && sentence.ConditionKind == c_RemoveTarget)
    {
        for (int32_t slot = 0; slot < c_Targets; ++slot)
        {
            if (m_Targets[slot] != unit->GetUniqueID())
                continue;
            m_Targets[slot] = NullElementID;
            result = 1;
            // The last used slot above moves into the gap, so order is not kept: removing A from
            // A, B, C leaves C, B and an empty slot.
            for (int32_t last = c_Targets - 1; last > slot; --last)
                if (m_Targets[last] != NullElementID)
                {
                    m_Targets[slot] = m_Targets[last];
                    m_Targets[last] = NullElementID;
                    break;
                }
        }
    }
    RefreshTargets(send);
    return result;
}

int32_t CAIMarkerElement::RecalculateDesiresFulfilment()
{
    TAIDesires& desires = GetDesires();
    desires.m_Entries[0] = {10, 99.0f};
    desires.m_Count = std::max(desires.m_Count, 1);
    m_DesireRadius = 99;
    return 0;
}

// Drops targets that are dead or are not units; ids that do not resolve stay listed. A message
// goes out whenever something was dropped, even with send false.
void CAIMarkerElement::RefreshTargets(bool send)
{
    bool emptied = false;
    for (int32_t slot = 0; slot < c_Targets; ++slot)
    {
        const CEngineElement* element = TargetElement(slot);
        if (element && (!element->IsElementOfType(CUnitElement::c_ElementType) || element->IsDead()))
        {
            m_Targets[slot] = NullElementID;
            emptied = true;
        }
    }
    if (!emptied && !send)
        return;
    const CMapLocatedElement* controller = GetController();
    CMsg* msg = BuildAdditionalDataMsg();
    if (!msg)
        return;
    SetTargetElementID(*msg, controller ? controller->GetUniqueID() : NullElementID);
    (void)CMsg_Send(msg, 1);
}

// Dead targets stay listed only until the next RefreshTargets, so this counts deaths since then.
// MarkerStep therefore must not refresh while it waits for the second condition.
int32_t CAIMarkerElement::CountDeadTargets() const
{
    int32_t dead = 0;
    for (int32_t slot = 0; slot < c_Targets; ++slot)
        if (const CEngineElement* element = TargetElement(slot))
            dead += element->IsDead() ? 1 : 0;
    return dead;
}

bool CAIMarkerElement::SecondConditionHolds() const
{
    // When Var1 names this marker, the condition is about its targets and is decided here;
    // otherwise the sentence checks itself.
    const bool namesMe = IsElementOperand(m_Second.Var1) && m_Second.Var1.GetElementID() == GetUniqueID();
    if (!namesMe)
        return m_Second.CheckCondition(nullptr);
    switch (m_Second.Verb)
    {
    case c_SomeDeadVerb:
        return CountDeadTargets() >= 1;
    case c_MostDeadVerb:
        return CountDeadTargets() >= c_MostDeadCount;
    default:
        // Verb 5 would read the marker as a time; an element is none, so it never holds.
        return false;
    }
}

void CAIMarkerElement::OrderTargets(const CALSentence& order, bool toNearestSanctuary)
{
    CRegionalSystem* regions = ContentGlobals ? ContentGlobals->GetRegionalSystem() : nullptr;
    for (int32_t slot = 0; slot < c_Targets; ++slot)
    {
        auto* unit = dynamic_cast<CHighLevelElement*>(TargetElement(slot));
        if (!unit)
            continue;
        // Each target gets its own copy, since the sanctuary put into Var2 depends on where that
        // unit stands.
        CALSentence sentence = order;
        if (toNearestSanctuary)
        {
            auto* located = dynamic_cast<CMapLocatedElement*>(unit);
            auto* county = dynamic_cast<CCountyPlayer*>(regions && located ? regions->GetCountyPlayerAt(located->GetPosition())
                                                                           : nullptr);
            CSanctuary* sanctuary = county ? county->GetNearSanctuary(located->GetPosition()) : nullptr;
            // A unit outside a county, or in one that offers no sanctuary, gets no order at all.
            if (!sanctuary)
                continue;
            sentence.Var2 = CVariant(static_cast<CMapLocatedElement*>(sanctuary));
        }
        (void)unit->ReplaceOrder(sentence, true);
    }
}

void CAIMarkerElement::MarkerStep()
{
    const CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    // Other machines holding a copy of the marker stop here, so the orders are not given twice.
    if (!client || GetController() != static_cast<const CMapLocatedElement*>(client))
        return;
    // The new phase is handled by the next test within the same step.
    if (m_Phase == mpWaitFirst && m_First.CheckCondition(nullptr))
        m_Phase = mpFirstMet;
    if (m_Phase == mpFirstMet)
    {
        RefreshTargets(false);
        bool inSanctuary = false;
        for (int32_t slot = 0; slot < c_Targets; ++slot)
        {
            auto* unit = dynamic_cast<CMapLocatedElement*>(TargetElement(slot));
            auto* place = unit ? dynamic_cast<CEngineElement*>(unit->GetPosition().Map) : nullptr;
            if (!place || !place->IsElementOfType(CSanctuary::c_ElementType))
                continue;
            // Set whoever owns the unit. While any target is inside a sanctuary the phase stays
            // put, so the release request is repeated each step and no target gets the first order
            // until all are out.
            inSanctuary = true;
            if (auto* owner = dynamic_cast<CAvatarPlayer*>(unit->GetOwnerPtr()))
                (void)owner->SendReleaseUnitsMsg(static_cast<int32_t>(place->GetUniqueID().GetLowPart()),
                                                 static_cast<int32_t>(place->GetUniqueID().GetHighWord()),
                                                 static_cast<int32_t>(unit->GetUniqueID().GetLowPart()),
                                                 static_cast<int32_t>(unit->GetUniqueID().GetHighWord()));
        }
        if (!inSanctuary)
        {
            RefreshTargets(false);
            m_Phase = mpWaitSecond;
            OrderTargets(m_First, false);
        }
    }
    else if (m_Phase == mpWaitSecond && SecondConditionHolds())
    {
        // These verbs make the marker run once; otherwise it waits for the first condition again.
        // The first sentence is cleared before the refresh below so that the message sent carries
        // the empty one.
        if (m_First.Verb == c_UntilTickVerb || m_Second.Verb == c_MostDeadVerb)
        {
            m_First = EmptySentence();
            m_Phase = mpIdle;
        }
        else
            m_Phase = mpWaitFirst;
        // Comes after the dead were counted and before the orders, which then go only to targets
        // still listed.
        RefreshTargets(true);
        // Kind 10 without an element in Var2 sends each unit to a sanctuary of its own county;
        // with an element, the sentence is passed on unchanged.
        const bool toSanctuary = m_Second.ConditionKind == c_ToSanctuaryKind && !IsElementOperand(m_Second.Var2);
        OrderTargets(m_Second, toSanctuary);
    }
}
