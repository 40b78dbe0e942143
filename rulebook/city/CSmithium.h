#pragma once
#include <cstdint>
#include "rulebook/city/CCityShop.h"
#include "rulebook/RulebookExport.h"

// Type 59: the shop that sells equipment.
class RULEBOOK_API CSmithium : public CCityShop
{
public:
    static constexpr uint8_t c_ElementType = 59;

    CSmithium(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CSmithium(TElementSnapshot& kept);
    ~CSmithium() override;
};
