/*
 * Plays out the combat of a fighting element: the attack step of a tick, the blow and its damage,
 * the counter-attack, the search for a next target, and death. A tick goes from ProcessTick to
 * MakeFightingDependentTickAction, which tries the ordered attack and leaves the tick to the walk
 * when the attack reports false. The steps share the walk loop's destination, the action points
 * and the attacker id, which holds the id of the attacker's owner, not of the striking unit.
 * KillSelf stamps the kill tick that the attack steps later compare with the current tick. The
 * remaining functions queue animations, rate the element for the AI and choose its graphic.
 */
#include <algorithm>
#include <cstdlib>
#include "bedrock/containers/TChunkBasedListData.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/map/CRevPosHTSquare.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/Dice.h"
#include "rulebook/unit/CFightingElement.h"

namespace
{
constexpr int32_t c_ChaseLookAhead = 6;
constexpr int32_t c_TargetSearchRadius = 6;
constexpr uint32_t c_TargetLists = 62;
// Compared with the element state in RespondToAttack: an element in a lower state does not strike
// back.
constexpr int32_t c_LowestAnsweringState = 24;
constexpr int32_t c_DamageDieSalt = 1;
constexpr int32_t c_ActionDeath = 5;
constexpr int32_t c_ActionCloseAttack = 7;
constexpr uint8_t c_DeadGraphicType = 14;
constexpr uint8_t c_DeadGraphicSubtype = 5;
constexpr int32_t c_LowestDrawnState = 14;

// Gives 0 when there are no core globals or no timer, so kill ticks can still be stamped and
// compared.
uint32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? timer->GetCurrentTimeTick() : 0;
}

// Ids in the server's order: the high byte first, then the low part, both unsigned.
bool IdAbove(const TUniqueID& a, const TUniqueID& b)
{
    // Just the low byte of the high part counts. High parts 0x101 and 0x002 compare as 1 and 2, so
    // the second id is above whatever the low parts are.
    if ((a.GetHighPart() & 0xFF) != (b.GetHighPart() & 0xFF))
        return (a.GetHighPart() & 0xFF) > (b.GetHighPart() & 0xFF);
    return a.GetLowPart() > b.GetLowPart();
}
}  // namespace

// Integer division, so fractions drop: attack 20 against defence 50 gives 50 * 256 / 100 = 128
// faces. For byte attributes the result runs from 25 (attack 0, defence 255) to 1459 (attack 255,
// defence 0), so the die has faces even for the weakest attacker.
int32_t CFightingElement::DamageDieFaces(int32_t attack, int32_t defense)
{
    return (attack + 30) * 256 / (defense + 50);
}

int32_t CFightingElement::ScaleDamage(int32_t roll, int32_t factor, int32_t attackDamage)
{
    // The server multiplies in 32 bits and shifts the signed result.
    const uint32_t product =
        static_cast<uint32_t>(roll) * static_cast<uint32_t>(factor) * static_cast<uint32_t>(attackDamage);
    // The shift by 15 divides by 256 * 128, so a roll of 256 at factor 128 costs exactly the
    // attack damage. A roll of 128 with factor 128 and attack damage 10 gives 163840 >> 15 = 5,
    // returned as -5. A positive product below 32768 comes out as 0, a blow without effect.
    return -(static_cast<int32_t>(product) >> 15);
}

// Hands the shared tick step two actions. The first earns the action points that the second tests
// before it attacks, so their order matters.
bool CFightingElement::ProcessTick()
{
    const TTickAction independent = [](CLowLevelElement& element) {
        static_cast<CFightingElement&>(element).UpdateTickState();
        return true;
    };
    const TTickAction dependent = [](CLowLevelElement& element) {
        return static_cast<CFightingElement&>(element).MakeFightingDependentTickAction();
    };
    return RunTickStep(independent, dependent);
}

bool CFightingElement::MakeFightingDependentTickAction()
{
    if (!GetWantsToAct())
        return false;
    // An attack needs action points above 0 and at least one tick's worth of movement points.
    // Without them, or when the attack step returns false, the walk below gets the tick, which
    // lets the element close in on a target that is still too far away.
    if (GetCurrentActionPoints() > 0 && GetCurrentMovementPoints() >= GetMovementPointsPerTick())
    {
        const uint16_t command = GetLastRecv();
        if (command == fcAttackElement && PerformAttackOnElement())
            return true;
        if (command == fcAttackPosition && PerformAttackOnPosition())
            return true;
    }
    CMovingElement::MakeDependentTickAction();
    return true;
}

// The price may take the points below zero, and the element then waits until they are above 0
// again: 10 points less a speed of 30 leaves -20. The floor keeps the result inside the signed
// byte. The inner max keeps the upper bound from falling below the lower one, which std::clamp
// requires.
void CFightingElement::PayAttackSpeed()
{
    const int32_t left = GetCurrentActionPoints() - GetAttackSpeed();
    SetCurrentActionPoints(static_cast<int8_t>(std::clamp<int32_t>(left, c_MinActionPoints,
                                                                   std::max<int32_t>(GetMaxActionPoints(),
                                                                                     c_MinActionPoints))));
}

// Returning true means the tick is used up, even when the step merely picked another target or
// gave up the order. Returning false passes the tick to the walk.
bool CFightingElement::PerformAttackOnElement()
{
    // The destination comes from the server's Update Instance too: a wrong one is its error.
    CFightingElement* target = ElementCast<CFightingElement>(GetWalkLoopData().m_DestElement);
    if (!target || !target->IsElementOfType(cetFighting))
    {
        LogRecoverable(lmContent3, "Attack of %I64X on element: its destination is not a fighting element\n",
                       GetUniqueID());
        return false;
    }
    if (!IsNeighbor(*target))
        return false;
    if (ValidateTarget(*target))
    {
        if (!IsWithinRangeOfElement(GetPosition(), *target, GetWalkLoopData().m_DestRange))
            return false;
        GLogRecord(lmContent3, lsDebug, 16, GetUniqueID().Get64(), target->GetUniqueID().Get64());
        // An area attacker strikes the place, not the element. The destination position is brought
        // up to date first because PerformAttackOnPosition reads that position, and that method
        // also pays the attack speed, so it is not paid here.
        if (GetAttackType() == atArea)
        {
            if (GetAttackRange() != GetWalkLoopData().m_DestRange)
                GLog(lmContent3, lsSevere, "Area attack of %I64X: range %d, destination range %d\n", GetUniqueID(),
                     GetAttackRange(), GetWalkLoopData().m_DestRange);
            UpdateDestinationPosition();
            return PerformAttackOnPosition();
        }
        (void)PerformSingleAttack(*target);
        PayAttackSpeed();
        return true;
    }
    // The target can no longer be hit. A close or ranged attacker looks for another fighter of the
    // same enemy and chases it, which uses this tick without a blow. If none is found, the order
    // ends and the attacker is forgotten. The search must come before that reset, since it reads
    // the attacker id.
    if (GetAttackType() != atArea)
    {
        GLogRecord(lmContent3, lsDebug, 18, GetUniqueID().Get64(), target->GetUniqueID().Get64());
        if (CFightingElement* next = FindNewTarget())
            ChaseElement(next, GetAttackRange(), c_ChaseLookAhead);
        else
        {
            ResetWalkLoop();
            SetAttackerID(NullElementID);
        }
        return true;
    }
    // An area attack still goes off at a target that died in the current tick: killed at tick 500,
    // it is struck at 500 (difference 0) but not at 501 (difference 1). The unsigned subtraction
    // keeps the difference right when the tick counter wraps.
    if (target->IsDead() && static_cast<int32_t>(CurrentTick() - static_cast<uint32_t>(target->GetKillTime())) < 1)
    {
        GLogRecord(lmContent3, lsDebug, 20, GetUniqueID().Get64(), target->GetUniqueID().Get64());
        PayAttackSpeed();
        ShowAttackOnElement(*target);
        return true;
    }
    GLogRecord(lmContent3, lsDebug, 19, GetUniqueID().Get64(), target->GetUniqueID().Get64());
    SetAttackerID(NullElementID);
    ResetWalkLoop();
    return true;
}

// Shows the attack and pays for it, but rolls no damage and changes no life here. Returns false
// while the element is not yet within the destination range, so the walk goes on.
bool CFightingElement::PerformAttackOnPosition()
{
    if (GetAttackType() != atArea)
    {
        LogRecoverable(lmContent3, "Attack of %I64X on a position without area attack; dropped\n", GetUniqueID());
        return false;
    }
    const TWalkLoopData& walk = GetWalkLoopData();
    if (!IsAtDestination(GetPosition(), walk, walk.m_DestRange))
        return false;
    GLogRecord(lmContent3, lsDebug, 17, GetUniqueID().Get64(), static_cast<int64_t>(walk.m_Destination.x),
               static_cast<int64_t>(walk.m_Destination.y));
    ShowAttackOnPosition(walk.m_Destination);
    PayAttackSpeed();
    return true;
}

int32_t CFightingElement::PerformSingleAttack(CFightingElement& target)
{
    // A target killed in this same tick passes although ValidateTarget refuses the dead, so
    // several attackers can show their blows on it in the tick of its death.
    const bool diedNow = target.IsDead() && CurrentTick() == static_cast<uint32_t>(target.GetKillTime());
    if (!diedNow && !ValidateTarget(target))
    {
        // Reached from the server's blow reports as well: refused, not asserted.
        LogRecoverable(lmContent3, "Blow of %I64X on %I64X, which it cannot hit; dropped\n", GetUniqueID(),
                       target.GetUniqueID());
        return 0;
    }
    // The target takes up its counter-attack before the damage is applied, while its life is still
    // what it was before the blow.
    target.RespondToAttack(*this);
    const int32_t damage = ComputeDamage(target);
    ShowAttackOnElement(target);
    // A roll scaled down to 0 needs neither the lock nor a life change. Otherwise the lock must be
    // held around ChangeLife, and the inner scope releases it before the return.
    if (damage != 0)
    {
        CElementLock held(target);
        (void)target.ChangeLife(GetUniqueID(), damage);
    }
    return damage;
}

int32_t CFightingElement::ComputeDamage(CFightingElement& target)
{
    const int32_t faces = DamageDieFaces(GetAttack(), target.GetDefense());
    const int32_t roll = RollDie(static_cast<uint32_t>(faces), c_DamageDieSalt);
    // Both types are plain bytes and may exceed the table, so they are capped at its last row (9)
    // and last column (7) to keep the lookup inside it.
    const int32_t damageType = std::min<int32_t>(GetDamageType(), atNumDamageTypes - 1);
    const int32_t armorType = std::min<int32_t>(target.GetDefenseType(), 7);
    return ScaleDamage(roll, DAMAGE_FACTORS[damageType][armorType], GetAttackDamage());
}

// Also refuses the element itself and, because null owner pointers compare equal, one ownerless
// element against another.
bool CFightingElement::ValidateTarget(CFightingElement& target)
{
    if (target.IsDead() || !target.IsElementOfType(cetFighting))
        return false;
    if (target.GetOwnerPtr() == GetOwnerPtr() || target.GetVulnerability() == 0)
        return false;
    const uint8_t state = target.GetCorporealState();
    // The attack corporeality is a bit set indexed by the target's state: a value of 5 has bits 0
    // and 2 set, so it hits states 0 and 2 but not 1. States of 8 and above have no bit in the
    // byte.
    return state < 8 && (GetAttackCorporeality() & (1u << state)) != 0;
}

bool CFightingElement::CanDamage(CFightingElement& target)
{
    return ValidateTarget(target) && GetAttackDamage() > 0;
}

bool CFightingElement::CanAttack(CMapLocatedElement* target)
{
    CFightingElement* fighter = ElementCast<CFightingElement>(target);
    return fighter && ValidateTarget(*fighter);
}

// Gives the order but strikes no blow itself; the next attack step carries it out. An element
// already acting on a command keeps that command.
void CFightingElement::RespondToAttack(CFightingElement& attacker)
{
    if ((GetWantsToAct() && GetLastRecv() != 0) || static_cast<int32_t>(GetElementState()) < c_LowestAnsweringState)
        return;
    if (!ValidateTarget(attacker) || GetAttackDamage() <= 0 || GetAttack() == 0)
        return;
    GLogRecord(lmContent3, lsDebug, 22, GetUniqueID().Get64(), attacker.GetUniqueID().Get64());
    SetWantsToAct(1);
    SetLastRecv(fcAttackElement);
    ChaseElement(&attacker, GetAttackRange(), c_ChaseLookAhead);
    const CEngineElement* owner = attacker.GetOwnerPtr();
    // The owner's id is stored, so that FindNewTarget can go on to other units of the same enemy
    // once this attacker is gone.
    SetAttackerID(owner ? owner->GetUniqueID() : NullElementID);
}

// Scans the squares around the element for fighters whose owner is the stored attacker. Taking the
// greatest id makes the choice independent of the order in which the squares list their elements.
// Candidates without an owner, or unable to do damage, are passed over.
CFightingElement* CFightingElement::FindNewTarget()
{
    CRevPosHTQueries* hash = dynamic_cast<CRevPosHTQueries*>(GetRevPos());
    // This library's own node allocator for square lists, held for the process.
    static const bool s_ListsReady = TChunkBasedListData<CMapLocatedElement*>::CreateOrReference(64, 64);
    if (!hash || !s_ListsReady)
        return nullptr;
    TSquareElementList around;
    if (!hash->GetElementsAround(GetPosition(), around, c_TargetSearchRadius, c_TargetLists, SQUARE_ACTIVE))
        return nullptr;
    CFightingElement* best = nullptr;
    for (CMapLocatedElement* element : around)
    {
        CFightingElement* candidate = ElementCast<CFightingElement>(element);
        if (!candidate || candidate == this)
            continue;
        const CEngineElement* owner = candidate->GetOwnerPtr();
        if (!owner || owner->GetUniqueID() != GetAttackerID())
            continue;
        if (!ValidateTarget(*candidate) || candidate->GetAttack() == 0 || candidate->GetAttackDamage() <= 0)
            continue;
        if (!best || IdAbove(candidate->GetUniqueID(), best->GetUniqueID()))
            best = candidate;
    }
    GLogRecord(lmContent3, lsDebug, 21, GetUniqueID().Get64(), best ? best->GetUniqueID().Get64() : 0);
    return best;
}

void CFightingElement::KillSelf()
{
    GLogRecord(lmContent3, lsDebug9, 24, GetUniqueID().Get64(), GetAttackerID().Get64());
    // Runs after the log line, which still shows the attacker id as it was, because this call may
    // clear it.
    UpdateKiller();
    if (IsContained())
        (void)Decontain(true, NULLPOINT, nullptr);
    ResetWalkLoop();
    SetElementState(esDead);
    AddTemporaryGraphicEffect(GetDisplayBytes()[5]);
    auto* death = new CAnimationAction;
    death->m_Type = c_ActionDeath;
    death->m_Element = NullElementID;
    death->m_From = GetPosition();
    death->m_To = GetPosition();
    death->m_Value = GetLastActionValue();
    AddAnimationAction(death);
    if (GetPositionoffsets() == 0 || GetCorporealState() == _2X2_CORPOREAL_)
        ChangeCorporealFlag(_NON_CORPOREAL_);

    CMapLocatedElement* owner = ElementCast<CMapLocatedElement>(GetOwnerPtr());
    // A tree the server built can hand a fighter units: they go to the owner with a line.
    for (CBTreeElement* child = GetFirstChild(); child;)
    {
        // Fetched before the child is moved or removed, as each of the branches below can take it
        // out of this sibling list.
        CBTreeElement* next = child->GetNextSibling();
        CMapLocatedElement* located = ElementCast<CMapLocatedElement>(child);
        const CEngineElement* engine = ElementCast<CEngineElement>(child);
        const CEngineElement* parent = ElementCast<CEngineElement>(child->GetParent());
        GLog(lmContent3, lsSevere, "shouldnt have child  -child data: %I64X State:%d,Type,subtype:%d,%d,Parent:%I64X\n",
             engine ? engine->GetUniqueID() : NullElementID, engine ? static_cast<int32_t>(engine->GetElementState()) : 0,
             engine ? engine->GetType() : 0, engine ? engine->GetSubType() : 0,
             parent ? parent->GetUniqueID() : NullElementID);
        // What it held leaves where it stood (or, without a place, with none).
        if (located && located->IsContained())
            (void)located->Decontain(true, NULLPOINT, owner && located != owner ? owner : nullptr);
        else if (located && owner && located != owner)
            located->ChangeParent(*owner, true);
        else
            child->RemoveSubTree();
        child = next;
    }
    // Already the owner's child: moving it again would put it last in the very list a dying
    // owner walks, and two of them would trade places without end.
    if (GetParent() && owner && owner != this && GetParent() != owner)
    {
        CMapLocatedElement* parent = GetMapLocatedParent();
        if (parent && parent->GetController() != owner->GetController() &&
            static_cast<int32_t>(owner->GetElementState()) >= esGarbage)
            GLog(lmContent3, lsSevere, "Dying %I64X: its parent %I64X has another controller than its owner %I64X\n",
                 GetUniqueID(), parent->GetUniqueID(), owner->GetUniqueID());
        ChangeParent(*owner, true);
    }
    SetElementState(esDead);
    SetThinkingState(eaitsNotThinking);
}

// Stamps the tick of death, which PerformSingleAttack and PerformAttackOnElement use to recognise
// a fresh kill. An attacker id that no longer resolves to an element is replaced by the null id.
void CFightingElement::UpdateKiller()
{
    m_KillTick = static_cast<int32_t>(CurrentTick());
    CIDToPointerConverter* table = GetIDTable();
    const CEngineElement* killer = table ? table->FindElement(GetAttackerID()) : nullptr;
    SetAttackerID(killer ? killer->GetUniqueID() : NullElementID);
}

void CFightingElement::SetExperience(int32_t experience)
{
    // Caps the upper end; StoreExperience keeps the lower one. The change is logged before
    // storing, while the old value can still be read, and in 64 bits so that the difference cannot
    // overflow.
    experience = std::min(experience, s_RankTable[13].m_Experience);
    GLogRecord(lmContent3, lsDebug, 26, GetUniqueID().Get64(),
               static_cast<int64_t>(experience) - static_cast<int64_t>(GetExperience()));
    StoreExperience(experience);
}

// An attack type of none or beyond the known ones queues nothing. A close attack uses a fixed
// action type, while ranged and area attacks take their look from the first four display bytes.
void CFightingElement::QueueAttackAction(const TUniqueID& element, const CMapLocation& to)
{
    const uint8_t type = GetAttackType();
    if (type == atNone || type > atArea)
        return;
    auto* action = new CAnimationAction;
    if (type == atClose)
        action->m_Type = c_ActionCloseAttack;
    else
        action->InitAttackWithParameters(m_DisplayBytes[0], m_DisplayBytes[1], m_DisplayBytes[2], m_DisplayBytes[3]);
    action->m_Element = element;
    action->m_From = GetPosition();
    action->m_To = to;
    action->m_Value = GetDirection(action->m_From, to);
    AddAnimationAction(action);
}

void CFightingElement::ShowAttackOnElement(CFightingElement& target)
{
    QueueAttackAction(target.GetUniqueID(), target.GetPosition());
}

void CFightingElement::ShowAttackOnPosition(const CMapLocation& where) { QueueAttackAction(NullElementID, where); }

// Shows a close attack whatever the element's attack type. Start and end are the same place, so
// the direction cannot be derived from them and comes from the caller.
void CFightingElement::ShowAttackInDirection(int32_t direction)
{
    auto* action = new CAnimationAction;
    action->m_Type = c_ActionCloseAttack;
    action->m_Element = NullElementID;
    action->m_From = GetPosition();
    action->m_To = GetPosition();
    action->m_Value = direction;
    AddAnimationAction(action);
}

// Rates toughness m and striking power o with the same +30 and +50 offsets as the damage die. With
// life 100 and defence 50, m is 10000; with attack 20, damage 10, 12 action points and speed 6, o
// is 1000.1. Entry 0 then holds about 10001000 and entry 1 about 100010.
int32_t CFightingElement::RecalculateDesiresFulfilment()
{
    TAIDesires& desires = GetDesires();
    const float m = static_cast<float>(GetLife()) * static_cast<float>(GetDefense() + 50);
    // An attack speed of 0 (a type without prototypes) costs like 1, not a division by zero.
    const int32_t speed = std::max<int32_t>(GetAttackSpeed(), 1);
    const float o =
        static_cast<float>((GetAttack() + 30) * GetAttackDamage() * GetMaxActionPoints()) / static_cast<float>(speed) +
        0.1f;
    if (m > 0.0f)
    {
        desires.m_Entries[0] = {0, m * o};
        desires.m_Entries[1] = {1, 1000000.0f * o / m};
        desires.m_Entries[2] = {5, static_cast<float>(GetRank())};
    }
    else
    {
        desires.m_Entries[1] = {1, 0.0f};
        desires.m_Entries[2] = {5, 0.0f};
    }
    // Raised to at least the three entries used here, without cutting off a longer table.
    desires.m_Count = std::max(desires.m_Count, 3);
    m_DesireRadius = std::max<int32_t>(GetAttackRange(), 4);
    return 0;
}

// Scales the rating in entry 0 by the relative change of one attribute: 20 raised by 5 gives a
// quarter of it, and a drop to 0 or below gives the whole rating as a loss. It relies on
// RecalculateDesiresFulfilment having filled that entry.
float CFightingElement::EstimateChangeInDesiresFulfilment(int32_t kind, int32_t amount) const
{
    auto& self = const_cast<CFightingElement&>(*this);
    const float s = GetDesires().m_Entries[0].m_Fulfilment;
    constexpr int32_t c_LifeAttribute = 2;
    if (kind != c_LifeAttribute)
    {
        const int32_t value = self.GetAttribute(kind);
        // Nothing to scale from: no change rather than a division by zero.
        if (value == 0)
            return 0.0f;
        return s * (static_cast<float>(std::max(value + amount, 0)) / static_cast<float>(value) - 1.0f);
    }
    const float life = self.GetLife();
    const float most = self.GetMaxLife();
    float next = life + static_cast<float>(amount);
    if (life <= 0.0f)
        return 0.0f;
    // Healing past the maximum counts for nothing when life is already above 80 percent, otherwise
    // it counts up to the maximum. With a maximum of 100, life 85 plus 30 gives 0, while life 50
    // plus 80 counts as a doubling.
    if (next > most)
    {
        if (life > 0.8f * most)
            return 0.0f;
        next = most;
    }
    // The mirror case for harm: a blow beyond death counts for nothing on an element below 20
    // percent of its life, otherwise as the loss of all its life. With a maximum of 100, life 15
    // less 40 gives 0, and life 50 less 60 gives the full negative rating.
    if (next < 0.0f)
    {
        if (life < 0.2f * most)
            return 0.0f;
        next = 0.0f;
    }
    if (next < life && self.GetVulnerability() == 0)
        return 0.0f;
    return s * (next / life - 1.0f);
}

void CFightingElement::DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                                         uint8_t& graphicSubtype)
{
    // Tests the state passed in, not the element's own. Any state below the limit gets the same
    // fixed graphic, whatever the type.
    if (static_cast<int32_t>(state) < c_LowestDrawnState)
    {
        graphicType = c_DeadGraphicType;
        graphicSubtype = c_DeadGraphicSubtype;
        return;
    }
    graphicType = type;
    graphicSubtype = subType;
}

void CFightingElement::CleanBeforeRecycling(bool keep)
{
    // The AI path is released before the moving layer cleans up; with keep set, this step leaves
    // it in place.
    if (!keep)
        ReleaseAIPath();
    CMovingElement::CleanBeforeRecycling(keep);
}
