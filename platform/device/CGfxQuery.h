#pragma once
#include <cstdint>

#include "platform/device/CGfxResource.h"
#include "platform/device/GfxRenderStates.h"

// An occlusion query: counts the samples that pass between its begin and its end.
// GetData never blocks: grNotReady until the count is there, grDeviceLost after a loss.
class CGfxQuery final : public CGfxResource
{
public:
    CGfxQuery(CGfxDeviceBase& device, TGfxQueryType type);

    TGfxResult Issue(uint32_t flags);  // GISSUE_BEGIN or GISSUE_END
    [[nodiscard]] TGfxResult GetData(uint32_t& count);

    // Device layer only.
    enum TState
    {
        qsNew,
        qsBuilding,
        qsIssued,
        qsDone
    };
    TState GetState() const { return m_State; }
    void SetState(TState state) { m_State = state; }
    uint32_t m_Result = 0;

private:
    ~CGfxQuery() override = default;
    TGfxQueryType m_Type;
    TState m_State = qsNew;
};
