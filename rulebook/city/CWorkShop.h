#pragma once
#include <cstdint>
#include "rulebook/city/CCityShop.h"
#include "rulebook/RulebookExport.h"

// Type 60: the shop that sells artificial units.
class RULEBOOK_API CWorkShop : public CCityShop
{
public:
    static constexpr uint8_t c_ElementType = 60;

    CWorkShop(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CWorkShop(TElementSnapshot& kept);
    ~CWorkShop() override;

    CMsg* BuildCreatePrototypeMsg() override;  // 6
    CMsg* BuildAdditionalDataMsg() override;   // 7
    CMsg* BuildCreateInstanceMsg() override;   // 8
    CMsg* BuildUpdateInstanceMsg() override;   // 9
};
