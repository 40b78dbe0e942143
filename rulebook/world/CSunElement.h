#pragma once
#include <cstdint>
#include "bedrock/elements/CBaseElement.h"
#include "rulebook/RulebookExport.h"

// Type 85: the sun and its day cycle. Its instance initialisation makes it the content
// globals object's sun element; it stops being that when it goes.
class RULEBOOK_API CSunElement : public CBaseElement
{
public:
    static constexpr uint8_t c_ElementType = 85;

    CSunElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CSunElement(TElementSnapshot& kept);
    ~CSunElement() override;

    bool InitInstance(CMsg& msg) override;                                         // 3
};
