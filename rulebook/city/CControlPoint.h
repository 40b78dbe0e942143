#pragma once
#include <cstdint>
#include "bedrock/elements/CBaseElement.h"
#include "rulebook/RulebookExport.h"

// Type 89: a point whose control passes between players.
class RULEBOOK_API CControlPoint : public CBaseElement
{
public:
    static constexpr uint8_t c_ElementType = 89;

    CControlPoint(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CControlPoint(TElementSnapshot& kept);
    ~CControlPoint() override;
};
