#pragma once
#include <cstdint>
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/RulebookExport.h"

// Type 64: a tower that guards a city.
class RULEBOOK_API CGuardTower : public CIndustryBuilding
{
public:
    static constexpr uint8_t c_ElementType = 64;

    CGuardTower(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CGuardTower(TElementSnapshot& kept);
    ~CGuardTower() override;
};
