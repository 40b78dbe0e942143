/*
 * Runs a unit that carries resources in six cargo cells and exchanges them with shops and other
 * traders. The senders check a request and post it without touching cargo or trade state; both
 * change when the answering message reaches HandleMessage. Cargo changes from transactions and
 * trades pass through ApplyCargoLines, which removes before it adds. A negotiation keeps one offer
 * per trader, seen from that trader's side, and moves through its states as offer, accept and
 * cancel notices arrive. The remaining code carries the cargo bytes through prototype, instance
 * and copy operations on top of the unit layer.
 */
#include "rulebook/unit/CTraderUnit.h"
#include <algorithm>
#include <cstdio>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/messages/MsgHelpers.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/city/CCityShop.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/framework/MetaDataRows.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/items/CResourceItem.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/place/CStoreElement.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr int c_TradeModule = lmContent7;
constexpr int c_MarketModule = lmContentMarket;
constexpr const char* c_TraderSection = "TRADER CLASS PARAMETERS";
constexpr uint8_t c_MarketPlaceType = 58;
constexpr uint8_t c_GuardTowerType = 64;
constexpr uint8_t c_AvatarPlayerType = 30;
constexpr uint32_t c_ShopSound = 44;
// The AI state a trader leaves: at least four desires, the fourth its cargo, within 2 cells.
constexpr int32_t c_TraderDesireCount = 4;
constexpr int32_t c_TraderDesireRadius = 2;
constexpr uint32_t c_RecordTransactionLine = 2;
constexpr uint32_t c_RecordNotOnInnerSquare = 4;
constexpr uint32_t c_RecordShopOutOfReach = 5;
// Unit layer of Create Instance ends 33 bytes after the element-specific data; the cargo
// layer takes 18 bytes there of which 14 are written.
constexpr size_t c_CargoInstanceOffset = 33;
constexpr size_t c_CargoInstanceSize = 18;
// Counted from the end of the base prototype part; CreatePrototypeMessage and InitPrototype both
// add it to that part's size.
constexpr size_t c_CargoPrototypeStart = 69;
constexpr size_t c_UpdateLength = 48;
constexpr int32_t c_CargoResources = CMarketSystem::c_MaxResources;

CMarketSystem* Market()
{
    // Null until the content globals exist, so callers test the result before using it.
    return ContentGlobals ? ContentGlobals->GetMarketSystem() : nullptr;
}

void WriteId(CByteWriter& writer, const TUniqueID& id)
{
    // Low half first, then the high half, eight bytes together. The body sizes of the senders
    // count on this.
    writer.WriteU32(id.GetLowPart());
    writer.WriteU32(id.GetHighPart());
}

// A new outgoing trader message addressed to the trader itself, zero-filled.
CMsg* NewTraderMsg(uint16_t id, size_t body, const TUniqueID& self)
{
    CMsg* msg = CMsg_new(static_cast<uint32_t>(CMsg::c_HeaderSize + body), id, 1);
    if (msg)
        SetTargetElementID(*CheckNullElementID(msg), self);
    return msg;
}

// Six resource indexes, then six signed 16-bit amounts.
void ReadLines(CByteReader& reader, uint8_t (&resources)[CTraderUnit::c_Cells], int32_t (&amounts)[CTraderUnit::c_Cells])
{
    for (uint8_t& resource : resources)
        (void)reader.ReadU8(resource);
    for (int32_t& amount : amounts)
    {
        int16_t value = 0;
        (void)reader.ReadI16(value);
        amount = value;
    }
}

int32_t CeilDiv(int32_t value, int32_t by)
{
    // Number of cells of size by needed for value: 250 by 100 gives 3. Zero and negative values
    // give 0, which CanCarryTransaction relies on when open cells already cover a purchase. The
    // divisor must be positive.
    return value <= 0 ? 0 : (value + by - 1) / by;
}

bool IsMine(const CHighLevelElement& element)
{
    // Decides which side of a negotiation a message is about: our own trader's echo, or a foreign
    // trader's notice to one of ours.
    return element.IsControlledByClientPlayer();
}
}  // namespace

CTraderUnit::CTraderUnit(TUniqueID id, bool aiWorld) : CUnitElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CTraderUnit::CTraderUnit(TElementSnapshot& kept) : CUnitElement(kept)
{
    SetType(c_ElementType);
}

CTraderUnit::~CTraderUnit() = default;

// ---- Cargo -------------------------------------------------------------------------------

int32_t CTraderUnit::GetCargoAmount(int32_t resource)
{
    int32_t total = 0;
    // One resource may be spread over several cells, so the whole hold is summed.
    for (int32_t cell = 0; cell < c_Cells; ++cell)
        if (GetCellResource(cell) == resource)
            total += GetCellAmount(cell);
    return total;
}

int32_t CTraderUnit::GetFreeCargoSpace()
{
    int32_t empty = 0;
    // Only wholly empty cells count. With a cap of 100, two empty cells and one holding 40, the
    // result is 200, not 260.
    for (int32_t cell = 0; cell < c_Cells; ++cell)
        empty += GetCellAmount(cell) == 0;
    return empty * GetCellCap();
}

int32_t CTraderUnit::GetFreeCapacityFor(int32_t resource)
{
    // Unlike GetFreeCargoSpace, this adds the rest of cells already holding the resource: with a
    // cap of 100, one such cell at 40 and two empty ones give 60 + 200 = 260.
    const int32_t cap = GetCellCap();
    int32_t room = 0;
    for (int32_t cell = 0; cell < c_Cells; ++cell)
    {
        const int32_t amount = GetCellAmount(cell);
        if (amount == 0)
            room += cap;
        else if (GetCellResource(cell) == resource)
            room += std::max(cap - amount, 0);
    }
    return room;
}

bool CTraderUnit::AddCargo(int32_t resource, int32_t amount)
{
    // Room is checked before any cell is written, so a refused amount leaves the cargo as it was.
    // The resource must fit the single byte a cell keeps for it.
    if (amount < 0 || resource < 0 || resource > 255 || GetFreeCapacityFor(resource) < amount)
        return false;
    const int32_t cap = GetCellCap();
    int32_t left = amount;
    int32_t firstFree = -1;
    // First pass tops up cells already marked with this resource, including one emptied by
    // RemoveCargo that kept its mark, and remembers the first other empty cell.
    for (int32_t cell = 0; cell < c_Cells && left > 0; ++cell)
    {
        const int32_t held = GetCellAmount(cell);
        if (GetCellResource(cell) == resource)
        {
            const int32_t put = std::min(left, std::max(cap - held, 0));
            SetCell(cell, static_cast<uint8_t>(held + put), static_cast<uint8_t>(resource));
            left -= put;
        }
        else if (held == 0 && firstFree == -1)
            firstFree = cell;
    }
    // Second pass opens empty cells for the rest. With a cap of 100 and one cell at 60, adding 70
    // puts 40 there and 30 into the first empty cell.
    for (int32_t cell = std::max(firstFree, 0); cell < c_Cells && left > 0; ++cell)
    {
        if (GetCellAmount(cell) != 0)
            continue;
        const int32_t put = std::min(left, cap);
        SetCell(cell, static_cast<uint8_t>(put), static_cast<uint8_t>(resource));
        left -= put;
    }
    return left == 0;
}

bool CTraderUnit::RemoveCargo(int32_t resource, int32_t amount)
{
    // The total is checked first, so a removal either happens in full or changes nothing.
    if (amount < 0 || GetCargoAmount(resource) < amount)
        return false;
    int32_t left = amount;
    // Works from the last cell backwards. Taking 50 from cells holding 80 and then 30 clears the
    // later one and leaves 60 in the earlier.
    for (int32_t cell = c_Cells - 1; cell >= 0 && left > 0; --cell)
    {
        if (GetCellResource(cell) != resource)
            continue;
        const int32_t held = GetCellAmount(cell);
        if (held >= left)
        {
            // When this takes exactly what the cell holds, the amount becomes 0 but the resource
            // mark stays, and AddCargo can refill the cell in its first pass.
            SetCell(cell, static_cast<uint8_t>(held - left), static_cast<uint8_t>(resource));
            left = 0;
        }
        else
        {
            SetCell(cell, 0, 0);
            left -= held;
        }
    }
    return left == 0;
}

bool CTraderUnit::CanCarryTransaction(const uint8_t* resources, const int16_t* amounts, int32_t count)
{
    const int32_t cap = GetCellCap();
    // A cap of zero would reach CeilDiv as the divisor, so it is refused here. Null arrays are
    // accepted only with a count of zero.
    if (cap <= 0 || count < 0 || (count > 0 && (!resources || !amounts)))
        return false;
    // Lines are summed per resource, negative amounts as sales and positive ones as purchases, so
    // two lines naming the same resource are judged together.
    int32_t sold[c_CargoResources] = {};
    int32_t bought[c_CargoResources] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        // The index addresses the two total arrays, so it has to be in range before the sum.
        if (resources[i] >= c_CargoResources)
            return false;
        (amounts[i] < 0 ? sold : bought)[resources[i]] += amounts[i] < 0 ? -amounts[i] : amounts[i];
    }
    int32_t freed = 0;
    int32_t needed = 0;
    for (int32_t r = 0; r < c_CargoResources; ++r)
    {
        if (sold[r] > 0)
        {
            const int32_t held = GetCargoAmount(r);
            if (held < sold[r])
                return false;
            // Cells released by the sale, counted as packed: holding 250 and selling 60 with a cap
            // of 100 goes from 3 cells to 2 and frees 1.
            freed += CeilDiv(held, cap) - CeilDiv(held - sold[r], cap);
        }
        if (bought[r] > 0)
        {
            int32_t partRoom = 0;
            for (int32_t cell = 0; cell < c_Cells; ++cell)
                if (GetCellAmount(cell) != 0 && GetCellResource(cell) == r)
                    partRoom += std::max(cap - GetCellAmount(cell), 0);
            // Room left in cells of the same resource is used before new ones: buying 120 with 50
            // open needs CeilDiv(70, 100) = 1 cell. If the open room is enough, the difference is
            // not positive and no cell is needed.
            needed += CeilDiv(bought[r] - partRoom, cap);
        }
    }
    int32_t empty = 0;
    for (int32_t cell = 0; cell < c_Cells; ++cell)
        empty += GetCellAmount(cell) == 0;
    // Cells freed by sales count towards purchases, which fits ApplyCargoLines taking goods out
    // before putting any in.
    return freed + empty >= needed;
}

bool CTraderUnit::TradeWithShop(const uint8_t* resources, const int16_t* amounts, int32_t count,
                                CMapLocatedElement& shop, int& totalCost)
{
    if (!CanCarryTransaction(resources, amounts, count))
        return false;
    CPlayerElement* shopOwner = ElementCast<CPlayerElement>(shop.GetOwnerPtr());
    CMapLocatedElement* myOwner = ElementCast<CMapLocatedElement>(GetOwnerPtr());
    // Without an owner on either side the relation is neutral, 0.
    const int32_t relation = shopOwner && myOwner ? shopOwner->GetHostilityTo(*myOwner) : 0;
    // The unit passes itself as the original, so leaders further up are measured for nearness
    // against this trader.
    const int32_t materialism = GetTradeMaterialism(*this);
    if (shop.IsElementOfType(c_MarketPlaceType))
    {
        CCityShop* market = dynamic_cast<CCityShop*>(&shop);
        // The shop judges the transaction and is handed totalCost to work with; the cargo check
        // above has already passed.
        return market && market->ValidateTransaction(resources, amounts, totalCost, count, materialism, relation);
    }
    if (shop.IsElementOfType(cetStore))
    {
        CStoreElement* store = ElementCast<CStoreElement>(&shop);
        return store && store->CanTrade(resources, amounts, totalCost, count, materialism, relation);
    }
    // This type needs nothing beyond the cargo check, and totalCost keeps the caller's value.
    // Other types are refused.
    return shop.IsElementOfType(c_GuardTowerType);
}

// ---- Senders -----------------------------------------------------------------------------

bool CTraderUnit::SendTradeOfferMsg(const TUniqueID& other, const uint8_t (&myAmounts)[c_Cells],
                                    const uint8_t (&otherAmounts)[c_Cells], int32_t money)
{
    CTraderUnit* partner = ElementCast<CTraderUnit>(FindElementByID(other));
    // An offer can open a negotiation or answer a received one as a counter-offer. In the other
    // states a side is waiting or closing, and nothing is sent.
    if ((m_TradeState != NOT_TRADING && m_TradeState != OFFER_RECEIVED) || !partner ||
        !partner->IsElementOfType(c_ElementType))
        return false;
    // 36 bytes: 8 for the partner's id, four groups of six cell bytes, and 4 for the money.
    CMsg* msg = NewTraderMsg(tmTradeOffer, 36, GetUniqueID());
    if (!msg)
        return false;
    CByteWriter writer(msg->GetBody(), 36);
    WriteId(writer, other);
    for (int32_t i = 0; i < c_Cells; ++i)
        writer.WriteU8(myAmounts[i]);
    // The caller gives amounts by cell; the matching resources are read from the cells now, here
    // from this trader and below from the partner.
    for (int32_t i = 0; i < c_Cells; ++i)
        writer.WriteU8(GetCellResource(i));
    for (int32_t i = 0; i < c_Cells; ++i)
        writer.WriteU8(otherAmounts[i]);
    for (int32_t i = 0; i < c_Cells; ++i)
        writer.WriteU8(partner->GetCellResource(i));
    writer.WriteI32(money);
    GLog(c_TradeModule, lsDebug, "Trader %I64X Sent Offer to %I64X\n", GetUniqueID(), other);
    // The trade state stays as it is until the offer returns as a notice and HandleOffer records
    // it.
    return CMsg_Send(msg, 0);
}

bool CTraderUnit::SendTradeAcceptMsg(const TUniqueID& other)
{
    CEngineElement* partner = FindElementByID(other);
    // The two moments at which a side may accept: on receiving an offer, and as the offering side
    // once the partner has accepted.
    if ((m_TradeState != OFFER_RECEIVED && m_TradeState != FINAL_APPROVE) || !partner ||
        !partner->IsElementOfType(c_ElementType))
        return false;
    CMsg* msg = NewTraderMsg(tmTradeAccept, 9, GetUniqueID());
    if (!msg)
        return false;
    CByteWriter writer(msg->GetBody(), 9);
    WriteId(writer, other);
    // HandleAccept compares this number with the kept offer, so an accept meant for an earlier
    // offer does not match.
    writer.WriteU8(m_HasOffer ? m_Offer.m_Number : 0);
    GLog(c_TradeModule, lsDebug, "Trader %I64X Sent accept to %I64X\n", GetUniqueID(), other);
    return CMsg_Send(msg, 0);
}

bool CTraderUnit::SendTradeCancelMsg(const TUniqueID& other)
{
    CEngineElement* partner = FindElementByID(other);
    // Once this side has accepted and waits for the partner's approval, it can no longer send a
    // cancel.
    if (m_TradeState == NOT_TRADING || m_TradeState == WAIT_FOR_APPROVE || !partner ||
        !partner->IsElementOfType(c_ElementType))
        return false;
    CMsg* msg = NewTraderMsg(tmTradeCancel, 8, GetUniqueID());
    if (!msg)
        return false;
    CByteWriter writer(msg->GetBody(), 8);
    WriteId(writer, other);
    GLog(c_TradeModule, lsDebug, "Trader %I64X Sent Cancel to %I64X\n", GetUniqueID(), other);
    return CMsg_Send(msg, 0);
}

bool CTraderUnit::SendTransactionMsg(const uint8_t* resources, const int16_t* amounts, int32_t count,
                                     CMapLocatedElement& shop)
{
    int32_t lastUpdate = 0;
    // The shop's last update time travels with the request, and the two shop kinds keep it in
    // different places. Any other element cannot be traded with this way.
    if (CCityShop* market = shop.IsElementOfType(c_MarketPlaceType) ? dynamic_cast<CCityShop*>(&shop) : nullptr)
        lastUpdate = market->GetLastUpdateTime();
    else if (CStoreElement* store = shop.IsElementOfType(cetStore) ? ElementCast<CStoreElement>(&shop) : nullptr)
        lastUpdate = static_cast<int32_t>(store->GetUpdateTick());
    else
        return false;
    if (count < 0 || count > c_Cells || (count > 0 && (!resources || !amounts)))
        return false;
    // 30 bytes: 8 for the shop id, 6 resource indexes, 12 for six 16-bit amounts and 4 for the
    // update time.
    CMsg* msg = NewTraderMsg(tmTransaction, 30, GetUniqueID());
    if (!msg)
        return false;
    CByteWriter writer(msg->GetBody(), 30);
    WriteId(writer, shop.GetUniqueID());
    // Lines past count go out as resource 0 with amount 0; a zero amount means no change in
    // ApplyCargoLines.
    for (int32_t i = 0; i < c_Cells; ++i)
        writer.WriteU8(i < count ? resources[i] : 0);
    for (int32_t i = 0; i < c_Cells; ++i)
        writer.WriteI16(i < count ? amounts[i] : 0);
    writer.WriteI32(lastUpdate);
    return CMsg_Send(msg, 1);
}

bool CTraderUnit::SendDropResourcesMsg(int32_t amount, int32_t resource)
{
    // Amount and resource each travel as one byte, and the trader must hold that much now. The
    // cargo itself is reduced later, in HandleDropEffect.
    if (amount < 1 || amount > 255 || resource < 0 || resource > 255 || GetCargoAmount(resource) < amount)
        return false;
    CMsg* msg = NewTraderMsg(tmDropResources, 2, GetUniqueID());
    if (!msg)
        return false;
    msg->GetBody()[0] = static_cast<uint8_t>(amount);
    msg->GetBody()[1] = static_cast<uint8_t>(resource);
    GLog(c_TradeModule, lsDebug, "Trader %I64X Sent Drop Resources Command Amount:%d,Type:%d\n", GetUniqueID(), amount,
         resource);
    return CMsg_Send(msg, 0);
}

// ---- Messages ----------------------------------------------------------------------------

bool CTraderUnit::HandleMessage(CMsg* msg)
{
    if (!msg)
        return CUnitElement::HandleMessage(msg);
    switch (msg->GetType())
    {
    case tmServerRejection:
        // Without an open interface state there is no trade window to tell, and the message still
        // counts as handled.
        if (MMIGetState() != 0)
            (void)MMIPostMessage(mmcTradeEvent, 0, 0);
        return true;
    case tmTransaction: return HandleTransactionEffect(*msg);
    case tmTransactionBSAction: return HandleTransactionBSAction(*msg);
    // The request forms are accepted without effect; the negotiation advances on the notify forms
    // below.
    case tmTradeOffer:
    case tmTradeAccept:
    case tmTradeCancel: return true;
    case tmNotifyTradeOffer: return HandleOffer(*msg);
    case tmNotifyTradeAccept: return HandleAccept(*msg);
    case tmNotifyTradeCancel: return HandleCancel(*msg);
    case tmTradeEffect: return HandleTradeEffect(*msg);
    case tmUpdEquipCosts:
    case tmUpdArtificialUnitCosts:
    case tmUpdRaceUnitCosts:
    case tmUpdateMarketValues: return HandleMarketMessage(*msg);
    case tmDropResources:
        // The command is only logged here; the cargo leaves with tmDropResourcesEffect.
        if (msg->GetDataLen() >= 2)
            GLog(c_TradeModule, lsDebug, "Trader %I64X got a drop resource command amount:%d,Type:%d TradeState:%d\n",
                 GetUniqueID(), msg->GetBody()[0], msg->GetBody()[1], static_cast<int32_t>(m_TradeState));
        return true;
    case tmDropResourcesEffect: return HandleDropEffect(*msg);
    case tmUpdateStore:
    {
        // Only a store acts on it; a trader it names (this one included) declines it here,
        // so a body naming a trader cannot send it round for ever.
        CBaseElement* element = GetAddressedElement(*msg);
        if (!element || element->IsElementOfType(c_ElementType))
        {
            LogRecoverable(c_TradeModule, "store request through trader %I64X names no store; dropped\n",
                           GetUniqueID());
            return false;
        }
        return element->HandleMessage(msg);
    }
    default: return CUnitElement::HandleMessage(msg);
    }
}

bool CTraderUnit::HandleMarketMessage(CMsg& msg)
{
    CMarketSystem* market = Market();
    // The market does the work; the trader merely relays these messages, and without a market
    // there is nobody to take them.
    if (!market)
    {
        LogRecoverable(c_MarketModule, "market message %d to trader %I64X without a market; dropped\n",
                       static_cast<int32_t>(msg.GetType()), GetUniqueID());
        return false;
    }
    switch (msg.GetType())
    {
    case tmUpdEquipCosts: return market->HandleUpdEquipCostsMsg(msg);
    case tmUpdArtificialUnitCosts: return market->HandleUpdArtificialUnitCostsMsg(msg);
    case tmUpdRaceUnitCosts: return market->HandleUpdRaceUnitCostsMsg(msg);
    // HandleMessage passes four types to this method, so what remains here is
    // tmUpdateMarketValues. A new type routed here needs its own case.
    default: return market->HandleUpdateMarketValuesMsg(msg);
    }
}

bool CTraderUnit::IsTradableResource(int32_t resource, const char* what) const
{
    CMarketSystem* market = Market();
    // No market counts as not tradable, so cargo lines are then skipped rather than applied
    // unchecked.
    if (market && market->IsResourceTradable(resource))
        return true;
    LogRecoverable(c_MarketModule, "%s for trader %I64X names resource %d, which is not traded; line skipped\n", what,
                   GetUniqueID(), resource);
    return false;
}

bool CTraderUnit::IsWithinReach(const CMapLocatedElement& other) const
{
    // Being adjacent is not enough: the other element must also be in an active square.
    return other.IsInActiveSquare() && IsNeighbor(other);
}

void CTraderUnit::ApplyCargoLines(const int32_t (&amounts)[c_Cells], const uint8_t (&resources)[c_Cells],
                                  bool lenientRemove)
{
    // Removals run over all six lines before any addition, because the goods taken out may free
    // the cells the additions need. Each line stands alone: one that fails is logged and the rest
    // still apply.
    for (int32_t i = 0; i < c_Cells; ++i)
        if (amounts[i] < 0 && IsTradableResource(resources[i], "cargo line"))
        {
            // Asked to take 10 while holding 7, the lenient form takes 7. The strict form passes
            // 10 to RemoveCargo, which refuses and leaves the 7 in place.
            const int32_t take = lenientRemove ? std::min(-amounts[i], GetCargoAmount(resources[i])) : -amounts[i];
            if (!RemoveCargo(resources[i], take))
                LogRecoverable(c_TradeModule, "trader %I64X cannot give %d of resource %d; line skipped\n",
                               GetUniqueID(), take, static_cast<int32_t>(resources[i]));
        }
    // By now the holds are already reduced, so AddCargo sees the freed room.
    for (int32_t i = 0; i < c_Cells; ++i)
        if (amounts[i] > 0 && IsTradableResource(resources[i], "cargo line") && !AddCargo(resources[i], amounts[i]))
            LogRecoverable(c_TradeModule, "trader %I64X has no room for %d of resource %d; line skipped\n",
                           GetUniqueID(), amounts[i], static_cast<int32_t>(resources[i]));
}

bool CTraderUnit::HandleTransactionEffect(CMsg& msg)
{
    // 8 bytes of shop id and 18 of lines. A shorter body is dropped but reported as handled.
    if (msg.GetDataLen() < 26)
        return true;
    if (!IsInActiveSquare())
    {
        GLogRecord(c_MarketModule, lsDebug, c_RecordNotOnInnerSquare, GetUniqueID().Get64());
        return true;
    }
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    const TUniqueID shopId = ReadIDParts(reader);
    CMapLocatedElement* shop = ElementCast<CMapLocatedElement>(FindElementByID(shopId));
    // The shop has to be known, near and of a trading kind before the cargo changes; otherwise a
    // record is logged and the message ends here.
    if (!shop || !IsWithinReach(*shop) || !(shop->IsElementOfType(cetStore) || shop->IsElementOfType(c_MarketPlaceType)))
    {
        GLogRecord(c_MarketModule, lsDebug, c_RecordShopOutOfReach, GetUniqueID().Get64(), shopId.Get64());
        return true;
    }
    // Sound and trade window concern the local player's own trader; the cargo below changes for
    // foreign traders too.
    if (IsMine(*this))
    {
        (void)MMIPostMessage(mmcElementSound, c_ShopSound, reinterpret_cast<TMMIParam>(this));
        if (MMIGetState() != 0)
            (void)MMIPostMessage(mmcTradeEvent, static_cast<TMMIParam>(shopId.Get64()), 0);
    }
    uint8_t resources[c_Cells] = {};
    int32_t amounts[c_Cells] = {};
    ReadLines(reader, resources, amounts);
    for (int32_t i = 0; i < c_Cells; ++i)
        if (amounts[i] != 0)
            GLogRecord(c_MarketModule, lsDebug, c_RecordTransactionLine, GetUniqueID().Get64(),
                       static_cast<int32_t>(resources[i]), amounts[i]);
    // Strict removal: a sale larger than the hold is skipped instead of being cut down.
    ApplyCargoLines(amounts, resources, false);
    return true;
}

bool CTraderUnit::HandleTransactionBSAction(CMsg& msg)
{
    // The same 18 bytes of lines as in HandleTransactionEffect but with no shop id in front, hence
    // no reach test here.
    if (msg.GetDataLen() < 18)
        return true;
    GLog(c_TradeModule, lsDebug, "Received Transaction Effect for trader %I64X\n", GetUniqueID());
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    uint8_t resources[c_Cells] = {};
    int32_t amounts[c_Cells] = {};
    ReadLines(reader, resources, amounts);
    ApplyCargoLines(amounts, resources, false);
    return true;
}

bool CTraderUnit::HandleTradeEffect(CMsg& msg)
{
    if (msg.GetDataLen() < 32)
        return true;
    // The goods move in the trader named by the body, which can be a different one from the trader
    // receiving the message.
    CTraderUnit* traded = NamedTrader(msg, "trade effect");
    if (!traded)
        return true;
    GLog(c_TradeModule, lsDebug, "Trader %I64X Received Trade Effect Msg\n", GetUniqueID());
    // Skips the 8 id bytes that NamedTrader has used; the 24 left are four groups of six.
    CByteReader reader(msg.GetBody() + 8, 24);
    uint8_t removed[c_Cells] = {}, removedRes[c_Cells] = {}, added[c_Cells] = {}, addedRes[c_Cells] = {};
    // The order of this list is the order on the wire: removed amounts, their resources, added
    // amounts, their resources.
    for (uint8_t* field : {removed, removedRes, added, addedRes})
        for (int32_t i = 0; i < c_Cells; ++i)
            (void)reader.ReadU8(field[i]);
    int32_t amounts[c_Cells] = {};
    // ApplyCargoLines takes goods out on negative amounts, so 5 removed becomes -5.
    for (int32_t i = 0; i < c_Cells; ++i)
        amounts[i] = -static_cast<int32_t>(removed[i]);
    // Lenient, so a hold that has shrunk since the offer gives what is left. It runs before the
    // additions, which may need the cells it empties.
    traded->ApplyCargoLines(amounts, removedRes, true);
    for (int32_t i = 0; i < c_Cells; ++i)
        amounts[i] = added[i];
    traded->ApplyCargoLines(amounts, addedRes, false);
    // Applies when both traders belong to the local player. The event is then posted under the
    // receiving trader's id, not the one whose cargo changed.
    if (traded != this && IsMine(*traded) && IsMine(*this) && MMIGetState() != 0)
        (void)MMIPostMessage(mmcTradeEvent, static_cast<TMMIParam>(GetUniqueID().Get64()), tnCompleted);
    return true;
}

bool CTraderUnit::HandleDropEffect(CMsg& msg)
{
    if (msg.GetDataLen() < 10)
        return true;
    // Amount and resource follow eight leading bytes that are not looked at here, which makes ten
    // the shortest body.
    const int32_t amount = msg.GetBody()[8];
    const int32_t resource = msg.GetBody()[9];
    // If the hold is smaller than the amount, nothing is removed and the mismatch is logged.
    if (!RemoveCargo(resource, amount))
        LogRecoverable(c_TradeModule, "trader %I64X cannot drop %d of resource %d; dropped\n", GetUniqueID(), amount,
                       resource);
    GLog(c_TradeModule, lsDebug, "Trader %I64X got a drop resource effect command amount:%d,Type:%d\n", GetUniqueID(),
         amount, resource);
    return true;
}

// ---- Negotiation -------------------------------------------------------------------------

CTraderUnit* CTraderUnit::NamedTrader(const CMsg& msg, const char* what)
{
    // Both the cast and the element type have to match; otherwise the caller gets null and drops
    // the message.
    CTraderUnit* trader = ElementCast<CTraderUnit>(GetAddressedElement(msg));
    if (trader && trader->IsElementOfType(c_ElementType))
        return trader;
    LogRecoverable(c_TradeModule, "%s to trader %I64X names no trader; dropped\n", what, GetUniqueID());
    return nullptr;
}

void CTraderUnit::Notify(int32_t kind)
{
    // The event carries this trader's id, so the window can tell which negotiation it belongs to.
    // With no interface state open, nothing is posted.
    if (MMIGetState() != 0)
        (void)MMIPostMessage(mmcTradeEvent, static_cast<TMMIParam>(GetUniqueID().Get64()), static_cast<TMMIParam>(kind));
}

void CTraderUnit::ResetTrade()
{
    // Offer, flag and state go back together; HandleOffer reads NOT_TRADING without an offer as
    // ready for a new request.
    m_Offer = TOffer();
    m_HasOffer = false;
    m_TradeState = NOT_TRADING;
}

bool CTraderUnit::HandleOffer(CMsg& msg)
{
    if (msg.GetDataLen() < c_OfferBody)
        return true;
    CByteReader reader(msg.GetBody(), c_OfferBody);
    TOffer offer;
    // Read in wire order: partner id, offer number, four groups of six cell bytes, money. The
    // fields are from the sending trader's point of view.
    offer.m_Other = ReadIDParts(reader);
    (void)reader.ReadU8(offer.m_Number);
    for (uint8_t* field : {offer.m_MyAmounts, offer.m_MyResources, offer.m_OtherAmounts, offer.m_OtherResources})
        for (int32_t i = 0; i < c_Cells; ++i)
            (void)reader.ReadU8(field[i]);
    (void)reader.ReadI32(offer.m_Money);

    // With our own trader as the sender, this is the confirmation of what SendTradeOfferMsg
    // posted; otherwise a foreign trader is offering to one of ours.
    if (IsMine(*this))
    {
        // Our own offer came back from the server.
        const bool outOfState = m_TradeState == WAIT_FOR_APPROVE || m_TradeState == OFFER_PENDING ||
                                m_TradeState == FINAL_APPROVE;
        // With an offer kept, the partner must stay the same. With none kept, only a trader that
        // is not trading may begin.
        const bool otherPartner = m_HasOffer ? m_Offer.m_Other != offer.m_Other : m_TradeState != NOT_TRADING;
        // A number equal to the kept one marks a repeat of the same offer. A counter-offer
        // therefore needs a new number.
        if (outOfState || otherPartner || (m_HasOffer && m_Offer.m_Number == offer.m_Number))
        {
            LogRecoverable(c_TradeModule, "offer %d of trader %I64X to %I64X in state %d; dropped\n",
                           static_cast<int32_t>(offer.m_Number), GetUniqueID(), offer.m_Other,
                           static_cast<int32_t>(m_TradeState));
            return true;
        }
        // A counter-offer replaces the offer received before, and this side goes back to waiting
        // for the answer.
        m_Offer = offer;
        m_HasOffer = true;
        m_TradeState = OFFER_PENDING;
        Notify(tnOfferRecorded);
        return true;
    }
    CTraderUnit* other = NamedTrader(msg, "trade offer");
    // An offer between two foreign traders is no concern of this client.
    if (!other || !IsMine(*other))
        return true;
    int32_t kind = 0;
    // An idle trader sees a first request; one whose own offer is pending sees the reply as a
    // counter-offer. In the remaining states the offer is dropped.
    if (other->m_TradeState == NOT_TRADING && !other->m_HasOffer)
    {
        GLog(c_TradeModule, lsDebug, "Trader %I64X Received new trade Request from %I64X\n", other->GetUniqueID(),
             GetUniqueID());
        kind = tnTradeRequest;
    }
    else if (other->m_TradeState == OFFER_PENDING)
    {
        GLog(c_TradeModule, lsDebug, "Trader %I64X Received new Offer(%d) from %I64X\n", other->GetUniqueID(),
             static_cast<int32_t>(offer.m_Number), GetUniqueID());
        kind = tnCounterOffer;
    }
    else
    {
        LogRecoverable(c_TradeModule, "Element %I64X Received offer (notification) out of state %d\n",
                       other->GetUniqueID(), static_cast<int32_t>(other->m_TradeState));
        return true;
    }
    // A kept offer may be replaced only by the same partner and under a different number, so a
    // third trader cannot step into a running negotiation.
    if (other->m_HasOffer && (other->m_Offer.m_Number == offer.m_Number || other->m_Offer.m_Other != GetUniqueID()))
    {
        LogRecoverable(c_TradeModule, "offer %d from trader %I64X repeats or crosses the kept offer of %I64X; dropped\n",
                       static_cast<int32_t>(offer.m_Number), GetUniqueID(), other->GetUniqueID());
        return true;
    }
    // The offer is turned around to our trader's view: if the sender gives 5 of its goods and
    // states money 100, we keep 5 on the other side and money -100.
    TOffer kept;
    kept.m_Other = GetUniqueID();
    kept.m_Number = offer.m_Number;
    std::copy(std::begin(offer.m_OtherAmounts), std::end(offer.m_OtherAmounts), kept.m_MyAmounts);
    std::copy(std::begin(offer.m_OtherResources), std::end(offer.m_OtherResources), kept.m_MyResources);
    std::copy(std::begin(offer.m_MyAmounts), std::end(offer.m_MyAmounts), kept.m_OtherAmounts);
    std::copy(std::begin(offer.m_MyResources), std::end(offer.m_MyResources), kept.m_OtherResources);
    // INT32_MIN has no positive counterpart in 32 bits, so negating it would overflow; the largest
    // value stands in for it.
    kept.m_Money = offer.m_Money == INT32_MIN ? INT32_MAX : -offer.m_Money;
    other->m_Offer = kept;
    other->m_HasOffer = true;
    other->m_TradeState = OFFER_RECEIVED;
    other->Notify(kind);
    return true;
}

bool CTraderUnit::HandleAccept(CMsg& msg)
{
    // 8 id bytes and the offer number.
    if (msg.GetDataLen() < 9)
        return true;
    const uint8_t number = msg.GetBody()[8];
    if (IsMine(*this))
    {
        // An accept counts only for the offer now kept, so one that crossed with a newer
        // counter-offer is dropped.
        if (!m_HasOffer || m_Offer.m_Number != number)
        {
            LogRecoverable(c_TradeModule, "accept %d for trader %I64X does not match its offer; dropped\n",
                           static_cast<int32_t>(number), GetUniqueID());
            return true;
        }
        // A deal takes two accepts. The receiver's moves it to WAIT_FOR_APPROVE and the offering
        // side to FINAL_APPROVE; the offering side's own accept then resets both. The goods move
        // separately, through HandleTradeEffect.
        if (m_TradeState == OFFER_RECEIVED)
        {
            m_TradeState = WAIT_FOR_APPROVE;
            Notify(tnAccept);
        }
        else if (m_TradeState == FINAL_APPROVE)
        {
            // Reset comes before the notice, so whoever reacts to the completion finds the trader
            // idle.
            ResetTrade();
            Notify(tnCompleted);
        }
        else
            GLog(c_TradeModule, lsDebug, "Recieved Accept message not in state %I64X dropped it\n", GetUniqueID());
        return true;
    }
    CTraderUnit* other = NamedTrader(msg, "trade accept");
    if (!other || !IsMine(*other))
        return true;
    if (!other->m_HasOffer || other->m_Offer.m_Number != number)
    {
        LogRecoverable(c_TradeModule, "accept %d from trader %I64X does not match the offer of %I64X; dropped\n",
                       static_cast<int32_t>(number), GetUniqueID(), other->GetUniqueID());
        return true;
    }
    // The partner has accepted our pending offer. FINAL_APPROVE is the state in which
    // SendTradeAcceptMsg allows the closing accept.
    if (other->m_TradeState == OFFER_PENDING)
    {
        other->m_TradeState = FINAL_APPROVE;
        other->Notify(tnAccept);
    }
    else if (other->m_TradeState == WAIT_FOR_APPROVE)
    {
        other->ResetTrade();
        other->Notify(tnCompleted);
    }
    else
        GLog(c_TradeModule, lsDebug, "Recieved Accept (notify) message not in state %I64X dropped it\n",
             other->GetUniqueID());
    return true;
}

bool CTraderUnit::HandleCancel(CMsg& msg)
{
    if (msg.GetDataLen() < 8)
        return true;
    CByteReader reader(msg.GetBody(), 8);
    const TUniqueID otherId = ReadIDParts(reader);
    // Our own cancel resets this trader at once, whatever state it is in; the partner id is needed
    // just for the log.
    if (IsMine(*this))
    {
        GLog(c_TradeModule, lsDebug, "My Trader %I64X is canceling trade with %I64X\n", GetUniqueID(), otherId);
        ResetTrade();
        Notify(tnMineCancelled);
        return true;
    }
    CTraderUnit* other = ElementCast<CTraderUnit>(FindElementByID(otherId));
    // The partner may already be gone or dead, which is normal on a cancel, so no warning is
    // logged.
    if (other && other != this && other->IsElementOfType(c_ElementType) && other->GetElementState() > esDead &&
        IsMine(*other))
    {
        other->ResetTrade();
        other->Notify(tnOtherCancelled);
    }
    return true;
}

// ---- Element operations ------------------------------------------------------------------

void CTraderUnit::CleanBeforeRecycling(bool keep)
{
    // A recycled element must not carry an old offer or state into its next use.
    ResetTrade();
    CUnitElement::CleanBeforeRecycling(keep);
}

void CTraderUnit::KillSelf()
{
    // The negotiation ends before the unit layer runs its own death handling.
    ResetTrade();
    CUnitElement::KillSelf();
}

bool CTraderUnit::ReadFromFile(const char* fileName)
{
    if (!CUnitElement::ReadFromFile(fileName))
        return false;
    // A missing key yields 0, which the assertion reports. The cap has to fit the one byte it is
    // stored in, hence 255.
    const int32_t cap = GetElementInt(c_TraderSection, "CellCap", 0, fileName, false);
    QV_ASSERT_TEXT(cap > 0 && cap <= 255, "CellCap > 0", lmContent);
    SetCellCap(static_cast<uint8_t>(cap));
    SetColorAffinity(0);
    return true;
}

bool CTraderUnit::ReadConstantsFromFile(const char*)
{
    return true;
}

void CTraderUnit::SetCharAttribute(int32_t place, uint8_t value)
{
    // The six resource marks accept only what the market calls transportable; without a market
    // they cannot be set this way. Other attributes go straight to the unit layer.
    if (place >= c_FirstResourceAttribute && place < c_FirstResourceAttribute + c_Cells)
    {
        CMarketSystem* market = Market();
        if (!market || value > market->GetResourceCount() || !market->IsResourceTransportable(value))
            return;
    }
    CUnitElement::SetCharAttribute(place, value);
}

bool CTraderUnit::AdminIsCharAttributeReadOnly(int32_t index)
{
    // The cargo block from the first amount through the cell cap is open to admin edits.
    if (index >= c_FirstAmountAttribute && index <= c_CellCapAttribute)
        return false;
    return CUnitElement::AdminIsCharAttributeReadOnly(index);
}

bool CTraderUnit::ValidateCommand(CFightingElement& element, bool)
{
    if (GetElementState() <= esDead)
        return false;
    // A living trader may always act on itself; the reach and container tests below are for other
    // elements.
    if (&element == this)
        return true;
    if (!IsWithinReach(element) || IsContained() || element.IsContained())
        return false;
    const CEngineElement* owner = GetOwnerPtr();
    // The owner tested is this trader's. Having none is fine, but one of the avatar player type
    // refuses the command.
    return !owner || !owner->IsElementOfType(c_AvatarPlayerType);
}

bool CTraderUnit::CanTakeItem(CItemElement& item, bool)
{
    CResourceItem* heap = ElementCast<CResourceItem>(&item);
    // Only resource heaps with something in them are taken, so ordinary items are refused.
    if (!heap || !item.IsElementOfType(CResourceItem::c_ElementType) || heap->GetQuantity() <= 0)
        return false;
    // Resource 0 is accepted whatever the cells hold. For others, room for a single unit is
    // enough, even if the heap is larger.
    return heap->GetResourceIndex() == 0 || GetFreeCapacityFor(heap->GetResourceIndex()) > 0;
}

int32_t CTraderUnit::RecalculateDesiresFulfilment()
{
    // The unit layer fills its desires first; running it later could overwrite the cargo entry set
    // below.
    CUnitElement::RecalculateDesiresFulfilment();
    TAIDesires& desires = GetDesires();
    float weight = 0.0f;
    for (int32_t cell = 0; cell < c_Cells; ++cell)
        weight += static_cast<float>(GetCellAmount(cell));
    // The weight is the total load: cells with 40 and 60 give 100. The count is raised to at least
    // 4 so that entry 3 lies within it.
    desires.m_Entries[3] = {4, weight};
    desires.m_Count = std::max(desires.m_Count, 4);
    // Cargo is wanted close by: the radius of the unit's own desires does not apply.
    SetDesireRadius(c_TraderDesireRadius);
    return c_TraderDesireCount;
}

void CTraderUnit::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    CUnitElement::GetMetaData(table, count, capacity);
    AppendMetaDataRow(table, count, capacity, c_TraderSection, {"Cell Capacity", "CellCap", 2, 0, 0, 1, c_CellCapAttribute});
    CMarketSystem* market = Market();
    // Without a market the upper bound for the cell types becomes 0 and the rows are still listed.
    const int32_t resources = market ? market->GetResourceCount() : 0;
    for (int32_t i = 0; i < c_Cells; ++i)
    {
        AppendMetaDataRow(table, count, capacity, c_TraderSection,
                          {StrPrintf("Cell %d Type", i), "", 4, 0, resources, 1, c_FirstResourceAttribute + i});
        AppendMetaDataRow(table, count, capacity, c_TraderSection,
                          {StrPrintf("Cell %d Content amount", i), "", 4, 0, GetCellCap(), 1, c_FirstAmountAttribute + i});
    }
}

// ---- Layers and copies -------------------------------------------------------------------

bool CTraderUnit::CreatePrototypeMessage(CMsg& msg)
{
    if (!CUnitElement::CreatePrototypeMessage(msg))
        return false;
    TCreatePrototypeBase part;
    if (!LoadElementMsg(msg, part))
        return false;
    // The base part is parsed back to learn its size, since the cargo offset is counted from its
    // end.
    const size_t at = part.GetSize() + c_CargoPrototypeStart;
    // The bytes are written straight into the body below, so the room has to be checked first.
    if (at + c_CargoBytes > msg.GetMaxDataLen())
    {
        GLog(lmContent3, lsSevere, "Create Prototype of %I64X has no room for the cargo part\n", GetUniqueID());
        return false;
    }
    for (size_t i = 0; i < c_CargoBytes; ++i)
        msg.GetBody()[at + i] = GetCharAttribute(c_FirstAmountAttribute + static_cast<int32_t>(i));
    return true;
}

bool CTraderUnit::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t at = part.GetSize() + c_CargoPrototypeStart;
    // Checked before the unit layer runs, so a message that ends too early leaves the element
    // unchanged.
    if (at + c_CargoBytes > msg.GetDataLen())
    {
        LogRecoverable(lmContent3, "Create Prototype of %I64X ends inside its cargo part (%d bytes); dropped\n",
                       GetUniqueID(), static_cast<int32_t>(msg.GetDataLen()));
        return false;
    }
    if (!CUnitElement::InitPrototype(msg))
        return false;
    // SetCharAttribute would refuse resource marks the market does not know or when no market
    // exists, so loading goes around it.
    for (size_t i = 0; i < c_CargoBytes; ++i)
        SetCharAttributeUnchecked(c_FirstAmountAttribute + static_cast<int32_t>(i), msg.GetBody()[at + i]);
    return true;
}

CMsg* CTraderUnit::BuildCreateInstanceMsg()
{
    CMsg* msg = CUnitElement::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    uint8_t* part =
        GetContentInstanceRoom(*msg, c_CargoInstanceOffset, c_CargoInstanceSize, "cargo", GetUniqueID());
    if (!part)
        return FinishElementMsg(msg, false, 0);
    for (size_t i = 0; i < c_CargoBytes; ++i)
        part[i] = GetCharAttribute(c_FirstAmountAttribute + static_cast<int32_t>(i));
    // The length covers all 18 reserved bytes, although the loop fills fewer, so the layer keeps
    // its full size on the wire.
    return FinishElementMsg(msg, true, static_cast<size_t>(part - msg->GetBody()) + c_CargoInstanceSize);
}

bool CTraderUnit::InitInstance(CMsg& msg)
{
    // Asks for just the cargo bytes it reads, not the whole reserved layer.
    const uint8_t* part =
        GetContentInstancePart(msg, c_CargoInstanceOffset, c_CargoBytes, "cargo", GetUniqueID());
    if (!part || !CUnitElement::InitInstance(msg))
        return false;
    for (size_t i = 0; i < c_CargoBytes; ++i)
        SetCharAttributeUnchecked(c_FirstAmountAttribute + static_cast<int32_t>(i), part[i]);
    return true;
}

CMsg* CTraderUnit::BuildUpdateInstanceMsg()
{
    CMsg* msg = CUnitElement::BuildUpdateInstanceMsg();
    // A null message is passed on with a false flag; otherwise the length is set to the fixed
    // update size, with no cargo added here.
    return FinishElementMsg(msg, msg != nullptr, c_UpdateLength);
}

void CTraderUnit::CopyCargo(CTraderUnit& other)
{
    // Copies the cell cap along with the cells, because amounts are measured against it.
    for (int32_t place = c_FirstAmountAttribute; place <= c_CellCapAttribute; ++place)
        SetCharAttributeUnchecked(place, other.GetCharAttribute(place));
}

void CTraderUnit::CopyStateFields(CTraderUnit& other)
{
    CUnitElement::CopyStateFields(other);
    CopyCargo(other);
}

void CTraderUnit::CopyInstanceFields(CTraderUnit& other)
{
    CUnitElement::CopyInstanceFields(other);
    CopyCargo(other);
}

void CTraderUnit::CopyStateFrom(CMapLocatedElement& other)
{
    other.Lock();
    // CopyStateFields covers the unit's fields too, so the two branches are alternatives. A source
    // that is not a suitable trader still gives its unit part.
    if (CTraderUnit* trader = ContentCopySource<CTraderUnit>(*this, other))
        CopyStateFields(*trader);
    else
        CUnitElement::CopyStateFrom(other);
    other.Unlock();
}

void CTraderUnit::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    // Same choice as in CopyStateFrom, for the instance fields; the source stays locked until the
    // copy is done.
    if (CTraderUnit* trader = ContentCopySource<CTraderUnit>(*this, other))
        CopyInstanceFields(*trader);
    else
        CUnitElement::CopyInstanceFrom(other);
    other.Unlock();
}

// ---- The unit's trade materialism --------------------------------------------------------

int32_t CUnitElement::GetTradeMaterialism(CUnitElement& original)
{
    // Starts from the unit's own first trait, which a leader can raise but not lower: own 3 with a
    // leader's 7 gives 7, own 9 stays 9.
    int32_t materialism = GetCharAttribute(c_FirstTraitAttribute);
    CUnitElement* parent = ElementCast<CUnitElement>(GetParent());
    // A leader next to the trading unit lends its materialism; the walk stops at itself.
    if (parent && parent != this && parent->IsElementOfType(cetUnit) && parent->GetElementState() > esDead &&
        parent->IsInRevPos() && original.IsNeighbor(*parent))
        materialism = std::max(materialism, parent->GetTradeMaterialism(original));
    return materialism;
}
