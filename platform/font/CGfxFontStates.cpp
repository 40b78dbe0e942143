/*
 * Switches the device to the states that textured, alpha-blended text quads need, and afterwards
 * puts back what was there. Applying saves the bound resources, then walks a table of wanted
 * states and notes the old value of each one it changes; restoring plays those notes backwards and
 * rebinds the resources. Old values come from the state record of CGfxDeviceBase. A device of
 * another type gets the text states and keeps them.
 */
#include "platform/font/CGfxFontStates.h"

#include "platform/device/CGfxBuffers.h"
#include "platform/device/CGfxDeviceBase.h"
#include "platform/device/CGfxTexture.h"
#include "platform/device/CGfxVertexDeclaration.h"

namespace
{
struct TWanted
{
    // The kind selects the setter to use; for render states the stage is ignored.
    uint8_t m_Kind;  // as CGfxFontStates::TKind
    uint32_t m_Stage;
    uint32_t m_State;
    uint32_t m_Value;
};
// Stage 0 multiplies texel and vertex colour, and the pages are white with coverage as alpha. The
// result is the text colour, with its alpha scaled by coverage, blended over the target. Point
// filtering fits quads that map one texel to one pixel.
const TWanted c_Wanted[] = {
    {0, 0, grsAlphaBlendEnable, 1},
    {0, 0, grsSrcBlend, gbSrcAlpha},
    {0, 0, grsDestBlend, gbInvSrcAlpha},
    {0, 0, grsBlendOp, gboAdd},
    {0, 0, grsAlphaTestEnable, 0},
    {0, 0, grsZEnable, gzbFalse},
    {0, 0, grsZWriteEnable, 0},
    {0, 0, grsCullMode, gcNone},
    {0, 0, grsFillMode, gfmSolid},
    {0, 0, grsStencilEnable, 0},
    {0, 0, grsFogEnable, 0},
    {0, 0, grsLighting, 0},
    {0, 0, grsColorWriteEnable, 0xf},
    {1, 0, gtssColorOp, gtoModulate},
    {1, 0, gtssColorArg1, gtaTexture},
    {1, 0, gtssColorArg2, gtaDiffuse},
    {1, 0, gtssAlphaOp, gtoModulate},
    {1, 0, gtssAlphaArg1, gtaTexture},
    {1, 0, gtssAlphaArg2, gtaDiffuse},
    {1, 0, gtssTexCoordIndex, 0},
    {1, 0, gtssTextureTransformFlags, gttfDisable},
    {1, 1, gtssColorOp, gtoDisable},
    {1, 1, gtssAlphaOp, gtoDisable},
    {2, 0, gssAddressU, gtadClamp},
    {2, 0, gssAddressV, gtadClamp},
    {2, 0, gssMagFilter, gtfPoint},
    {2, 0, gssMinFilter, gtfPoint},
    {2, 0, gssMipFilter, gtfNone},
};

// Overwrites the slot without releasing its old content, so the slot must be empty beforehand.
template <class T>
void Hold(T*& slot, T* resource)
{
    if (resource)
        resource->AddRef();
    slot = resource;
}

template <class T>
void Drop(T*& slot)
{
    if (slot)
        slot->Release();
    slot = nullptr;
}
}  // namespace

// The cast gives null for a device without the state record. Otherwise it points at the same
// object, so its state reflects each change made through m_Device.
CGfxFontStates::CGfxFontStates(CGfxDevice& device)
    : m_Device(device), m_Base(dynamic_cast<const CGfxDeviceBase*>(&device))
{
}

CGfxFontStates::~CGfxFontStates()
{
    // Covers callers that leave without restoring; after an explicit restore it does nothing.
    Restore();
}

bool CGfxFontStates::Set(TKind kind, uint32_t stage, uint32_t state, uint32_t value)
{
    // The complement can never equal the wanted value, so it is a harmless placeholder when the
    // old value is unknown.
    uint32_t old = ~value;
    if (m_Base)
    {
        const TGfxDeviceState& current = m_Base->GetState();
        old = kind == skRender  ? current.m_RenderStates[state]
              : kind == skStage ? current.m_StageStates[stage][state]
                                : current.m_SamplerStates[stage][state];
        // A state that already has the wanted value is neither set nor recorded, which leaves
        // nothing to undo.
        if (old == value)
            return true;
    }
    // Noted before the call, so that a setter that fails is also followed by a restore of the old
    // value.
    m_Changes.push_back({kind, stage, state, old});
    switch (kind)
    {
    case skRender:
        return m_Device.SetRenderState(static_cast<TGfxRenderState>(state), value) == grOk;
    case skStage:
        return m_Device.SetTextureStageState(stage, static_cast<TGfxTextureStageState>(state), value) == grOk;
    case skSampler:
        return m_Device.SetSamplerState(stage, static_cast<TGfxSamplerState>(state), value) == grOk;
    }
    return false;
}

bool CGfxFontStates::Apply()
{
    // Set first, so that a partly failed apply is still undone.
    m_Applied = true;
    if (m_Base)
    {
        const TGfxDeviceState& current = m_Base->GetState();
        // The references keep these resources alive while the text's own bindings take their place
        // on the device.
        Hold(m_Texture, current.m_Textures[0]);
        m_Fvf = current.m_Fvf;
        Hold(m_Declaration, current.m_Declaration);
        Hold(m_Stream, current.m_Streams[0].m_Buffer);
        m_StreamOffset = current.m_Streams[0].m_Offset;
        m_StreamStride = current.m_Streams[0].m_Stride;
    }
    bool ok = true;
    // The call stands before the test of ok, so the remaining states are still set after one has
    // failed.
    for (const TWanted& wanted : c_Wanted)
        ok = Set(static_cast<TKind>(wanted.m_Kind), wanted.m_Stage, wanted.m_State, wanted.m_Value) && ok;
    // The format matches the vertices of the font: transformed position, diffuse colour and one
    // texture coordinate pair.
    return m_Device.SetFVF(GFVF_XYZRHW | GFVF_DIFFUSE | GFVF_TEX1) == grOk && ok;
}

void CGfxFontStates::Restore()
{
    if (!m_Applied)
        return;
    m_Applied = false;
    // Without the device's own record there is nothing to go back to: the states stay.
    if (!m_Base)
        return;
    // Going backwards means that if a state was changed twice, its earliest value is written last.
    for (auto change = m_Changes.rbegin(); change != m_Changes.rend(); ++change)
    {
        switch (change->m_Kind)
        {
        case skRender:
            m_Device.SetRenderState(static_cast<TGfxRenderState>(change->m_State), change->m_Old);
            break;
        case skStage:
            m_Device.SetTextureStageState(change->m_Stage, static_cast<TGfxTextureStageState>(change->m_State),
                                          change->m_Old);
            break;
        case skSampler:
            m_Device.SetSamplerState(change->m_Stage, static_cast<TGfxSamplerState>(change->m_State), change->m_Old);
            break;
        }
    }
    m_Changes.clear();
    const TGfxDeviceState& current = m_Base->GetState();
    if (current.m_Textures[0] != m_Texture)
        m_Device.SetTexture(0, m_Texture);
    // A saved declaration takes precedence; the vertex format code is put back only when there was
    // none.
    if (m_Declaration)
        m_Device.SetVertexDeclaration(m_Declaration);
    else if (current.m_Fvf != m_Fvf)
        m_Device.SetFVF(m_Fvf);
    // Drawing from user memory can disturb stream 0, so buffer, offset and stride are each
    // compared.
    if (current.m_Streams[0].m_Buffer != m_Stream || current.m_Streams[0].m_Offset != m_StreamOffset ||
        current.m_Streams[0].m_Stride != m_StreamStride)
        m_Device.SetStreamSource(0, m_Stream, m_StreamOffset, m_StreamStride);
    // Released only now, after the device has been given the resources again.
    Drop(m_Texture);
    Drop(m_Declaration);
    Drop(m_Stream);
}
