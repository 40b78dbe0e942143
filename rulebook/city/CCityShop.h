#pragma once
#include <cstdint>
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/RulebookExport.h"

// Type 57: the base of the city shops (factory only; no default element).
class RULEBOOK_API CCityShop : public CIndustryBuilding
{
public:
    static constexpr uint8_t c_ElementType = 57;

    CCityShop(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CCityShop(TElementSnapshot& kept);
    ~CCityShop() override;
};
