#pragma once
#include <cstdint>
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/RulebookExport.h"

class CPlayerElement;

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
    // The deposit starts being mined for `player`; the mining itself comes with the deposit's
    // own rules.
    virtual void StartMining(CPlayerElement* player, int32_t strength);
};
