#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/CBaseElement.h"

// A purely visual element (decorations, effects, particles, parts, banners, ruins, place
// holders, and the terrain code's own decorations): the whole element chain without
// attributes or behaviour of its own. It lives in state 16, below the ticking threshold, so
// it never ticks. Owned by the element tree; callers hold its lock as for any element.
class BEDROCK_API CGraphicElement : public CBaseElement
{
public:
    static constexpr uint8_t c_ElementType = 14;
    static constexpr TElementState c_InitialState = esGraphicInitial;

    CGraphicElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CGraphicElement(TElementSnapshot& kept);
    ~CGraphicElement() override;

    // Each element message carries one byte more than the base element's: this class's layer,
    // which writes nothing.
    CMsg* BuildCreatePrototypeMsg() override;  // 6
    CMsg* BuildAdditionalDataMsg() override;   // 7
    CMsg* BuildCreateInstanceMsg() override;   // 8
    CMsg* BuildUpdateInstanceMsg() override;   // 9
};
