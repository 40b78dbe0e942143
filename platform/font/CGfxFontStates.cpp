#include "platform/font/CGfxFontStates.h"

#include <tuple>
#include <utility>

#include "platform/device/CGfxDevice.h"

CGfxFontStates::~CGfxFontStates()
{
    if (m_Saved)
        Restore();
}

bool CGfxFontStates::Apply()
{
    m_Saved = true;
    bool ok = true;
    auto check = [&ok](TGfxResult result) { ok = ok && result == grOk; };
    check(m_Device.SetVertexShader(nullptr));
    check(m_Device.SetPixelShader(nullptr));
    check(m_Device.SetFVF(GFVF_XYZRHW | GFVF_DIFFUSE | GFVF_TEX1));
    const std::pair<TGfxRenderState, uint32_t> renderStates[] = {
        {grsAlphaBlendEnable, 1}, {grsSrcBlend, gbSrcAlpha}, {grsDestBlend, gbInvSrcAlpha},
        {grsBlendOp, gboAdd}, {grsAlphaTestEnable, 0}, {grsZEnable, gzbFalse}, {grsZWriteEnable, 0},
        {grsCullMode, gcNone}, {grsFillMode, gfmSolid}, {grsStencilEnable, 0}, {grsFogEnable, 0},
        {grsLighting, 0}, {grsColorWriteEnable, 0xf},
    };
    for (const auto& [state, value] : renderStates)
        check(m_Device.SetRenderState(state, value));
    const std::tuple<uint32_t, TGfxTextureStageState, uint32_t> stageStates[] = {
        {0, gtssColorOp, gtoModulate}, {0, gtssColorArg1, gtaTexture}, {0, gtssColorArg2, gtaDiffuse},
        {0, gtssAlphaOp, gtoModulate}, {0, gtssAlphaArg1, gtaTexture}, {0, gtssAlphaArg2, gtaDiffuse},
        {0, gtssTexCoordIndex, 0}, {0, gtssTextureTransformFlags, gttfDisable},
        {1, gtssColorOp, gtoDisable}, {1, gtssAlphaOp, gtoDisable},
    };
    for (const auto& [stage, state, value] : stageStates)
        check(m_Device.SetTextureStageState(stage, state, value));
    const std::pair<TGfxSamplerState, uint32_t> samplerStates[] = {
        {gssAddressU, gtadClamp}, {gssAddressV, gtadClamp}, {gssMagFilter, gtfPoint},
        {gssMinFilter, gtfPoint}, {gssMipFilter, gtfNone},
    };
    for (const auto& [state, value] : samplerStates)
        check(m_Device.SetSamplerState(0, state, value));
    return ok;
}

void CGfxFontStates::Restore()
{
    m_Saved = false;
}
