/*
 * Both constructors let CMonsterUnit build the unit first, then replace the type it set with 42.
 */
#include "rulebook/unit/CIntelligentMonsterUnit.h"

CIntelligentMonsterUnit::CIntelligentMonsterUnit(TUniqueID id, bool aiWorld) : CMonsterUnit(id, aiWorld)
{
    SetType(c_ElementType);
}

CIntelligentMonsterUnit::CIntelligentMonsterUnit(TElementSnapshot& kept) : CMonsterUnit(kept)
{
    SetType(c_ElementType);
}

CIntelligentMonsterUnit::~CIntelligentMonsterUnit() = default;
