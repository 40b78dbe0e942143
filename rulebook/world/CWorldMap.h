#pragma once
#include <cstdint>
#include "bedrock/elements/CBaseMap.h"
#include "rulebook/RulebookExport.h"

// Type 83: the world map, priced by table 0 of the map table repository. Elements on it
// take movement commands.
class RULEBOOK_API CWorldMap : public CBaseMap
{
public:
    static constexpr uint8_t c_ElementType = 83;

    CWorldMap(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CWorldMap(TElementSnapshot& kept);
    ~CWorldMap() override;

    bool AllowsMovementCommands() override;                                        // 112
};
