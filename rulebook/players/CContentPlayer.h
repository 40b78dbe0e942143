#pragma once
#include <cstdint>
#include "bedrock/elements/CBasicPlayer.h"
#include "rulebook/RulebookExport.h"

// Type 22: the base of the content players (factory only; no default element).
class RULEBOOK_API CContentPlayer : public CBasicPlayer
{
public:
    static constexpr uint8_t c_ElementType = 22;

    CContentPlayer(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CContentPlayer(TElementSnapshot& kept);
    ~CContentPlayer() override;
};
