#pragma once
#include <cstdint>
#include "rulebook/unit/CMonsterUnit.h"
#include "rulebook/RulebookExport.h"

// Type 42: a monster that thinks like a unit; its messages count one more unwritten byte.
class RULEBOOK_API CIntelligentMonsterUnit : public CMonsterUnit
{
public:
    static constexpr uint8_t c_ElementType = 42;

    CIntelligentMonsterUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CIntelligentMonsterUnit(TElementSnapshot& kept);
    ~CIntelligentMonsterUnit() override;

protected:
    size_t GetUnitPrototypeSpare() const override { return 2; }
    size_t GetUnitInstanceSpare() const override { return 2; }
};
