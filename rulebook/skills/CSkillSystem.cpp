/*
 * Builds the effect, skill and avatar power tables from their data files during construction, then
 * answers look-ups by index or by name. Entry 0 of each table is set up in code, not found among
 * the file's sections, so a name look-up that returns 0 means no match. While loading, the count
 * of a table is both the next free index and the bound of its look-ups, so it goes up only once an
 * entry is stored. Skills alone are sorted and renumbered after loading, which makes their final
 * index independent of most of the file's order. Message registration comes last because one
 * message's size depends on the skill count.
 */
#include "rulebook/skills/CSkillSystem.h"
#include <strings.h>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "groundwork/config/CConfiguration.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/ContentRegistrations.h"
#include "rulebook/skills/CContentSkills.h"
#include "rulebook/skills/CEffect.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/SkillFactory.h"
#include "rulebook/skills/TSkillKeyReader.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/CMsgRegistry.h"

namespace
{
// The skill that index 0 stands for: it refuses and does nothing.
class CPlaceholderSkill : public CSkill
{
public:
    CPlaceholderSkill() : CSkill(0)
    {
        // Replaces the name the base constructor derived from the index; GetSkillIndexByName
        // compares against this text.
        std::strcpy(m_SectionName, "_ERROR_SKILL_");
        // Clears just this bit, so the other flags stay as the base constructor left them.
        m_Flags &= ~sfAutoCast;
        SetCost(0);
    }
    std::u16string GetDescription() override
    {
        // Publishing as well as returning keeps GetDescriptionPart in step with the returned text.
        PublishDescription(u"<ERROR>", u"<ERROR>", u"<ERROR>");
        return u"<ERROR>";
    }
    int32_t CanActivate(CUnitElement&, uint8_t, const CVariant&) override { return srDefaultSkill; }
    bool MoveToTarget(CUnitElement&, uint8_t, const CVariant&) override { return false; }
    bool Perform(CUnitElement&, uint8_t, bool) override { return false; }
    bool OnActionOnSelf(CUnitElement&, CMsg&) override { return false; }
    bool OnActionOnAbsPosition(CUnitElement&, CMsg&) override { return false; }
    bool OnActionOnElement(CUnitElement&, CMsg&) override { return false; }
    bool ApplyOnPosition(CUnitElement&, const CMapLocation&, uint8_t) override { return false; }
    bool ApplyToElement(CUnitElement&, CPlayerElement*, CMapLocatedElement&, uint8_t) override { return false; }
};

// The power at index 0, which GetAvatarPowerByName also yields for an unknown name. Its two
// message handlers do nothing yet return true, since false would tell the caller that the message
// was dropped.
class CPlaceholderPower : public CAvatarPower
{
public:
    CPlaceholderPower() : CAvatarPower(0) {}
    int32_t CanPerform(CPlayerElement&, uint8_t, const CVariant&) override { return srDefaultSkill; }
    bool PerformPower(CPlayerElement&, CMsg&) override { return true; }
    bool OnPowerEffect(CPlayerElement&, CMsg&) override { return true; }
};

// ASCII case folding on unsigned bytes: the sort gives indexes the server shares.
int CompareFolded(const char* a, const char* b)
{
    // Walks both strings until the folded bytes differ or both end. "Fire" against "fire" gives 0;
    // "Fire" against "Fireball" gives 0 - 98 = -98, so a prefix sorts first.
    for (;; ++a, ++b)
    {
        // Through unsigned char, bytes above 127 sort after ASCII whether or not plain char is
        // signed on the platform.
        unsigned ca = static_cast<unsigned char>(*a);
        unsigned cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        // Testing ca alone for the end is enough: if only one string has ended, the bytes already
        // differ.
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

const CConfigFile* OpenDataFile(const char* file)
{
    // Asks for an already loaded file first and adds it only when absent, then looks it up again.
    // Without core globals or a configuration the result stays null and the assertion below stops,
    // so callers use the pointer unchecked.
    CConfiguration* configuration = CoreGlobals ? CoreGlobals->GetConfiguration() : nullptr;
    const CConfigFile* config = configuration ? configuration->GetConfigurationFile(file) : nullptr;
    if (!config && configuration && configuration->AddIniFile(file))
        config = configuration->GetConfigurationFile(file);
    if (!config)
        GLog(lmContent, lsCrash, "Skill System: cannot open %s\n", file);
    QV_ASSERT_TEXT(config, "confFile", lmContent);
    return config;
}
}  // namespace

CSkillSystem::CSkillSystem(CContentGlobals& owner) : m_Owner(&owner)
{
    // LoadSkills must run before RegisterMessages, which sizes message 275 from the final skill
    // count. The loaders hand this object to skills and powers while it is still being built, so
    // their constructors can rely only on what earlier steps have filled.
    LoadEffects();
    LoadSkills();
    LoadPowers();
    LoadConstants();
    RegisterMessages();
}

CSkillSystem::~CSkillSystem()
{
    // Frees skills, then effects, then powers. Left to the members' own destruction the order
    // would be the reverse of their declaration: powers, effects, skills.
    for (auto& skill : m_Skills)
        skill.reset();
    for (auto& effect : m_Effects)
        effect.reset();
    for (auto& power : m_AvatarPowers)
        power.reset();
}

void CSkillSystem::CheckRoom(uint32_t count, const char* file) const
{
    // The count is the index about to be filled: 127 still fits and takes the last slot, 128
    // stops. This also keeps the counts within their uint8_t fields.
    if (count < c_MaxEntries)
        return;
    GLog(lmContent, lsCrash, "Skill System: %s defines more entries than its table holds (%u)\n", file,
         c_MaxEntries);
    AssertionFailed("count < 128", lmContent, __FILE__, __LINE__, nullptr);
}

void CSkillSystem::LoadEffects()
{
    const char* file = c_EffectsFile;
    // These six entries have fixed indexes whatever the file holds; sections read below are
    // numbered from 6.
    m_Effects[0].reset(new (std::nothrow) CEffect(0));
    m_Effects[1].reset(new (std::nothrow) CSelfDestructEffect(1, file, "Self Destruct"));
    m_Effects[2].reset(new (std::nothrow) CSummonedUnitTimerEffect(2, file, "Summoned Unit"));
    m_Effects[3].reset(new (std::nothrow) CLOSIncreaseEffect(3, file, "LOS Increase"));
    m_Effects[4].reset(new (std::nothrow) CPromoteEffect(4, file, "PromoteUnit"));
    m_Effects[5].reset(new (std::nothrow) CParalyzeEffect(5, file, "ParalyzeUnit"));
    m_DefinedEffects = 6;
    const CConfigFile* config = OpenDataFile(file);
    for (const std::string& section : config->GetSectionNames())
    {
        // A section whose name matches an existing entry, ignoring case, is skipped, so the
        // earlier entry stands and no index is used up.
        if (GetEffectIndexByName(section.c_str()) != 0)
            continue;
        CheckRoom(m_DefinedEffects, file);
        const std::string type = TSkillKeyReader(file, section.c_str(), lmContent).Required("Type");
        // The effect is built with its final index, as this table is never sorted.
        m_Effects[m_DefinedEffects].reset(
            CreateEffectOfKind(ParseEffectKind(type.c_str()), m_DefinedEffects, file, section.c_str()));
        if (!m_Effects[m_DefinedEffects])
            GLog(lmContent, lsCrash, "%s: [%s] \"Type\" %s builds no effect\n", file, section, type);
        QV_ASSERT_TEXT(m_Effects[m_DefinedEffects], "m_Effects[m_DefinedEffects]", lmContent);
        GLog(lmContent, lsDebug, "Skill System: initalized effect %s as %d\n", section,
             static_cast<int32_t>(m_DefinedEffects));
        ++m_DefinedEffects;
    }
    GLog(lmContent, lsDebug1, "Skill System: Finished initializing %d effects\n", static_cast<int32_t>(m_DefinedEffects));
}

void CSkillSystem::LoadSkills()
{
    const char* file = c_SkillsFile;
    m_Skills[0].reset(new (std::nothrow) CPlaceholderSkill());
    m_DefinedSkills = 1;
    const CConfigFile* config = OpenDataFile(file);
    for (const std::string& section : config->GetSectionNames())
    {
        // Unlike effects and powers, sections are not checked against names already loaded; each
        // one takes an entry.
        CheckRoom(m_DefinedSkills, file);
        QV_ASSERT_TEXT(!m_Skills[m_DefinedSkills], "m_Skills[m_DefinedSkills]==NULL", lmContent);
        const std::string type = TSkillKeyReader(file, section.c_str(), lmContent).Required("Skill Type");
        m_Skills[m_DefinedSkills].reset(
            CreateSkillOfKind(ParseSkillKind(type.c_str()), this, m_DefinedSkills, file, section.c_str()));
        // GetDescription is called once per skill after this check so that the parts are already
        // published when another thread first asks for one.
        QV_ASSERT_TEXT(m_Skills[m_DefinedSkills], "m_Skills[m_DefinedSkills]", lmContent);
        (void)m_Skills[m_DefinedSkills]->GetDescription();
        // This is the index in file order; the sort below may still change it.
        GLog(lmContent, lsDebug, "Skill System: initalized skill %s as %d\n", section,
             static_cast<int32_t>(m_DefinedSkills));
        ++m_DefinedSkills;
    }
    // Sorting starts at entry 1 to keep the placeholder at 0. Only the owning pointers move, so
    // the address of a skill stays valid.
    if (m_DefinedSkills > 1)
    {
        // Stable: equal keys keep their file order, so every peer derives the same indexes.
        std::stable_sort(m_Skills + 1, m_Skills + m_DefinedSkills,
                         [](const std::unique_ptr<CSkill>& a, const std::unique_ptr<CSkill>& b) {
                             // Discipline decides first, the folded section name second. Sections
                             // "Beta" (discipline 1), "zeta" (0) and "alpha" (1) end up as zeta 1,
                             // alpha 2, Beta 3.
                             if (a->GetDiscipline() != b->GetDiscipline())
                                 return a->GetDiscipline() < b->GetDiscipline();
                             return CompareFolded(a->GetSectionName(), b->GetSectionName()) < 0;
                         });
        // Each skill still holds the file-order index from its constructor, so it must be
        // rewritten to match its slot.
        for (uint32_t i = 0; i < m_DefinedSkills; ++i)
            m_Skills[i]->SetIndex(static_cast<uint8_t>(i));
    }
    GLog(lmContent, lsDebug1, "Skill System: Finished initializing %d skills\n", static_cast<int32_t>(m_DefinedSkills));
}

void CSkillSystem::LoadPowers()
{
    const char* file = c_PowersFile;
    // Indexes 0 and 1 are fixed; powers from the file follow from 2 in file order, with no sort
    // afterwards.
    m_AvatarPowers[0].reset(new (std::nothrow) CPlaceholderPower());
    m_AvatarPowers[1].reset(new (std::nothrow) CCreateAIMarkerPower(this, 1, file, "CreateAIMarker"));
    m_DefinedAvatarPowers = 2;
    const CConfigFile* config = OpenDataFile(file);
    for (const std::string& section : config->GetSectionNames())
    {
        if (GetAvatarPowerIndexByName(section.c_str()) != 0)
            continue;
        const std::string type = TSkillKeyReader(file, section.c_str(), lmContent).Required("Skill Type");
        const int32_t kind = ParseSkillKind(type.c_str());
        // Only a section that builds a power needs room.
        if (kind != skTargetedDamagePower && kind != skAreaDamagePower && kind != skSummonShadowPower &&
            (kind < skSummoningPower || kind > skAdvancePower))
            continue;
        CheckRoom(m_DefinedAvatarPowers, file);
        m_AvatarPowers[m_DefinedAvatarPowers].reset(
            CreatePowerOfKind(kind, this, m_DefinedAvatarPowers, file, section.c_str()));
        // A null result leaves the count alone, so the next section reuses this slot and the
        // indexes stay without gaps.
        if (!m_AvatarPowers[m_DefinedAvatarPowers])
            continue;
        GLog(lmContent, lsDebug, "AvatarPower System: initalized AvatarPower %s as %d\n", section,
             static_cast<int32_t>(m_DefinedAvatarPowers));
        ++m_DefinedAvatarPowers;
    }
    GLog(lmContent, lsDebug1, "AvatarPower System: Finished initializing %d AvatarPowers\n",
         static_cast<int32_t>(m_DefinedAvatarPowers));
}

void CSkillSystem::LoadConstants()
{
    // Both keys are read as required, so the initial values in the class serve only until this
    // point.
    const TSkillKeyReader reader(c_ConstantsFile, "SKILL SYSTEM GLOBALS", lmContent);
    m_UpdateInterval = reader.RequiredInt("Update Interval");
    m_BaseSkillCostFactor = reader.RequiredInt("Base Skill Cost Factor");
}

CSkill* CSkillSystem::GetSkill(uint32_t index) const
{
    // With 40 skills, index 40 passes the assertion and finds an empty slot. With a full table,
    // index 128 passes too, and the bound test below returns null instead of reading past the
    // array.
    QV_ASSERT_TEXT(index <= m_DefinedSkills, "Skill<=m_DefinedSkills", lmContent);
    return index < c_MaxEntries ? m_Skills[index].get() : nullptr;
}

CEffect* CSkillSystem::GetEffect(uint32_t index) const
{
    QV_ASSERT_TEXT(index < m_DefinedEffects, "Effect< m_DefinedEffects", lmContent);
    return m_Effects[index].get();
}

CAvatarPower* CSkillSystem::GetAvatarPower(uint32_t index) const
{
    QV_ASSERT_TEXT(index < m_DefinedAvatarPowers, "Power < m_DefinedAvatarPowers", lmContent);
    return m_AvatarPowers[index].get();
}

uint8_t CSkillSystem::GetSkillIndexByName(const char* name) const
{
    // A null name skips the loop and gives 0. With equal names the lowest index wins.
    for (uint32_t i = 0; name && i < m_DefinedSkills; ++i)
        if (m_Skills[i] && strcasecmp(m_Skills[i]->GetSectionName(), name) == 0)
            return static_cast<uint8_t>(i);
    return 0;
}

// An unknown name yields entry 0, so a caller that must detect a miss should use the index
// look-up.
CSkill* CSkillSystem::GetSkillByName(const char* name) const { return m_Skills[GetSkillIndexByName(name)].get(); }

uint8_t CSkillSystem::GetEffectIndexByName(const char* name) const
{
    for (uint32_t i = 0; name && i < m_DefinedEffects; ++i)
        if (m_Effects[i] && strcasecmp(m_Effects[i]->GetSectionName(), name) == 0)
            return static_cast<uint8_t>(i);
    return 0;
}

uint8_t CSkillSystem::GetAvatarPowerIndexByName(const char* name) const
{
    for (uint32_t i = 0; name && i < m_DefinedAvatarPowers; ++i)
        if (m_AvatarPowers[i] && strcasecmp(m_AvatarPowers[i]->GetSectionName(), name) == 0)
            return static_cast<uint8_t>(i);
    return 0;
}

CAvatarPower* CSkillSystem::GetAvatarPowerByName(const char* name) const
{
    return m_AvatarPowers[GetAvatarPowerIndexByName(name)].get();
}

bool CSkillSystem::UpdateSkillCosts(CMsg& msg)
{
    // 275 is variable-size: only the costs the body carries change.
    const uint32_t carried = std::min<uint32_t>(msg.GetDataLen(), msg.GetCapacity());
    // With 40 skills and a 10-byte body, skills 0 to 9 change and 10 to 39 keep their costs. Bytes
    // follow the sorted index, so the sender must use the same order; the placeholder takes byte
    // 0.
    const uint32_t count = std::min<uint32_t>(m_DefinedSkills, carried);
    const uint8_t* body = msg.GetBody();
    // Each store is atomic but the loop is not, so a reader on another thread may briefly see new
    // and old costs side by side.
    for (uint32_t i = 0; i < count; ++i)
        m_Skills[i]->SetCost(body[i]);
    GLog(lmContent, lsDebug1, "Skill System: updated %u of %d skill costs\n", count, static_cast<int32_t>(m_DefinedSkills));
    return true;
}

void CSkillSystem::LogAIInfo() const
{
    for (uint32_t i = 0; i < m_DefinedSkills; ++i)
        m_Skills[i]->LogAIInfo();
}

void CSkillSystem::RegisterMessages() const
{
    CComm* comm = CoreGlobals ? CoreGlobals->GetComm() : nullptr;
    if (!comm)
        return;
    // With 40 skills this is 4 x 72 = 288 bytes; a full table gives 640, well within uint16_t.
    const uint16_t costs = static_cast<uint16_t>(4 * (m_DefinedSkills + 32));
    const TContentTypeRow rows[] = {
        ContentMsg(266, "CActivateSkillOnElementMsg", 13, 1, 1, false, false, 33, 0, 0),
        ContentMsg(267, "CActivateSkillOnAbsPositionMsg", 21, 1, 1, false, false, 33, 0, 0),
        ContentMsg(268, "CActivateSkillOnSelfMsg", 4, 1, 1, false, false, 33, 0, 0),
        ContentMsg(269, "CSkillActionOnElementMsg", 12, 1, 1, false, false, 33, 0, 0),
        ContentMsg(270, "CSkillActionOnAbsPositionMsg", 20, 1, 1, false, false, 33, 0, 0),
        ContentMsg(271, "CSkillActionOnSelfMsg", 4, 1, 1, false, false, 33, 0, 0),
        ContentMsg(272, "CSkillBSEffectMsg", 20, 1, 1, false, false, 33, 0, 2),
        ContentMsg(273, "CSkillEffectMsg", 12, 1, 1, false, false, 33, 0, 0),
        ContentMsg(274, "CSkillEffectOnAbsPosition", 28, 1, 1, false, false, 33, 0, 0),
        ContentMsg(276, "CActivatePowerOnElementMsg", 12, 1, 1, false, false, 30, 0, 0),
        ContentMsg(277, "CActivatePowerOnAbsPosMsg", 20, 1, 1, false, false, 30, 0, 0),
        ContentMsg(278, "CPerformPowerOnElementMsg", 10, 1, 1, false, false, 30, 0, 0),
        ContentMsg(279, "CPerformPowerOnAbsPositionMsg", 26, 1, 1, false, false, 30, 0, 0),
        ContentMsg(280, "CAddEffectMsg", 19, 1, 1, false, false, 33, 1, 0),
        ContentMsg(281, "CPowerEffectMsg", 10, 1, 1, false, false, 30, 1, 0),
        ContentMsg(275, "Update Skill Costs", costs, 1, 2, true, true, 33, 0, 0),
    };
    for (const TContentTypeRow& row : rows)
        RegisterContentMsg(comm->GetRegistry(), row);
}
