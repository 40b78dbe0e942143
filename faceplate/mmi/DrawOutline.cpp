/*
 * Fills and draws a closed outline in two colours: SetOutlineCorner must have set all five corners
 * before DrawOutline runs, and the inner ring is drawn last so that it stays on top.
 */
#include "faceplate/mmi/DrawOutline.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "platform/device/CGfxDevice.h"
#include "platform/device/GfxRenderStates.h"

void SetOutlineCorner(TOutlineVertices& vertices, size_t i, float x, float y, uint32_t inner, uint32_t outer)
{
    // Outward for corners that run clockwise from the top left.
    static constexpr float c_Out[4][2] = {{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}};
    // Corner 4 wraps to the direction of corner 0, which closes the outer ring too: at (10, 20)
    // both give (9, 19).
    const float* out = c_Out[i % 4];
    vertices[i] = TMMIVertex{x, y, 0.f, 1.f, inner, 0.f, 0.f};
    vertices[5 + i] = TMMIVertex{x + out[0], y + out[1], 0.f, 1.f, outer, 0.f, 0.f};
}

void DrawOutline(CGfxDevice& device, C3DManager& manager, const TOutlineVertices& vertices, bool antialiased)
{
    (void)device.SetTextureStageState(0, gtssColorOp, gtoSelectArg2);
    (void)device.SetTextureStageState(0, gtssAlphaOp, gtoSelectArg2);
    if (antialiased)
        (void)device.SetRenderState(grsAntialiasedLineEnable, 1);
    manager.SetVertexFormat(DWnd::c_VertexFormat, C3DManager::NoVertexDeclaration);
    (void)device.DrawPrimitiveUP(gptLineStrip, 4, &vertices[5], sizeof(TMMIVertex));
    (void)device.DrawPrimitiveUP(gptLineStrip, 4, &vertices[0], sizeof(TMMIVertex));
    // The vertices were passed by pointer, so the manager is left with no stream set.
    manager.SetStreamSource(nullptr, 0, 0, 0);
    if (antialiased)
        (void)device.SetRenderState(grsAntialiasedLineEnable, 0);
    (void)device.SetTextureStageState(0, gtssColorOp, gtoModulate);
    (void)device.SetTextureStageState(0, gtssAlphaOp, gtoModulate);
}
