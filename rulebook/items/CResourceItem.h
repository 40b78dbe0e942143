#pragma once
#include <cstdint>
#include "rulebook/items/CItemElement.h"
#include "rulebook/RulebookExport.h"

// Type 76: a quantity of one market resource.
class RULEBOOK_API CResourceItem : public CItemElement
{
public:
    static constexpr uint8_t c_ElementType = 76;

    CResourceItem(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CResourceItem(TElementSnapshot& kept);
    ~CResourceItem() override;
};
