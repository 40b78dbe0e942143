#pragma once
#include <cstdint>
#include "rulebook/unit/CNPCUnit.h"
#include "rulebook/RulebookExport.h"

// Type 37: a unit of a city's militia, kept by its bastilium.
class RULEBOOK_API CMilitiaUnit : public CNPCUnit
{
public:
    static constexpr uint8_t c_ElementType = 37;

    CMilitiaUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CMilitiaUnit(TElementSnapshot& kept);
    ~CMilitiaUnit() override;
};
