/*
 * Carries out the unit's orders to seize control points, buy units and rise in rank. A seizure
 * spans several ticks: the handler remembers the target's id and marks the command as running, and
 * the tick action then walks and attaches until the owner controls the point. Purchases are
 * checked and sent, or on receipt answered with a trade event; no unit is created here. Promotion
 * overwrites the unit with the next rank's prototype, so whatever should survive is saved before
 * the copy and put back after it.
 */
#include <algorithm>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/economy/CCityEconomyServices.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/city/CCityShop.h"
#include "rulebook/city/CControlPoint.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/UnitMessageBodies.h"

namespace
{
// An eight-byte id and one range byte.
constexpr size_t c_SeizeCommandBody = 9;
constexpr size_t c_BuyUnitBody = 16;
constexpr size_t c_RejectionBody = 2;
constexpr uint16_t c_RejectedIdMask = 0x3FF;
// The range uses the low four bits, 0 to 15; sender and receiver both apply the mask.
constexpr uint8_t c_RangeMask = 0x0F;
constexpr int32_t c_ChaseLookAhead = 6;
constexpr int32_t c_SeizeRange = 1;

bool IsAlive(const CEngineElement& element)
{
    return static_cast<int32_t>(element.GetElementState()) > esDead;
}

// Accepts null, so the result of an id lookup can be passed in directly; an element of another
// type also gives null.
CControlPoint* AsControlPoint(CEngineElement* element)
{
    return element && element->IsElementOfType(cetControlPoint) ? static_cast<CControlPoint*>(element) : nullptr;
}

const CMarketSystem* Market()
{
    return ContentGlobals ? ContentGlobals->GetMarketSystem() : nullptr;
}
}  // namespace

// ---- Seizing control points ----------------------------------------------------------------------

bool CRaceUnit::SendSeizeControlMsg(CBaseElement& point, uint8_t range)
{
    auto* control = AsControlPoint(&point);
    const auto* owner = ElementCast<CPlayerElement>(GetOwnerPtr());
    // A point that the owner may not take is refused here, before a message is built.
    if (!control || !control->ValidatePossibleOwner(owner))
    {
        GLog(lmContent, lsMinor, "unit %I64X cannot seize %I64X; not sent\n", GetUniqueID(), point.GetUniqueID());
        return false;
    }
    CMsg* msg = UnitMsgBodies::NewUnitCommand(c_SeizeControlMsg, c_SeizeCommandBody, GetUniqueID());
    if (!msg)
        return false;
    uint8_t* body = msg->GetBody();
    std::fill(body, body + c_SeizeCommandBody, 0);
    CByteWriter writer(body, c_SeizeCommandBody);
    if (!UnitMsgBodies::WriteBodyId(writer, point.GetUniqueID()) || !writer.WriteU8(range & c_RangeMask))
    {
        CMsg_delete(msg);
        return false;
    }
    return CMsg_Send(msg, 0);
}

// Checks the command and records it; the attaching itself is left to MakeSeizeStep on later ticks.
// The unit must already stand next to the point when the command arrives.
bool CRaceUnit::HandleSeizeCommand(CMsg& msg)
{
    if (!BodyHolds(msg, c_SeizeCommandBody, lmContent8, GetUniqueID()))
        return true;
    const TUniqueID id = ReadBodyIDParts(msg, 0);
    CControlPoint* point = AsControlPoint(FindElementByID(id));
    if (!point)
    {
        LogRecoverable(lmContent, "seize command to %I64X names %I64X, no control point known here; dropped\n",
                       GetUniqueID(), id);
        return true;
    }
    if (!IsNeighbor(*point))
    {
        GLog(lmContent, lsMinor, "element %I64X received illegal command to Seize control of element %I64X which is too far\n",
             GetUniqueID(), id);
        return true;
    }
    // The owner already holds the point, so there is nothing to start and the message counts as
    // handled.
    if (point->GetController() == GetOwnerPtr())
        return true;
    // The id is kept instead of the pointer because the point may vanish between ticks;
    // MakeSeizeStep looks it up afresh each time.
    m_SeizeTargetID = id;
    ChaseElement(point, static_cast<uint8_t>(msg.GetBody()[8] & c_RangeMask), c_ChaseLookAhead);
    GLog(lmContent, lsDebug, "element %I64X received message Seize control point %I64X\n", GetUniqueID(), id);
    // These two values together make MakeUnitDependentTickAction choose the seize step; with
    // either missing, the remembered target would have no effect.
    SetLastRecv(c_SeizeControlMsg);
    SetWantsToAct(1);
    return true;
}

// Once another command replaces the last one received, the unit's ordinary tick action takes over,
// even if a seize target is still remembered.
bool CRaceUnit::MakeUnitDependentTickAction()
{
    if (GetWantsToAct() && GetLastRecv() == c_SeizeControlMsg)
        return MakeSeizeStep();
    return CUnitElement::MakeUnitDependentTickAction();
}

bool CRaceUnit::MakeSeizeStep()
{
    CControlPoint* point = AsControlPoint(FindElementByID(m_SeizeTargetID));
    if (!point)
    {
        // The point may have gone since the command came.
        GLog(lmContent, lsMinor, "unit %I64X: seize target %I64X is gone; command ended\n", GetUniqueID(),
             m_SeizeTargetID);
        m_SeizeTargetID = NullElementID;
        ResetWalkLoop();
        return false;
    }
    // The maps are compared first, since coordinates on different maps say nothing about distance.
    if (point->GetPosition().Map == GetPosition().Map && IsWithinRangeOfElement(GetPosition(), *point, c_SeizeRange))
    {
        // The command ends when the owner controls the point, whether through this unit or by
        // other means.
        if (point->GetController() == GetOwnerPtr())
        {
            m_SeizeTargetID = NullElementID;
            ResetWalkLoop();
            return true;
        }
        // The target stays remembered after attaching; the branch above clears it on a later tick,
        // once control has passed to the owner.
        CElementLock held(*point);
        (void)point->AttachUnit(this, GetSeizeTime(point->GetTimeToControl()));
        return true;
    }
    // A new chase starts just when the walk is headed elsewhere, so an approach already under way
    // is not restarted every tick.
    if (GetWalkLoopData().m_DestElement != point)
        ChaseElement(point, 0, c_ChaseLookAhead);
    return CUnitElement::MakeUnitDependentTickAction();
}

// ---- Buying units --------------------------------------------------------------------------------

bool CRaceUnit::SendBuyUnitMsg(CCityShop& shop, int32_t row, uint8_t type, uint8_t subType)
{
    CEngineElement* owner = GetOwnerPtr();
    // The purchase check applies to avatar owners; with any other owner `avatar` is null and the
    // message goes out without it.
    auto* avatar = owner && owner->IsElementOfType(cetAvatarPlayer) ? dynamic_cast<CAvatarPlayer*>(owner) : nullptr;
    if (avatar && !avatar->CanBuyUnit(type, subType))
    {
        GLog(lmContent, lsMinor, "unit %I64X: the avatar cannot buy a unit %d/%d; not sent\n", GetUniqueID(),
             static_cast<int32_t>(type), static_cast<int32_t>(subType));
        return false;
    }
    CMsg* msg = UnitMsgBodies::NewUnitCommand(c_BuyUnitMsg, c_BuyUnitBody, GetUniqueID());
    if (!msg)
        return false;
    uint8_t* body = msg->GetBody();
    std::fill(body, body + c_BuyUnitBody, 0);
    CByteWriter writer(body, c_BuyUnitBody);
    // Body layout: shop id at 0, row at 8, the shop's last update time at 12, 16 bytes in all.
    if (!UnitMsgBodies::WriteBodyId(writer, shop.GetUniqueID()) || !writer.WriteI32(row) ||
        !writer.WriteI32(shop.GetLastUpdateTime()))
    {
        CMsg_delete(msg);
        return false;
    }
    return CMsg_Send(msg, 1);
}

bool CRaceUnit::SendBuyRaceUnitMsg(CCityShop& shop, int32_t row)
{
    const CMarketSystem* market = Market();
    // The row comes from the caller and is also used as a table index below, so it is bounded on
    // both sides first.
    if (!market || row < 0 || row >= market->GetRaceUnitCount())
    {
        GLog(lmContent, lsMinor, "unit %I64X: race-unit row %d is beyond the market; not sent\n", GetUniqueID(), row);
        return false;
    }
    // Race units share one type, so the market row supplies just the subtype.
    return SendBuyUnitMsg(shop, row, c_ElementType, static_cast<uint8_t>(market->GetRaceUnit(row).m_SubType));
}

bool CRaceUnit::SendBuyArtificialUnitMsg(CCityShop& shop, int32_t row)
{
    const CMarketSystem* market = Market();
    if (!market || row < 0 || row >= market->GetArtificialUnitCount())
    {
        GLog(lmContent, lsMinor, "unit %I64X: artificial-unit row %d is beyond the market; not sent\n", GetUniqueID(),
             row);
        return false;
    }
    const TMarketArtificialUnit& unit = market->GetArtificialUnit(row);
    // Unlike race units, artificial units name their own type in the market row.
    return SendBuyUnitMsg(shop, row, static_cast<uint8_t>(unit.m_Type), static_cast<uint8_t>(unit.m_SubType));
}

// An unknown shop is logged and dropped with true, while a dead, distant or unsuitable one returns
// false. A Parnassium in reach returns true without an event; a workshop posts the trade event
// with its id.
bool CRaceUnit::HandleBuyUnit(CMsg& msg)
{
    if (!BodyHolds(msg, c_BuyUnitBody, lmContent8, GetUniqueID()))
        return true;
    const TUniqueID id = ReadBodyIDParts(msg, 0);
    CEngineElement* shop = FindElementByID(id);
    if (!shop || !(shop->IsElementOfType(cetCityShop) || shop->IsElementOfType(cetParnassium)))
    {
        LogRecoverable(lmContent, "unit purchase of %I64X names %I64X, no shop known here; dropped\n", GetUniqueID(),
                       id);
        return true;
    }
    auto* located = ElementCast<CMapLocatedElement>(shop);
    if (!located || !IsAlive(*shop) || !IsNeighbor(*located))
    {
        GLog(lmContent, lsMinor, "unit purchase of %I64X at %I64X: the shop is dead or out of reach\n", GetUniqueID(),
             id);
        return false;
    }
    if (shop->IsElementOfType(cetParnassium))
        return true;
    if (!shop->IsElementOfType(cetWorkShop))
    {
        GLog(lmContent, lsMinor, "unit purchase of %I64X at %I64X: the shop sells no units\n", GetUniqueID(), id);
        return false;
    }
    (void)MMIPostMessage(mmcTradeEvent, static_cast<TMMIParam>(id.Get64()), 0);
    return true;
}

bool CRaceUnit::HandleRejection(CMsg& msg)
{
    if (!BodyHolds(msg, c_RejectionBody, lmContent8, GetUniqueID()))
        return true;
    // Joins two bytes, low byte first, and keeps the low ten bits: bytes 0x24 and 0x05 give 0x524,
    // masked to 0x124, which is 292, the purchase message.
    const uint16_t rejected = static_cast<uint16_t>((msg.GetBody()[0] | (msg.GetBody()[1] << 8)) & c_RejectedIdMask);
    switch (rejected)
    {
    case c_ChangeEquipmentMsg:
        // A refused equipment change posts the trade event with zeros, and just while the
        // interface is active.
        if (CoreGlobals && CoreGlobals->IsMMIActive())
            (void)MMIPostMessage(mmcTradeEvent, 0, 0);
        return true;
    case c_BuyUnitMsg:
        GLog(lmContent, lsDebug, "Received a reject on buying a unit\n");
        return true;
    // Names the base class explicitly; a plain call would come back to this handler without end.
    default: return CUnitElement::HandleMessage(&msg);
    }
}

// ---- Promotion -----------------------------------------------------------------------------------

void CRaceUnit::AdvanceRank()
{
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    auto* proto = types ? ElementCast<CUnitElement>(types->GetPrototype(GetType(), m_NextRankSubtype)) : nullptr;
    // The next-rank subtype comes from the server's prototypes: a missing one leaves the unit.
    if (!proto || !proto->IsElementOfType(cetRaceUnit) || proto->GetRank() > s_MaxRaceUnitRank)
    {
        GLog(lmContent, lsSevere, "unit %I64X cannot advance: subtype %d is no race unit prototype of a rank up to %d\n",
             GetUniqueID(), static_cast<int32_t>(m_NextRankSubtype), s_MaxRaceUnitRank);
        return;
    }
    GLogRecord(lmContent8, lsDebug, 19, GetUniqueID().Get64());
    // The walk and all effects are ended while the unit still has its old state, before anything
    // is saved or copied.
    ResetWalkLoop();
    for (int32_t slot = 0; slot < UE_MAX_EFFECTS; ++slot)
        RemoveEffect(slot);

    // Saved now because CopyStateFrom replaces the unit's state with the prototype's.
    const uint8_t weapon = GetWeaponIndex();
    const uint32_t formation = GetFormationWord();
    std::vector<CItemElement*> items;
    for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
    {
        auto* item = ElementCast<CItemElement>(child);
        if (item && item->IsElementOfType(cetItem) && item->IsUsed())
        {
            // Item bonuses are taken off before life and sun power are recorded, so the old maxima
            // compare fairly with the prototype's, which hold none of these items' bonuses.
            item->ReverseUse(*this);
            items.push_back(item);
        }
    }
    const int32_t life = GetLife(), maxLife = GetMaxLife();
    const int32_t sun = GetSunpower(), maxSun = GetMaxSunpower();
    const int32_t experience = GetExperience();

    CopyStateFrom(*proto);

    SetFormationWord(formation);
    // The prototype's state holds its own weapon: the difference to the kept one is applied.
    SetEquipment(weapon, GetArmorIndex(), GetShieldIndex(), nullptr);
    SetShortAttributeLong(4, std::max(experience, 0));
    // Keeps the missing amount instead of the ratio: 30 of 40 with a new maximum of 60 becomes 60
    // + 30 - 40 = 50. Life follows the same sum, but its lower bound is the short's minimum and
    // not 0.
    SetSunpower(static_cast<int16_t>(std::clamp(GetMaxSunpower() + sun - maxSun, 0, 32767)));
    SetLife(static_cast<int16_t>(std::clamp(life + GetMaxLife() - maxLife, -32768, 32767)));
    // Items go back on last, on top of the new statistics. One that the promoted unit may not use
    // is skipped, and its bonus stays off.
    for (CItemElement* item : items)
        if (item->IsValidUser(*this))
            (void)item->ApplyUse(*this);
}
