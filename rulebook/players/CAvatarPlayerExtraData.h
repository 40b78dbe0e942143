#pragma once
#include <cstdint>
#include "bedrock/elements/CBaseElement.h"
#include "rulebook/RulebookExport.h"

// Type 31: the extra data record that an avatar player keeps as a child element.
class RULEBOOK_API CAvatarPlayerExtraData : public CBaseElement
{
public:
    static constexpr uint8_t c_ElementType = 31;

    CAvatarPlayerExtraData(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CAvatarPlayerExtraData(TElementSnapshot& kept);
    ~CAvatarPlayerExtraData() override;
};
