#pragma once
#include <cstdint>
#include "bedrock/elements/CMovingElement.h"
#include "rulebook/RulebookExport.h"

// Type 32: the root of every unit and every place; a moving element that fights.
class RULEBOOK_API CFightingElement : public CMovingElement
{
public:
    static constexpr uint8_t c_ElementType = 32;

    CFightingElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CFightingElement(TElementSnapshot& kept);
    ~CFightingElement() override;

    // The editor names of the fighting attributes (bytes 3-16, shorts 1-5).
    int32_t ParseCharAttributeName(const char* name) override;                     // 104
    int32_t ParseShortAttributeName(const char* name) override;                    // 105
    const char* GetCharAttributeName(int32_t place) override;                      // 107
    const char* GetShortAttributeName(int32_t place) override;                     // 108
};
