#pragma once
#include <cstdint>
#include "rulebook/unit/CArtificialUnit.h"
#include "rulebook/RulebookExport.h"

// Type 46: an artificial unit that attacks from afar.
class RULEBOOK_API CArtilleryUnit : public CArtificialUnit
{
public:
    static constexpr uint8_t c_ElementType = 46;

    CArtilleryUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CArtilleryUnit(TElementSnapshot& kept);
    ~CArtilleryUnit() override;
};
