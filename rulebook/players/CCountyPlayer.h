#pragma once
#include <cstdint>
#include "rulebook/players/CNPCPlayer.h"
#include "rulebook/RulebookExport.h"

// Type 28: the player that owns a county of the world map.
class RULEBOOK_API CCountyPlayer : public CNPCPlayer
{
public:
    static constexpr uint8_t c_ElementType = 28;

    CCountyPlayer(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CCountyPlayer(TElementSnapshot& kept);
    ~CCountyPlayer() override;

    // "CountyLogSize" of the class constants; a shift beyond 1 to 20 stops the load.
    bool ReadConstantsFromFile(const char* fileName) override;                     // 60

    static constexpr int32_t c_MaxCountyLogSize = 20;
    // Cells on a side of a county: 1 << s_CountyLogSize.
    static int32_t s_CountyLogSize;
    static int32_t s_CountySize;
};
