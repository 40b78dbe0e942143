#pragma once
#include <cstdint>
#include "bedrock/elements/CMovingElement.h"
#include "rulebook/RulebookExport.h"

// Type 32: the root of every unit and every place; a moving element that fights.
class RULEBOOK_API CFightingElement : public CMovingElement
{
public:
    static constexpr uint8_t c_ElementType = 32;

    CFightingElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CFightingElement(TElementSnapshot& kept);
    ~CFightingElement() override;
};
