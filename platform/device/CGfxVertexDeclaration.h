#pragma once
#include <cstdint>
#include <vector>

#include "platform/device/CGfxResource.h"
#include "platform/device/GfxFvf.h"

// The layout of vertices over one or more streams. Elements may alias (two elements at
// the same offset read the same bytes).
class CGfxVertexDeclaration final : public CGfxResource
{
public:
    CGfxVertexDeclaration(CGfxDeviceBase& device, const TGfxVertexElement* elements, uint32_t count);

    const std::vector<TGfxVertexElement>& GetElements() const { return m_Elements; }
    // Bytes the element needing the most reaches into the stream's vertex; 0 when the
    // stream is not used.
    uint32_t GetStreamExtent(uint32_t stream) const;

private:
    ~CGfxVertexDeclaration() override = default;
    std::vector<TGfxVertexElement> m_Elements;
};
