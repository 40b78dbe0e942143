#pragma once
#include "bedrock/graphics/C3DGraphicsServices.h"

// The units' side of what the 3D view draws: a race unit's weapon and shield indices, a
// hero's banner and each unit's effect records, read from the content classes. One lives in
// the content globals, which hand it to the graphics core while they live.
class CContentUnitServices final : public C3DUnitServices
{
public:
    bool GetEquipment(CEngineElement& element, TEquipment& out) override;
    const CAnimationEffect* GetSlotEffect(CEngineElement& element, int32_t slot) override;
};
