#pragma once
#include <cstdint>
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/RulebookExport.h"

// Type 63: the building where a city's knowledge grows.
class RULEBOOK_API CAcademium : public CIndustryBuilding
{
public:
    static constexpr uint8_t c_ElementType = 63;

    CAcademium(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CAcademium(TElementSnapshot& kept);
    ~CAcademium() override;
};
