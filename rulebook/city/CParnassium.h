#pragma once
#include <cstdint>
#include "rulebook/city/CCityShop.h"
#include "rulebook/RulebookExport.h"

// Type 61: the shop that sells race units.
class RULEBOOK_API CParnassium : public CCityShop
{
public:
    static constexpr uint8_t c_ElementType = 61;

    CParnassium(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CParnassium(TElementSnapshot& kept);
    ~CParnassium() override;
};
