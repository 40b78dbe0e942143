/*
 * Runs the life cycle of a city building: an inner building that is destroyed and collected turns
 * back into a placeholder, while an outer one follows the place's own rules. The cycle goes
 * through KillSelf, CollectElement and TurnToPlaceholder, and back through FinishBuilding and
 * BeginConstruction. Char attribute 11 is the built flag, and 21 and 22 hold the subtype range
 * from which a placeholder takes its look. The outer flag is a plain member, so the file,
 * prototype and copy paths each have to carry it by hand.
 */
#include "rulebook/city/CCityBuilding.h"
#include <cstdio>
#include <iterator>
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "wirebus/CMsg.h"

using namespace ContentMsgLayout;

CCityBuilding::CCityBuilding(TUniqueID id, bool aiWorld) : CPlaceElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CCityBuilding::CCityBuilding(TElementSnapshot& kept) : CPlaceElement(kept)
{
    // A re-typed element brings its old type in the snapshot, so the type is set after the base
    // constructor. The outer flag starts at its default 0, which makes the building an inner one
    // until a prototype, copy or file says otherwise.
    SetType(c_ElementType);
}

CCityBuilding::~CCityBuilding() = default;

void CCityBuilding::SetPlaceHolderSubTypes(uint8_t min, uint8_t max)
{
    // The stored range is never reversed by this route: 5 and 3 are kept as 5 to 5.
    SetCharAttributeUnchecked(21, min);
    SetCharAttributeUnchecked(22, max < min ? min : max);
}

int32_t CCityBuilding::ReadRequiredNumber(const char* section, const char* key, const char* fileName)
{
    // Read as text first, so that a missing key and a key that holds 0 stay two different cases.
    char buf[255] = {};
    (void)GetElementString(section, key, "", buf, sizeof(buf), fileName, false);
    if (!buf[0])
        GLog(lmContent, lsCrash, "%s: [%s] \"%s\" is missing\n", fileName, section, key);
    QV_ASSERT_TEXT(buf[0], "strcmp(buf,\"\")", lmContent);
    int value = 0;
    // The scan takes a leading number and ignores what follows, so "12abc" gives 12. Text without
    // a leading number leaves value at 0.
    const int rc = std::sscanf(buf, "%d", &value);
    if (rc != 1)
        GLog(lmContent, lsCrash, "%s: [%s] \"%s\" = \"%s\" is no number\n", fileName, section, key, buf);
    QV_ASSERT_TEXT(rc == 1, "rc == 1", lmContent);
    return value;
}

bool CCityBuilding::ReadFromFile(const char* fileName)
{
    if (!CPlaceElement::ReadFromFile(fileName))
        return false;
    m_OuterBuilding = ReadRequiredNumber(c_ClassSection, "OuterBuilding", fileName) != 0 ? 1 : 0;
    // The maximum is stored before the minimum is read, because the assert below compares the
    // minimum with the stored attribute.
    SetCharAttributeUnchecked(22, static_cast<uint8_t>(ReadRequiredNumber(c_ClassSection, "MaxPlaceHolderSubType",
                                                                          fileName)));
    const int32_t min = ReadRequiredNumber(c_ClassSection, "MinPlaceHolderSubType", fileName);
    QV_ASSERT_TEXT(min <= GetMaxPlaceHolderSubType(), "value<=mMaxPlaceHolderSubType()", lmContent);
    SetCharAttributeUnchecked(21, static_cast<uint8_t>(min));
    return true;
}

CMsg* CCityBuilding::BuildCreatePrototypeMsg()
{
    return BuildPrototypeMsgOfLength(c_PrototypePartStart + c_PrototypePartSize);
}

bool CCityBuilding::CreatePrototypeMessage(CMsg& msg)
{
    if (!CPlaceElement::CreatePrototypeMessage(msg))
        return false;
    TCreatePrototypeBase part;
    if (!LoadElementMsg(msg, part))
        return false;
    // The part's offset counts from the end of the base part: 84 - 47 = 37, so the three bytes sit
    // at part.GetSize() + 37 to + 39. InitPrototype must use the same sum and order.
    const size_t at = part.GetSize() + c_PrototypePartStart;
    // Writing is bounded by the message's capacity; reading, in InitPrototype, by the length that
    // arrived.
    if (at + c_PrototypePartSize > msg.GetMaxDataLen())
        return false;
    msg.GetBody()[at] = GetMinPlaceHolderSubType();
    msg.GetBody()[at + 1] = GetMaxPlaceHolderSubType();
    msg.GetBody()[at + 2] = m_OuterBuilding;
    return true;
}

bool CCityBuilding::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t at = part.GetSize() + c_PrototypePartStart;
    // Checked before the place takes its share, so a short message is refused with the element
    // unchanged.
    if (msg.GetDataLen() < at + c_PrototypePartSize)
    {
        LogRecoverable(lmContentCity, "Create Prototype of %I64X ends inside its city building part; dropped\n",
                       GetUniqueID());
        return false;
    }
    if (!CPlaceElement::InitPrototype(msg))
        return false;
    // The setter repairs a reversed range from the message, and the flag is brought down to 0 or
    // 1.
    SetPlaceHolderSubTypes(msg.GetBody()[at], msg.GetBody()[at + 1]);
    m_OuterBuilding = msg.GetBody()[at + 2] != 0 ? 1 : 0;
    return true;
}

CMsg* CCityBuilding::BuildInstanceWithLength(size_t partEnd)
{
    CMsg* msg = CPlaceElement::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    // es comes back as the offset that partEnd is counted from, so the finished message ends at es
    // + partEnd. Subclasses with a longer part pass a larger partEnd.
    size_t es = 0;
    if (!GetContentInstanceRoom(*msg, 0, partEnd, "city building", GetUniqueID(), &es))
        return FinishElementMsg(msg, false, 0);
    return FinishElementMsg(msg, true, es + partEnd);
}

CMsg* CCityBuilding::BuildCreateInstanceMsg()
{
    return BuildInstanceWithLength(c_InstancePartEnd);
}

CMsg* CCityBuilding::BuildUpdateInstanceMsg()
{
    return WithElementMsgLength(CPlaceElement::BuildUpdateInstanceMsg(), c_UpdateLength);
}

CMsg* CCityBuilding::BuildAdditionalDataMsg()
{
    return WithElementMsgLength(CPlaceElement::BuildAdditionalDataMsg(), c_AdditionalLength);
}

void CCityBuilding::CopyCityBuildingFields(CCityBuilding& other)
{
    SetPlaceHolderSubTypes(other.GetMinPlaceHolderSubType(), other.GetMaxPlaceHolderSubType());
    m_OuterBuilding = other.m_OuterBuilding;
}

template <class TCopy>
void CCityBuilding::CopyUnderLock(CMapLocatedElement& other, TCopy copy)
{
    // The lock is released by hand, so no return may be put between here and Unlock. When the
    // source is no city building, only the place's copy runs.
    other.Lock();
    auto* building = dynamic_cast<CCityBuilding*>(ContentCopySource<CPlaceElement>(*this, other));
    copy();
    if (building)
        CopyCityBuildingFields(*building);
    other.Unlock();
}

void CCityBuilding::CopyStateFrom(CMapLocatedElement& other)
{
    // The qualified call is needed: an unqualified CopyStateFrom would dispatch back to this
    // override and never end.
    CopyUnderLock(other, [&] { CPlaceElement::CopyStateFrom(other); });
}

void CCityBuilding::CopyInstanceFrom(CMapLocatedElement& other)
{
    CopyUnderLock(other, [&] { CPlaceElement::CopyInstanceFrom(other); });
}

void CCityBuilding::DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                                      uint8_t& graphicSubtype)
{
    if (state != c_PlaceholderState)
    {
        CPlaceElement::DecideGraphicType(type, subType, state, graphicType, graphicSubtype);
        return;
    }
    const uint8_t min = GetMinPlaceHolderSubType();
    const uint8_t max = GetMaxPlaceHolderSubType();
    // The look follows from the id, so one building keeps one look while its range stands. With
    // min 3, max 6 and id 10 the range is 4, 10 % 4 is 2, and the subtype is 5. The range is at
    // least 1, so the modulo never divides by zero.
    const uint64_t range = max >= min ? static_cast<uint64_t>(max - min) + 1 : 1;
    graphicType = c_PlaceholderGraphic;
    graphicSubtype = static_cast<uint8_t>(min + GetUniqueID().Get64() % range);
}

void CCityBuilding::KillSelf()
{
    if (IsOuterBuilding())
    {
        CPlaceElement::KillSelf();
        return;
    }
    // An inner building stays in its city's layout: it empties and waits for collection.
    EvictElements(nullptr, nullptr, true);
    UpdateKiller();
    ResetWalkLoop();
    // Dead is only a halfway state for an inner building; CollectElement later makes it a
    // placeholder.
    SetElementState(esDead);
    AddTemporaryGraphicEffect(GetDisplayBytes()[5]);
    AddUpdateGraphicTypeAction();
}

void CCityBuilding::AppendMetaRows(const TMetaRow* rows, size_t rowCount, const char* section, TMetaData* table,
                                   int32_t& count, int32_t capacity)
{
    // Rows go behind those already counted, and rows beyond the capacity are dropped silently.
    for (size_t i = 0; i < rowCount && count < capacity; ++i)
    {
        TMetaData& out = table[count++];
        out = TMetaData();
        out.m_Key = rows[i].m_Label;
        out.m_Section = section;
        out.m_Label = rows[i].m_Key;
        out.m_Kind = rows[i].m_Kind;
        out.m_AttributeStorage = rows[i].m_Storage;
        out.m_AttributeIndex = rows[i].m_Index;
    }
}

void CCityBuilding::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    CPlaceElement::GetMetaData(table, count, capacity);
    // The outer flag is a member, not an attribute: kind 11 edits it by its key alone.
    static const TMetaRow rows[] = {
        {"OuterBuilding", "OuterBuilding", 11, 0, 0},
        {"PlaceHolder Min SubType", "MinPlaceHolderSubType", 2, 3, 21},
        {"PlaceHolder Max SubType", "MaxPlaceHolderSubType", 2, 3, 22},
    };
    AppendMetaRows(rows, std::size(rows), c_ClassSection, table, count, capacity);
}

bool CCityBuilding::CollectElement()
{
    if (IsOuterBuilding())
        return CPlaceElement::CollectElement();
    // Type and subtype share one number: type 53 with subtype 2 is logged as 53 * 256 + 2 = 13570.
    GLogRecord(lmContentCity, lsDebug, 3, GetUniqueID().Get64(), (static_cast<uint64_t>(GetType()) << 8) | GetSubType());
    TurnToPlaceholder();
    return false;
}

void CCityBuilding::FinishBuilding()
{
    CPlaceElement::FinishBuilding();
    BeginConstruction();
}

void CCityBuilding::BeginConstruction()
{
    // Despite its name this is the last step of FinishBuilding: it sets the flag IsBuilt reads and
    // puts the building into its normal state.
    GLog(lmContentCity, lsDebug, "Citybuilding %I64XIs Being Built\n", GetUniqueID());
    SetCharAttributeUnchecked(11, 1);
    int32_t state = GetNormalState();
    if (!IsNormalPlaceState(state))
    {
        // The byte is the server's: a building standing on the map keeps a state it may have.
        LogRecoverable(lmContentCity, "Citybuilding %I64X is built with normal state %d; taken as working\n",
                       GetUniqueID(), state);
        // Only the local value is replaced; the stored normal state stays as it was.
        state = psWorking;
    }
    SetElementState(static_cast<TElementState>(state));
}

void CCityBuilding::TurnToPlaceholder()
{
    // Undoes BeginConstruction. The state is set before the graphic update is queued, because
    // DecideGraphicType chooses the placeholder look by state.
    SetCharAttributeUnchecked(11, 0);
    SetElementState(c_PlaceholderState);
    AddUpdateGraphicTypeAction();
}
