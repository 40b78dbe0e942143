#pragma once
#include <cstdint>
#include <vector>

#include "platform/device/CGfxResource.h"
#include "platform/device/GfxDeviceTypes.h"

// Vertex and index buffers. Their bytes live here; a lock hands back that memory (the
// whole buffer, or a byte range) and the unlock tells the backend to upload it. Index
// buffers hold 16-bit indices.
class CGfxBuffer : public CGfxResource
{
public:
    // size 0 locks from offset to the end.
    [[nodiscard]] TGfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    TGfxResult Unlock();
    TGfxResult GetDesc(TGfxBufferDesc& desc) const;

    // Device layer only.
    uint32_t GetSize() const { return uint32_t(m_Memory.size()); }
    uint32_t GetUsage() const { return m_Usage; }
    const std::vector<uint8_t>& GetMemory() const { return m_Memory; }
    std::vector<uint8_t>& GetMemory() { return m_Memory; }
    bool IsLocked() const { return m_Locked; }
    // Byte range written since the backend last took it.
    uint32_t m_DirtyBegin = 0;
    uint32_t m_DirtyEnd = 0;

protected:
    CGfxBuffer(CGfxDeviceBase& device, TGfxResourceType type, uint32_t size, uint32_t usage,
               TGfxPool pool);
    ~CGfxBuffer() override;

    uint32_t m_Usage;
    std::vector<uint8_t> m_Memory;
    bool m_Locked = false;
};

class CGfxVertexBuffer final : public CGfxBuffer
{
public:
    CGfxVertexBuffer(CGfxDeviceBase& device, uint32_t size, uint32_t usage, uint32_t fvf,
                     TGfxPool pool);
    uint32_t GetFvf() const { return m_Fvf; }

private:
    ~CGfxVertexBuffer() override = default;
    uint32_t m_Fvf;
};

class CGfxIndexBuffer final : public CGfxBuffer
{
public:
    CGfxIndexBuffer(CGfxDeviceBase& device, uint32_t size, uint32_t usage, TGfxPool pool);
    uint32_t GetIndexCount() const { return GetSize() / 2; }

private:
    ~CGfxIndexBuffer() override = default;
};
