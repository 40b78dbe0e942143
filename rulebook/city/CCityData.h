#pragma once
#include <cstdint>
#include "bedrock/elements/CBaseElement.h"
#include "rulebook/RulebookExport.h"

// Type 91: the data record of a city, a child element of its town hall.
class RULEBOOK_API CCityData : public CBaseElement
{
public:
    static constexpr uint8_t c_ElementType = 91;

    CCityData(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CCityData(TElementSnapshot& kept);
    ~CCityData() override;
};
