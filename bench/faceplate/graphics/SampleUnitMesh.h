#pragma once
#include <string>
#include <utility>
#include <vector>
#include "faceplate/graphics/objects/K3OModel.h"
#include "platform/device/gl/tests/PlainGlMeshScene.h"
#include "platform/image/ImageFile.h"

// A sample model's standing frame and texture (`name`.k3o and `name`.png) as the plain
// OpenGL baselines draw them; false when the media folder lacks them.
inline bool ReadSampleMesh(const std::string& media, const std::string& name, CPlainGlMeshScene::TMesh& mesh)
{
    TK3OModel model;
    TImage texture;
    if (!ReadK3OFile(media + "/" + name + ".k3o", {1.0f, 0.0f}, model) ||
        !ReadImageFile(media + "/" + model.m_Texture + ".png", texture) || texture.m_Format != gfA8R8G8B8)
        return false;
    const std::vector<TK3OVertex>& stand = model.m_Animations[gaStand].m_Vertices;
    for (size_t i = 0; i < size_t(model.m_VertexCount); ++i)
    {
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

// The sample unit figure.
inline bool ReadSampleUnitMesh(const std::string& media, CPlainGlMeshScene::TMesh& mesh)
{
    return ReadSampleMesh(media, "SampleUnit", mesh);
}
