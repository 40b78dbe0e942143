#pragma once
#include <cstdint>
#include "rulebook/city/CCityBuilding.h"
#include "rulebook/RulebookExport.h"

// Type 54: a building where a city's population lives.
class RULEBOOK_API CResidentialBuilding : public CCityBuilding
{
public:
    static constexpr uint8_t c_ElementType = 54;

    CResidentialBuilding(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CResidentialBuilding(TElementSnapshot& kept);
    ~CResidentialBuilding() override;
};
