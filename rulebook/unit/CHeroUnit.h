#pragma once
#include <cstdint>
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/RulebookExport.h"

// Type 35: a race unit that leads, spends glory points and carries a banner.
class RULEBOOK_API CHeroUnit : public CRaceUnit
{
public:
    static constexpr uint8_t c_ElementType = 35;

    CHeroUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CHeroUnit(TElementSnapshot& kept);
    ~CHeroUnit() override;
};
