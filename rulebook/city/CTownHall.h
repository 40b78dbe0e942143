#pragma once
#include <cstdint>
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/RulebookExport.h"

// Type 56: the centre of a city: accounts, levels and the city pulse.
class RULEBOOK_API CTownHall : public CIndustryBuilding
{
public:
    static constexpr uint8_t c_ElementType = 56;

    CTownHall(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CTownHall(TElementSnapshot& kept);
    ~CTownHall() override;
};
