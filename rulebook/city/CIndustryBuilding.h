#pragma once
#include <cstdint>
#include "rulebook/city/CCityBuilding.h"
#include "rulebook/RulebookExport.h"

// Type 55: a building that produces for its city (the base of the town hall and shops).
class RULEBOOK_API CIndustryBuilding : public CCityBuilding
{
public:
    static constexpr uint8_t c_ElementType = 55;

    CIndustryBuilding(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CIndustryBuilding(TElementSnapshot& kept);
    ~CIndustryBuilding() override;
};
