#pragma once
#include <cstdint>
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/RulebookExport.h"

// Types 48 and 49: a place on a map that units can enter; itself a map standing on
// another map, priced by table 0 of the map table repository.
class RULEBOOK_API CPlaceElement : public CFightingElement
{
public:
    static constexpr uint8_t c_ElementType = 48;

    CPlaceElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CPlaceElement(TElementSnapshot& kept);
    ~CPlaceElement() override;
};
