/*
 * Implements the base behaviour of items that units carry: who may use one, how it passes between
 * map and holder, and how its layer is read, sent and copied. TakenBy moves the item into the
 * picker, and DroppedTo releases it or kills it. Both rely on m_InUse to know whether a use must
 * be reversed on the holder before the item leaves. Four char attributes hold visibility, rarity,
 * valid user and invalid user and travel with the prototype, while the use flag, visibility and
 * previous owner travel with each instance.
 */
#include "rulebook/items/CItemElement.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/economy/CCityEconomyServices.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/map/CRevPosHT.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/world/CNameGenerator.h"
#include "rulebook/world/ElementNames.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr const char* c_ItemSection = "ITEM CLASS PARAMETERS";
// The order is the char attribute place: 0 visibility, 1 rarity, 2 valid user, 3 invalid user. The
// file reader, the user check and the prototype message depend on it.
constexpr const char* c_CharNames[] = {"ItemElementVisible", "ItemElementRarity", "ItemElementValidUser",
                                       "ItemElementInvalidUser"};
constexpr int32_t c_ItemBytes = 4;
constexpr uint8_t c_DefaultRarity = 100;
constexpr uint8_t c_UnitType = 33;
constexpr int32_t c_StateOnMap = 15;
constexpr uint8_t c_HiddenGraphicType = 14;
constexpr uint8_t c_HiddenGraphicSubtype = 5;
// The name the attribute layer holds, without its terminator.
constexpr size_t c_MaxGeneratedName = 23;
// Bits of the flag byte that ends the item's part of an instance message.
constexpr uint8_t c_InUseBit = 0x01;
constexpr uint8_t c_VisibleBit = 0x02;

// Gives 0 when there is no timer.
int32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? static_cast<int32_t>(timer->GetCurrentTimeTick()) : 0;
}

EngineElementTypeMngr* Types()
{
    return CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
}

// The item layer of `other` when the registry lets its type stand for `self`'s.
CItemElement* ItemCopySource(const CEngineElement& self, CMapLocatedElement& other)
{
    CItemElement* source = ElementCast<CItemElement>(&other);
    return source && other.IsElementOfType(self.GetType()) ? source : nullptr;
}

// The result must fit a byte attribute, so an unknown name, reported as -1, has to be caught
// before the cast.
uint8_t ResolveUserType(const char* name)
{
    EngineElementTypeMngr* types = Types();
    const int type = types ? types->GetTypeByName(name) : -1;
    QV_ASSERT_TEXT(type != -1, "rc != -1", lmContent);
    return static_cast<uint8_t>(type);
}
}  // namespace

CItemElement::CItemElement(TUniqueID id, bool aiWorld) : CAttributeElement(id, aiWorld)
{
    // Each constructor layer sets its own type after its base has run, so the most derived class
    // has the last word.
    SetType(c_ElementType);
    SetPreviousOwnerID(TUniqueID());
    SetCorporealState(0);
    SetVisible(true);
}

CItemElement::CItemElement(TElementSnapshot& kept) : CAttributeElement(kept)
{
    SetType(c_ElementType);
    SetPreviousOwnerID(TUniqueID());
    SetCorporealState(0);
    SetVisible(true);
}

CItemElement::~CItemElement() = default;

// Ignores case. Names that are not the item's own, and a null name, go on to the attribute layer.
int32_t CItemElement::ParseCharAttributeName(const char* name)
{
    for (int32_t i = 0; name && i < c_ItemBytes; ++i)
        if (strcasecmp(c_CharNames[i], name) == 0)
            return i;
    return CAttributeElement::ParseCharAttributeName(name);
}

const char* CItemElement::GetCharAttributeName(int32_t place)
{
    if (place >= 0 && place < c_ItemBytes)
        return c_CharNames[place];
    return CAttributeElement::GetCharAttributeName(place);
}

bool CItemElement::AdminIsLongAttributeReadOnly(int32_t) { return true; }
bool CItemElement::AdminIsShortAttributeReadOnly(int32_t) { return true; }
bool CItemElement::AdminIsCharAttributeReadOnly(int32_t) { return true; }

bool CItemElement::ReadFromFile(const char* fileName)
{
    if (!CAttributeElement::ReadFromFile(fileName))
        return false;
    char text[255] = {};
    (void)GetElementString(c_ItemSection, "DefaultVisibility", "1", text, sizeof(text), fileName, false);
    int visible = 0;
    QV_ASSERT_TEXT(text[0] != '\0' && std::sscanf(text, "%d", &visible) == 1, "rc == 1", lmContent);
    SetVisible(visible != 0);

    int32_t rarity = GetElementInt(c_ItemSection, "Rarity", -1, fileName, false);
    // -1 stands for a missing key, so a file that sets -1 is treated the same: it is logged and
    // the rarity becomes 100.
    if (rarity == -1)
    {
        const EngineElementTypeMngr* types = Types();
        GLog(lmContent, lsMinor, "Item %s %s didnt set its rarity\n",
             types ? types->GetTypeName(GetType()).c_str() : "", fileName ? fileName : "");
        rarity = c_DefaultRarity;
    }
    SetCharAttributeUnchecked(1, static_cast<uint8_t>(rarity));

    (void)GetElementString(c_ItemSection, "Valid User", "UnitElement", text, sizeof(text), fileName, false);
    QV_ASSERT_TEXT(text[0] != '\0', "strcmp(buf,\"\")", lmContent);
    SetValidUser(ResolveUserType(text));

    (void)GetElementString(c_ItemSection, "Invalid User", "", text, sizeof(text), fileName, false);
    // The exclusion is optional. Without it the byte gets a marker rather than a type, and
    // IsValidUser skips the second test for values from MaxElementType on.
    SetInvalidUser(text[0] == '\0' ? c_NoInvalidUser : ResolveUserType(text));
    return true;
}

bool CItemElement::ReadConstantsFromFile(const char*) { return true; }

// The user must be of the valid type and must not be of the invalid one, so a whole family can be
// admitted with one branch of it left out. A valid byte outside the type range admits nobody.
bool CItemElement::IsValidUser(const CEngineElement& user)
{
    const uint8_t valid = GetCharAttribute(2);
    const uint8_t invalid = GetCharAttribute(3);
    if (valid >= MaxElementType || !user.IsElementOfType(valid))
        return false;
    return invalid >= MaxElementType || !user.IsElementOfType(invalid);
}

// The user must not be null. ApplyUse runs only for a valid user, and false means that either the
// check or the use itself said no.
bool CItemElement::TryUse(CAttributeElement* user)
{
    QV_ASSERT_TEXT(user, "User", lmContent);
    return IsValidUser(*user) && ApplyUse(*user);
}

// Hands the take to the economy services and holds the item's lock meanwhile. Without those
// services it logs and leaves the item where it is.
void CItemElement::TakeLocked(CEngineElement& holder)
{
    CCityEconomyServices* economy = ContentGlobals ? ContentGlobals->GetCityEconomy() : nullptr;
    if (!economy)
    {
        GLog(lmContent, lsSevere, "Item %I64X cannot be taken by %I64X: no city and economy services\n", GetUniqueID(),
             holder.GetUniqueID());
        return;
    }
    Lock();
    economy->ItemTakenBy(*this, holder);
    Unlock();
}

CMapLocatedElement* CItemElement::GetHolder() const
{
    return IsContained() ? ElementCast<CMapLocatedElement>(GetParent()) : nullptr;
}

bool CItemElement::UnnamedQuery109() { return false; }
void CItemElement::UnnamedSlot110(int32_t, int32_t, int32_t) {}
void CItemElement::UnnamedSlot115() {}
void CItemElement::UnnamedSlot116() {}

// Runs in three stages: a repeated take by the present holder only refreshes the tick and owner, a
// picker that is not a unit is refused before anything changes, and otherwise the item leaves its
// old place and enters the picker.
void CItemElement::TakenBy(CMapLocatedElement& picker)
{
    if (GetParent() == &picker && IsContained())
    {
        m_TakenTick = CurrentTick();
        if (GetOwnerPtr() != picker.GetOwnerPtr())
        {
            // The server's word on the holder stands.
            LogRecoverable(lmContent, "Item %I64X taken again by %I64X has another owner; takes the holder's\n",
                           GetUniqueID(), picker.GetUniqueID());
            if (CMapLocatedElement* owner = ElementCast<CMapLocatedElement>(picker.GetOwnerPtr()))
                TakeOwner(*owner);
        }
        return;
    }
    if (!picker.IsElementOfType(c_UnitType))
    {
        LogRecoverable(lmContent, "Item %I64X cannot be taken by %I64X of type %d, not a unit\n", GetUniqueID(),
                       picker.GetUniqueID(), picker.GetType());
        return;
    }
    if (IsContained())
    {
        // Handed over from one holder to the next: out of the old one first.
        CMapLocatedElement* oldHolder = GetHolder();
        // The use must be reversed while the old holder is still known; after Decontain, GetHolder
        // would no longer lead to it.
        if (m_InUse && oldHolder)
            if (CAttributeElement* user = ElementCast<CAttributeElement>(oldHolder))
                ReverseUse(*user);
        (void)Decontain(false, picker.GetPosition(), &picker);
    }
    else if (IsInRevPos() && !picker.IsNeighbor(*this))
    {
        // A server that hands over an item out of reach is believed; the item leaves the map.
        if (CRevPosHT* hash = GetRevPos())
            hash->RemoveElement(*this);
    }
    // The item is out of its old holder by now, so TakeOwner goes through ChangeOwner; this has to
    // happen before ContainElement.
    if (CMapLocatedElement* owner = ElementCast<CMapLocatedElement>(picker.GetOwnerPtr()))
        TakeOwner(*owner);
    const EngineElementTypeMngr* types = Types();
    // Without a type registry the state falls back to 15.
    SetElementState(types ? types->GetDefaultState(GetType()) : static_cast<TElementState>(c_StateOnMap));
    m_TakenTick = CurrentTick();
    picker.ContainElement(*this);
    GLog(lmContent, lsMinor, "(%d)Element %I64X has been taken by element %I64X\n", m_TakenTick, GetUniqueID(),
         picker.GetUniqueID());
}

// Ends a use first, then either kills the item, when the map's state is 15 or lower and the map
// has a real ID, or gives it to the root element and takes it out of its holder.
void CItemElement::DroppedTo()
{
    CMapLocatedElement* holder = GetHolder();
    if (m_InUse)
    {
        if (CAttributeElement* user = ElementCast<CAttributeElement>(holder))
            ReverseUse(*user);
        m_InUse = false;
    }
    // The location is read from the holder while the item is still inside it.
    const CMapLocation where = holder ? holder->GetPosition() : GetPosition();
    CMapLocatedElement* map = where.Map;
    if (map && static_cast<int32_t>(map->GetElementState()) <= c_StateOnMap && map->GetUniqueID() != NullElementID)
    {
        KillSelf();
        return;
    }
    CMapLocatedElement* root = CoreGlobals ? CoreGlobals->GetGlobalRoot() : nullptr;
    // The item is normally still contained at this point, so TakeOwner only changes the stored
    // owner and controller; Decontain follows.
    if (root)
        TakeOwner(*root);
    SetElementState(static_cast<TElementState>(c_StateOnMap));
    if (IsContained())
    {
        // Without a map the item lies nowhere rather than stopping the client.
        if (!map)
            LogRecoverable(lmContent, "Item %I64X dropped by a holder without a map; left at the null location\n",
                           GetUniqueID());
        (void)Decontain(map != nullptr, NULLPOINT, root);
    }
    GLog(lmContent, lsMinor, "(%d)Element %I64X has been dropped to %ld,%ld\n", CurrentTick(), GetUniqueID(),
         GetPosition().x, GetPosition().y);
}

// Two ways to change the owner, chosen by containment, so callers must mind whether they call it
// before or after moving the item.
void CItemElement::TakeOwner(CMapLocatedElement& owner)
{
    if (!IsContained())
    {
        ChangeOwner(owner);
        return;
    }
    // A carried item is no hash entry of its own: only the stored controller changes.
    SetOwner(&owner);
    SetSubTreeController(owner.GetController());
}

bool CItemElement::ApplyUse(CAttributeElement&)
{
    m_InUse = true;
    return true;
}

void CItemElement::ReverseUse(CAttributeElement& user)
{
    m_InUse = false;
    // Remembers who owned the last user, or the null ID if the user has no owner. Instance
    // messages carry this value.
    SetPreviousOwnerID(user.GetOwnerPtr() ? user.GetOwnerPtr()->GetUniqueID() : TUniqueID());
}

void CItemElement::KillSelf()
{
    if (m_InUse)
    {
        // Reversed on its holder first, so the holder keeps no bonus of a dead item.
        LogRecoverable(lmContent, "Item %I64X dies in use; its use is reversed first\n", GetUniqueID());
        if (CAttributeElement* user = ElementCast<CAttributeElement>(GetHolder()))
            ReverseUse(*user);
        m_InUse = false;
    }
    SetElementState(static_cast<TElementState>(c_StateOnMap));
    SetThinkingState(eaitsNotThinking);
    // DecideGraphicType shows only states above 13, so ending in 13 hides the dead item. The
    // graphic update is requested after the state is final.
    SetElementState(static_cast<TElementState>(13));
    AddUpdateGraphicTypeAction();
}

void CItemElement::DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                                     uint8_t& graphicSubtype)
{
    // Both conditions are needed: an invisible item, or one in state 13 or lower, gets the hidden
    // graphic 14/5 whatever its type.
    if (IsVisible() && static_cast<int32_t>(state) > 13)
    {
        graphicType = type;
        graphicSubtype = subType;
        return;
    }
    graphicType = c_HiddenGraphicType;
    graphicSubtype = c_HiddenGraphicSubtype;
}

int32_t CItemElement::RecalculateDesiresFulfilment()
{
    TAIDesires& desires = GetDesires();
    // Writes the first entry only and raises an empty list to one entry; a longer count stays.
    desires.m_Entries[0] = {4, 10.0f};
    desires.m_Count = std::max(desires.m_Count, 1);
    return 0;
}

std::u16string CItemElement::GetName()
{
    return WrapFullName(GetElementName(), GetUniqueID(), GetType(), GetSubType(), 0);
}

std::u16string CItemElement::GetShortName() { return GetName(); }

// Messages.

CMsg* CItemElement::WithBodyLength(CMsg* msg, size_t length)
{
    if (msg && !SetElementMsgLength(*msg, length))
        return FinishElementMsg(msg, false, length);
    return msg;
}

bool CItemElement::WriteItemPrototypeLayer(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!LoadElementMsg(msg, part))
        return false;
    // The item bytes follow the message's base part and the lower layers, whose combined size is
    // the create-prototype offset.
    const size_t at = part.GetSize() + GetCreatePrototypeOffset();
    if (at + c_PrototypeLayerSize > msg.GetMaxDataLen())
    {
        GLog(lmContent, lsSevere, "Create Prototype of %I64X has no room for the item part\n", GetUniqueID());
        return false;
    }
    for (int32_t i = 0; i < c_ItemBytes; ++i)
        msg.GetBody()[at + static_cast<size_t>(i)] = GetCharAttribute(i);
    return true;
}

bool CItemElement::ReadItemPrototypeLayer(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t at = part.GetSize() + GetCreatePrototypeOffset();
    if (at + c_PrototypeLayerSize > msg.GetDataLen())
    {
        LogRecoverable(lmContent, "Create Prototype for %I64X lacks the item part (%d bytes); dropped\n",
                       GetUniqueID(), msg.GetDataLen());
        return false;
    }
    for (int32_t i = 0; i < c_ItemBytes; ++i)
        SetCharAttributeUnchecked(i, msg.GetBody()[at + static_cast<size_t>(i)]);
    // A prototype starts out unused and without a previous owner, whatever the element held
    // before.
    m_InUse = false;
    SetPreviousOwnerID(TUniqueID());
    return true;
}

bool CItemElement::CreatePrototypeMessage(CMsg& msg)
{
    return CAttributeElement::CreatePrototypeMessage(msg) && WriteItemPrototypeLayer(msg);
}

bool CItemElement::InitPrototype(CMsg& msg)
{
    // The whole layer is checked before the lower layers apply theirs.
    TCreatePrototypeBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()) ||
        part.GetSize() + GetCreatePrototypeOffset() + c_PrototypeLayerSize > msg.GetDataLen())
    {
        LogRecoverable(lmContent, "Create Prototype for %I64X lacks the item part (%d bytes); dropped\n",
                       GetUniqueID(), msg.GetDataLen());
        return false;
    }
    return CAttributeElement::InitPrototype(msg) && ReadItemPrototypeLayer(msg);
}

CMsg* CItemElement::BuildCreatePrototypeMsg()
{
    // Derived classes with more prototype bytes override this with a greater length, as the bonus
    // item does.
    return BuildPrototypeMsgOfLength(GetCreatePrototypeOffset() + c_PrototypeLayerSize);
}

CMsg* CItemElement::BuildAdditionalDataMsg()
{
    constexpr size_t c_Length = TAdditionalDataBase::c_BaseElementLength + GetAdditionalDataOfInstanceOffset() + 1;
    return WithBodyLength(CAttributeElement::BuildAdditionalDataMsg(), c_Length);
}

CMsg* CItemElement::BuildUpdateInstanceMsg()
{
    constexpr size_t c_Length = TUpdateInstanceBase::c_BaseElementLength + GetUpdateInstanceOffset() + 1;
    return WithBodyLength(CAttributeElement::BuildUpdateInstanceMsg(), c_Length);
}

CMsg* CItemElement::BuildCreateInstanceMsg()
{
    CMsg* msg = CAttributeElement::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    // The attribute layer has built the message so far; this finds the place for the item's part
    // behind it, and the build is finished as failed if there is none.
    uint8_t* part = GetContentInstanceRoom(*msg, GetCreateInstanceOffset(), c_InstanceLayerSize, "item", GetUniqueID());
    if (!part)
        return FinishElementMsg(msg, false, 0);
    CByteWriter writer(part, c_InstanceLayerSize);
    writer.WriteU32(GetPreviousOwnerID().GetLowPart());
    writer.WriteU32(GetPreviousOwnerID().GetHighPart());
    // The two ID halves fill bytes 0 to 7 and the flags byte 8. The other six bits keep what the
    // buffer holds; an item in use and visible sets 0x03, a hidden one in use 0x01.
    uint8_t flags = static_cast<uint8_t>(part[8] & ~(c_InUseBit | c_VisibleBit));
    flags |= m_InUse ? c_InUseBit : 0;
    flags |= IsVisible() ? c_VisibleBit : 0;
    writer.WriteU8(flags);
    return FinishElementMsg(msg, !writer.Failed(),
                            static_cast<size_t>(part - msg->GetBody()) + c_InstanceLayerSize);
}

bool CItemElement::InitInstance(CMsg& msg)
{
    const uint8_t* part =
        GetContentInstancePart(msg, GetCreateInstanceOffset(), c_InstanceLayerSize, "item", GetUniqueID());
    TCreateInstanceBase base;
    // The item's part is located and the base parsed before the attribute layer applies anything,
    // so a message without the part is refused early.
    if (!part || !ParseElementMsg(msg, base, GetUniqueID()) || !CAttributeElement::InitInstance(msg))
        return false;
    // An instance sent without a name gets a generated one, built from its type, subtype and ID,
    // and is marked as having a default name. It is cut to 23 characters to fit the attribute
    // layer.
    if (!base.HasName())
    {
        CNameGenerator* names = ContentGlobals ? ContentGlobals->GetNameGenerator() : nullptr;
        if (names)
        {
            std::u16string name;
            names->GenerateName(name, GetType(), GetSubType(), GetUniqueID().GetLowPart(),
                                GetUniqueID().GetHighPart());
            if (name.size() > c_MaxGeneratedName)
                name.resize(c_MaxGeneratedName);
            SetElementName(name.c_str());
            SetDefaultName(true);
        }
    }
    CByteReader reader(part, c_InstanceLayerSize);
    uint32_t low = 0;
    uint32_t high = 0;
    uint8_t flags = 0;
    reader.ReadU32(low);
    reader.ReadU32(high);
    reader.ReadU8(flags);
    if (reader.Failed())
        return false;
    SetPreviousOwnerID(TUniqueID::FromParts(low, high));
    m_InUse = (flags & c_InUseBit) != 0;
    // The instance's own flag replaces the visibility that came with the prototype bytes.
    SetVisible((flags & c_VisibleBit) != 0);
    return true;
}

// Copies the four item bytes only; the use flag and previous owner belong to one instance and are
// added by CopyItemInstance.
void CItemElement::CopyItemState(CItemElement& other)
{
    for (int32_t i = 0; i < c_ItemBytes; ++i)
        SetCharAttributeUnchecked(i, other.GetCharAttribute(i));
}

void CItemElement::CopyItemInstance(CItemElement& other)
{
    CopyItemState(other);
    m_InUse = other.m_InUse;
    SetPreviousOwnerID(other.GetPreviousOwnerID());
}

void CItemElement::CopyStateFrom(CMapLocatedElement& other)
{
    other.Lock();
    CAttributeElement::CopyStateFrom(other);
    // An element of an unfitting type still had its attribute layer copied above; only the item
    // bytes are left out.
    if (CItemElement* item = ItemCopySource(*this, other))
        CopyItemState(*item);
    other.Unlock();
}

void CItemElement::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    CAttributeElement::CopyInstanceFrom(other);
    // Unlike CopyStateFrom, this also takes over the use flag without calling ApplyUse, so no
    // holder's attributes change here.
    if (CItemElement* item = ItemCopySource(*this, other))
        CopyItemInstance(*item);
    other.Unlock();
}
