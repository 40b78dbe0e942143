#pragma once
#include <cstdint>
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/RulebookExport.h"

// Type 63: an industry building of one race (char attribute 13), drawn anew at every state
// copy from the content library's random generator.
class RULEBOOK_API CAcademium : public CIndustryBuilding
{
public:
    static constexpr uint8_t c_ElementType = 63;

    CAcademium(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CAcademium(TElementSnapshot& kept);
    ~CAcademium() override;

    CMsg* BuildCreatePrototypeMsg() override;                // 6
    CMsg* BuildAdditionalDataMsg() override;                 // 7
    CMsg* BuildCreateInstanceMsg() override;                 // 8
    CMsg* BuildUpdateInstanceMsg() override;                 // 9
    void CopyStateFrom(CMapLocatedElement& other) override;  // 10

    uint8_t GetRace() { return GetCharAttribute(13); }
};
