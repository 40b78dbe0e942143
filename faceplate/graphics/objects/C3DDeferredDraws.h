#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "faceplate/graphics/objects/C3DRenderData.h"
#include "platform/gfxmath/GfxMath.h"

class C3DBaseObject;
class C3DObjectDefinition;
class C3DObjectInstance;
struct TVertexBuffer;

// A transparent draw put off to the end of the frame, with the device state it needs.
struct TDeferredDraw
{
    float m_SortKey = 0;
    TGfxMatrix m_World = MatrixIdentity();
    uint32_t m_TextureFactor = 0xffffffff;
    float m_Frame = 0;
    int32_t m_DrawType = 0;
    C3DBaseObject* m_Texture = nullptr;
    C3DBaseObject* m_AffiliationTexture = nullptr;
    int32_t m_Animation = 0;
    C3DObjectDefinition* m_Definition = nullptr;
    C3DObjectInstance* m_Instance = nullptr;  // null when drawn for another object's part
};

// The content database's lists of transparent draws and the sprite batch; used only by the
// view's render pass on the graphics thread.
struct FACEPLATE_API C3DDeferredDraws
{
    C3DDeferredDraws();
    ~C3DDeferredDraws();
    C3DDeferredDraws(const C3DDeferredDraws&) = delete;
    C3DDeferredDraws& operator=(const C3DDeferredDraws&) = delete;

    std::vector<TDeferredDraw> m_AlphaList;
    std::vector<TDeferredDraw> m_AdditiveList;
    std::vector<TScreenVertex> m_SpriteVertices;  // grows, never shrinks
    std::unique_ptr<TVertexBuffer> m_SpriteBuffer;
};
