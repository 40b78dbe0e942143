/*
 * Answers the 3D view's questions about an element by casting it to the content class that holds
 * the data; an element of another class gives false or null.
 */
#include "rulebook/unit/CContentUnitServices.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "rulebook/unit/CHeroUnit.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/CUnitElement.h"

bool CContentUnitServices::GetEquipment(CEngineElement& element, TEquipment& out)
{
    // Cleared before the cast, so a refused element leaves no old indices and a race unit that is
    // no hero keeps the default banner.
    out = TEquipment();
    auto* race = dynamic_cast<CRaceUnit*>(&element);
    if (!race)
        return false;
    out.m_Weapon = race->GetWeaponIndex();
    out.m_Shield = race->GetShieldIndex();
    if (auto* hero = dynamic_cast<CHeroUnit*>(race))
        out.m_Banner = hero->GetBanner();
    return true;
}

const CAnimationEffect* CContentUnitServices::GetSlotEffect(CEngineElement& element, int32_t slot)
{
    auto* unit = dynamic_cast<CUnitElement*>(&element);
    if (!unit || slot < 0 || slot >= c_EffectSlots)
        return nullptr;
    return unit->GetEffectRecord(slot);
}
