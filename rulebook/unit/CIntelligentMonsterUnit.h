#pragma once
#include <cstdint>
#include "rulebook/unit/CMonsterUnit.h"
#include "rulebook/RulebookExport.h"

// Type 42: a monster unit with its own plans.
class RULEBOOK_API CIntelligentMonsterUnit : public CMonsterUnit
{
public:
    static constexpr uint8_t c_ElementType = 42;

    CIntelligentMonsterUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CIntelligentMonsterUnit(TElementSnapshot& kept);
    ~CIntelligentMonsterUnit() override;
};
