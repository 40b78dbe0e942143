#pragma once
#include <cstdint>
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/RulebookExport.h"

// Type 68: a mineral deposit that players claim and mine.
class RULEBOOK_API CMineralElement : public CPlaceElement
{
public:
    static constexpr uint8_t c_ElementType = 68;

    CMineralElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CMineralElement(TElementSnapshot& kept);
    ~CMineralElement() override;

    bool GetTerrainAt(const CMapLocation& where, TTerrain& terrain) override;      // 111
};
