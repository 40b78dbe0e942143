/*
 * Holds the rules by which a hero unit grows: loading the constants, spending glory points on
 * racial traits and skills, and advancing in rank. A glory request arrives in HandleMessage, is
 * decoded by HandleSpendGlory into a TGloryRequest, checked as a whole by CanSpendGloryPoints and
 * then applied by SpendGloryPoints. The constants and the trait table are static and shared by all
 * heroes, so ReadConstantsFromFile has to run before trait gains or rank limits mean anything.
 * Banner changes, the hero's death and its notices are handled here as well.
 */
#include "rulebook/unit/CHeroUnit.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/unit/UnitMessageBodies.h"
#include "bedrock/messages/MsgReaders.h"

namespace
{
constexpr const char* c_ConstantsSection = "HERO UNIT CONSTANTS";
constexpr size_t c_BannerBody = 1;
constexpr int32_t c_MaxShort = 32767;
}  // namespace

// While this is still -1, CanAdvanceRank refuses every hero.
int32_t CHeroUnit::s_MaxHeroUnitRank = -1;
int32_t CHeroUnit::s_BaseRacialTraitCost = 10;
float CHeroUnit::s_HeroDeathPenalty = 0.0f;
// Filled by BuildTraitCostTable. Until then the entries are zero, and points spent on a trait
// would gain nothing.
float CHeroUnit::s_TraitCostTable[NUM_OF_RACES][NUM_OF_RACES] = {};

CHeroUnit::CHeroUnit(TUniqueID id, bool aiWorld) : CRaceUnit(id, aiWorld)
{
    // This runs after the CRaceUnit constructor and so replaces a type set there; the snapshot
    // constructor does the same.
    SetType(c_ElementType);
}

CHeroUnit::CHeroUnit(TElementSnapshot& kept) : CRaceUnit(kept)
{
    SetType(c_ElementType);
}

CHeroUnit::~CHeroUnit() = default;

// Despite the name, an entry is the trait gain for one glory point, so a larger value means a
// cheaper trait. With a base of 10 the usual entry is 0.1, a race's own trait gets 0.2 and its
// opposite 0.05.
void CHeroUnit::BuildTraitCostTable()
{
    const float base = static_cast<float>(s_BaseRacialTraitCost);
    for (int32_t race = 0; race < NUM_OF_RACES; ++race)
    {
        std::fill(std::begin(s_TraitCostTable[race]), std::end(s_TraitCostTable[race]), 1.0f / base);
        // The last race has no favoured and no opposite trait, so its row stays uniform.
        if (race == NUM_OF_RACES - 1)
            continue;
        s_TraitCostTable[race][race] = 2.0f / base;
        // Pairs the first six races three apart, in both directions: 1 with 4, and 4 with 1.
        s_TraitCostTable[race][(race + 3) % 6] = 0.5f / base;
    }
}

bool CHeroUnit::ReadConstantsFromFile(const char* fileName)
{
    if (!CRaceUnit::ReadConstantsFromFile(fileName))
        return false;
    s_MaxHeroUnitRank = GetElementInt(c_ConstantsSection, "MaxHeroUnitRank", -1, fileName, false);
    QV_ASSERT_TEXT(s_MaxHeroUnitRank != -1, "s_MaxHeroUnitRank!=-1", lmContent);
    s_BaseRacialTraitCost = GetElementInt(c_ConstantsSection, "BaseRacialTraitCost", 10, fileName, false);
    QV_ASSERT_TEXT(s_BaseRacialTraitCost > 0, "value > 0", lmContent);
    char text[255] = {};
    (void)GetElementString(c_ConstantsSection, "HeroDeathPenalty", "", text, sizeof(text), fileName, false);
    float penalty = 0.0f;
    QV_ASSERT_TEXT(std::sscanf(text, "%f", &penalty) == 1, "rc==1", lmContent);
    // The file gives a percentage: 25 is kept as 0.25.
    s_HeroDeathPenalty = penalty / 100.0f;
    // Must follow the reading of BaseRacialTraitCost, which the table divides by.
    BuildTraitCostTable();
    return true;
}

// Clamps to the 16-bit range of the attribute. Without it 40000 would be stored as -25536 and a
// rich hero would fall into debt.
void CHeroUnit::SetGloryPoints(int32_t points)
{
    StoreShortAttribute(c_GloryAttribute, static_cast<int16_t>(std::clamp(points, -c_MaxShort - 1, c_MaxShort)));
}

// Gives -1 for skill 0, an index outside the skill system, or a skill without an entry. Callers
// test for a negative result before they add or subtract the cost.
int32_t CHeroUnit::SkillCost(uint8_t skill)
{
    const CSkillSystem* skills = s_SkillSystem;
    if (!skills || skill == 0 || skill >= skills->GetNumOfSkills())
        return -1;
    const CSkill* entry = skills->GetSkill(skill);
    return entry ? entry->GetCost() : -1;
}

int32_t CHeroUnit::SkillLevelSum()
{
    int32_t sum = 0;
    // Each slot takes two char attributes, the skill index and then its level. A slot with index 0
    // is empty and its level is not counted.
    for (int32_t slot = 0; slot < UE_MAX_SKILLS; ++slot)
        if (GetCharAttribute(c_FirstSkillAttribute + 2 * slot) != 0)
            sum += GetCharAttribute(c_FirstSkillAttribute + 2 * slot + 1);
    return sum;
}

// A skill already held needs a level of at most 3, a new one needs a free slot, and both need room
// under the rank limit.
bool CHeroUnit::CanLearnSkill(uint8_t skill)
{
    QV_ASSERT_TEXT(skill != 0, "SkillIndex != _ERROR_SKILL_INDEX_", lmContent);
    bool has = false;
    int32_t taken = 0;
    for (int32_t slot = 0; slot < UE_MAX_SKILLS; ++slot)
    {
        const uint8_t index = GetCharAttribute(c_FirstSkillAttribute + 2 * slot);
        taken += index != 0 ? 1 : 0;
        if (index == skill)
        {
            if (GetCharAttribute(c_FirstSkillAttribute + 2 * slot + 1) > 3)
                return false;
            has = true;
        }
    }
    // The sum of levels before learning must be below rank - 2. At rank 5 a hero with a sum of 2
    // may learn, with 3 not; at rank 2 nothing can be learned.
    return (has || taken < UE_MAX_SKILLS) && SkillLevelSum() < GetRank() - 2;
}

// The result keeps its fraction, and the callers cut it off. Seven points at 0.2 give 1.4, which
// raises the trait by 1, while all seven points are charged.
float CHeroUnit::GetTraitGain(int32_t points, int32_t trait)
{
    if (trait < 0 || trait >= NUM_OF_RACES)
        return 0.0f;
    return static_cast<float>(points) * s_TraitCostTable[GetRace()][trait];
}

// Tests the whole request without changing the hero, so that traits and skill together must be
// affordable: 20 trait points and a skill costing 5 need 25 glory points.
bool CHeroUnit::CanSpendGloryPoints(const TGloryRequest& request)
{
    int32_t cost = 0;
    for (int32_t trait = 0; trait < NUM_OF_RACES; ++trait)
    {
        const int32_t points = request.m_TraitPoints[trait];
        // Zero and negative points are passed over here and in SpendGloryPoints alike; otherwise a
        // negative entry would lower the total cost.
        if (points <= 0)
            continue;
        const int32_t gain = static_cast<int32_t>(GetTraitGain(points, trait));
        if (GetMaxAttribute(trait) < GetBaseTraitScore(trait) + gain)
            return false;
        cost += points;
    }
    if (request.m_Skill != 0)
    {
        const int32_t skillCost = SkillCost(request.m_Skill);
        if (skillCost < 0 || !CanLearnSkill(request.m_Skill))
            return false;
        cost += skillCost;
    }
    return GetGloryPoints() >= cost;
}

// Raises a skill the hero has by one level, or puts a new one at level 1 into the first free slot,
// and takes the cost itself. Skill 0 means that nothing was asked for and counts as success.
bool CHeroUnit::LearnSkill(uint8_t skill)
{
    if (skill == 0)
        return true;
    const int32_t cost = SkillCost(skill);
    if (cost < 0)
    {
        LogRecoverable(lmContent, "hero %I64X cannot learn skill %d, which the skill system does not have\n",
                       GetUniqueID(), static_cast<int32_t>(skill));
        return false;
    }
    int32_t freeSlot = -1;
    for (int32_t slot = 0; slot < UE_MAX_SKILLS; ++slot)
    {
        const int32_t at = c_FirstSkillAttribute + 2 * slot;
        const uint8_t index = GetCharAttribute(at);
        if (index == skill)
        {
            const uint8_t level = GetCharAttribute(at + 1);
            if (level + 1 > c_MaxSkillLevel)
            {
                LogRecoverable(lmContent, "hero %I64X has skill %d at level %d already; not raised\n", GetUniqueID(),
                               static_cast<int32_t>(skill), static_cast<int32_t>(level));
                return false;
            }
            SetCharAttributeUnchecked(at + 1, static_cast<uint8_t>(level + 1));
            SetGloryPoints(GetGloryPoints() - cost);
            return true;
        }
        // The free slot is only remembered here, since the skill may still turn up in a later
        // slot; taking it at once could enter the same skill twice.
        if (index == 0 && freeSlot < 0)
            freeSlot = slot;
    }
    if (freeSlot < 0)
        return false;
    SetCharAttributeUnchecked(c_FirstSkillAttribute + 2 * freeSlot, skill);
    SetCharAttributeUnchecked(c_FirstSkillAttribute + 2 * freeSlot + 1, 1);
    // Only a new skill raises the count; a higher level leaves it alone.
    SetCharAttributeUnchecked(c_NumSkillsAttribute, static_cast<uint8_t>(GetNumSkills() + 1));
    SetGloryPoints(GetGloryPoints() - cost);
    return true;
}

bool CHeroUnit::SpendGloryPoints(const TGloryRequest& request)
{
    if (!CanSpendGloryPoints(request))
        return false;
    // Learning comes first because it can still fail, for instance at the level limit. At this
    // point neither name nor traits have been touched, so a refusal leaves the hero as it was.
    if (!LearnSkill(request.m_Skill))
        return false;
    if (!request.m_Name.empty())
        SetElementName(request.m_Name.c_str());
    for (int32_t trait = 0; trait < NUM_OF_RACES; ++trait)
    {
        const int32_t points = request.m_TraitPoints[trait];
        if (points <= 0)
            continue;
        const int32_t gain = static_cast<int32_t>(GetTraitGain(points, trait));
        GLog(lmContent, 2, "race unit %I64X spent %d glory points to raise ability %d by %d\n", GetUniqueID(), points,
             trait, gain);
        AddToRacialTrait(trait, gain);
        // Charges the trait points only; LearnSkill has already taken the price of the skill.
        SetGloryPoints(GetGloryPoints() - points);
    }
    return true;
}

bool CHeroUnit::CanAdvanceRank()
{
    const int32_t rank = GetRank();
    constexpr int32_t rows = static_cast<int32_t>(std::size(s_RankTable));
    // The configured limit and the size of the table both apply, and the experience needed is that
    // of the next row: a hero of rank 4 is measured against row 5.
    return rank < s_MaxHeroUnitRank && rank + 1 < rows && GetExperience() >= s_RankTable[rank + 1].m_Experience;
}

// Raises the rank by one without asking CanAdvanceRank, so the caller has to do that. Glory points
// and maximum life grow by what the rank table gives.
void CHeroUnit::AdvanceRank()
{
    GLogRecord(lmContent8, lsDebug, 19, GetUniqueID().Get64());
    QV_ASSERT_TEXT(GetRank() < c_MaxRank, "GetRank() < _MAX_RANK_", lmContent);
    constexpr int32_t rows = static_cast<int32_t>(std::size(s_RankTable));
    // Both row numbers are held to the last row, so a rank beyond the table reads no foreign
    // memory and adds no life. This one must be taken before SetRank.
    const int32_t previous = std::min<int32_t>(GetRank(), rows - 1);
    SetRank(static_cast<uint8_t>(GetRank() + 1));
    const int32_t next = std::min<int32_t>(GetRank(), rows - 1);
    SetGloryPoints(GetGloryPoints() + static_cast<int16_t>(s_RankTable[next].m_HeroValue & 0xFFFF));
    const int32_t effect = GetRacialTraitEffect(GetTrait(BLACK_SUN));
    const int32_t factor = GetRaceRow().m_LifeFactor;
    // Subtracts two totals, each rounded down, instead of scaling the difference, so rounding does
    // not pile up over several ranks while factor and effect stay the same. With factor 120 and
    // effect 110, percentages of 100 and 115 give 132 and 151, a gain of 19.
    const int32_t gain = s_RankTable[next].m_LifePercent * factor / 100 * effect / 100 -
                         s_RankTable[previous].m_LifePercent * factor / 100 * effect / 100;
    SetMaxLife(static_cast<int16_t>(std::clamp(GetMaxLife() + gain, 0, c_MaxShort)));
}

// Asks for a new banner but leaves the hero's own attribute alone; that changes when HandleMessage
// receives a banner message. True is returned on every path and does not prove that a message was
// sent.
bool CHeroUnit::SendChangeBannerIndexMsg(uint8_t index)
{
    if (index == GetBanner())
        return true;
    constexpr uint16_t c_BannerMsgBody = 4;
    CMsg* msg = UnitMsgBodies::NewUnitCommand(c_ChangeBannerMsg, c_BannerMsgBody, GetUniqueID());
    if (!msg)
        return true;
    std::fill(msg->GetBody(), msg->GetBody() + c_BannerMsgBody, 0);
    msg->GetBody()[0] = index;
    (void)CMsg_Send(msg, 0);
    return true;
}

void CHeroUnit::KillSelf()
{
    // Asked before CRaceUnit::KillSelf, while the hero is still under the control it had when it
    // fell.
    if (IsControlledByClientPlayer() && CoreGlobals)
    {
        constexpr int c_FallenChars = 4096;
        constexpr uint32_t c_FallenMs = 5000;
        constexpr int32_t c_HeroFallenNotice = 6;
        // A format from the string tables: it takes the hero's name and nothing else.
        const std::u16string format =
            CoreGlobals->GetRandomStringFromStringTable("FALLEN HERO", u"", "Strings/ContentStrings.dat");
        const std::u16string name = GetName();
        std::u16string text(c_FallenChars + 1, u'\0');
        const int written = SNPrintfW(text.data(), c_FallenChars, format.c_str(), name.c_str());
        // Cuts the buffer to the text. A negative result from the formatting gives an empty
        // string, and a count above the limit is held to it.
        text.resize(static_cast<size_t>(std::clamp(written, 0, c_FallenChars)));
        MMIShout(text, false, true, c_FallenMs, static_cast<int32_t>(s_WhiteTextColor));
        (void)MMIPostMessage(mmcGameNotice, c_HeroFallenNotice, 0);
    }
    CRaceUnit::KillSelf();
    AddUpdateGraphicTypeAction();
}

bool CHeroUnit::HandleMessage(CMsg* msg)
{
    if (!msg)
        return CRaceUnit::HandleMessage(msg);
    switch (msg->GetType())
    {
    case c_SpendGloryMsg: return HandleSpendGlory(*msg, true);
    case c_SpendGloryBSActionMsg: return HandleSpendGlory(*msg, false);
    case c_ServerRejectionMsg:
        // The first two bytes form a little-endian word whose low 10 bits are the rejected message
        // type: 2A 05 is 0x052A and gives 0x12A. Other rejections go on to CRaceUnit.
        if (msg->GetDataLen() >= 2 && ((msg->GetBody()[0] | (msg->GetBody()[1] << 8)) & 0x3FF) == c_ChangeEquipmentMsg)
        {
            (void)MMIPostMessage(mmcTradeEvent, 0, 0);
            return true;
        }
        return CRaceUnit::HandleMessage(msg);
    case c_ChangeBannerMsg:
    case c_ChangeBannerBSActionMsg:
        if (BodyHolds(*msg, c_BannerBody, lmContent8, GetUniqueID()))
            SetCharAttributeUnchecked(c_BannerAttribute, msg->GetBody()[0]);
        return true;
    default: return CRaceUnit::HandleMessage(msg);
    }
}

// Decodes both forms of the glory request. True means that the message was dealt with, not that
// points were spent; a refusal shows only in the log.
bool CHeroUnit::HandleSpendGlory(CMsg& msg, bool wide)
{
    // 214: 16-bit trait points, the skill at 14, the name length at 15, the name at 19;
    // 215: 8-bit points, the skill at 7, the length at 8, the name at 12.
    const size_t pointBytes = wide ? 2 : 1;
    // The 5 bytes are the skill and the 32-bit name length: 7 * 2 + 5 = 19 for the wide form, 7 +
    // 5 = 12 for the other.
    const size_t nameAt = NUM_OF_RACES * pointBytes + 5;
    if (!BodyHolds(msg, nameAt, lmContent8, GetUniqueID()))
        return true;
    // This test and the next one apply to the wide form only; the narrow form is carried out
    // without them.
    if (wide && !IsInMySoldierSquare())
    {
        GLogRecord(lmContent, lsDebug, 0, GetUniqueID().Get64(), static_cast<uint64_t>(msg.GetType()));
        return true;
    }
    if (wide && static_cast<int32_t>(GetElementState()) <= esDead)
    {
        GLogRecord(lmContent, lsDebug, 22, GetUniqueID().Get64());
        return true;
    }
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    TGloryRequest request;
    for (int32_t& points : request.m_TraitPoints)
    {
        if (wide)
        {
            int16_t value = 0;
            (void)reader.ReadI16(value);
            points = value;
            continue;
        }
        uint8_t value = 0;
        (void)reader.ReadU8(value);
        // The byte is signed: 200 becomes -56, which the spending code passes over.
        points = static_cast<int8_t>(value);
    }
    (void)reader.ReadU8(request.m_Skill);
    int32_t length = 0;
    (void)reader.ReadI32(length);
    // The name has 23 characters and its end; the body may carry fewer.
    const int32_t room = static_cast<int32_t>((msg.GetDataLen() - nameAt) / 2);
    // A negative length becomes 0, and a length of 30 is cut to 23 even if the body holds more.
    const int32_t kept = std::clamp(length, 0, std::min(c_MaxNameLength, room));
    if (kept != length)
        LogRecoverable(lmContent, "glory request of %I64X names %d characters, %d kept\n", GetUniqueID(), length, kept);
    for (int32_t i = 0; i < kept; ++i)
    {
        uint16_t unit = 0;
        (void)reader.ReadU16(unit);
        // A zero unit ends the name early, so it may be shorter than the kept length. An empty
        // name leaves the hero's present one in place.
        if (unit == 0)
            break;
        request.m_Name.push_back(static_cast<char16_t>(unit));
    }
    if (request.m_Skill != 0 && SkillCost(request.m_Skill) < 0)
    {
        LogRecoverable(lmContent, "glory request of %I64X names skill %d, which the skill system does not have\n",
                       GetUniqueID(), static_cast<int32_t>(request.m_Skill));
        return true;
    }
    if (!SpendGloryPoints(request))
        GLog(lmContent, lsDebug, "glory request of %I64X refused\n", GetUniqueID());
    return true;
}
