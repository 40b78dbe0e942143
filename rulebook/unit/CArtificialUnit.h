#pragma once
#include <cstdint>
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/RulebookExport.h"

// Type 44: a built unit (the base of transport, artillery and deploy units).
class RULEBOOK_API CArtificialUnit : public CUnitElement
{
public:
    static constexpr uint8_t c_ElementType = 44;

    CArtificialUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CArtificialUnit(TElementSnapshot& kept);
    ~CArtificialUnit() override;
};
