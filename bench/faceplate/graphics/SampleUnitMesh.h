#pragma once
#include <string>
#include <utility>
#include <vector>
#include "faceplate/graphics/objects/K3OModel.h"
#include "platform/device/gl/tests/PlainGlMeshScene.h"
#include "platform/image/ImageFile.h"

// The sample unit figure's standing frame and texture as the plain OpenGL baseline draws
// them; false when the media folder lacks them.
inline bool ReadSampleUnitMesh(const std::string& media, CPlainGlMeshScene::TMesh& mesh)
{
    TK3OModel model;
    TImage texture;
    if (!ReadK3OFile(media + "/SampleUnit.k3o", {1.0f, 0.0f}, model) ||
        !ReadImageFile(media + "/SampleUnit.png", texture) || texture.m_Format != gfA8R8G8B8)
        return false;
    const std::vector<TK3OVertex>& stand = model.m_Animations[gaStand].m_Vertices;
    for (size_t i = 0; i < size_t(model.m_VertexCount); ++i) {
        const TK3OVertex& v = stand[i];
        mesh.m_PositionsNormals.insert(mesh.m_PositionsNormals.end(), {v.x, v.y, v.z, v.nx, v.ny, v.nz});
        mesh.m_TexCoords.insert(mesh.m_TexCoords.end(), {model.m_TexCoords[i].u, model.m_TexCoords[i].v});
    }
    mesh.m_Indices = model.m_Indices;
    mesh.m_TextureWidth = texture.m_Width;
    mesh.m_TextureHeight = texture.m_Height;
    mesh.m_Texels = std::move(texture.m_Pixels);
    return true;
}
