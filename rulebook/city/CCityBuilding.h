#pragma once
#include <cstdint>
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/RulebookExport.h"

// Type 53: a building of a city (the base of the city's buildings).
class RULEBOOK_API CCityBuilding : public CPlaceElement
{
public:
    static constexpr uint8_t c_ElementType = 53;

    CCityBuilding(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CCityBuilding(TElementSnapshot& kept);
    ~CCityBuilding() override;
};
