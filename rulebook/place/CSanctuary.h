#pragma once
#include <cstdint>
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/RulebookExport.h"

// Type 67: a sanctuary place.
class RULEBOOK_API CSanctuary : public CPlaceElement
{
public:
    static constexpr uint8_t c_ElementType = 67;

    CSanctuary(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CSanctuary(TElementSnapshot& kept);
    ~CSanctuary() override;

    bool GetTerrainAt(const CMapLocation& where, TTerrain& terrain) override;      // 111
};
