#pragma once
#include <cstdint>
#include "rulebook/city/CControlPoint.h"
#include "rulebook/RulebookExport.h"

// Type 90: a monument, a control point with a counter.
class RULEBOOK_API CMonument : public CControlPoint
{
public:
    static constexpr uint8_t c_ElementType = 90;

    CMonument(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CMonument(TElementSnapshot& kept);
    ~CMonument() override;
};
