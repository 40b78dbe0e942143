#pragma once
#include <cstdint>
#include "rulebook/unit/CArtificialUnit.h"
#include "rulebook/RulebookExport.h"

// Type 45: an artificial unit that loads and unloads other units.
class RULEBOOK_API CTransportUnit : public CArtificialUnit
{
public:
    static constexpr uint8_t c_ElementType = 45;

    CTransportUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CTransportUnit(TElementSnapshot& kept);
    ~CTransportUnit() override;
};
