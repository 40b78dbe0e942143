/*
 * Copies the few fields the sound players need from a live element into a plain struct. Lookup and
 * reads happen inside one tick lock scope, and the element pointer does not leave the function.
 */
#include "faceplate/sound/TSoundElement.h"
#include <optional>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/unit/CRaceUnit.h"

bool ResolveSoundElement(const TUniqueID& id, TSoundElement& out)
{
    const CIDToPointerConverter* ids = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    if (!ids || id == NullElementID)
        return false;
    std::optional<CTickLockScope> hold;
    if (CHighLevelTimer* timer = CoreGlobals->GetTimer())
        hold.emplace(*timer, tlhNone);
    CEngineElement* element = ids->FindElement(id);
    if (!element)
        return false;
    // Cleared only after the element is found, so a false return leaves the caller's struct
    // untouched. The reset also keeps the weapon at 0 for anything but a race unit.
    out = TSoundElement{};
    out.m_ID = element->GetUniqueID();
    out.m_Type = element->GetType();
    out.m_SubType = element->GetSubType();
    out.m_IsRaceUnit = element->IsElementOfType(cetRaceUnit);
    if (auto* unit = out.m_IsRaceUnit ? dynamic_cast<CAttributeElement*>(element) : nullptr)
        out.m_Weapon = unit->GetCharAttribute(CRaceUnit::c_WeaponAttribute);
    return true;
}
