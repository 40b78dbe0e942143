#pragma once
#include <cstdint>
#include "rulebook/items/CItemElement.h"
#include "rulebook/RulebookExport.h"

// Type 81: an item with three bonuses.
class RULEBOOK_API CItem3Bonuses : public CItemElement
{
public:
    static constexpr uint8_t c_ElementType = 81;

    CItem3Bonuses(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CItem3Bonuses(TElementSnapshot& kept);
    ~CItem3Bonuses() override;
};
