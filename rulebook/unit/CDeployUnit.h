#pragma once
#include <cstdint>
#include "rulebook/unit/CArtificialUnit.h"
#include "rulebook/RulebookExport.h"

// Type 47: an artificial unit that deploys into another element.
class RULEBOOK_API CDeployUnit : public CArtificialUnit
{
public:
    static constexpr uint8_t c_ElementType = 47;

    CDeployUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CDeployUnit(TElementSnapshot& kept);
    ~CDeployUnit() override;
};
