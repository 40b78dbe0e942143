/*
 * Implements an item that changes attributes of its holder while it is in use. The three bonuses
 * sit packed in long attributes 0 to 2 and come from a definition file, a prototype message or
 * another item. Taking the item can lead through TryUse to ApplyUse, which adds the amounts, and
 * ReverseUse subtracts them. A prototype message carries whole bonuses, an instance message only
 * each amount's distance from the prototype, so the prototype must be registered before an
 * instance is read. Both kinds place their bytes behind the item layer's.
 */
#include "rulebook/items/CItem3Bonuses.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr const char* c_BonusSection = "ITEM3BONUSES CLASS PARAMETERS";
// The first char attribute after the item layer's own four, 0 to 3.
constexpr int32_t c_MaxBonusByte = 4;
constexpr int c_UseLogModule = lmContent8;
constexpr uint32_t c_RecordApplied = 6;
constexpr uint32_t c_RecordReversed = 7;
constexpr size_t c_BonusBytes = 2 * CItem3Bonuses::c_Bonuses;
constexpr size_t c_DeltaWordSize = 4;
// Offsets after the attribute element's one byte.
constexpr size_t c_BonusPrototypeAt = CAttributeElement::GetCreatePrototypeOffset() + CItemElement::c_PrototypeLayerSize;
// Starts where the item layer's instance bytes end, so neither layer writes over the other.
constexpr size_t c_DeltaInstanceAt = CAttributeElement::GetCreateInstanceOffset() + CItemElement::c_InstanceLayerSize;

EngineElementTypeMngr* Types()
{
    return CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
}

// Null unless the other element has a bonus layer and also counts as this item's type; the copy
// methods then leave the bonuses as they are.
CItem3Bonuses* BonusCopySource(const CEngineElement& self, CMapLocatedElement& other)
{
    CItem3Bonuses* source = ElementCast<CItem3Bonuses>(&other);
    return source && other.IsElementOfType(self.GetType()) ? source : nullptr;
}
}  // namespace

CItem3Bonuses::CItem3Bonuses(TUniqueID id, bool aiWorld) : CItemElement(id, aiWorld)
{
    // The item layer's constructor has just set its own type, so this line has to come after it.
    SetType(c_ElementType);
    // Selector 255 makes AddBonuses pass over the slot until a file, a message or a copy fills it.
    for (int32_t i = 0; i < c_Bonuses; ++i)
        SetBonus(i, c_NoBonus, 0);
}

CItem3Bonuses::CItem3Bonuses(TElementSnapshot& kept) : CItemElement(kept)
{
    SetType(c_ElementType);
    for (int32_t i = 0; i < c_Bonuses; ++i)
        SetBonus(i, c_NoBonus, 0);
}

CItem3Bonuses::~CItem3Bonuses() = default;

void CItem3Bonuses::SetBonus(int32_t i, uint8_t selector, int8_t value)
{
    // The amount goes through uint8_t so that its sign bits cannot spill over the rest of the
    // word. Selector 5 with amount -2 gives 0xFE05, stored as the short -507.
    const uint16_t word = static_cast<uint16_t>(selector | (static_cast<uint8_t>(value) << 8));
    SetLongAttribute(i, static_cast<int16_t>(word));
}

bool CItem3Bonuses::ReadFromFile(const char* fileName)
{
    if (!CItemElement::ReadFromFile(fileName))
        return false;
    EngineElementTypeMngr* types = Types();
    // The item layer has just read the valid user type. Bonus names are looked up on that type's
    // default element, so they follow the attribute names of the class that may use the item.
    const uint8_t validType = GetValidUser();
    CEngineElement* defaultElement =
        types && validType < MaxElementType ? types->GetDefaultElement(validType) : nullptr;
    QV_ASSERT_TEXT(defaultElement, "ValidUser", lmContent);
    CAttributeElement* validUser = ElementCast<CAttributeElement>(defaultElement);
    QV_ASSERT_TEXT(validUser, "ValidUser->IsElementOfType(eetAttributeElement)", lmContent);
    for (int32_t i = 1; i <= c_Bonuses; ++i)
    {
        char key[16];
        std::snprintf(key, sizeof(key), "Bonus%d", i);
        char text[255] = {};
        (void)GetElementString(c_BonusSection, key, "", text, sizeof(text), fileName, false);
        if (text[0] == '\0')
        {
            // A missing or empty key is allowed and leaves the slot without a bonus. Keys count
            // from 1, slots from 0.
            SetBonus(i - 1, c_NoBonus, 0);
            continue;
        }
        // A text such as Name(7) is scanned from the bracket on, giving 7, and then cut there,
        // leaving Name for the lookup. The scan must come first, because the cut overwrites the
        // bracket.
        char* open = std::strchr(text, '(');
        int value = 0;
        const int scanned = open ? std::sscanf(open, "(%d)", &value) : 0;
        if (open)
            *open = '\0';
        const int32_t selector = validUser->ParseAttributeName(text);
        // 255 marks an empty slot, so a real attribute has to lie in 0 to 254.
        QV_ASSERT_TEXT(selector >= 0 && selector < c_NoBonus, "mbe_Bonuses[i - 1].BonusType!=(BYTE)-1", lmContent);
        QV_ASSERT_TEXT(scanned == 1, "rc == 1", lmContent);
        SetBonus(i - 1, static_cast<uint8_t>(selector), static_cast<int8_t>(value));
    }
    char text[255] = {};
    (void)GetElementString(c_BonusSection, "Max Bonus Modifier", "", text, sizeof(text), fileName, false);
    int modifier = 0;
    QV_ASSERT_TEXT(text[0] != '\0' && std::sscanf(text, "%d", &modifier) == 1, "rc == 1", lmContent);
    // 15 is the largest difference that fits the four bits each bonus gets in the instance
    // message.
    QV_ASSERT_TEXT(modifier <= c_MaxBonusDelta, "bonusValue <= _MAX_ITEM_BONUS_DELTA_", lmContent);
    SetCharAttributeUnchecked(c_MaxBonusByte, static_cast<uint8_t>(modifier));
    return true;
}

// The item layer does the taking and may refuse it, so the bonuses are applied only after checking
// that the picker really holds the item.
void CItem3Bonuses::TakenBy(CMapLocatedElement& picker)
{
    const bool wasUsed = IsUsed();
    CItemElement::TakenBy(picker);
    // A repeated take by the holder would apply the bonuses twice against one reverse.
    if (!wasUsed && IsContained() && GetParent() == &picker)
        if (CAttributeElement* user = ElementCast<CAttributeElement>(&picker))
            (void)TryUse(user);
}

// Sign 1 adds the amounts and -1 takes them off. Selectors below c_FirstCharCombinedIndex name
// short attributes and those from there on char attributes; 255 and places past the last char
// attribute are skipped.
void CItem3Bonuses::AddBonuses(CAttributeElement& user, int32_t sign)
{
    for (int32_t i = 0; i < c_Bonuses; ++i)
    {
        const uint8_t selector = GetBonusSelector(i);
        const int32_t amount = sign * GetBonusValue(i);
        // A bonus, as an effect's: the attribute element's add, which every short takes (the
        // fighting classes' own add takes life and sun power only).
        if (selector < c_FirstCharCombinedIndex)
            user.CAttributeElement::AddToShortAttribute(selector, amount);
        else if (selector != c_NoBonus && selector - c_FirstCharCombinedIndex < NUM_OF_CHAR_ATTRIBUTE)
        {
            // The server may have moved the byte since the bonus was applied: the sum stays a byte.
            const int32_t place = selector - c_FirstCharCombinedIndex;
            const int32_t now = user.GetCharAttribute(place);
            // Only the part that fits is added: a byte at 250 with an amount of 10 clamps to 255
            // and gets 5, and a byte at 3 with -10 clamps to 0 and gets -3.
            user.AddToCharAttributeChecked(place, std::clamp(now + amount, 0, 255) - now);
        }
    }
}

bool CItem3Bonuses::ApplyUse(CAttributeElement& user)
{
    GLogRecord(c_UseLogModule, lsDebug, c_RecordApplied, GetUniqueID().Get64(), user.GetUniqueID().Get64());
    // Stands in for the item layer's ApplyUse, which is not called here, so the item has to be
    // marked as used in this method.
    SetUsed(true);
    AddBonuses(user, 1);
    return true;
}

void CItem3Bonuses::ReverseUse(CAttributeElement& user)
{
    // The item layer ends the use and records the user's owner as the previous owner before the
    // amounts come off.
    CItemElement::ReverseUse(user);
    AddBonuses(user, -1);
    GLogRecord(c_UseLogModule, lsDebug, c_RecordReversed, GetUniqueID().Get64(), user.GetUniqueID().Get64());
}

std::u16string CItem3Bonuses::GetName()
{
    DMMIHandlerInterface* mmi = CoreGlobals ? CoreGlobals->GetMMIController() : nullptr;
    CResManager* resources = mmi ? mmi->GetResManager() : nullptr;
    std::u16string name = resources ? resources->GetName(GetType(), GetSubType(), 0) : std::u16string();
    // Amounts of 3 and 2 with one empty slot append " (+3 +2 )"; an item without bonuses gets "
    // ()".
    name += u" (";
    for (int32_t i = 0; i < c_Bonuses; ++i)
        if (GetBonusSelector(i) != c_NoBonus)
            name += StrPrintfW(u"+%d ", static_cast<int32_t>(GetBonusValue(i)));
    name += u")";
    return name;
}

void CItem3Bonuses::UnnamedSlot110(int32_t, int32_t, int32_t)
{
    // Only the server rolls bonuses.
    QV_ASSERT_TEXT(false, "the client never randomises item bonuses", lmContent);
}

int32_t CItem3Bonuses::RecalculateDesiresFulfilment()
{
    TAIDesires& desires = GetDesires();
    float weight = 0.0f;
    for (int32_t i = 0; i < c_Bonuses; ++i)
        weight += static_cast<float>(GetBonusValue(i));
    // Replaces the entry {4, 10} that the item layer's version would write, with the sum of the
    // amounts as weight: 3, 2 and 0 give 5. A count already above 1 is kept.
    desires.m_Entries[0] = {6, weight};
    desires.m_Count = std::max(desires.m_Count, 1);
    return 0;
}

bool CItem3Bonuses::CreatePrototypeMessage(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!CItemElement::CreatePrototypeMessage(msg) || !LoadElementMsg(msg, part))
        return false;
    const size_t at = part.GetSize() + c_BonusPrototypeAt;
    // Writing is checked against the buffer's capacity, while InitPrototype checks the length
    // actually received.
    if (at + c_BonusBytes > msg.GetMaxDataLen())
    {
        GLog(lmContent, lsSevere, "Create Prototype of %I64X has no room for the bonus part\n", GetUniqueID());
        return false;
    }
    // Three pairs of selector and amount, six bytes in all. The amount travels as a raw byte and
    // InitPrototype casts it back to signed.
    for (int32_t i = 0; i < c_Bonuses; ++i)
    {
        msg.GetBody()[at + 2 * i] = GetBonusSelector(i);
        msg.GetBody()[at + 2 * i + 1] = static_cast<uint8_t>(GetBonusValue(i));
    }
    return true;
}

bool CItem3Bonuses::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    // The full length is checked before the item layer applies its part, so a message that is too
    // short changes nothing on this element.
    if (!ParseElementMsg(msg, part, GetUniqueID()) || part.GetSize() + c_BonusPrototypeAt + c_BonusBytes > msg.GetDataLen())
    {
        LogRecoverable(lmContent, "Create Prototype for %I64X lacks the bonus part (%d bytes); dropped\n",
                       GetUniqueID(), msg.GetDataLen());
        return false;
    }
    if (!CItemElement::InitPrototype(msg))
        return false;
    const uint8_t* at = msg.GetBody() + part.GetSize() + c_BonusPrototypeAt;
    for (int32_t i = 0; i < c_Bonuses; ++i)
        SetBonus(i, at[2 * i], static_cast<int8_t>(at[2 * i + 1]));
    return true;
}

CMsg* CItem3Bonuses::BuildCreatePrototypeMsg()
{
    return BuildPrototypeMsgOfLength(c_BonusPrototypeAt + c_BonusBytes);
}

CMsg* CItem3Bonuses::BuildAdditionalDataMsg()
{
    // The item layer first sets a length of one byte past the offset; this then sets the length to
    // two bytes past it.
    constexpr size_t c_Length = TAdditionalDataBase::c_BaseElementLength + GetAdditionalDataOfInstanceOffset() + 2;
    return WithBodyLength(CItemElement::BuildAdditionalDataMsg(), c_Length);
}

CMsg* CItem3Bonuses::BuildUpdateInstanceMsg()
{
    constexpr size_t c_Length = TUpdateInstanceBase::c_BaseElementLength + GetUpdateInstanceOffset() + 2;
    return WithBodyLength(CItemElement::BuildUpdateInstanceMsg(), c_Length);
}

CMsg* CItem3Bonuses::BuildCreateInstanceMsg()
{
    CMsg* msg = CItemElement::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    uint8_t* part = GetContentInstanceRoom(*msg, c_DeltaInstanceAt, c_DeltaWordSize, "bonus", GetUniqueID());
    if (!part)
        return FinishElementMsg(msg, false, 0);
    // The prototype is the base for the differences; if there is none, the word stays 0 and the
    // message is still sent.
    const EngineElementTypeMngr* types = Types();
    CItem3Bonuses* prototype =
        types ? ElementCast<CItem3Bonuses>(types->GetPrototype(GetType(), GetSubType())) : nullptr;
    uint32_t word = 0;
    for (int32_t i = 0; prototype && i < c_Bonuses; ++i)
    {
        const int32_t delta = GetBonusValue(i) - prototype->GetBonusValue(i);
        // Four bits hold 0 to 15; the server's widest roll fits.
        if (delta < 0 || delta > c_MaxBonusDelta)
            GLog(lmContent, lsSevere, "Item %I64X bonus %d lies %d from its prototype's; sent clamped\n",
                 GetUniqueID(), i, delta);
        // Bonus i takes bits 4i to 4i+3. With a prototype amount of 5 and an own amount of 8 in
        // slot 1, the difference 3 is stored as 0x30.
        word |= static_cast<uint32_t>(std::clamp(delta, 0, c_MaxBonusDelta)) << (4 * i);
    }
    CByteWriter writer(part, c_DeltaWordSize);
    writer.WriteU32(word);
    return FinishElementMsg(msg, !writer.Failed(), static_cast<size_t>(part - msg->GetBody()) + c_DeltaWordSize);
}

bool CItem3Bonuses::InitInstance(CMsg& msg)
{
    const uint8_t* part = GetContentInstancePart(msg, c_DeltaInstanceAt, c_DeltaWordSize, "bonus", GetUniqueID());
    if (!part)
        return false;
    const EngineElementTypeMngr* types = Types();
    // The type check and the prototype lookup come before the item layer's InitInstance, so a
    // refusal here leaves the element untouched.
    if (!types || !types->CheckMessageTypes(GetType(), GetSubType(), "item bonus Create Instance"))
        return false;
    CItem3Bonuses* prototype = ElementCast<CItem3Bonuses>(types->GetPrototype(GetType(), GetSubType()));
    if (!prototype)
    {
        LogRecoverable(lmContent, "Item %I64X of subtype %d has no bonus prototype; dropped\n", GetUniqueID(),
                       GetSubType());
        return false;
    }
    if (!CItemElement::InitInstance(msg))
        return false;
    CByteReader reader(part, c_DeltaWordSize);
    uint32_t word = 0;
    reader.ReadU32(word);
    for (int32_t i = 0; i < c_Bonuses; ++i)
    {
        // The reverse of BuildCreateInstanceMsg: a word of 0x0321 holds the differences 1, 2 and
        // 3, so prototype amounts of 2, 2 and 2 become 3, 4 and 5. The selectors come from the
        // prototype alone.
        const int32_t delta = static_cast<int32_t>((word >> (4 * i)) & 0x0F);
        SetBonus(i, prototype->GetBonusSelector(i), static_cast<int8_t>(prototype->GetBonusValue(i) + delta));
    }
    return !reader.Failed();
}

// Serves both state and instance copies, since the amounts of an instance can differ from its
// prototype's and have to go along either way.
void CItem3Bonuses::CopyBonuses(CItem3Bonuses& other)
{
    for (int32_t i = 0; i < c_Bonuses; ++i)
        SetBonus(i, other.GetBonusSelector(i), other.GetBonusValue(i));
    SetCharAttributeUnchecked(c_MaxBonusByte, other.GetCharAttribute(c_MaxBonusByte));
}

void CItem3Bonuses::CopyStateFrom(CMapLocatedElement& other)
{
    // The item layer's copy locks the same element again inside this pair, so the locks nest and
    // each needs its own unlock.
    other.Lock();
    CItemElement::CopyStateFrom(other);
    if (CItem3Bonuses* item = BonusCopySource(*this, other))
        CopyBonuses(*item);
    other.Unlock();
}

void CItem3Bonuses::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    CItemElement::CopyInstanceFrom(other);
    if (CItem3Bonuses* item = BonusCopySource(*this, other))
        CopyBonuses(*item);
    other.Unlock();
}
