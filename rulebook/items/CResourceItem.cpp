/*
 * Keeps a heap of one market resource as two attributes, a resource index and a 16-bit quantity,
 * and moves that stock into whoever takes it. UnnamedSlot110 fills the heap, TakenBy empties it
 * into a unit or a trader's cargo, and Fuzzify turns it into resource 0 at a rate based on market
 * value. Names, values and resource limits come from the market system, which may be absent, so
 * its users test for null first. The message methods append a three-byte instance part after the
 * item layer, and BuildCreateInstanceMsg and InitInstance must agree on its layout.
 */
#include "rulebook/items/CResourceItem.h"
#include <algorithm>
#include <cstdint>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/framework/MetaDataRows.h"
#include "rulebook/framework/Dice.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/unit/CTraderUnit.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr const char* c_Section = "RESOURCE ITEM CLASS PARAMETERS";
// The heap's part starts right behind the item layer's 9 bytes, so a change to c_InstanceLayerSize
// moves it for writer and reader alike.
constexpr size_t c_InstanceAt = CAttributeElement::GetCreateInstanceOffset() + CItemElement::c_InstanceLayerSize;
// One byte of resource index plus two bytes of quantity.
constexpr size_t c_InstanceSize = 3;
constexpr uint8_t c_EmptyGraphicType = 14;
constexpr uint8_t c_EmptyGraphicSubtype = 5;
constexpr uint32_t c_ShoutMs = 5000;
constexpr int32_t c_White = 0xFFFFFF;
constexpr size_t c_MaxShout = 4096;
constexpr uint32_t c_QuantitySalt = 76;

CMarketSystem* Market()
{
    return ContentGlobals ? ContentGlobals->GetMarketSystem() : nullptr;
}

// Yields 0 without a timer; Fuzzify then simply uses the variation that belongs to tick 0.
uint32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? timer->GetCurrentTimeTick() : 0;
}

// The section's value (commodities or further resources) scaled by the resource's modifier.
int64_t MarketValue(const CMarketSystem& market, int32_t resource)
{
    // The product is cut toward zero when it becomes an integer, so a base of 15 with a modifier
    // of 0.5 gives 7.
    const int32_t base = resource < CMarketSystem::c_NumCommodities ? market.GetCommodityValue() : market.GetResourceValue();
    return static_cast<int64_t>(static_cast<float>(base) * market.GetResource(resource).m_ValueModifier);
}

// An element that is not a high-level element counts as not the client's, so TakenBy shows no
// shout for it.
bool IsClients(CMapLocatedElement& element)
{
    const CHighLevelElement* high = ElementCast<CHighLevelElement>(&element);
    return high && high->IsControlledByClientPlayer();
}

// Yields null unless the other element is a resource item that also matches this element's own
// type; the copy methods then leave the resource index to the base copy.
CResourceItem* ResourceCopySource(const CEngineElement& self, CMapLocatedElement& other)
{
    CResourceItem* source = ElementCast<CResourceItem>(&other);
    return source && other.IsElementOfType(self.GetType()) ? source : nullptr;
}
}  // namespace

CResourceItem::CResourceItem(TUniqueID id, bool aiWorld) : CItemElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CResourceItem::CResourceItem(TElementSnapshot& kept) : CItemElement(kept)
{
    SetType(c_ElementType);
}

CResourceItem::~CResourceItem() = default;

void CResourceItem::DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                                      uint8_t& graphicSubtype)
{
    // A heap with nothing left gets one fixed picture, whatever type, subtype and state were asked
    // for.
    if (GetQuantity() > 0)
    {
        CItemElement::DecideGraphicType(type, subType, state, graphicType, graphicSubtype);
        return;
    }
    graphicType = c_EmptyGraphicType;
    graphicSubtype = c_EmptyGraphicSubtype;
}

std::u16string CResourceItem::GetName()
{
    CMarketSystem* market = Market();
    const int32_t resource = GetResourceIndex();
    // Without a market, or with an index beyond its list, the name is empty and the result is just
    // the number and a space, such as "50 ".
    const std::u16string name =
        market && resource < market->GetResourceCount() ? market->GetResourceName(resource) : std::u16string();
    return StrPrintfW(u"%d %s", static_cast<int32_t>(GetQuantity()), name.c_str());
}

void CResourceItem::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    CAttributeElement::GetMetaData(table, count, capacity);
    AppendMetaDataRow(table, count, capacity, c_Section, {"Resource Quantity", "", 5, 0, 0, 2, c_QuantityAttribute});
    AppendMetaDataRow(table, count, capacity, c_Section, {"Resource Type", "", 2, 0, 0, 1, c_ResourceAttribute});
}

void CResourceItem::SetCharAttribute(int32_t place, uint8_t value)
{
    if (place != c_ResourceAttribute)
    {
        CItemElement::SetCharAttribute(place, value);
        return;
    }
    CMarketSystem* market = Market();
    // Resource 0 skips the transportable test. A refused value is dropped silently, and the old
    // resource and subtype stay. SetResourceIndex calls the unchecked setter instead of this
    // method, so its callers set the subtype themselves where they need it.
    if (!market || value > market->GetResourceCount() || (value != 0 && !market->IsResourceTransportable(value)))
        return;
    CItemElement::SetCharAttribute(place, value);
    SetSubType(value);
}

bool CResourceItem::AdminIsShortAttributeReadOnly(int32_t index)
{
    // The answer does not consult the item layer: the quantity is the one short attribute open to
    // editing.
    return index != c_QuantityAttribute;
}

bool CResourceItem::AdminIsCharAttributeReadOnly(int32_t index)
{
    return index != c_ResourceAttribute;
}

void CResourceItem::UnnamedSlot110(int32_t resource, int32_t minimum, int32_t maximum)
{
    CMarketSystem* market = Market();
    // The index must fit the byte attribute as well as the market's list. Every refusal leaves the
    // heap as it was.
    if (resource < 0 || resource > 255 || maximum < minimum || !market || resource >= market->GetResourceCount())
    {
        GLog(lmContent, lsSevere, "Resource item %I64X set-up refused: resource %d, quantity %d..%d\n", GetUniqueID(),
             resource, minimum, maximum);
        return;
    }
    // Widened to 64 bits because the distance between two 32-bit limits can overflow 32 bits.
    const int64_t span = static_cast<int64_t>(maximum) - minimum;
    // Equal limits skip the roll, as the span would be 0. With 10 and 20 the span is 10, a roll of
    // 1 to 10 less one is added, and the quantity is 10 to 19.
    const int64_t quantity = minimum == maximum ? minimum
                                                : minimum + RollDie(static_cast<uint32_t>(std::min<int64_t>(span, UINT32_MAX)), c_QuantitySalt) - 1;
    if (resource == 0 && quantity == 0)
    {
        GLog(lmContent, lsSevere, "Resource item %I64X set-up refused: an empty heap of resource 0\n", GetUniqueID());
        return;
    }
    SetResourceIndex(static_cast<uint8_t>(resource));
    SetSubType(0);
    SetQuantity(static_cast<int16_t>(std::clamp<int64_t>(quantity, -32768, 32767)));
}

void CResourceItem::Shout(CMapLocatedElement& picker, int32_t amount, const std::u16string& what)
{
    // Over the taker: the heap itself is usually gone in the same step.
    CBaseElement* shouter = ElementCast<CBaseElement>(&picker);
    if (!CoreGlobals || !shouter)
        return;
    const std::u16string format =
        CoreGlobals->GetStringFromStringTable("ITEMS", "PickedUp", nullptr, CMarketSystem::c_StringFile);
    std::u16string text(c_MaxShout, u'\0');
    const int written = SNPrintfW(text.data(), c_MaxShout - 1, format.c_str(), amount, what.c_str());
    // The result is negative on failure and may exceed the buffer on truncation, so it is clamped
    // before it becomes a size; the next step then cuts the text at its first terminator.
    text.resize(static_cast<size_t>(std::clamp<int>(written, 0, static_cast<int>(c_MaxShout - 1))));
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    shouter->MMIShout(text, true, true, c_ShoutMs, c_White);
}

void CResourceItem::TakenBy(CMapLocatedElement& picker)
{
    const int32_t resource = GetResourceIndex();
    // Index 16 still passes and 17 does not. A heap that cannot be taken stays on the map
    // unchanged.
    if (!picker.IsElementOfType(cetUnit) || resource > LAST_RESOURCE)
    {
        LogRecoverable(lmContent, "Resource item %I64X of resource %d cannot be taken by %I64X; stays\n", GetUniqueID(),
                       resource, picker.GetUniqueID());
        return;
    }
    const int32_t quantity = GetQuantity();
    if (quantity <= 0)
    {
        KillSelf();
        return;
    }
    CMarketSystem* market = Market();
    // Any unit may take resource 0: no trader and no cargo room are needed, and a missing market
    // costs only the name in the shout.
    if (resource == 0)
    {
        if (IsClients(picker))
            Shout(picker, quantity, market ? market->GetMFUName() : std::u16string());
        SetQuantity(0);
        KillSelf();
        return;
    }
    CTraderUnit* trader = ElementCast<CTraderUnit>(&picker);
    // Room stays 0 for a picker that is not a trader, so the check below also guarantees that
    // trader is not null when AddCargo is called.
    const int32_t room = trader && picker.IsElementOfType(CTraderUnit::c_ElementType) ? trader->GetFreeCapacityFor(resource) : 0;
    if (room <= 0)
    {
        LogRecoverable(lmContent, "Resource item %I64X cannot be loaded by %I64X (not a trader or no room); stays\n",
                       GetUniqueID(), picker.GetUniqueID());
        return;
    }
    // A heap of 50 and a trader with room for 30 load 30; the other 20 stay in the heap, which is
    // removed only once nothing is left.
    const int32_t taken = std::min(room, quantity);
    // The cargo is loaded before the heap shrinks, so a refusal loses no goods.
    if (!trader->AddCargo(resource, taken))
    {
        LogRecoverable(lmContent, "Resource item %I64X: trader %I64X refused %d units; stays\n", GetUniqueID(),
                       picker.GetUniqueID(), taken);
        return;
    }
    if (IsClients(picker))
        Shout(picker, taken, market && resource < market->GetResourceCount() ? market->GetResourceName(resource) : u"");
    SetQuantity(static_cast<int16_t>(quantity - taken));
    if (quantity - taken <= 0)
        KillSelf();
}

void CResourceItem::Fuzzify(int32_t strength)
{
    const int32_t resource = GetResourceIndex();
    const int32_t quantity = GetQuantity();
    CMarketSystem* market = Market();
    // An empty heap has no multiple to keep.
    if (resource == 0 || quantity <= 0 || !market || resource >= market->GetResourceCount())
        return;
    // The divisor shrinks as strength nears the maximum level and never drops below 1, which also
    // covers a strength above that level.
    const int64_t d = std::max<int64_t>((static_cast<int64_t>(market->GetMaxFuzzifyLevel()) - strength) * 2, 1);
    // Units of resource 0 paid per unit of the heap. With a market value of 200, maximum level 10
    // and strength 5, d is 10 and c is 210 / 10 = 21.
    int64_t c = MarketValue(*market, resource) * 105 / 100 / d;
    const int64_t t = CurrentTick();
    // The tick varies the rate by up to 5 percent either way. At tick 0 the factor is -5, so 21
    // becomes 21 + 1 = 22. The signed 64-bit tick matters, since an unsigned one would wrap below
    // zero.
    c = c + c * (t % 11 - 5) / -100;
    c = std::max<int64_t>(c, 1);
    // The highest multiple of the old quantity that fits 16 bits, so a capped result still divides
    // evenly: for 50 it is 655 * 50 = 32750.
    const int64_t largest = 32767 / quantity * quantity;
    const int64_t fuzzed = std::max<int64_t>(std::min<int64_t>(c * quantity, largest), 1);
    SetQuantity(static_cast<int16_t>(fuzzed));
    SetResourceIndex(0);
    SetSubType(0);
}

// ---- Layers and copies -------------------------------------------------------------------

CMsg* CResourceItem::BuildCreatePrototypeMsg()
{
    return BuildPrototypeMsgOfLength(CAttributeElement::GetCreatePrototypeOffset() + c_PrototypeLayerSize + 1);
}

CMsg* CResourceItem::BuildAdditionalDataMsg()
{
    constexpr size_t c_Length = TAdditionalDataBase::c_BaseElementLength + GetAdditionalDataOfInstanceOffset() + 1;
    // Lengthens the message the item layer built; a null from there is passed on as null.
    return WithBodyLength(CItemElement::BuildAdditionalDataMsg(), c_Length);
}

CMsg* CResourceItem::BuildUpdateInstanceMsg()
{
    constexpr size_t c_Length = TUpdateInstanceBase::c_BaseElementLength + GetUpdateInstanceOffset() + 1;
    return WithBodyLength(CItemElement::BuildUpdateInstanceMsg(), c_Length);
}

CMsg* CResourceItem::BuildCreateInstanceMsg()
{
    CMsg* msg = CItemElement::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    uint8_t* part = GetContentInstanceRoom(*msg, c_InstanceAt, c_InstanceSize, "resource", GetUniqueID());
    // Without room for the part the message is finished as failed rather than sent on without its
    // resource.
    if (!part)
        return FinishElementMsg(msg, false, 0);
    CByteWriter writer(part, c_InstanceSize);
    // Index first, then quantity: InitInstance reads them back in this order.
    writer.WriteU8(GetResourceIndex());
    writer.WriteI16(GetQuantity());
    return FinishElementMsg(msg, !writer.Failed(), static_cast<size_t>(part - msg->GetBody()) + c_InstanceSize);
}

bool CResourceItem::InitInstance(CMsg& msg)
{
    // Located before the base reads anything, so a message lacking this part is refused before the
    // item layer is initialised from it.
    const uint8_t* part = GetContentInstancePart(msg, c_InstanceAt, c_InstanceSize, "resource", GetUniqueID());
    if (!part || !CItemElement::InitInstance(msg))
        return false;
    CByteReader reader(part, c_InstanceSize);
    uint8_t resource = 0;
    int16_t quantity = 0;
    (void)reader.ReadU8(resource);
    (void)reader.ReadI16(quantity);
    SetResourceIndex(resource);
    SetQuantity(quantity);
    return true;
}

void CResourceItem::CopyStateFrom(CMapLocatedElement& other)
{
    // The lock spans the base copy and the index read, so both are taken from other under the same
    // hold.
    other.Lock();
    CItemElement::CopyStateFrom(other);
    if (CResourceItem* heap = ResourceCopySource(*this, other))
        SetResourceIndex(heap->GetResourceIndex());
    other.Unlock();
}

void CResourceItem::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    CItemElement::CopyInstanceFrom(other);
    if (CResourceItem* heap = ResourceCopySource(*this, other))
        SetResourceIndex(heap->GetResourceIndex());
    other.Unlock();
}
