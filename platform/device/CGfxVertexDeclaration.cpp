/*
 * Copies the caller's vertex elements and works out how many bytes of a stream's vertex they
 * reach.
 */
#include "platform/device/CGfxVertexDeclaration.h"

#include <algorithm>

CGfxVertexDeclaration::CGfxVertexDeclaration(CGfxDeviceBase& device, const TGfxVertexElement* elements,
                                             uint32_t count)
    : CGfxResource(device, grtVertexDeclaration, gpManaged), m_Elements(elements, elements + count)
{
}

uint32_t CGfxVertexDeclaration::GetStreamExtent(uint32_t stream) const
{
    uint32_t extent = 0;
    for (const TGfxVertexElement& element : m_Elements)
    {
        // The furthest end counts, not the sum, so aliased elements add nothing extra: a gdtFloat3
        // at offset 0 and a gdtColor at 12 give 16.
        if (element.m_Stream == stream)
            extent = std::max(extent, uint32_t(element.m_Offset) + GfxDeclTypeSize(element.m_Type));
    }
    return extent;
}
