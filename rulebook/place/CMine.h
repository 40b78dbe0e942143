#pragma once
#include <cstdint>
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/RulebookExport.h"

// Type 70: a mine that a county player builds over a mineral.
class RULEBOOK_API CMine : public CPlaceElement
{
public:
    static constexpr uint8_t c_ElementType = 70;

    CMine(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CMine(TElementSnapshot& kept);
    ~CMine() override;
};
