/*
 * Loads, sends, receives and copies the data a unit adds to CFightingElement: byte attributes 17
 * to 48, the two sunpower shorts, colour affinity and the commanded item id. Values start from the
 * class file or a prototype message, and instance and update messages then carry the parts that
 * differ between single units. The message methods let the lower layer do its share and put the
 * unit part at a fixed place behind it, so each writer and its reader must keep the same order and
 * sizes. The tables filled by ReadConstantsFromFile are static and shared by all units.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/skills/SkillTypes.h"
#include "rulebook/unit/CUnitElement.h"
#include "wirebus/CMsg.h"
#include "bedrock/messages/MsgReaders.h"

namespace
{
constexpr const char* c_UnitSection = "UNIT CLASS PARAMETERS";
constexpr const char* c_ConstantsSection = "UNIT CLASS CONSTANTS";
constexpr const char* c_ContentStrings = "Strings/ContentStrings.dat";
constexpr int32_t c_MaxSkillStrength = 15;
constexpr int32_t c_DefaultTraitScore = 10;

// Byte attributes 17-48 and shorts 6-7 travel and copy as one block.
constexpr int32_t c_FirstLayerChar = 17;
constexpr int32_t c_LastLayerChar = 48;
constexpr int32_t c_MaxSunpowerShort = 6;
constexpr int32_t c_SunpowerShort = 7;

// Create Prototype: behind the fighting layer (33 bytes after the base part).
constexpr size_t c_PrototypeLayerStart = 33;
// Attributes 17 to 48 are 32 bytes, and two shorts add 4, which makes 36.
constexpr size_t c_PrototypeLayerSize = 36;
// Create Instance: sun power, colour affinity, the four effect slots.
constexpr size_t c_InstanceOffset = ContentMsgLayout::c_FightingInstanceOffset + ContentMsgLayout::c_FightingInstanceSize;
// Two bytes of sunpower, one of colour and three for each of the four effect slots: 2 + 1 + 12 =
// 15.
constexpr size_t c_InstanceSize = 15;
constexpr size_t c_EffectBytes = 3 * CUnitElement::UE_MAX_EFFECTS;
// Update Instance: command item id, prepared skill, cooldown; one more byte counted.
constexpr size_t c_UpdateLayerStart = 36;
// Two 4-byte id halves and two single bytes make 10. The part ends at 36 + 10 = 46, and the
// counted extra byte gives the length of 47.
constexpr size_t c_UpdateLayerSize = 10;
constexpr size_t c_UpdateLength = 47;
constexpr size_t c_AdditionalLength = 17;

// Cuts spaces and tabs from both ends. A text of blanks only is already empty after the loop, and
// the npos case then erases nothing.
void Trim(std::string& text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    const size_t first = text.find_first_not_of(" \t");
    text.erase(0, first == std::string::npos ? text.size() : first);
}
}  // namespace

int32_t CUnitElement::s_MaxItems = 0;
uint8_t CUnitElement::s_RacialTraitCommandBonusTable[MAX_RACIAL_TRAIT + 1] = {};

namespace
{
// Runs during static initialisation, so the bonus table holds its default values even before a
// constants file is read. The bool exists only to trigger the loop.
const bool c_CommandBonusFilled = [] {
    for (int32_t v = 0; v <= CUnitElement::MAX_RACIAL_TRAIT; ++v)
        CUnitElement::s_RacialTraitCommandBonusTable[v] = static_cast<uint8_t>(CUnitElement::DefaultCommandBonus(v));
    return true;
}();
}  // namespace

// Attack, defense and vulnerability are held within the byte range by AddCharWithin. Places above
// 48 are ignored, and the rest go to the fighting layer.
void CUnitElement::AddToCharAttributeChecked(int32_t place, int32_t amount)
{
    constexpr int32_t c_Attack = 8, c_Defense = 10, c_Vulnerability = 11, c_LastUnitChar = 48;
    if (place == c_Attack || place == c_Defense || place == c_Vulnerability)
    {
        AddCharWithin(place, amount);
        return;
    }
    if (place > c_LastUnitChar)
        return;
    CFightingElement::AddToCharAttributeChecked(place, amount);
}

void CUnitElement::AddCharWithin(int32_t place, int32_t amount)
{
    const int32_t now = GetCharAttribute(place);
    // Passes on only the part of the change that fits. At 250, adding 20 becomes 255 - 250 = 5; at
    // 3, taking away 10 becomes -3. The call goes straight to CAttributeElement and so bypasses
    // the fighting layer's own check.
    CAttributeElement::AddToCharAttributeChecked(place, std::clamp(now + amount, 0, 255) - now);
}

void CUnitElement::AddToShortAttribute(uint8_t place, int32_t amount)
{
    // Changes to current sunpower have to go through AddSunpower; the other shorts, maximum
    // sunpower included, take the lower layer's path.
    if (place == c_SunpowerShort)
    {
        AddSunpower(amount);
        return;
    }
    CFightingElement::AddToShortAttribute(place, amount);
}

// Fails only when the fighting layer fails. After that, unit values are set one by one, and a
// skill entry that cannot be parsed is skipped without failing the load.
bool CUnitElement::ReadFromFile(const char* fileName)
{
    if (!CFightingElement::ReadFromFile(fileName))
        return false;
    char text[259] = {};
    (void)GetElementString(c_UnitSection, "Color", "", text, sizeof(text), fileName, false);
    int colour = 0;
    QV_ASSERT_TEXT(std::sscanf(text, "%d", &colour) == 1, "rc == 1", lmContent);
    SetColorAffinity(static_cast<uint8_t>(colour));
    (void)GetElementString(c_UnitSection, "Control Difficulty", "10", text, sizeof(text), fileName, false);
    int difficulty = 0;
    QV_ASSERT_TEXT(std::sscanf(text, "%d", &difficulty) == 1, "rc == 1", lmContent);
    SetCharAttributeUnchecked(18, static_cast<uint8_t>(difficulty));
    (void)GetElementString(c_UnitSection, "Sunpower", "", text, sizeof(text), fileName, false);
    int sunpower = 0;
    // Sunpower is optional: with no number in the file, both shorts keep what they had.
    if (text[0] != '\0' && std::sscanf(text, "%d", &sunpower) == 1)
    {
        // Held to the range of a 16-bit short, so 40000 becomes 32767 and a negative number
        // becomes 0. The same value sets both the maximum and the current amount.
        const int16_t kept = static_cast<int16_t>(std::clamp(sunpower, 0, 32767));
        SetMaxSunpower(kept);
        SetSunpower(kept);
    }

    // Parsed skills fill the slots from 0, so gaps between the keys close up.
    int32_t count = 0;
    // One bit per filled slot, set when the skill there has the sfAutoCast flag.
    uint32_t automatic = 0;
    for (int32_t key = 0; key < UE_MAX_SKILLS; ++key)
    {
        // Clearing slot by slot inside the loop cannot wipe a parsed skill, because count never
        // exceeds key: the filled slots all lie below the one being cleared.
        SetCharAttributeUnchecked(c_FirstSkillAttribute + 2 * key, 0);
        SetCharAttributeUnchecked(c_FirstSkillAttribute + 2 * key + 1, 0);
        const std::string name = StrPrintf("Skill%d", key);
        (void)GetElementString(c_UnitSection, name.c_str(), "", text, sizeof(text), fileName, false);
        // An entry has the form name(level). "Heal (3)" gives the name "Heal" after trimming and
        // the level 3; an entry without a bracket is skipped.
        const char* open = std::strchr(text, '(');
        if (!open)
            continue;
        std::string skillName(text, static_cast<size_t>(open - text));
        Trim(skillName);
        const uint8_t index = s_SkillSystem ? s_SkillSystem->GetSkillIndexByName(skillName.c_str()) : 0;
        QV_ASSERT_TEXT(index != 0, "skillIndex != _ERROR_SKILL_INDEX_", lmContent);
        int level = 0;
        // Without a number after the bracket, count stays as it is and the next good entry takes
        // this slot.
        if (std::sscanf(open, "(%d)", &level) != 1)
            continue;
        SetCharAttributeUnchecked(c_FirstSkillAttribute + 2 * count, index);
        SetCharAttributeUnchecked(c_FirstSkillAttribute + 2 * count + 1, static_cast<uint8_t>(level));
        const CSkill* skill = s_SkillSystem->GetSkill(index);
        // The bit follows the packed slot, not the key number. If only Skill0 and Skill2 are
        // present, Skill2 lands in slot 1 and sets bit 1.
        if (skill && (skill->GetFlags() & sfAutoCast))
            automatic |= 1u << count;
        ++count;
    }
    SetCharAttributeUnchecked(c_NumSkillsAttribute, static_cast<uint8_t>(count));
    const uint32_t word = GetFormationWord();
    // The low four bits can only be switched off here: one stays set if it was set before and the
    // skill in that slot casts automatically. A low part of 0xF with automatic 0x5 leaves 0x5. The
    // higher bits are kept.
    SetFormationWord((word & ~0xFu) | (word & automatic & 0xFu));
    SetCharAttributeUnchecked(17, 0);
    for (int32_t trait = 0; trait < 7; ++trait)
        SetCharAttributeUnchecked(c_FirstTraitAttribute + trait, c_DefaultTraitScore);
    // Each effect slot takes three bytes, and a freshly loaded class starts with all of them
    // empty.
    for (int32_t i = 0; i < 3 * UE_MAX_EFFECTS; ++i)
        SetCharAttributeUnchecked(c_FirstEffectAttribute + i, 0);
    SetCharAttributeUnchecked(c_PreparedSkillAttribute, 0);
    SetCooldown(0);
    return true;
}

bool CUnitElement::ReadConstantsFromFile(const char* fileName)
{
    // The classes below keep the unit's tables; their files hold only the lower layers' keys.
    if (GetType() != c_ElementType)
        return CFightingElement::ReadConstantsFromFile(fileName);
    if (!CFightingElement::ReadConstantsFromFile(fileName))
        return false;
    char text[255] = {};
    (void)GetElementString(c_ConstantsSection, "Max Items", "", text, sizeof(text), fileName, false);
    int items = 0;
    QV_ASSERT_TEXT(std::sscanf(text, "%d", &items) == 1, "rc == 1", lmContent);
    s_MaxItems = items;

    // Builds the colour table by rule instead of reading it: 4 for a colour against itself, 0
    // against the one three places on, 2 otherwise. Row 1 thus has 4 in column 1 and 0 in column
    // 4, and row 4 has its 0 in column 1.
    for (auto& row : s_SunPowerRegenerationMatix)
        std::fill(std::begin(row), std::end(row), 2);
    for (int32_t row = 0; row < 6; ++row)
    {
        s_SunPowerRegenerationMatix[row][row] = 4;
        s_SunPowerRegenerationMatix[row][(row + 3) % 6] = 0;
    }

    // Each trait score is its own key, written as a decimal number, in three sections. The Default
    // functions supply the value to fall back on for each score.
    for (int32_t v = 0; v <= MAX_RACIAL_TRAIT; ++v)
    {
        const std::string key = StrPrintf("%d", v);
        s_RacialTraitCommandBonusTable[v] = static_cast<uint8_t>(
            GetElementInt("Racial Trait Command Bonus", key.c_str(), DefaultCommandBonus(v), fileName, false));
        s_RacialTraitEffectTable[v] =
            GetElementInt("Racial Trait Effect", key.c_str(), DefaultTraitEffect(v), fileName, false);
        s_RacialTraitMaxESL[v] = static_cast<uint8_t>(
            GetElementInt("Racial Trait Max ESL", key.c_str(), DefaultMaxESL(v), fileName, false));
        // Keeps the table within the highest skill strength of 15.
        QV_ASSERT_TEXT(s_RacialTraitMaxESL[v] <= c_MaxSkillStrength, "s_RacialTraitMaxESL[i]<=_MAX_SKILL_STRENGTH_",
                       lmContent);
    }
    return true;
}

// The base part has to be loaded back from the message to learn its size, since the unit part
// starts 33 bytes behind it. Room is checked before anything is written there.
bool CUnitElement::CreatePrototypeMessage(CMsg& msg)
{
    if (!CFightingElement::CreatePrototypeMessage(msg))
        return false;
    TCreatePrototypeBase part;
    if (!LoadElementMsg(msg, part))
        return false;
    const size_t at = part.GetSize() + c_PrototypeLayerStart;
    if (at + c_PrototypeLayerSize > msg.GetMaxDataLen())
    {
        GLog(lmContent3, lsSevere, "Create Prototype of %I64X has no room for the unit part\n", GetUniqueID());
        return false;
    }
    CByteWriter writer(msg.GetBody() + at, c_PrototypeLayerSize);
    // InitPrototype reads the bytes in this same order, followed by the maximum and then the
    // current sunpower.
    for (int32_t place = c_FirstLayerChar; place <= c_LastLayerChar; ++place)
        writer.WriteU8(GetCharAttribute(place));
    writer.WriteI16(GetMaxSunpower());
    writer.WriteI16(GetSunpower());
    return !writer.Failed();
}

CMsg* CUnitElement::BuildCreatePrototypeMsg()
{
    // The unit part ends at 33 + 36 = 69 bytes behind the base part; the spare is added on top.
    return BuildPrototypeMsgOfLength(c_PrototypeLayerStart + c_PrototypeLayerSize + GetUnitPrototypeSpare());
}

bool CUnitElement::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t at = part.GetSize() + c_PrototypeLayerStart;
    // The length is tested before the lower layer runs, so a message too short for the unit part
    // is refused with the element unchanged. It also lets the reads below ignore their results.
    if (!BodyHolds(msg, at + c_PrototypeLayerSize, lmContent3, GetUniqueID(), "Create Prototype", "unit") ||
        !CFightingElement::InitPrototype(msg))
        return false;
    CByteReader reader(msg.GetBody() + at, c_PrototypeLayerSize);
    for (int32_t place = c_FirstLayerChar; place <= c_LastLayerChar; ++place)
    {
        uint8_t value = 0;
        (void)reader.ReadU8(value);
        SetCharAttributeUnchecked(place, value);
    }
    int16_t most = 0, current = 0;
    (void)reader.ReadI16(most);
    (void)reader.ReadI16(current);
    SetMaxSunpower(most);
    SetSunpower(current);
    return true;
}

bool CUnitElement::FillCreateInstanceMessage(CMsg& msg)
{
    uint8_t* part = GetContentInstanceRoom(msg, c_InstanceOffset, c_InstanceSize + GetUnitInstanceSpare(), "unit",
                                           GetUniqueID());
    if (!part)
        return false;
    CByteWriter writer(part, c_InstanceSize);
    // The field is unsigned, so a negative amount is sent as 0; -1 would otherwise go out as
    // 65535.
    writer.WriteU16(static_cast<uint16_t>(std::max<int16_t>(GetSunpower(), 0)));
    writer.WriteU8(GetColorAffinity());
    for (size_t i = 0; i < c_EffectBytes; ++i)
        writer.WriteU8(GetCharAttribute(c_FirstEffectAttribute + static_cast<int32_t>(i)));
    // The final length counts the spare bytes, although only the first 15 bytes of the part are
    // written here.
    const size_t end = static_cast<size_t>(part - msg.GetBody()) + c_InstanceSize + GetUnitInstanceSpare();
    return !writer.Failed() && SetElementMsgLength(msg, end);
}

CMsg* CUnitElement::BuildCreateInstanceMsg()
{
    CMsg* msg = CFightingElement::BuildCreateInstanceMsg();
    // A message whose unit part could not be filled is handed to FinishElementMsg as failed and
    // not returned as it stands.
    if (msg && !FillCreateInstanceMessage(*msg))
        return FinishElementMsg(msg, false, 0);
    return msg;
}

bool CUnitElement::ApplyCreateInstanceMessage(CMsg& msg)
{
    // Checked whole before the lower layers change the element.
    const uint8_t* part = GetContentInstancePart(msg, c_InstanceOffset, c_InstanceSize, "unit", GetUniqueID());
    if (!part || !CFightingElement::ApplyCreateInstanceMessage(msg))
        return false;
    CByteReader reader(part, c_InstanceSize);
    uint16_t sunpower = 0;
    uint8_t colour = 0;
    (void)reader.ReadU16(sunpower);
    (void)reader.ReadU8(colour);
    // Brings the unsigned field back into the range of a signed short. A received 40000 is stored
    // as 32767 and not as a negative number.
    SetSunpower(static_cast<int16_t>(std::min<uint16_t>(sunpower, 32767)));
    SetColorAffinity(colour);
    for (size_t i = 0; i < c_EffectBytes; ++i)
    {
        uint8_t value = 0;
        (void)reader.ReadU8(value);
        SetCharAttributeUnchecked(c_FirstEffectAttribute + static_cast<int32_t>(i), value);
    }
    return true;
}

bool CUnitElement::InitInstance(CMsg& msg)
{
    return ApplyCreateInstanceMessage(msg);
}

// The lower layer builds the message first; the unit part then goes to bytes 36 to 45. The full
// length, spare included, is compared with the message's capacity before writing.
CMsg* CUnitElement::BuildUpdateInstanceMsg()
{
    CMsg* msg = CFightingElement::BuildUpdateInstanceMsg();
    if (!msg)
        return nullptr;
    const size_t length = c_UpdateLength + GetUnitInstanceSpare();
    if (length > msg->GetMaxDataLen())
        return FinishElementMsg(msg, false, length);
    CByteWriter writer(msg->GetBody() + c_UpdateLayerStart, c_UpdateLayerSize);
    writer.WriteU32(m_CommandItemID.GetLowPart());
    writer.WriteU32(m_CommandItemID.GetHighPart());
    writer.WriteU8(GetPreparedSkill());
    writer.WriteU8(GetCooldown());
    return FinishElementMsg(msg, !writer.Failed(), length);
}

bool CUnitElement::UpdateInstance(CMsg& msg)
{
    // Asks for 36 + 10 = 46 bytes, one fewer than the sender counts, because the extra byte is not
    // read. As in InitPrototype, a short message is refused before the lower layer runs.
    if (!BodyHolds(msg, c_UpdateLayerStart + c_UpdateLayerSize, lmContent3, GetUniqueID(), "Update Instance", "unit") ||
        !CFightingElement::UpdateInstance(msg))
        return false;
    CByteReader reader(msg.GetBody() + c_UpdateLayerStart, c_UpdateLayerSize);
    uint32_t low = 0, high = 0;
    uint8_t prepared = 0, cooldown = 0;
    (void)reader.ReadU32(low);
    (void)reader.ReadU32(high);
    (void)reader.ReadU8(prepared);
    (void)reader.ReadU8(cooldown);
    // The high half travels as 32 bits, but only its lowest byte goes into the id.
    m_CommandItemID = TUniqueID::FromParts(low, static_cast<uint8_t>(high));
    SetCharAttributeUnchecked(c_PreparedSkillAttribute, prepared);
    SetCooldown(cooldown);
    return true;
}

CMsg* CUnitElement::BuildAdditionalDataMsg()
{
    CMsg* msg = CFightingElement::BuildAdditionalDataMsg();
    // The null case is passed along as a failure flag, so no separate branch is needed.
    return FinishElementMsg(msg, msg != nullptr, c_AdditionalLength + GetUnitInstanceSpare());
}

// Copies the whole 17 to 48 block, which includes skills, traits, effects and cooldown. The
// commanded item is left alone; CopyInstanceFields is the one that takes it over.
void CUnitElement::CopyStateFields(CUnitElement& other)
{
    CFightingElement::CopyStateFields(other);
    for (int32_t place = c_FirstLayerChar; place <= c_LastLayerChar; ++place)
        SetCharAttributeUnchecked(place, other.GetCharAttribute(place));
    // Stored directly, so the pair arrives exactly as the other unit holds it.
    StoreShortAttribute(c_MaxSunpowerShort, other.GetShortAttribute(c_MaxSunpowerShort));
    StoreShortAttribute(c_SunpowerShort, other.GetShortAttribute(c_SunpowerShort));
}

void CUnitElement::CopyInstanceFields(CUnitElement& other)
{
    CFightingElement::CopyInstanceFields(other);
    for (int32_t place = c_FirstLayerChar; place <= c_LastLayerChar; ++place)
        SetCharAttributeUnchecked(place, other.GetCharAttribute(place));
    StoreShortAttribute(c_MaxSunpowerShort, other.GetShortAttribute(c_MaxSunpowerShort));
    StoreShortAttribute(c_SunpowerShort, other.GetShortAttribute(c_SunpowerShort));
    m_CommandItemID = other.m_CommandItemID;
}

void CUnitElement::CopyStateFrom(CMapLocatedElement& other)
{
    // The source stays locked during the whole copy. When ContentCopySource yields no unit to copy
    // from, only the fighting layer's copy runs; both paths reach the unlock.
    other.Lock();
    if (CUnitElement* unit = ContentCopySource<CUnitElement>(*this, other))
        CopyStateFields(*unit);
    else
        CFightingElement::CopyStateFrom(other);
    other.Unlock();
}

void CUnitElement::CopyInstanceFrom(CMapLocatedElement& other)
{
    // Same locking and fallback as CopyStateFrom, but the unit path also brings the commanded item
    // id.
    other.Lock();
    if (CUnitElement* unit = ContentCopySource<CUnitElement>(*this, other))
        CopyInstanceFields(*unit);
    else
        CFightingElement::CopyInstanceFrom(other);
    other.Unlock();
}

// Kind 0 looks up a ready text by type and subtype name. Kind 1 builds a list of values, one line
// each, in the order of the array. Other kinds, or a missing CoreGlobals, give the error text.
std::u16string CUnitElement::GetDescription(int32_t kind)
{
    if (!CoreGlobals)
        return u"<ERROR>";
    if (kind == 0)
        return CoreGlobals->GetStringFromStringTable((GetTypeName() + " DESCRIPTIONS").c_str(),
                                                     GetSubTypeName().c_str(), nullptr, c_ContentStrings);
    if (kind != 1)
        return u"<ERROR>";
    const struct
    {
        const char* m_Key;
        int32_t m_Value;
    } lines[] = {
        {"Rank", GetRank()},
        {"Speed", GetBaseMovementPoints()},
        {"Attack", GetAttack()},
        {"Range", GetAttackRange()},
        {"Radius", GetAttackRadius()},
        {"Damage", GetAttackDamage()},
        {"Defense", GetDefense()},
        {"Life", GetLife()},
    };
    std::u16string text;
    for (const auto& line : lines)
    {
        // The string table supplies the format and exactly one int32_t is passed to it, so each
        // entry may hold no more than one matching integer conversion.
        const std::u16string format =
            CoreGlobals->GetStringFromStringTable("UNIT DESCRIPTION", line.m_Key, nullptr, c_ContentStrings);
        char16_t buffer[256] = {};
        (void)SNPrintfW(buffer, 255, format.c_str(), line.m_Value);
        text += buffer;
        text += u'\n';
    }
    return text;
}

// Appends after the rows of the lower layer: count is both the next free index and the running
// total, and the caller's table must have capacity entries.
void CUnitElement::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    CFightingElement::GetMetaData(table, count, capacity);
    struct TRow
    {
        std::string m_Label;
        std::string m_Key;
        int32_t m_Kind;
        // Tells which attribute array m_Index refers to: the rows here use 3 for byte attributes
        // and 5 for shorts.
        int32_t m_Storage;
        int32_t m_Index;
        int32_t m_Maximum;
    };
    std::vector<TRow> rows = {
        {"Color Affinity", "Color", 2, 3, 13, 0},
        {"Attack Color", "", 2, 3, 9, 0},
        {"Control Difficulty", "Control Difficulty", 2, 3, 18, 0},
        {"Max Sunpower", "Sunpower", 2, 5, c_MaxSunpowerShort, 0},
        {"Sunpower", "", 2, 5, c_SunpowerShort, 0},
        {"Command Bonus Value", "", 2, 3, 17, 0},
    };
    // The order matters, because the name at position k labels the byte attribute
    // c_FirstTraitAttribute + k.
    static constexpr const char* c_Races[7] = {"Konkrateeka", "Chiki-Kah", "Olligar", "Ealthai",
                                               "Nee", "Groguan", "Kablaz"};
    for (int32_t k = 0; k < 7; ++k)
        rows.push_back({std::string("Racial Trait ") + c_Races[k], "", 2, 3, c_FirstTraitAttribute + k, 0});
    rows.push_back({"Skill Cooldown", "", 2, 3, c_CooldownAttribute, 0});
    rows.push_back({"Number of Skills", "", 4, 3, c_NumSkillsAttribute, UE_MAX_SKILLS});
    // Each skill takes two neighbouring bytes, index first and strength second, so skill 2 sits at
    // offsets 4 and 5 from the first skill attribute.
    for (int32_t i = 0; i < UE_MAX_SKILLS; ++i)
    {
        rows.push_back({StrPrintf("Skill Index%d", i), StrPrintf("Skill%d", i), 1, 3, c_FirstSkillAttribute + 2 * i, 0});
        rows.push_back({StrPrintf("Skill Strength%d", i), "", 4, 3, c_FirstSkillAttribute + 2 * i + 1, 3});
    }
    for (const TRow& row : rows)
    {
        // A full table ends the listing quietly; count then equals the rows actually stored.
        if (count >= capacity)
            return;
        TMetaData& out = table[count++];
        // Resets the entry first, so fields not assigned below hold their defaults and not
        // leftovers from the caller's table.
        out = TMetaData();
        out.m_Key = row.m_Label;
        out.m_Section = c_UnitSection;
        out.m_Label = row.m_Key;
        out.m_Kind = row.m_Kind;
        out.m_AttributeStorage = row.m_Storage;
        out.m_AttributeIndex = row.m_Index;
        out.m_Maximum = row.m_Maximum;
    }
}
