#pragma once
#include <cstdint>
#include "bedrock/elements/CMovingElement.h"
#include "rulebook/RulebookExport.h"

// Type 93: a moving effect that roams its owner's county: with nothing to do it walks to a
// random free place nearby that still lies in that county.
class RULEBOOK_API CWanderingEffect : public CMovingElement
{
public:
    static constexpr uint8_t c_ElementType = 93;
    static constexpr int32_t c_MinWander = 8;
    static constexpr int32_t c_MaxWander = 15;
    static constexpr int32_t c_WanderLookAhead = 6;

    CWanderingEffect(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CWanderingEffect(TElementSnapshot& kept);
    ~CWanderingEffect() override;

    // Each message counts one unwritten byte more than the moving element's.
    CMsg* BuildCreatePrototypeMsg() override;                          // 6
    CMsg* BuildAdditionalDataMsg() override;                           // 7
    CMsg* BuildCreateInstanceMsg() override;                           // 8
    CMsg* BuildUpdateInstanceMsg() override;                           // 9
    bool TranslateToLowLevel() override;                               // 47
    bool ReadConstantsFromFile(const char*) override { return true; }  // 60
    using CMovingElement::ReadConstantsFromFile;
};
