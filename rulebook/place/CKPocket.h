#pragma once
#include <cstdint>
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/RulebookExport.h"

// Type 66: a monster lair.
class RULEBOOK_API CKPocket : public CPlaceElement
{
public:
    static constexpr uint8_t c_ElementType = 66;

    CKPocket(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CKPocket(TElementSnapshot& kept);
    ~CKPocket() override;
};
