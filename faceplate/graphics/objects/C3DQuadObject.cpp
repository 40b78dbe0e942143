/*
 * Draws models that are a single textured square, using one static vertex buffer shared by them
 * all. Load takes a share of the buffer and the destructor gives it back, while placement is left
 * to PlaceInstance.
 */
#include "faceplate/graphics/objects/C3DQuadObject.h"

#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DObjectPlacement.h"
#include "faceplate/graphics/objects/C3DSharedKindBuffer.h"
#include "platform/device/GfxFvf.h"

namespace
{
struct TSquareVertex
{
    float x, y, z, u, v;
};
// The size is passed as the vertex stride and must match the format: three position floats and two
// texture floats make 20 bytes.
static_assert(sizeof(TSquareVertex) == 20);

CSharedKindBuffer s_Square;

void CreateSquare(C3DManager& manager, TVertexBuffer& buffer)
{
    // The corners go row by row, with u rising along x and v along y.
    const TSquareVertex vertices[4] = {
        {-0.5f, -0.5f, 0, 0, 0}, {0.5f, -0.5f, 0, 1, 0}, {-0.5f, 0.5f, 0, 0, 1}, {0.5f, 0.5f, 0, 1, 1}};
    manager.CreateVertexBuffer(&buffer, TVertexBuffer::bufStatic, GFVF_XYZ | GFVF_TEX1, sizeof(TSquareVertex), 4);
    manager.FillVertexBuffer(&buffer, vertices, 4, 0);
}
}  // namespace

C3DQuadObject::~C3DQuadObject()
{
    if (m_HoldsShared)
        s_Square.Release();
}

const TVertexBuffer* C3DQuadObject::GetSharedSquare()
{
    return s_Square.Get();
}

bool C3DQuadObject::Load(const char*)
{
    // The flag keeps a repeated Load from taking a second share, and the destructor from returning
    // one that was not acquired.
    if (!m_HoldsShared)
        m_HoldsShared = s_Square.Acquire(CreateSquare) ? 1 : 0;
    m_Box = {-0.5f, -0.5f, 0, 0.5f, 0.5f, 0};
    LoadTexture(GetName());
    return true;
}

void C3DQuadObject::ComputeScreenRect(C3DObjectInstance& instance, const C3DCamera& camera)
{
    PlaceInstance(instance, camera, true);
}

void C3DQuadObject::Draw(float, C3DObjectInstance*, int32_t drawType)
{
    C3DContentManager* content = C3DContentManager::GetInstance();
    C3DManager* manager = content ? content->GetManager() : nullptr;
    // Draw type 4 draws nothing for this kind.
    if (drawType == 4 || !manager || !s_Square.Get())
        return;
    // Types other than 1, 2 and 3 keep the setup already in force.
    if (drawType == 1)
        manager->ApplyNamedSetup(17);
    else if (drawType == 2 || drawType == 3)
        manager->ApplyNamedSetup(8);
    manager->DrawQuads(s_Square.Get(), 1, 0);
}
