#pragma once
#include <cstdint>
#include "bedrock/elements/CBaseElement.h"
#include "rulebook/RulebookExport.h"

// Type 92: the stock record of a store, a child element of it.
class RULEBOOK_API CStoreStock : public CBaseElement
{
public:
    static constexpr uint8_t c_ElementType = 92;

    CStoreStock(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CStoreStock(TElementSnapshot& kept);
    ~CStoreStock() override;
};
