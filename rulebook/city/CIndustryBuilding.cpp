/*
 * Keeps a building's level, development type and threshold in char attributes 23 to 25, with a
 * level value beside them, and carries them between class files, messages and copies. Loading,
 * parsing and copying write the attributes directly, while message 297, construction and
 * destruction go through the virtual SetLevel so that a derived building can react. Builders and
 * parsers share fixed offsets, so a change to one side must be made on the other too. Derived
 * classes reuse the builders by asking for extra bytes behind the industry part.
 */
#include "rulebook/city/CIndustryBuilding.h"
#include <algorithm>
#include <cstring>
#include <iterator>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/players/CCityPlayer.h"
#include "wirebus/CMsg.h"

namespace
{
// The position is the stored type number, so "Metallix" is kept as 2. Reordering would change the
// meaning of type bytes in messages, and names must match the class file exactly, case included.
const char* const c_DevelTypeNames[CIndustryBuilding::c_DevelTypeMax] = {"Fuzzz", "Constrix", "Metallix", "Tofi",
                                                                         "Food", "Enlightment", "Defense"};
constexpr size_t c_UpdateLength = 40;
constexpr size_t c_AdditionalLength = 19;
}  // namespace

CIndustryBuilding::CIndustryBuilding(TUniqueID id, bool aiWorld) : CCityBuilding(id, aiWorld)
{
    SetType(c_ElementType);
}

CIndustryBuilding::CIndustryBuilding(TElementSnapshot& kept) : CCityBuilding(kept)
{
    SetType(c_ElementType);
}

CIndustryBuilding::~CIndustryBuilding() = default;

// Goes by the type number: this constructor sets 55, and a derived constructor then overwrites it
// with its own, such as 58.
bool CIndustryBuilding::IsDerivedIndustryBuilding()
{
    return GetType() != c_ElementType;
}

void CIndustryBuilding::SetLevel(int level, int value)
{
    // Clamping comes before the narrowing: a level of 300 becomes 100, where the bare cast would
    // give 44, and -5 becomes 0.
    SetCharAttributeUnchecked(23, static_cast<uint8_t>(std::clamp(level, 0, 100)));
    SetShortAttributeLong(6, value);
    AddUpdateGraphicTypeAction();
}

bool CIndustryBuilding::ReadFromFile(const char* fileName)
{
    if (!CCityBuilding::ReadFromFile(fileName))
        return false;
    SetCharAttributeUnchecked(25, static_cast<uint8_t>(ReadRequiredNumber(c_ClassSection, "DevelThreshHold", fileName)));
    char buf[255] = {};
    (void)GetElementString(c_ClassSection, "DevelType", "", buf, sizeof(buf), fileName, false);
    if (!buf[0])
        GLog(lmContent, lsCrash, "%s: [%s] \"DevelType\" is missing\n", fileName, c_ClassSection);
    QV_ASSERT_TEXT(buf[0], "strcmp(buf,\"\")", lmContent);
    // 255 can mark "not found" because real types end at 6; an unknown name leaves it in place for
    // the checks below.
    uint8_t type = c_NoDevelType;
    for (int i = 0; i < c_DevelTypeMax; ++i)
        if (std::strcmp(buf, c_DevelTypeNames[i]) == 0)
            type = static_cast<uint8_t>(i);
    if (type == c_NoDevelType)
        GLog(lmContent, lsCrash, "%s: [%s] \"DevelType\" %s names no development type\n", fileName, c_ClassSection,
             buf);
    QV_ASSERT_TEXT(type != c_NoDevelType, "mDevelType() != 255", lmContent);
    SetDevelType(type);
    // The level is not read from the file, so a freshly loaded class starts at 0.
    SetCharAttributeUnchecked(23, 0);
    return true;
}

void CIndustryBuilding::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    CCityBuilding::GetMetaData(table, count, capacity);
    // The level is the server's: shown, never written to a file.
    static const TMetaRow rows[] = {
        {"Devel ThreshHold", "DevelThreshHold", 2, 3, 25},
        {"Devel Type", "DevelType", 1, 3, 24},
        {"Devel Level", "", 2, 3, 23},
    };
    AppendMetaRows(rows, std::size(rows), c_ClassSection, table, count, capacity);
}

// The 3 are the level, type and threshold bytes; a derived class's extra bytes start right after
// them.
CMsg* CIndustryBuilding::BuildPrototypeWithExtra(size_t extra)
{
    return BuildPrototypeMsgOfLength(c_PrototypePartStart + 3 + extra);
}

CMsg* CIndustryBuilding::BuildCreatePrototypeMsg()
{
    return BuildPrototypeWithExtra(0);
}

bool CIndustryBuilding::CreatePrototypeMessage(CMsg& msg)
{
    if (!CCityBuilding::CreatePrototypeMessage(msg))
        return false;
    TCreatePrototypeBase part;
    if (!LoadElementMsg(msg, part))
        return false;
    // The base part is parsed again only for its size, as the industry bytes are placed relative
    // to its end.
    const size_t at = part.GetSize() + c_PrototypePartStart;
    // Compared with the message's capacity, since the bytes are about to be written; InitPrototype
    // compares with the data length instead.
    if (at + 3 > msg.GetMaxDataLen())
        return false;
    msg.GetBody()[at] = GetLevel();
    msg.GetBody()[at + 1] = GetDevelType();
    msg.GetBody()[at + 2] = GetDevelThreshold();
    return true;
}

bool CIndustryBuilding::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t at = part.GetSize() + c_PrototypePartStart;
    // Checked before the city building reads its share, so a message that is too short is dropped
    // before any attribute is set here.
    if (msg.GetDataLen() < at + 3)
    {
        LogRecoverable(lmContentCity, "Create Prototype of %I64X ends inside its industry part; dropped\n",
                       GetUniqueID());
        return false;
    }
    if (!CCityBuilding::InitPrototype(msg))
        return false;
    SetCharAttributeUnchecked(23, std::min<uint8_t>(msg.GetBody()[at], 100));
    SetDevelType(msg.GetBody()[at + 1]);
    SetCharAttributeUnchecked(25, msg.GetBody()[at + 2]);
    return true;
}

bool CIndustryBuilding::InitInstance(CMsg& msg)
{
    // The part is located first, so if it is not there the base InitInstance is never run.
    const uint8_t* part = GetContentInstancePart(msg, c_InstancePartStart, c_InstancePartEnd - c_InstancePartStart,
                                                 "industry building", GetUniqueID());
    if (!part || !CCityBuilding::InitInstance(msg))
        return false;
    // The five bytes, 20 to 24 of the instance part, are one level byte and a four-byte value. The
    // reader spans exactly that, which is why the read results can be ignored.
    CByteReader reader(part, c_InstancePartEnd - c_InstancePartStart);
    uint8_t level = 0;
    int32_t value = 0;
    (void)reader.ReadU8(level);
    (void)reader.ReadI32(value);
    SetCharAttributeUnchecked(23, std::min<uint8_t>(level, 100));
    SetShortAttributeLong(6, value);
    return true;
}

// Callers must expect null when no message could be built. Extra bytes are only reserved; the
// derived class fills them.
CMsg* CIndustryBuilding::BuildInstanceWithExtra(size_t extra)
{
    CMsg* msg = BuildInstanceWithLength(c_InstancePartEnd + extra);
    if (!msg)
        return nullptr;
    uint8_t* part = GetContentInstanceRoom(*msg, c_InstancePartStart, c_InstancePartEnd - c_InstancePartStart,
                                           "industry building", GetUniqueID());
    if (!part)
        return FinishElementMsg(msg, false, 0);
    CByteWriter writer(part, c_InstancePartEnd - c_InstancePartStart);
    (void)writer.WriteU8(GetLevel());
    (void)writer.WriteI32(GetLevelValue());
    return msg;
}

CMsg* CIndustryBuilding::BuildCreateInstanceMsg()
{
    return BuildInstanceWithExtra(0);
}

CMsg* CIndustryBuilding::BuildUpdateInstanceMsg()
{
    return WithElementMsgLength(CCityBuilding::BuildUpdateInstanceMsg(), c_UpdateLength);
}

CMsg* CIndustryBuilding::BuildAdditionalDataMsg()
{
    return WithElementMsgLength(CCityBuilding::BuildAdditionalDataMsg(), c_AdditionalLength);
}

// Sets the attributes without SetLevel, so copying queues no graphic update here. The level value
// is not part of this copy.
void CIndustryBuilding::CopyIndustryFields(CIndustryBuilding& other)
{
    SetCharAttributeUnchecked(23, other.GetLevel());
    SetDevelType(other.GetDevelType());
    SetCharAttributeUnchecked(25, other.GetDevelThreshold());
}

void CIndustryBuilding::CopyFrom(CMapLocatedElement& other, bool state)
{
    // Held across both the base copy and the industry fields, so the two come from the same state
    // of the source.
    CElementLock held(other);
    if (state)
        CCityBuilding::CopyStateFrom(other);
    else
        CCityBuilding::CopyInstanceFrom(other);
    // The cast gives null when the source is not an industry building; then only the city
    // building's copy takes place.
    if (auto* industry = dynamic_cast<CIndustryBuilding*>(ContentCopySource<CPlaceElement>(*this, other)))
        CopyIndustryFields(*industry);
}

void CIndustryBuilding::CopyStateFrom(CMapLocatedElement& other)
{
    CopyFrom(other, true);
}

void CIndustryBuilding::CopyInstanceFrom(CMapLocatedElement& other)
{
    CopyFrom(other, false);
}

// Returns true even for dropped messages, so HandleMessage reports them as dealt with. The 14
// bytes are two id words (8), start flag (1), level (1) and value (4).
bool CIndustryBuilding::HandleLevelChangeMsg(CMsg& msg)
{
    if (msg.GetDataLen() < c_LevelChangeBody)
    {
        LogRecoverable(lmContentCity, "CIndustryBuildingLevelChangeMsg has %d bytes, needs %d; dropped\n",
                       int32_t{msg.GetDataLen()}, static_cast<int32_t>(c_LevelChangeBody));
        return true;
    }
    CByteReader reader(msg.GetBody(), c_LevelChangeBody);
    uint32_t low = 0, high = 0;
    uint8_t start = 0, level = 0;
    int32_t value = 0;
    (void)reader.ReadU32(low);
    (void)reader.ReadU32(high);
    (void)reader.ReadU8(start);
    (void)reader.ReadU8(level);
    (void)reader.ReadI32(value);
    const TUniqueID id = TUniqueID::FromParts(low, static_cast<uint8_t>(high));
    CIDToPointerConverter* ids = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    CEngineElement* element = ids ? ids->FindElement(id) : nullptr;
    auto* building = dynamic_cast<CIndustryBuilding*>(element);
    // A missing converter or unknown id leaves both pointers null, so the building test must stay
    // first to keep the element from being dereferenced.
    if (!building || !element->IsElementOfType(c_ElementType))
    {
        LogRecoverable(lmContentCity, "CIndustryBuildingLevelChangeMsg names %I64X, which is no industry building; "
                                      "dropped\n",
                       id);
        return true;
    }
    CElementLock held(*building);
    // The start flag counts only for a placeholder; a building in another state just takes the new
    // level. Starting comes before SetLevel so that the level is applied to the started building.
    if (building->GetElementState() == c_PlaceholderState && start)
        building->StartBuilding();
    building->SetLevel(level, value);
    return true;
}

bool CIndustryBuilding::HandleMessage(CMsg* msg)
{
    // The message names its own target, so the building changed may be another one than the
    // receiver.
    if (msg && msg->GetType() == c_LevelChangeMsg)
        return HandleLevelChangeMsg(*msg);
    return CCityBuilding::HandleMessage(msg);
}

void CIndustryBuilding::KillSelf()
{
    // The city is told before the level drops to 0, so it can still read what the building
    // contributed.
    if (auto* city = dynamic_cast<CCityPlayer*>(GetController()))
        city->NotifyAboutIndustryBuildiningDestruct(*this);
    SetLevel(0, GetLevelValue());
    CCityBuilding::KillSelf();
}

void CIndustryBuilding::BeginConstruction()
{
    CCityBuilding::BeginConstruction();
    // Sets the same level again to run SetLevel's effects, including a derived class's. Only the
    // low 16 bits of the value survive, sign-extended: 70000 becomes 4464.
    SetLevel(GetLevel(), static_cast<int16_t>(GetLevelValue() & 0xFFFF));
}

void CIndustryBuilding::TurnToPlaceholder()
{
    // The level goes to 0 before the base changes the state; the value keeps its low 16 bits.
    SetLevel(0, static_cast<int16_t>(GetLevelValue() & 0xFFFF));
    CCityBuilding::TurnToPlaceholder();
}
