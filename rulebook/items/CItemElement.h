#pragma once
#include <cstdint>
#include "bedrock/elements/CAttributeElement.h"
#include "rulebook/RulebookExport.h"

// Types 71 and 72: an item that a unit or a player carries; its bonus words sit in the
// long attributes.
class RULEBOOK_API CItemElement : public CAttributeElement
{
public:
    static constexpr uint8_t c_ElementType = 71;

    CItemElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CItemElement(TElementSnapshot& kept);
    ~CItemElement() override;

    // The holder takes the item, under the item's lock (the pick and give steps of units).
    void TakeLocked(CEngineElement& holder);
};
