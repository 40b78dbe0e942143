#pragma once
#include <cstdint>
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/RulebookExport.h"

// Type 41: a unit of a monster player.
class RULEBOOK_API CMonsterUnit : public CUnitElement
{
public:
    static constexpr uint8_t c_ElementType = 41;

    CMonsterUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CMonsterUnit(TElementSnapshot& kept);
    ~CMonsterUnit() override;
};
