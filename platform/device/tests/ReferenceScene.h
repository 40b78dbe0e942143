#pragma once
#include <cstdint>
#include <vector>

#include "platform/device/CGfxDevice.h"
#include "platform/gfxmath/GfxMath.h"

// The reference scene the device is measured and looked at with, 1024 x 768: terrain of
// 128 x 128 cells (one texture, one draw), models of 300 triangles with four textures
// each (one draw and world matrix each), 200 blended particle quads rebuilt every frame
// (one draw) and 30 blended window quads (one draw each).
struct TSceneVertex
{
    float x, y, z, nx, ny, nz, u, v;
};
struct TParticleVertex
{
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
struct TWindowVertex
{
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

struct TReferenceGeometry
{
    static constexpr uint32_t c_Width = 1024;
    static constexpr uint32_t c_Height = 768;
    static constexpr uint32_t c_Particles = 200;
    static constexpr uint32_t c_Windows = 30;

    std::vector<TSceneVertex> m_Terrain;
    std::vector<uint16_t> m_TerrainIndices;
    std::vector<TSceneVertex> m_Model;
    std::vector<uint16_t> m_ModelIndices;
    std::vector<TGfxMatrix> m_ModelWorlds;
    std::vector<uint16_t> m_QuadIndices;   // for the particles
    std::vector<TWindowVertex> m_Windows;  // four per window, strip order
    // Textures as ARGB words, row 0 first.
    std::vector<uint32_t> m_TerrainTexture;    // 256 x 256
    std::vector<uint32_t> m_ModelTextures[4];  // 64 x 64 each
    std::vector<uint32_t> m_ParticleTexture;   // 32 x 32
    std::vector<uint32_t> m_WindowTexture;     // 64 x 64
    TGfxMatrix m_View;
    TGfxMatrix m_Projection;
    TGfxVector3 m_LightDirection;
    uint32_t m_Ambient = 0xff404040;

    // The particle quads of a frame (four vertices each: top-left, top-right, bottom-left,
    // bottom-right), moving with the frame number.
    void BuildParticles(uint32_t frame, std::vector<TParticleVertex>& out) const;
    uint32_t GetTriangleCount() const;
};

TReferenceGeometry MakeReferenceGeometry(uint32_t models);

// The scene drawn through CGfxDevice with fixed-function states.
class CDeviceReferenceScene
{
public:
    ~CDeviceReferenceScene();
    [[nodiscard]] bool Create(CGfxDevice& device, const TReferenceGeometry& geometry);
    // Clear, the four passes and Present.
    void DrawFrame(uint32_t frame);
    void Release();

private:
    CGfxDevice* m_Device = nullptr;  // not owned
    const TReferenceGeometry* m_Geometry = nullptr;
    CGfxVertexBuffer* m_TerrainVertices = nullptr;
    CGfxIndexBuffer* m_TerrainIndices = nullptr;
    CGfxVertexBuffer* m_ModelVertices = nullptr;
    CGfxIndexBuffer* m_ModelIndices = nullptr;
    CGfxVertexBuffer* m_ParticleVertices = nullptr;
    CGfxIndexBuffer* m_QuadIndices = nullptr;
    CGfxTexture* m_TerrainTexture = nullptr;
    CGfxTexture* m_ModelTextures[4] = {};
    CGfxTexture* m_ParticleTexture = nullptr;
    CGfxTexture* m_WindowTexture = nullptr;
    std::vector<TParticleVertex> m_Particles;
};
