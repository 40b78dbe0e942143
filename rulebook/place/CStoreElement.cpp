/*
 * Runs a store whose m_MFU balance and limits sit in the element itself, while resource types,
 * prices and amounts sit in a stock element among its children. Lookups go through GetStock and
 * FindCell, and both can come back empty. Messages 309 and 311 write balance and stock, and
 * message 310 just raises interface events. CanTrade weighs a proposed trade against the same data
 * without changing it. The attribute methods map numbered slots onto stock cells, and GetMetaData
 * publishes those numbers for editing, so the ranges must agree.
 */
#include "rulebook/place/CStoreElement.h"
#include <algorithm>
#include <cstdint>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/MetaDataRows.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/place/CStoreStock.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "wirebus/CMsg.h"

using namespace ContentMsgLayout;

namespace
{
constexpr const char* c_ParameterSection = "STORE ELEMENT PARAMETERS";
constexpr const char* c_ConstantsSection = "STORE CLASS CONSTANTS";
constexpr const char* c_EditorSection = "STORE CLASS PARAMETERS";
constexpr uint16_t c_ContentsEffectMsg = 309;
constexpr uint16_t c_StoreRequestMsg = 310;
constexpr uint16_t c_StoreEffectMsg = 311;
// The short attributes hold three blocks of ten, one slot per stock cell: amounts 16 to 25, sell
// prices 26 to 35, buy prices 36 to 45. Place 28 is therefore the sell price of cell 2.
constexpr int32_t c_FirstAmountShort = 16;
constexpr int32_t c_FirstSellShort = 26;
constexpr int32_t c_FirstBuyShort = 36;
constexpr int32_t c_EndCellShorts = 46;
// Belongs to the long attributes, which are numbered separately, so it does not clash with short
// 16.
constexpr int32_t c_MFULong = 16;
// Resource types of the ten cells, byte attributes 60 to 69.
constexpr int32_t c_FirstTypeByte = 60;
constexpr int32_t c_EndTypeBytes = 70;
constexpr int32_t c_WorkingState = 26;
constexpr size_t c_PrototypeLayerStart = 37;
constexpr size_t c_UpdateLength = 39;
constexpr size_t c_AdditionalLength = 18;
constexpr uint32_t c_ShopSound = 44;
constexpr int32_t c_MaxEntries = CStoreStock::c_Cells;
// The full body is the fixed 13 bytes plus ten cells of 6 bytes: 13 + 60 = 73.
constexpr uint16_t c_RequestBodySize = 73;
constexpr uint16_t c_RequestFixedBody = 13;
constexpr uint16_t c_RequestCellBytes = 6;

CMarketSystem* Market()
{
    return ContentGlobals ? ContentGlobals->GetMarketSystem() : nullptr;
}

// Cut to 32 bits to fit m_UpdateTick, and 0 when there is no timer.
uint32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? static_cast<uint32_t>(timer->GetCurrentTimeTick()) : 0;
}

// Without a market system nothing counts as tradable.
bool IsTradable(int32_t type)
{
    CMarketSystem* market = Market();
    return market && market->IsResourceTradable(type);
}
}  // namespace

int32_t CStoreElement::s_BuildTime = 100;
// Shared by all stores. The default is 2 to the power of 30, which a signed 32-bit balance can
// hold.
int32_t CStoreElement::s_MaxMFU = 1073741824;

CStoreElement::CStoreElement(TUniqueID id, bool aiWorld) : CPlaceElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CStoreElement::CStoreElement(TElementSnapshot& kept) : CPlaceElement(kept)
{
    SetType(c_ElementType);
}

CStoreElement::~CStoreElement() = default;

// Appends capacity, m_MFU and update tick to the place's message. InitInstance reads the same
// three in the same order and widths, so the two must change together.
CMsg* CStoreElement::BuildCreateInstanceMsg()
{
    CMsg* msg = CPlaceElement::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    uint8_t* part = GetContentInstanceRoom(*msg, c_StoreInstanceOffset, c_StoreInstanceSize, "store", GetUniqueID());
    if (!part)
        return FinishElementMsg(msg, false, 0);
    CByteWriter writer(part, c_StoreInstanceSize);
    writer.WriteI16(GetStoreMaxCapacity());
    writer.WriteU32(m_MFU);
    writer.WriteU32(m_UpdateTick);
    // The length runs from the start of the body to the end of the store part, wherever that part
    // begins.
    return FinishElementMsg(msg, !writer.Failed(), static_cast<size_t>(part - msg->GetBody()) + c_StoreInstanceSize);
}

bool CStoreElement::InitInstance(CMsg& msg)
{
    const uint8_t* part =
        GetContentInstancePart(msg, c_StoreInstanceOffset, c_StoreInstanceSize, "store", GetUniqueID());
    // The store part is located before the base class reads anything, so a message without it is
    // refused with the element unchanged.
    if (!part || !CPlaceElement::InitInstance(msg))
        return false;
    CByteReader reader(part, c_StoreInstanceSize);
    int16_t capacity = 0;
    (void)reader.ReadI16(capacity);
    (void)reader.ReadU32(m_MFU);
    (void)reader.ReadU32(m_UpdateTick);
    SetStoreMaxCapacity(capacity);
    return true;
}

CMsg* CStoreElement::BuildCreatePrototypeMsg()
{
    return BuildPrototypeMsgOfLength(c_PrototypeBodyAfterBase);
}

// The base part has a variable size, so the store part's offset is worked out from the message
// itself. It takes 5 bytes, one for the type count and four for m_MFU, and is checked against the
// buffer's capacity since the message is still being built.
bool CStoreElement::CreatePrototypeMessage(CMsg& msg)
{
    if (!CPlaceElement::CreatePrototypeMessage(msg))
        return false;
    TCreatePrototypeBase part;
    if (!LoadElementMsg(msg, part))
        return false;
    const size_t at = part.GetSize() + c_PrototypeLayerStart;
    if (at + 5 > msg.GetMaxDataLen())
    {
        GLog(lmContent, lsSevere, "Create Prototype of %I64X has no room for the store part\n", GetUniqueID());
        return false;
    }
    CByteWriter writer(msg.GetBody() + at, 5);
    writer.WriteU8(GetStoreMaxTypes());
    writer.WriteU32(m_MFU);
    return !writer.Failed();
}

bool CStoreElement::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t at = part.GetSize() + c_PrototypeLayerStart;
    // Here the limit is the length received, not the buffer's capacity. The check comes before the
    // base class's InitPrototype, so a message that ends too early is dropped before any field is
    // taken from it.
    if (at + 5 > msg.GetDataLen())
    {
        LogRecoverable(lmContent, "Create Prototype of %I64X ends inside its store part (%d bytes); dropped\n",
                       GetUniqueID(), static_cast<int32_t>(msg.GetDataLen()));
        return false;
    }
    if (!CPlaceElement::InitPrototype(msg))
        return false;
    CByteReader reader(msg.GetBody() + at, 5);
    uint8_t types = 0;
    (void)reader.ReadU8(types);
    (void)reader.ReadU32(m_MFU);
    SetStoreMaxTypes(types);
    // The prototype carries no tick, so a value from before must not linger.
    m_UpdateTick = 0;
    return true;
}

CMsg* CStoreElement::BuildUpdateInstanceMsg()
{
    CMsg* msg = CPlaceElement::BuildUpdateInstanceMsg();
    return FinishElementMsg(msg, msg != nullptr, c_UpdateLength);
}

// Shared by the state copy and the instance copy. Just the element's own fields are taken; cells,
// prices and amounts belong to the stock child and are not touched here.
void CStoreElement::CopyStoreFields(CStoreElement& other)
{
    SetStoreMaxTypes(other.GetStoreMaxTypes());
    SetStoreMaxCapacity(other.GetStoreMaxCapacity());
    m_MFU = other.m_MFU;
    m_UpdateTick = other.m_UpdateTick;
}

void CStoreElement::CopyStateFields(CStoreElement& other)
{
    CPlaceElement::CopyStateFields(other);
    CopyStoreFields(other);
}

void CStoreElement::CopyInstanceFields(CStoreElement& other)
{
    CPlaceElement::CopyInstanceFields(other);
    CopyStoreFields(other);
}

// The source stays locked for the whole copy, and both branches must reach the Unlock. When the
// source does not qualify as a store, just the place's share is copied.
void CStoreElement::CopyStateFrom(CMapLocatedElement& other)
{
    other.Lock();
    if (CStoreElement* store = ContentCopySource<CStoreElement>(*this, other))
        CopyStateFields(*store);
    else
        CPlaceElement::CopyStateFrom(other);
    other.Unlock();
}

void CStoreElement::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    if (CStoreElement* store = ContentCopySource<CStoreElement>(*this, other))
        CopyInstanceFields(*store);
    else
        CPlaceElement::CopyInstanceFrom(other);
    other.Unlock();
}

bool CStoreElement::HandleMessage(CMsg* msg)
{
    return HandleStoreMessage(msg);
}

bool CStoreElement::HandleStoreMessage(CMsg* msg)
{
    // Null goes straight to the base class because the switch needs the message's type.
    if (!msg)
        return CFightingElement::HandleMessage(msg);
    switch (msg->GetType())
    {
    case c_ContentsEffectMsg: return HandleContentsEffect(*msg);
    case c_StoreRequestMsg: return HandleStoreRequest(*msg);
    case c_StoreEffectMsg: return HandleStoreEffect(*msg);
    default: return CFightingElement::HandleMessage(msg);
    }
}

// The message names its own target, which need not be this element. Handlers must work on the
// returned store and not on `this`, and must stop on null.
CStoreElement* CStoreElement::NamedStore(const CMsg& msg)
{
    CBaseElement* element = GetAddressedElement(msg);
    CStoreElement* store = ElementCast<CStoreElement>(element);
    if (store && store->IsElementOfType(c_ElementType))
        return store;
    LogRecoverable(lmContent, "store message %d to %I64X names no store; dropped\n", static_cast<int32_t>(msg.GetType()),
                   GetUniqueID());
    return nullptr;
}

bool CStoreElement::HandleContentsEffect(CMsg& msg)
{
    // 30 bytes are 8 skipped here plus 22 read: six type bytes, six 2-byte amounts and a 4-byte
    // m_MFU.
    if (msg.GetDataLen() < 30)
        return false;
    CStoreElement* store = NamedStore(msg);
    if (!store)
        return false;
    CByteReader reader(msg.GetBody() + 8, 22);
    uint8_t types[6] = {};
    int16_t amounts[6] = {};
    int32_t mfu = 0;
    for (uint8_t& type : types)
        (void)reader.ReadU8(type);
    for (int16_t& amount : amounts)
        (void)reader.ReadI16(amount);
    (void)reader.ReadI32(mfu);
    CStoreStock* stock = store->GetStock();
    // Replaces the balance outright, unlike the store effect, which subtracts from it. It is set
    // even when the store has no stock.
    store->m_MFU = static_cast<uint32_t>(mfu);
    // Runs from the last entry to the first, so if two entries name the same type, the one with
    // the lower index is written last and stands.
    for (int32_t i = 5; i >= 0; --i)
    {
        const int32_t cell = store->FindCell(types[i]);
        // An unused entry names resource 0; only a named resource without a cell is a fault.
        if ((cell < 0 || !stock) && types[i] == 0)
            continue;
        if (cell < 0 || !stock)
        {
            LogRecoverable(lmContent, "store %I64X has no cell for type %d; entry %d skipped\n", store->GetUniqueID(),
                           static_cast<int32_t>(types[i]), i);
            continue;
        }
        // Negative amounts are stored as 0.
        stock->SetAmount(cell, std::max<int16_t>(amounts[i], 0));
    }
    return true;
}

// Reads and checks the whole message before looking up the store, so a bad entry leaves nothing
// half changed. The length of 77 is 8 skipped bytes plus 69: two 4-byte numbers, the count, and
// ten entries of 6 bytes.
bool CStoreElement::HandleStoreEffect(CMsg& msg)
{
    if (msg.GetDataLen() < 77)
        return false;
    CByteReader reader(msg.GetBody() + 8, 69);
    int32_t spent = 0, tick = 0;
    uint8_t count = 0;
    (void)reader.ReadI32(spent);
    (void)reader.ReadI32(tick);
    (void)reader.ReadU8(count);
    struct TEntry
    {
        uint8_t m_Cell = 0;
        uint8_t m_Type = 0;
        int16_t m_Sell = 0;
        int16_t m_Buy = 0;
    } entries[c_MaxEntries];
    // The body holds ten entries; more, or a cell beyond the block, would run past either.
    bool sound = count <= c_MaxEntries;
    // `sound` is part of the loop condition, so a count above ten never enters the loop and the
    // first bad cell ends it. Entries are indexed just within the array.
    for (int32_t k = 0; sound && k < count; ++k)
    {
        (void)reader.ReadU8(entries[k].m_Cell);
        (void)reader.ReadU8(entries[k].m_Type);
        (void)reader.ReadI16(entries[k].m_Sell);
        (void)reader.ReadI16(entries[k].m_Buy);
        sound = entries[k].m_Cell < CStoreStock::c_Cells;
    }
    if (!sound)
    {
        LogRecoverable(lmContent, "store effect for %I64X has %d entries or a cell beyond the stock; dropped\n",
                       GetUniqueID(), static_cast<int32_t>(count));
        return false;
    }
    CStoreElement* store = NamedStore(msg);
    if (!store)
        return false;
    CStoreStock* stock = store->GetStock();
    // Worked out in 64 bits and then clamped, because the difference of two 32-bit numbers can
    // leave their range. A balance of 1000 with 300 spent leaves 700, and a negative `spent`
    // raises the balance.
    const int64_t left = static_cast<int64_t>(static_cast<int32_t>(store->m_MFU)) - spent;
    store->m_MFU = static_cast<uint32_t>(static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX)));
    store->m_UpdateTick = static_cast<uint32_t>(tick);
    // Walks backwards, so of two entries for one cell the earlier one stands.
    for (int32_t k = count - 1; stock && k >= 0; --k)
    {
        const TEntry& entry = entries[k];
        stock->SetResourceType(entry.m_Cell, entry.m_Type);
        stock->SetSellPrice(entry.m_Cell, std::max<int16_t>(entry.m_Sell, 0));
        stock->SetBuyPrice(entry.m_Cell, std::max<int16_t>(entry.m_Buy, 0));
        // The cell starts empty under its new type. Amounts set by an earlier contents effect are
        // lost, so those that should stand have to arrive after this message.
        stock->SetAmount(entry.m_Cell, 0);
    }
    return true;
}

bool CStoreElement::HandleStoreRequest(CMsg& msg)
{
    // The full registered body, or the request's own length for the cells it counts: the
    // server may answer with either.
    const uint16_t length = msg.GetDataLen();
    // The length is tested first because the count is read from byte 12, the last of the fixed
    // part. Two cells need 13 + 2 * 6 = 25 bytes. A body of 73 bytes is accepted whatever its
    // count says.
    const bool counted = length >= c_RequestFixedBody &&
                         msg.GetBody()[c_RequestFixedBody - 1] <= c_MaxEntries &&
                         length == c_RequestFixedBody + c_RequestCellBytes * msg.GetBody()[c_RequestFixedBody - 1];
    if (length != c_RequestBodySize && !counted)
    {
        LogRecoverable(lmContent, "store request to %I64X has %d bytes; dropped\n", GetUniqueID(),
                       static_cast<int32_t>(length));
        return false;
    }
    CStoreElement* store = NamedStore(msg);
    if (!store)
        return false;
    // The cells of the request are not read here: the store's data stays as it is, and just a
    // sound for the controlling player and a trade event for an active interface state go out.
    if (store->IsControlledByClientPlayer())
        (void)MMIPostMessage(mmcElementSound, c_ShopSound, reinterpret_cast<TMMIParam>(store));
    if (MMIGetState() != 0)
        (void)MMIPostMessage(mmcTradeEvent, static_cast<TMMIParam>(store->GetUniqueID().Get64()), 0);
    return true;
}

// ---- Stock and trade ---------------------------------------------------------------------

CStoreStock* CStoreElement::GetStock()
{
    // Searched anew on each call, so no stale pointer is kept. A stock below state 15 is passed
    // over, and callers must expect null.
    for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
    {
        CStoreStock* stock = ElementCast<CStoreStock>(child);
        if (stock && stock->IsElementOfType(CStoreStock::c_ElementType) && stock->GetElementState() >= 15)
            return stock;
    }
    return nullptr;
}

// MaxTypes may be as high as 255, but the stock has ten cells, so a store set to 255 still uses 10
// and one set to 4 uses the first 4.
int32_t CStoreElement::CellCount()
{
    return std::min<int32_t>(GetStoreMaxTypes(), CStoreStock::c_Cells);
}

// Searches from the highest cell down, so with duplicates the highest wins. Asking for type 0
// finds an unused cell. Without a stock the answer is -1, so a result of 0 or more also proves
// that there is a stock.
int32_t CStoreElement::FindCell(int32_t type)
{
    CStoreStock* stock = GetStock();
    for (int32_t cell = CellCount() - 1; stock && cell >= 0; --cell)
        if (stock->GetResourceType(cell) == type)
            return cell;
    return -1;
}

int16_t CStoreElement::GetStockAmount(int32_t type)
{
    const int32_t cell = FindCell(type);
    // GetStock needs no null test here, since FindCell just found a cell in that stock.
    return cell < 0 ? 0 : GetStock()->GetAmount(cell);
}

int16_t CStoreElement::GetSellPrice(int32_t type)
{
    const int32_t cell = FindCell(type);
    return cell < 0 ? 0 : GetStock()->GetSellPrice(cell);
}

int16_t CStoreElement::GetBuyPrice(int32_t type)
{
    const int32_t cell = FindCell(type);
    return cell < 0 ? 0 : GetStock()->GetBuyPrice(cell);
}

int32_t CStoreElement::GetTotalStock()
{
    CStoreStock* stock = GetStock();
    int32_t total = 0;
    // Cells of type 0 are unused, and whatever amount they hold is left out.
    for (int32_t cell = 0; stock && cell < CellCount(); ++cell)
        if (stock->GetResourceType(cell) != 0)
            total += stock->GetAmount(cell);
    return total;
}

// The price for goods the store takes in. Relation 0 or a quantity of 0 or less costs nothing, and
// the unnamed parameter has no effect. Quantities come from 16-bit values, so the largest product,
// 32768 * 32767, still fits in 32 bits.
int32_t CStoreElement::GetBuyCost(int32_t type, int32_t quantity, int32_t, int32_t relation)
{
    return relation != 0 && quantity > 0 ? quantity * GetBuyPrice(type) : 0;
}

int32_t CStoreElement::GetSellCost(int32_t type, int32_t quantity, int32_t, int32_t relation)
{
    return relation != 0 && quantity > 0 ? quantity * GetSellPrice(type) : 0;
}

bool CStoreElement::HasResourceCell(int32_t type)
{
    return FindCell(type) >= 0;
}

// A positive quantity leaves the store at its sell price and raises the cost; a negative one comes
// in at its buy price and lowers it. A positive total is therefore what the store gains and a
// negative one what it pays out. Nothing is changed apart from totalCost.
bool CStoreElement::CanTrade(const uint8_t* types, const int16_t* quantities, int& totalCost, int32_t count,
                             int32_t materialism, int32_t relation)
{
    // This refusal and the next leave the caller's totalCost as it was; later ones have at least
    // set it to 0.
    if (static_cast<int32_t>(GetElementState()) != c_WorkingState)
        return false;
    if (count < 0 || (count > 0 && (!types || !quantities)))
        return false;
    int64_t cost = 0;
    int64_t moved = 0;
    totalCost = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // Comes before the zero test, so even an entry with quantity 0 needs a cell in this store.
        if (!HasResourceCell(types[i]))
            return false;
        const int32_t quantity = quantities[i];
        if (quantity == 0)
            continue;
        if (!IsTradable(types[i]))
        {
            LogRecoverable(lmContent, "store %I64X: resource %d is not traded\n", GetUniqueID(),
                           static_cast<int32_t>(types[i]));
            return false;
        }
        if (quantity < 0)
            cost -= GetBuyCost(types[i], -quantity, materialism, relation);
        else
        {
            cost += GetSellCost(types[i], quantity, materialism, relation);
            if (quantity > GetStockAmount(types[i]))
            {
                // On a shortage the caller gets the cost summed up to and including this entry,
                // not that of the whole trade.
                totalCost = static_cast<int>(std::clamp<int64_t>(cost, INT32_MIN, INT32_MAX));
                return false;
            }
        }
        moved += quantity;
    }
    totalCost = static_cast<int>(std::clamp<int64_t>(cost, INT32_MIN, INT32_MAX));
    const int64_t mfu = static_cast<int32_t>(m_MFU);
    // The gain must fit under the ceiling. With a limit of 1000 and a balance of 900, a cost of
    // 100 passes and 101 is refused.
    if (cost > static_cast<int64_t>(s_MaxMFU) - mfu)
        return false;
    // Incoming goods make `moved` negative and so raise the result: a stock of 900 and `moved` at
    // -150 give 1050, too much for a capacity of 1000.
    if (GetTotalStock() - moved > GetStoreMaxCapacity())
        return false;
    // The store must be able to pay. With a balance of 100, selling 5 at 10 and buying 20 at 8
    // costs 50 - 160 = -110, which leaves -10, so the trade is refused.
    return cost > 0 || mfu + cost >= 0;
}

// ---- Virtual attributes ------------------------------------------------------------------

void CStoreElement::OnAttributesChanged()
{
    CPlaceElement::OnAttributesChanged();
    // Each attribute change stamps the store with the current tick.
    m_UpdateTick = CurrentTick();
}

// Places 16 to 45 go to the stock and are dropped when there is none; the others go to the base
// class. Place 6 is the capacity and may not fall below 0.
void CStoreElement::SetShortAttribute(int32_t place, int16_t value)
{
    if (place < c_FirstAmountShort || place >= c_EndCellShorts)
    {
        if (place == 6)
            value = std::max<int16_t>(value, 0);
        CPlaceElement::SetShortAttribute(place, value);
        return;
    }
    CStoreStock* stock = GetStock();
    if (!stock)
        return;
    // An amount out of range becomes 0 and is not cut to the limit: with a capacity of 1000, a
    // value of 1001 stores 0. The capacity should therefore be set before the amounts.
    if (place < c_FirstSellShort)
        stock->SetAmount(place - c_FirstAmountShort, value < 0 || value > GetStoreMaxCapacity() ? 0 : value);
    else if (place < c_FirstBuyShort)
        stock->SetSellPrice(place - c_FirstSellShort, std::max<int16_t>(value, 0));
    else
        stock->SetBuyPrice(place - c_FirstBuyShort, std::max<int16_t>(value, 0));
}

int16_t CStoreElement::GetShortAttribute(int32_t place)
{
    if (place < c_FirstAmountShort || place >= c_EndCellShorts)
        return CPlaceElement::GetShortAttribute(place);
    CStoreStock* stock = GetStock();
    if (!stock)
        return 0;
    if (place < c_FirstSellShort)
        return stock->GetAmount(place - c_FirstAmountShort);
    if (place < c_FirstBuyShort)
        return stock->GetSellPrice(place - c_FirstSellShort);
    return stock->GetBuyPrice(place - c_FirstBuyShort);
}

void CStoreElement::SetShortAttributeLong(int32_t place, int32_t value)
{
    // The clamp needs s_MaxMFU to be at least 0, which ReadConstantsFromFile asserts.
    if (place == c_MFULong)
        m_MFU = static_cast<uint32_t>(std::clamp(value, 0, s_MaxMFU));
    else
        CPlaceElement::SetShortAttributeLong(place, value);
}

int32_t CStoreElement::GetShortAttributeLong(int32_t place)
{
    return place == c_MFULong ? static_cast<int32_t>(m_MFU) : CPlaceElement::GetShortAttributeLong(place);
}

void CStoreElement::SetCharAttribute(int32_t place, uint8_t value)
{
    if (place < c_FirstTypeByte || place >= c_EndTypeBytes)
    {
        CPlaceElement::SetCharAttribute(place, value);
        return;
    }
    CMarketSystem* market = Market();
    // The range test guards the market lookup. An unknown or untraded resource, or a missing
    // market, turns the cell into an unused one of type 0.
    const bool known = market && value < market->GetMaxResources() && market->IsResourceTradable(value);
    if (CStoreStock* stock = GetStock())
        stock->SetResourceType(place - c_FirstTypeByte, known ? value : 0);
}

uint8_t CStoreElement::GetCharAttribute(int32_t place)
{
    if (place < c_FirstTypeByte || place >= c_EndTypeBytes)
        return CPlaceElement::GetCharAttribute(place);
    CStoreStock* stock = GetStock();
    return stock ? stock->GetResourceType(place - c_FirstTypeByte) : 0;
}

// This and the next two methods open for editing the same slots that the setters route to m_MFU
// and the stock; the base class decides on the rest.
bool CStoreElement::AdminIsLongAttributeReadOnly(int32_t index)
{
    return index == c_MFULong ? false : CPlaceElement::AdminIsLongAttributeReadOnly(index);
}

bool CStoreElement::AdminIsShortAttributeReadOnly(int32_t index)
{
    if (index >= c_FirstAmountShort && index < c_EndCellShorts)
        return false;
    return CPlaceElement::AdminIsShortAttributeReadOnly(index);
}

bool CStoreElement::AdminIsCharAttributeReadOnly(int32_t index)
{
    if (index >= c_FirstTypeByte && index < c_EndTypeBytes)
        return false;
    return CPlaceElement::AdminIsCharAttributeReadOnly(index);
}

// ---- Class data, death, editor -----------------------------------------------------------

bool CStoreElement::ReadFromFile(const char* fileName)
{
    if (!CPlaceElement::ReadFromFile(fileName))
        return false;
    // Cut to 0 to 32767 before the cast, since the capacity is a 16-bit value: 40000 in the file
    // becomes 32767 and not a negative number.
    const int32_t capacity = std::clamp(GetElementInt(c_ParameterSection, "MaxCapacity", 1000, fileName, false), 0, 32767);
    QV_ASSERT_TEXT(capacity > 0, "MaxCapacity > 0", lmContent);
    SetStoreMaxCapacity(static_cast<int16_t>(capacity));
    // Held in one byte, hence the limit of 255; CellCount later narrows it to the stock's ten
    // cells.
    const int32_t types = std::clamp(GetElementInt(c_ParameterSection, "MaxTypes", 4, fileName, false), 0, 255);
    QV_ASSERT_TEXT(types > 0, "MaxTypes > 0", lmContent);
    SetStoreMaxTypes(static_cast<uint8_t>(types));
    const int32_t mfu = GetElementInt(c_ParameterSection, "StartingMFU", 0, fileName, false);
    QV_ASSERT_TEXT(mfu > 0, "StartingMFU > 0", lmContent);
    m_MFU = static_cast<uint32_t>(mfu);
    return true;
}

bool CStoreElement::ReadConstantsFromFile(const char* fileName)
{
    if (!CPlaceElement::ReadConstantsFromFile(fileName))
        return false;
    // The current value is passed as the default for a missing key. The results are static, so one
    // read changes the limits of all stores.
    s_BuildTime = GetElementInt(c_ConstantsSection, "BuildTime", s_BuildTime, fileName, false);
    QV_ASSERT_TEXT(s_BuildTime >= 0, "s_BuildTime>=0", lmContent);
    s_MaxMFU = GetElementInt(c_ConstantsSection, "MaxMFU", s_MaxMFU, fileName, false);
    QV_ASSERT_TEXT(s_MaxMFU >= 0, "s_MaxMFU>=0", lmContent);
    return true;
}

void CStoreElement::KillSelf()
{
    GLog(lmContent, lsDebug, "Store %I64X has been Destroyed\n", GetUniqueID());
    // The stock is dealt with first because the place's KillSelf knows just units and items as
    // children and logs others as unsupported. Taking it off the map precedes its death.
    if (CStoreStock* stock = GetStock())
    {
        stock->SetPosition(NULLPOINT);
        stock->KillSelf();
    }
    CPlaceElement::KillSelf();
}

// Adds the store's rows after those of the place. The last number of a row is the attribute number
// the setters and getters use, such as 6 for the capacity, and it must follow any change to those
// ranges.
void CStoreElement::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    CPlaceElement::GetMetaData(table, count, capacity);
    CMarketSystem* market = Market();
    const int32_t resources = market ? market->GetResourceCount() : 0;
    auto add = [&](const TMetaDataRow& row) { AppendMetaDataRow(table, count, capacity, c_EditorSection, row); };
    add({"MaxCapacity", "MaxCapacity", 5, 0, 0, 5, 6});
    add({"MFU", "", 8, 0, 0, 8, c_MFULong});
    // Rows are added for all ten cells, even when the store uses fewer types. Without a market the
    // upper bound for a cell's type is 0.
    for (int32_t i = 0; i < CStoreStock::c_Cells; ++i)
    {
        add({StrPrintf("Cell %d Type", i), "", 4, 0, resources, 1, c_FirstTypeByte + i});
        add({StrPrintf("Cell %d Content amount", i), "", 7, 0, GetStoreMaxCapacity(), 2, c_FirstAmountShort + i});
        add({StrPrintf("Cell %d Buy", i), "", 7, 0, 50000, 2, c_FirstSellShort + i});
        add({StrPrintf("Cell %d Sell", i), "", 7, 0, 50000, 2, c_FirstBuyShort + i});
    }
}
