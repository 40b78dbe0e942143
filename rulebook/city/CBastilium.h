#pragma once
#include <cstdint>
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/RulebookExport.h"

// Type 62: the city's fortress, which keeps the count of its militia.
class RULEBOOK_API CBastilium : public CIndustryBuilding
{
public:
    static constexpr uint8_t c_ElementType = 62;

    CBastilium(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CBastilium(TElementSnapshot& kept);
    ~CBastilium() override;

    // The militia units (type 37, alive) of the controller's sub-tree, clamped to 0..255.
    uint8_t GetMilitiaCount() const { return m_MilitiaCount; }
    void SetMilitiaCount(uint8_t count) { m_MilitiaCount = count; }

private:
    uint8_t m_MilitiaCount = 0;
};
