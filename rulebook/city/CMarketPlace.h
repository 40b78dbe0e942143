#pragma once
#include <cstdint>
#include "rulebook/city/CCityShop.h"
#include "rulebook/RulebookExport.h"

// Type 58: the shop that trades resources.
class RULEBOOK_API CMarketPlace : public CCityShop
{
public:
    static constexpr uint8_t c_ElementType = 58;

    CMarketPlace(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CMarketPlace(TElementSnapshot& kept);
    ~CMarketPlace() override;

    CMsg* BuildCreatePrototypeMsg() override;  // 6
    CMsg* BuildAdditionalDataMsg() override;   // 7
    CMsg* BuildCreateInstanceMsg() override;   // 8
    CMsg* BuildUpdateInstanceMsg() override;   // 9
};
