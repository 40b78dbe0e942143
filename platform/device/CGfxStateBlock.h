#pragma once
#include <cstdint>
#include <vector>

#include "platform/device/CGfxResource.h"
#include "platform/device/GfxDeviceTypes.h"

class CGfxTexture;
class CGfxBuffer;
class CGfxVertexDeclaration;

// The state calls made between BeginStateBlock and EndStateBlock, replayed by Apply in
// the order they were made. While a block records, those calls change no device state.
// A block holds references to the textures, buffers and declaration it names.
class CGfxStateBlock final : public CGfxResource
{
public:
    explicit CGfxStateBlock(CGfxDeviceBase& device);

    TGfxResult Apply();

    // Device layer only.
    enum TOpKind
    {
        okRenderState,
        okTextureStageState,
        okSamplerState,
        okTexture,
        okTransform,
        okLight,
        okLightEnable,
        okMaterial,
        okFvf,
        okVertexDeclaration,
        okStreamSource,
        okIndices,
        okViewport,
    };
    struct TOp
    {
        TOpKind m_Kind = okRenderState;
        uint32_t m_A = 0;  // state, stage, light index, stream...
        uint32_t m_B = 0;
        uint32_t m_C = 0;
        uint32_t m_D = 0;
        CGfxResource* m_Resource = nullptr;  // a held reference
        float m_Floats[16] = {};             // matrix rows, or the viewport's depth range
        TGfxLight m_Light;
        TGfxMaterial m_Material;

        TOp& With(CGfxResource* resource)
        {
            m_Resource = resource;
            return *this;
        }
    };
    static TOp Op(TOpKind kind, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0)
    {
        TOp op;
        op.m_Kind = kind;
        op.m_A = a;
        op.m_B = b;
        op.m_C = c;
        op.m_D = d;
        return op;
    }
    void Add(TOp op);
    const std::vector<TOp>& GetOps() const { return m_Ops; }

private:
    ~CGfxStateBlock() override;
    std::vector<TOp> m_Ops;
};
