#pragma once
#include <cstdint>
#include "bedrock/elements/CBaseElement.h"
#include "rulebook/RulebookExport.h"

// Type 87: a marker that players' AI machines place for each other.
class RULEBOOK_API CAIMarkerElement : public CBaseElement
{
public:
    static constexpr uint8_t c_ElementType = 87;

    CAIMarkerElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CAIMarkerElement(TElementSnapshot& kept);
    ~CAIMarkerElement() override;
};
