#pragma once
#include <cstdint>
#include "bedrock/elements/CMovingElement.h"
#include "rulebook/RulebookExport.h"

// Type 93: a moving effect that roams its owner's county.
class RULEBOOK_API CWanderingEffect : public CMovingElement
{
public:
    static constexpr uint8_t c_ElementType = 93;

    CWanderingEffect(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CWanderingEffect(TElementSnapshot& kept);
    ~CWanderingEffect() override;
};
