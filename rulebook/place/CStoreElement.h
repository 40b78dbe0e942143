#pragma once
#include <cstdint>
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/RulebookExport.h"

// Type 50: a wilderness store that sells from its stock.
class RULEBOOK_API CStoreElement : public CPlaceElement
{
public:
    static constexpr uint8_t c_ElementType = 50;

    CStoreElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CStoreElement(TElementSnapshot& kept);
    ~CStoreElement() override;
};
