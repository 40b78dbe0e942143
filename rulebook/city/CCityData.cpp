/*
 * Keeps a city's economic record and moves it as a whole: into and out of Create Instance
 * messages, between elements on a copy, and to the log. One walk over the fields serves both
 * reader and writer, so the byte layout is set in a single place. Incoming bytes are checked for
 * length, parsed into a fresh record and only then put in place of the old one. The element's id
 * is computed from its town hall's id, so the pair can be matched by arithmetic alone.
 */
#include "rulebook/city/CCityData.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "wirebus/CMsg.h"

namespace
{
// Shared by the acceptance check, the reader and the writer, which must agree on where the record
// starts.
constexpr size_t c_RecordOffset = 0;

// One visit of every field in record order, for the reader and the writer alike.
template <class TRecord, class TVisit>
bool VisitFields(TRecord& r, TVisit visit)
{
    // The order below is the message layout, so moving or resizing a field shifts those after it.
    // The sizes must add up to c_Bytes: 59 bytes of stock, population, levels and modifiers, 5 of
    // base values and commission, 14 of distributions and 27 for the rest make 105. After the
    // first failed visit the remaining fields are skipped.
    bool ok = true;
    for (auto& v : r.m_ResourceStock)
        ok = ok && visit(v);
    for (auto& v : r.m_PopulationOfRace)
        ok = ok && visit(v);
    for (auto& v : r.m_CurrentDevelLevel)
        ok = ok && visit(v);
    for (auto& v : r.m_Modifiers)
        ok = ok && visit(v);
    ok = ok && visit(r.m_CommodityBaseValue) && visit(r.m_ResourceBaseValue) && visit(r.m_CityCommition);
    for (auto& v : r.m_RaceDistribution)
        ok = ok && visit(v);
    for (auto& v : r.m_DevelDistribution)
        ok = ok && visit(v);
    return ok && visit(r.m_SharedControl) && visit(r.m_CityMFU) && visit(r.m_TotalDevelLevel) &&
           visit(r.m_MilitiaLevel) && visit(r.m_LuxuryLevel) && visit(r.m_TotalPopulation) &&
           visit(r.m_KnowledgeLevel) && visit(r.m_PatronAccount) && visit(r.m_UpgradeMask) &&
           visit(r.m_LastUpdateTime);
}

// Picks the read by the field's width and fills signed fields through their unsigned twin, so the
// bits survive: 0xFFFF in a stock cell becomes -1. Fields must be 1, 2 or 4 bytes wide, as a wider
// one would fall into the 32-bit branch.
template <class T>
bool ReadField(CByteReader& reader, T& value)
{
    if constexpr (sizeof(T) == 1)
        return reader.ReadU8(reinterpret_cast<uint8_t&>(value));
    else if constexpr (sizeof(T) == 2)
        return reader.ReadU16(reinterpret_cast<uint16_t&>(value));
    else
        return reader.ReadU32(reinterpret_cast<uint32_t&>(value));
}

template <class T>
bool WriteField(CByteWriter& writer, T value)
{
    if constexpr (sizeof(T) == 1)
        return writer.WriteU8(static_cast<uint8_t>(value));
    else if constexpr (sizeof(T) == 2)
        return writer.WriteU16(static_cast<uint16_t>(value));
    else
        return writer.WriteU32(static_cast<uint32_t>(value));
}
}  // namespace

bool TCityDataRecord::Read(const uint8_t* bytes, size_t size)
{
    if (!bytes || size < c_Bytes)
        return false;
    // Parsing into a copy keeps the current record whole if a read fails partway.
    TCityDataRecord fresh;
    // Bounded by the record's size, not by size, so bytes behind the record are ignored.
    CByteReader reader(bytes, c_Bytes);
    if (!VisitFields(fresh, [&reader](auto& field) { return ReadField(reader, field); }))
        return false;
    *this = fresh;
    return true;
}

bool TCityDataRecord::Write(uint8_t* bytes, size_t size) const
{
    if (!bytes || size < c_Bytes)
        return false;
    CByteWriter writer(bytes, c_Bytes);
    // The record is const here, and VisitFields deduces that, so the same walk serves without a
    // second field list.
    return VisitFields(*this, [&writer](const auto& field) { return WriteField(writer, field); });
}

CCityData::CCityData(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CCityData::CCityData(TElementSnapshot& kept) : CBaseElement(kept)
{
    SetType(c_ElementType);
}

CCityData::~CCityData() = default;

TUniqueID CCityData::GetCityDataID(const TUniqueID& townHall)
{
    const uint32_t bits = TUniqueID::c_PlayerElementBits;
    // The mask is applied after the addition so that a carry cannot reach the bits above the
    // number. With 13 bits, 41 gives 42, while 8191 + 1 = 8192 masks to 0.
    const uint32_t number = ((townHall.GetLowPart() & bits) + 1) & bits;
    if (number == 0)
        return NullElementID;
    TUniqueID id = townHall;
    // Only the number bits are replaced; the rest of the id stays the town hall's.
    id.m_Low = (townHall.GetLowPart() & ~bits) | number;
    return id;
}

bool CCityData::AcceptsInstanceMsg(CMsg& msg)
{
    // Must ask for the same range as InitInstance, or a message could pass here and still be
    // refused once the element has been re-made.
    return GetContentInstancePart(msg, c_RecordOffset, TCityDataRecord::c_Bytes, "city data", GetUniqueID()) !=
           nullptr;
}

bool CCityData::InitInstance(CMsg& msg)
{
    // A short part is refused before anything is copied.
    const uint8_t* part = GetContentInstancePart(msg, c_RecordOffset, TCityDataRecord::c_Bytes, "city data",
                                                 GetUniqueID());
    if (!part || !CBaseElement::InitInstance(msg))
        return false;
    // part points into the message, so msg must stay alive and unmoved until this read is done.
    return m_Record.Read(part, TCityDataRecord::c_Bytes);
}

CMsg* CCityData::BuildAdditionalDataMsg()
{
    return WithElementMsgLength(CBaseElement::BuildAdditionalDataMsg(), c_AdditionalDataLength);
}

CMsg* CCityData::BuildCreateInstanceMsg()
{
    CMsg* msg = CBaseElement::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    uint8_t* part = GetContentInstanceRoom(*msg, c_RecordOffset, TCityDataRecord::c_Bytes, "city data",
                                           GetUniqueID());
    if (!part || !m_Record.Write(part, TCityDataRecord::c_Bytes))
        return FinishElementMsg(msg, false, 0);
    // The length runs from the start of the body to the record's end: the part's offset plus 105.
    return FinishElementMsg(msg, true, static_cast<size_t>(part - msg->GetBody()) + TCityDataRecord::c_Bytes);
}

bool CCityData::CopyRecordFrom(CMapLocatedElement& other, bool state)
{
    // Held until the function returns, so the base state and the record are taken from the same
    // moment.
    CElementLock held(other);
    CCityData* data = dynamic_cast<CCityData*>(&other);
    // Both tests must pass: the cast proves the class that holds m_Record, and the registry proves
    // the type relation. Otherwise nothing is copied and the result is false.
    const bool related = data && other.IsElementOfType(GetType());
    if (related)
    {
        if (state)
            CBaseElement::CopyStateFrom(other);
        else
            CBaseElement::CopyInstanceFrom(other);
        m_Record = data->m_Record;
    }
    return related;
}

void CCityData::CopyStateFrom(CMapLocatedElement& other)
{
    (void)CopyRecordFrom(other, true);
}

void CCityData::CopyInstanceFrom(CMapLocatedElement& other)
{
    (void)CopyRecordFrom(other, false);
}

void CCityData::LogElement(bool controlledByMe, int32_t severity)
{
    CBaseElement::LogElement(controlledByMe, severity);
    const TCityDataRecord& r = m_Record;
    GLog(lmContentCity, severity, "CityData Dump: \n");
    // The braces in int32_t{cell} widen small fields to what %d expects and refuse to compile if a
    // field ever grows past that range.
    for (int16_t cell : r.m_ResourceStock)
        GLog(lmContentCity, severity, "Stock %d\n", int32_t{cell});
    for (uint16_t pop : r.m_PopulationOfRace)
        GLog(lmContentCity, severity, "Pop %d\n", int32_t{pop});
    for (uint8_t level : r.m_CurrentDevelLevel)
        GLog(lmContentCity, severity, "DevelLevel %d\n", int32_t{level});
    for (uint8_t modifier : r.m_Modifiers)
        GLog(lmContentCity, severity, "Modifier %d\n", int32_t{modifier});
    GLog(lmContentCity, severity, "Comvalue %d:resvalue:%d Commition:%d\n", int32_t{r.m_CommodityBaseValue},
         int32_t{r.m_ResourceBaseValue}, int32_t{r.m_CityCommition});
    for (uint8_t share : r.m_RaceDistribution)
        GLog(lmContentCity, severity, "Pop Dist %d\n", int32_t{share});
    for (uint8_t share : r.m_DevelDistribution)
        GLog(lmContentCity, severity, "Devel Dist %d\n", int32_t{share});
    GLog(lmContentCity, severity, "MFU:%d TotDev%d MilitiaLevel:%d Lux:%d Pop:%d Know:%d\n", r.m_CityMFU,
         int32_t{r.m_TotalDevelLevel}, int32_t{r.m_MilitiaLevel}, int32_t{r.m_LuxuryLevel},
         int32_t{r.m_TotalPopulation}, int32_t{r.m_KnowledgeLevel});
    GLog(lmContentCity, severity, "Patron:%d LastTrans:%d\n", r.m_PatronAccount, r.m_LastUpdateTime);
    GLog(lmContentCity, severity, "Upgrades:%x\n", r.m_UpgradeMask);
}
