#pragma once
#include <cstdint>
#include "rulebook/world/CWorldMap.h"
#include "rulebook/RulebookExport.h"

// Type 84: a world map generated from stored segments.
class RULEBOOK_API CPregenWorldMap : public CWorldMap
{
public:
    static constexpr uint8_t c_ElementType = 84;

    CPregenWorldMap(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CPregenWorldMap(TElementSnapshot& kept);
    ~CPregenWorldMap() override;
};
