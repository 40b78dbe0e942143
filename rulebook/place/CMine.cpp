/*
 * Describes a place that yields one commodity, held as an income amount, a resource type and an
 * income interval. ReadFromFile fills the three from text, CreatePrototypeMessage and
 * InitPrototype carry them across the wire, and CopyMineFields moves them between elements. The
 * packing and unpacking orders have to match. Apart from a log line, death is left to the base
 * class.
 */
#include "rulebook/place/CMine.h"
#include <cstdio>
#include <cstring>
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "wirebus/CMsg.h"

using namespace ContentMsgLayout;

namespace
{
constexpr const char* c_MineSection = "MINE CLASS PARAMETERS";
// The position in this table is the stored and transmitted resource type, so reordering it changes
// the meaning of existing values. The spellings are matched against data files and must stay as
// they are.
constexpr const char* c_CommodityNames[NUM_OF_COMMODITIES] = {"Fuzzz", "Constrix", "Metallix",
                                                              "Tofi", "Food", "Enlightment"};
constexpr size_t c_ValueSize = 256;
constexpr size_t c_AdditionalLength = 18;
}  // namespace

CMine::CMine(TUniqueID id, bool aiWorld) : CPlaceElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CMine::CMine(TElementSnapshot& kept) : CPlaceElement(kept)
{
    SetType(c_ElementType);
}

CMine::~CMine() = default;

// Exact, case-sensitive match: "Tofi" gives 3, while "tofi" gives NUM_OF_COMMODITIES, the mark for
// an unknown name.
uint8_t CMine::FindCommodity(const char* name)
{
    for (uint8_t i = 0; i < NUM_OF_COMMODITIES; ++i)
        if (std::strcmp(name, c_CommodityNames[i]) == 0)
            return i;
    return NUM_OF_COMMODITIES;
}

// An index outside the table, including the unknown mark, gives an empty string rather than null.
const char* CMine::GetCommodityName(uint8_t commodity)
{
    return commodity < NUM_OF_COMMODITIES ? c_CommodityNames[commodity] : "";
}

bool CMine::ReadFromFile(const char* fileName)
{
    if (!CPlaceElement::ReadFromFile(fileName))
        return false;
    char text[c_ValueSize] = {};
    (void)GetElementString(c_MineSection, "Resource Type", "", text, sizeof(text), fileName, false);
    QV_ASSERT_TEXT(text[0] != '\0', "strlen(Value) > 0", lmContent);
    SetResourceType(FindCommodity(text));
    QV_ASSERT_TEXT(GetResourceType() != NUM_OF_COMMODITIES, "DefMineResourceType != NUM_OF_COMMODITIES", lmContent);

    int value = 0;
    (void)GetElementString(c_MineSection, "Income Amount", "", text, sizeof(text), fileName, false);
    QV_ASSERT_TEXT(text[0] != '\0', "strlen(Value) > 0", lmContent);
    QV_ASSERT_TEXT(std::sscanf(text, "%d", &value) == 1, "rc == 1", lmContent);
    // The amount is kept in one byte, so the file's value has to lie between 0 and 255; 300 would
    // be stored as 44.
    SetIncomeAmount(static_cast<uint8_t>(value));
    (void)GetElementString(c_MineSection, "Income Interval", "", text, sizeof(text), fileName, false);
    QV_ASSERT_TEXT(text[0] != '\0', "strlen(Value) > 0", lmContent);
    QV_ASSERT_TEXT(std::sscanf(text, "%d", &value) == 1, "rc == 1", lmContent);
    // The low 16 bits are kept as they are, so an interval above 32767 reads back negative through
    // the signed type: 40000 becomes -25536.
    SetIncomeInterval(static_cast<int16_t>(static_cast<uint16_t>(value)));
    return true;
}

CMsg* CMine::BuildCreatePrototypeMsg()
{
    return BuildPrototypeMsgOfLength(c_PrototypeLayerAt + c_PrototypeLayerSize);
}

bool CMine::CreatePrototypeMessage(CMsg& msg)
{
    if (!CPlaceElement::CreatePrototypeMessage(msg))
        return false;
    uint8_t* part = GetContentPrototypePart(msg, c_PrototypeLayerAt, c_PrototypeLayerSize, false, "mine", GetUniqueID());
    if (!part)
        return false;
    CByteWriter writer(part, c_PrototypeLayerSize);
    // Four bytes in all: amount, resource type, then the 16-bit interval. InitPrototype depends on
    // this order, which differs from the order of the keys in the file.
    writer.WriteU8(GetIncomeAmount());
    writer.WriteU8(GetResourceType());
    writer.WriteI16(GetIncomeInterval());
    return !writer.Failed();
}

bool CMine::InitPrototype(CMsg& msg)
{
    const uint8_t* part =
        GetContentPrototypePart(msg, c_PrototypeLayerAt, c_PrototypeLayerSize, true, "mine", GetUniqueID());
    // The mine's part is checked first, so a message lacking it is refused before the base applies
    // its own.
    if (!part || !CPlaceElement::InitPrototype(msg))
        return false;
    CByteReader reader(part, c_PrototypeLayerSize);
    uint8_t amount = 0, resource = 0;
    int16_t interval = 0;
    (void)reader.ReadU8(amount);
    (void)reader.ReadU8(resource);
    (void)reader.ReadI16(interval);
    SetIncomeAmount(amount);
    SetResourceType(resource);
    SetIncomeInterval(interval);
    return true;
}

CMsg* CMine::BuildCreateInstanceMsg()
{
    return WithInstanceLength(CPlaceElement::BuildCreateInstanceMsg(), c_PlaceSpareInstanceEnd, GetUniqueID());
}

CMsg* CMine::BuildUpdateInstanceMsg()
{
    return WithElementMsgLength(CPlaceElement::BuildUpdateInstanceMsg(), c_PlaceSpareUpdateLength);
}

CMsg* CMine::BuildAdditionalDataMsg()
{
    return WithElementMsgLength(CPlaceElement::BuildAdditionalDataMsg(), c_AdditionalLength);
}

// Serves state and instance copies alike, since the mine adds no field that belongs to one
// instance only. A source that does not qualify as a mine leaves the three values unchanged.
void CMine::CopyMineFields(CMapLocatedElement& other)
{
    if (CMine* mine = ContentCopySourceAs<CMine, CPlaceElement>(*this, other))
    {
        SetIncomeAmount(mine->GetIncomeAmount());
        SetResourceType(mine->GetResourceType());
        SetIncomeInterval(mine->GetIncomeInterval());
    }
}

void CMine::CopyStateFrom(CMapLocatedElement& other)
{
    // The source stays locked until the mine's fields are copied too, so the base part and the
    // income values are read under one lock. An early return added in between would have to unlock
    // as well.
    other.Lock();
    CPlaceElement::CopyStateFrom(other);
    CopyMineFields(other);
    other.Unlock();
}

void CMine::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    CPlaceElement::CopyInstanceFrom(other);
    CopyMineFields(other);
    other.Unlock();
}

void CMine::KillSelf()
{
    GLog(lmContent, lsDebug, "Mine %I64X has been Destroyed\n", GetUniqueID());
    CPlaceElement::KillSelf();
}
