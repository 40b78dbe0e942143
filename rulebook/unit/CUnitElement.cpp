#include "rulebook/unit/CUnitElement.h"
#include "rulebook/skills/CSkillSystem.h"
#include "wirebus/CMsg.h"
#include <strings.h>

namespace
{
constexpr int32_t c_FirstChar = 17;
constexpr const char* c_CharNames[] = {
    "UnitElementCommandBonusValue", "UnitElementControlDifficulty", "UnitElementNumSkills",
    "UnitElementGoodEffect1Type", "UnitElementGoodEffect1Timer", "UnitElementGoodEffect1Parameter",
    "UnitElementGoodEffect2Type", "UnitElementGoodEffect2Timer", "UnitElementGoodEffect2Parameter",
    "UnitElementBadEffect1Type", "UnitElementBadEffect1Timer", "UnitElementBadEffect1Parameter",
    "UnitElementSystemEffect1Type", "UnitElementSystemEffect1Timer", "UnitElementSystemEffect1Parameter",
    "UnitElementMaterialism", "UnitElementPolemics", "UnitElementIndustrialism", "UnitElementEnlightment",
    "UnitElementPolitics", "UnitElementEnvironmentalism", "UnitElementExistentialism", "UnitElementCooldownTimer",
    "UnitElementPreparedSkill", "UnitElementSkill1Index", "UnitElementSkill1Level", "UnitElementSkill2Index",
    "UnitElementSkill2Level", "UnitElementSkill3Index", "UnitElementSkill3Level", "UnitElementSkill4Index",
    "UnitElementSkill4Level"};
constexpr int32_t c_FirstShort = 6;
constexpr const char* c_ShortNames[] = {"UnitElementMaxSunpower", "UnitElementSunpower"};
constexpr int32_t c_CharCount = static_cast<int32_t>(sizeof(c_CharNames) / sizeof(c_CharNames[0]));
constexpr int32_t c_ShortCount = static_cast<int32_t>(sizeof(c_ShortNames) / sizeof(c_ShortNames[0]));
}  // namespace

CSkillSystem* CUnitElement::s_SkillSystem = nullptr;
CEquipmentSystem* CUnitElement::s_EquipmentSystem = nullptr;

CUnitElement::CUnitElement(TUniqueID id, bool aiWorld) : CFightingElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CUnitElement::CUnitElement(TElementSnapshot& kept) : CFightingElement(kept)
{
    SetType(c_ElementType);
}

CUnitElement::~CUnitElement() = default;

bool CUnitElement::HandleMessage(CMsg* msg)
{
    if (msg && msg->GetType() == c_UpdateSkillCostsMsg)
        return s_SkillSystem ? s_SkillSystem->UpdateSkillCosts(*msg) : true;
    return CFightingElement::HandleMessage(msg);
}

int32_t CUnitElement::ParseCharAttributeName(const char* name)
{
    for (int32_t i = 0; name && i < c_CharCount; ++i)
        if (strcasecmp(name, c_CharNames[i]) == 0)
            return c_FirstChar + i;
    return CFightingElement::ParseCharAttributeName(name);
}

int32_t CUnitElement::ParseShortAttributeName(const char* name)
{
    for (int32_t i = 0; name && i < c_ShortCount; ++i)
        if (strcasecmp(name, c_ShortNames[i]) == 0)
            return c_FirstShort + i;
    return CFightingElement::ParseShortAttributeName(name);
}

const char* CUnitElement::GetCharAttributeName(int32_t place)
{
    if (place >= c_FirstChar && place < c_FirstChar + c_CharCount)
        return c_CharNames[place - c_FirstChar];
    return CFightingElement::GetCharAttributeName(place);
}

const char* CUnitElement::GetShortAttributeName(int32_t place)
{
    if (place >= c_FirstShort && place < c_FirstShort + c_ShortCount)
        return c_ShortNames[place - c_FirstShort];
    return CFightingElement::GetShortAttributeName(place);
}
