/*
 * Packs one operand into a fixed 20-byte image and unpacks it again, with element ids standing in
 * for pointers. The kind word decides what the other bytes mean, so the switches in Serialize and
 * Unserialize must agree case by case. Unserialize can turn ids back into live elements through
 * the id lookup. ParseFromText fills the same image from text, writing the kind only after a form
 * has parsed, while ReadFrom and WriteTo move the raw bytes without interpreting them.
 */
#include "bedrock/ai/CSerializedVariant.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include <cstring>
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "bedrock/messages/MsgReaders.h"

namespace
{
constexpr size_t c_OffLow = 0;
constexpr size_t c_OffHigh = 4;
constexpr size_t c_OffAux1 = 8;
constexpr size_t c_OffAux2 = 12;  // i16, or i32 y / dy for positions
// The 32-bit form of the field above covers bytes 12 to 15 and so overlies type and subtype; a
// kind can use one layout or the other, not both.
constexpr size_t c_OffType = 14;
constexpr size_t c_OffSubType = 15;
constexpr size_t c_OffKind = 16;
// A position text without a map id lies on the element with id 4.
constexpr TUniqueID c_DefaultMapID{4, 0};

CMapLocatedElement* LookUp(const TUniqueID& id)
{
    return static_cast<CMapLocatedElement*>(FindElementByID(id));
}

// Decimal with an optional sign; false (text unchanged) when no digit follows. Wraps like
// the 32-bit word it fills.
bool ParseDecimal(const char*& text, int32_t& value)
{
    // Scanning moves a copy, so the caller's position changes only on success.
    const char* at = text;
    bool negative = false;
    if (*at == '+' || *at == '-')
        negative = *at++ == '-';
    if (*at < '0' || *at > '9')
        return false;
    uint32_t magnitude = 0;
    while (*at >= '0' && *at <= '9')
        magnitude = magnitude * 10u + static_cast<uint32_t>(*at++ - '0');
    // Unsigned arithmetic makes overflow wrap instead of being undefined: "-12" gives 0 - 12 and
    // converts to -12, and "4294967297" gives 1.
    value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
    text = at;
    return true;
}

bool ParseHex64(const char*& text, uint64_t& value)
{
    const char* at = text;
    uint64_t result = 0;
    int digits = 0;
    for (;; ++at, ++digits)
    {
        const char c = *at;
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            break;
        // Each digit shifts in four bits, so "1F" gives 31; beyond 16 significant digits the
        // highest ones are lost. No "0x" prefix is known: "0x10" reads as 0 and stops at the x.
        result = (result << 4) | digit;
    }
    if (digits == 0)
        return false;
    value = result;
    text = at;
    return true;
}

// "a,b" into two words; false when either is missing.
bool ParsePair(const char*& text, int32_t& first, int32_t& second)
{
    const char* at = text;
    // On failure the position is unchanged, but first may already be written, as with "3,x"; use
    // the values only after true.
    if (!ParseDecimal(at, first) || *at != ',')
        return false;
    ++at;
    if (!ParseDecimal(at, second))
        return false;
    text = at;
    return true;
}
}  // namespace

uint32_t CSerializedVariant::Get32(size_t at) const
{
    // The offset must be 16 or less so that four bytes fit in the image. Going through the byte
    // reader avoids an unaligned 32-bit access.
    CByteReader reader(m_Bytes + at, 4);
    uint32_t value = 0;
    (void)reader.ReadU32(value);
    return value;
}

void CSerializedVariant::Put32(size_t at, uint32_t value)
{
    CByteWriter writer(m_Bytes + at, 4);
    (void)writer.WriteU32(value);
}

void CSerializedVariant::PutId(const TUniqueID& id)
{
    Put32(c_OffLow, id.GetLowPart());
    Put32(c_OffHigh, id.GetHighWord());
}

TUniqueID CSerializedVariant::GetId() const
{
    return TUniqueID(Get32(c_OffLow), Get32(c_OffHigh));
}

int32_t CSerializedVariant::GetStoredType() const
{
    // Returned unchecked: bytes from a stream can hold any number here, and a set top bit makes it
    // negative. Unserialize does the range check.
    return static_cast<int32_t>(Get32(c_OffKind));
}

void CSerializedVariant::Serialize(const CVariant& variant)
{
    // The bytes a kind does not carry are zero, so equal variants give equal images.
    std::memset(m_Bytes, 0, sizeof(m_Bytes));
    Put32(c_OffKind, static_cast<uint32_t>(variant.Type));
    // The narrow layout: the second value takes just bytes 12 and 13, leaving type and subtype
    // alone.
    const auto putAux = [this](const CVariant& v) {
        Put32(c_OffAux1, static_cast<uint32_t>(v.GetAuxData1()));
        CByteWriter writer(m_Bytes + c_OffAux2, 2);
        (void)writer.WriteI16(v.GetAuxData2());
    };
    switch (variant.Type)
    {
    case alvtTime:
        Put32(c_OffLow, variant.GetWord());
        break;
    case alvtPosition:
    {
        const CMapLocatedElement* map = variant.GetPosition().Map;
        // A position without a map is stored with the null id.
        PutId(map ? map->GetUniqueID() : NullElementID);
        Put32(c_OffAux1, static_cast<uint32_t>(variant.value1));
        Put32(c_OffAux2, static_cast<uint32_t>(variant.value2));
        break;
    }
    case alvtElement:
    case alvtElementID:
    {
        PutId(variant.GetElementID());
        uint8_t type = variant.elementType;
        uint8_t subType = variant.elementSubtype;
        // A live element is asked for its present type and subtype; an id-only variant can give
        // just the ones it was made with.
        if (variant.Type == alvtElement)
        {
            const CMapLocatedElement* element = reinterpret_cast<const CMapLocatedElement*>(variant.value0);
            type = element->GetType();
            subType = element->GetSubType();
        }
        m_Bytes[c_OffType] = type;
        m_Bytes[c_OffSubType] = subType;
        putAux(variant);
        break;
    }
    case alvtPrototype:
        m_Bytes[c_OffType] = variant.elementType;
        m_Bytes[c_OffSubType] = variant.elementSubtype;
        putAux(variant);
        break;
    case alvtRelativePosition:
        // An offset has no map, so the id words stay zero.
        Put32(c_OffAux1, static_cast<uint32_t>(variant.value1));
        Put32(c_OffAux2, static_cast<uint32_t>(variant.value2));
        break;
    case alvtAIVariable:
    case alvtAIDataElement:
        Put32(c_OffLow, variant.GetWord());
        putAux(variant);
        break;
    default:
        // Here value1 goes to offset 4 and value2 to offset 8, unlike positions, which use 8 and
        // 12. The default case of Unserialize reads them back from the same places.
        Put32(c_OffLow, variant.GetWord());
        Put32(c_OffHigh, static_cast<uint32_t>(variant.value1));
        Put32(c_OffAux1, static_cast<uint32_t>(variant.value2));
        break;
    }
}

bool CSerializedVariant::Unserialize(CVariant& variant, bool resolve) const
{
    // Emptied before any check, so each refusal below leaves an empty variant.
    variant = CVariant();
    const int32_t stored = GetStoredType();
    if (stored < 0 || stored >= c_ALVariantTypeCount)
    {
        LogRecoverable(lmAI, "AI operand of unknown kind %d refused\n", stored);
        return false;
    }
    // Read for every kind, but for positions these two bytes are part of the 32-bit y, so those
    // cases read the full word themselves.
    CByteReader auxReader(m_Bytes + c_OffAux2, 2);
    int16_t aux2 = 0;
    (void)auxReader.ReadI16(aux2);
    const int32_t aux1 = static_cast<int32_t>(Get32(c_OffAux1));
    // Shared by the plain id kind and by an element that cannot be found.
    const auto readElementID = [&]() {
        variant = CVariant::MakeElementID(GetId(), m_Bytes[c_OffType], m_Bytes[c_OffSubType], aux1, aux2);
    };

    TALVariantType kind = static_cast<TALVariantType>(stored);
    // Without resolve an element is treated as its id, so no lookup is made and no pointer
    // results.
    if (kind == alvtElement && !resolve)
        kind = alvtElementID;
    switch (kind)
    {
    case alvtTime:
        variant = CVariant::MakeWord(alvtTime, Get32(c_OffLow));
        break;
    case alvtPosition:
        // If the map is not found the variant stays empty, yet the function still returns true.
        if (CMapLocatedElement* map = LookUp(GetId()))
            variant = CVariant(CMapLocation(map, aux1, static_cast<int32_t>(Get32(c_OffAux2))));
        break;
    case alvtElement:
        // An unknown element is kept as an id operand with its stored type and subtype, so the
        // reference is not lost.
        if (CMapLocatedElement* element = LookUp(GetId()))
        {
            variant.SetElement(element);
            variant.SetAuxData(aux1, aux2);
        }
        else
            readElementID();
        break;
    case alvtElementID:
        readElementID();
        break;
    case alvtPrototype:
    {
        variant.Type = alvtPrototype;
        variant.elementType = m_Bytes[c_OffType];
        variant.elementSubtype = m_Bytes[c_OffSubType];
        variant.SetAuxData(aux1, aux2);
        const EngineElementTypeMngr* registry = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
        // The pointer is filled in only for a registered prototype: with 3 of a type, subtypes 0
        // to 2 qualify. Otherwise type and subtype are still kept and the call succeeds.
        if (registry && variant.elementType < MaxElementType &&
            variant.elementSubtype < registry->GetNumOfPrototypes(variant.elementType))
            variant.value0 = reinterpret_cast<uintptr_t>(registry->GetPrototype(variant.elementType,
                                                                                variant.elementSubtype));
        break;
    }
    case alvtRelativePosition:
        variant = CVariant::MakeRelativePosition(aux1, static_cast<int32_t>(Get32(c_OffAux2)));
        break;
    case alvtAIVariable:
    case alvtAIDataElement:
    {
        const uint32_t number = Get32(c_OffLow);
        // Compared unsigned, so a number that was negative is also refused. Data element numbers
        // share this case but have no limit here.
        if (kind == alvtAIVariable && number >= static_cast<uint32_t>(_NUMBER_OF_AI_VARIABLES_))
        {
            LogRecoverable(lmAI, "AI variable %u out of range 0 to %d in an operand\n", number,
                           _NUMBER_OF_AI_VARIABLES_ - 1);
            return false;
        }
        variant = CVariant::MakeWord(kind, number);
        variant.SetAuxData(aux1, aux2);
        break;
    }
    default:
        variant = CVariant::MakeWord(kind, Get32(c_OffLow));
        variant.value1 = static_cast<int32_t>(Get32(c_OffHigh));
        variant.value2 = aux1;
        break;
    }
    return true;
}

const char* CSerializedVariant::ParseFromText(const char* text)
{
    if (!text)
        return text;
    // The first character selects the form: # for an id, * for the parent or a data element, a
    // sign for an offset, anything else for a position. Text that fits no form leaves the image as
    // it was, and the returned position may already be past the marker.
    const char* at = text;
    if (*at == '#')
    {
        ++at;
        uint64_t id = 0;
        // "#1F" stores id 31; type and subtype are not part of the text and are not written.
        if (ParseHex64(at, id))
        {
            PutId(TUniqueID::From64(id));
            Put32(c_OffKind, alvtElementID);
        }
        return at;
    }
    if (*at == '*')
    {
        ++at;
        // Only these six characters are compared, so in "parents" the final s is left for the
        // caller.
        if (std::strncmp(at, "parent", 6) == 0)
        {
            Put32(c_OffKind, alvtParent);
            return at + 6;
        }
        int32_t index = 0;
        if (ParseDecimal(at, index))
        {
            Put32(c_OffLow, static_cast<uint32_t>(index));
            Put32(c_OffKind, alvtAIDataElement);
        }
        return at;
    }
    // A leading sign means an offset: "+5,-3" is dx 5, dy -3. An absolute position with a negative
    // x needs the marker, as in "@-5,3".
    if (*at == '+' || *at == '-')
    {
        int32_t dx = 0;
        int32_t dy = 0;
        if (ParsePair(at, dx, dy))
        {
            PutId(NullElementID);
            Put32(c_OffAux1, static_cast<uint32_t>(dx));
            Put32(c_OffAux2, static_cast<uint32_t>(dy));
            Put32(c_OffKind, alvtRelativePosition);
        }
        return at;
    }
    // The marker is optional before an unsigned x.
    if (*at == '@')
        ++at;
    int32_t x = 0;
    int32_t y = 0;
    if (!ParsePair(at, x, y))
        return at;
    TUniqueID map = c_DefaultMapID;
    // The map id is hexadecimal, unlike the coordinates: "10,20,1F" lies on map 31. If no hex
    // digit follows the comma, the default map is used and the returned position stays at the
    // comma.
    if (*at == ',')
    {
        const char* mapText = at + 1;
        uint64_t id = 0;
        if (ParseHex64(mapText, id))
        {
            map = TUniqueID::From64(id);
            at = mapText;
        }
    }
    PutId(map);
    Put32(c_OffAux1, static_cast<uint32_t>(x));
    // Writes all of bytes 12 to 15, so any type and subtype held there are replaced.
    Put32(c_OffAux2, static_cast<uint32_t>(y));
    Put32(c_OffKind, alvtPosition);
    return at;
}

bool CSerializedVariant::ReadFrom(CByteReader& reader)
{
    // Read into a local buffer first, so a short stream leaves the present image intact.
    uint8_t bytes[c_Size];
    if (!reader.ReadBytes(bytes, c_Size))
        return false;
    std::memcpy(m_Bytes, bytes, c_Size);
    return true;
}

bool CSerializedVariant::WriteTo(CByteWriter& writer) const
{
    // The full image is written whatever the kind, which keeps the record at a fixed 20 bytes.
    return writer.WriteBytes(m_Bytes, c_Size);
}
