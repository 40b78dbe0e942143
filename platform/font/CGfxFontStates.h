#pragma once
#include <cstdint>
#include <vector>

#include "platform/device/GfxRenderStates.h"

class CGfxDeviceBase;
class CGfxDevice;
class CGfxTexture;
class CGfxVertexBuffer;
class CGfxVertexDeclaration;

// The device states a text draw needs (alpha-blended, unlit, untested textured quads from
// stage 0), set for the draw and put back afterwards: the renderer mirrors what it set
// and skips unchanged requests, so text must leave no trace. Only states that differ are
// sent, either way. Callers hold the device lock.
class CGfxFontStates
{
public:
    explicit CGfxFontStates(CGfxDevice& device);
    ~CGfxFontStates();
    CGfxFontStates(const CGfxFontStates&) = delete;
    CGfxFontStates& operator=(const CGfxFontStates&) = delete;

    [[nodiscard]] bool Apply();
    void Restore();

private:
    enum TKind : uint8_t
    {
        skRender,
        skStage,
        skSampler
    };
    struct TChange
    {
        TKind m_Kind;
        uint32_t m_Stage;
        uint32_t m_State;
        uint32_t m_Old;
    };
    bool Set(TKind kind, uint32_t stage, uint32_t state, uint32_t value);

    CGfxDevice& m_Device;          // not owned
    const CGfxDeviceBase* m_Base;  // the same device, for what it holds; not owned
    std::vector<TChange> m_Changes;
    bool m_Applied = false;
    // What the draw replaces, held (one reference each) until it is back.
    CGfxTexture* m_Texture = nullptr;
    uint32_t m_Fvf = 0;
    CGfxVertexDeclaration* m_Declaration = nullptr;
    CGfxVertexBuffer* m_Stream = nullptr;
    uint32_t m_StreamOffset = 0;
    uint32_t m_StreamStride = 0;
};
