/*
 * Prepares the camera, light and material for a terrain picture, and flattens one terrain square
 * into plain data that a baseline scene can draw. LookAtTerrain writes its settings into the given
 * camera, manager and device, while PlainTerrainSquare only reads its square and returns a new
 * value.
 */
#include "faceplate/graphics/terrain/tests/TerrainGlTestSupport.h"

#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/terrain/C3DFogOfWar.h"
#include "faceplate/graphics/terrain/C3DTerrainSquare.h"
#include "platform/device/CGfxDevice.h"

void LookAtTerrain(C3DManager& manager, C3DCamera& camera, C3DTerrainSource* terrain, uint32_t width,
                   uint32_t height, const AccurateLocation& centre, float distance, uint32_t ambient)
{
    // Radians per degree, so the 45 degree field of view becomes about 0.785.
    constexpr float c_Degree = 0.017453292f;
    CGfxDevice& device = *manager.GetDevice();
    camera.Attach(&device, terrain);
    camera.SetFieldOfView(45.f * c_Degree);
    camera.SetDistance(distance);
    (void)camera.SetElevation(45.f * c_Degree, false);
    (void)camera.SetRotation(10.f * c_Degree);
    camera.SetProjection(width, height);
    camera.SetCenter(centre);
    // Distance, angles, projection and centre are all set by now, so the recompute and the apply
    // work from the complete view.
    camera.Recompute();
    camera.Apply(true);
    manager.SetCamera(&camera);
    TGfxLight sun;
    sun.m_Diffuse = {0.6f, 0.6f, 0.6f, 1.f};
    sun.m_Direction = {c_TerrainSun.x, c_TerrainSun.y, c_TerrainSun.z};
    manager.SetLight(0, sun);
    manager.EnableLight(0, true);
    TGfxMaterial material;
    material.m_Diffuse = {1, 1, 1, 1};
    material.m_Ambient = {1, 1, 1, 1};
    (void)device.SetMaterial(material);
    (void)device.SetRenderState(grsAmbient, ambient);
    (void)device.SetRenderState(grsCullMode, gcNone);
}

CPlainGlTerrainScene::TSquare PlainTerrainSquare(const Graphics::C3DTerrainSquare& square, const CMapLocation& corner,
                                                 float centreX, float centreY, uint32_t fogColour)
{
    using namespace Graphics;
    CPlainGlTerrainScene::TSquare plain;
    // Layers are appended in array order at ten floats per vertex, whereas the counts below are in
    // vertices: a layer of 6 vertices adds 60 floats.
    for (const auto& layer : square.m_Layers)
        for (const TTerrainVertex& v : layer)
            plain.m_Vertices.insert(plain.m_Vertices.end(),
                                    {v.m_X, v.m_Y, v.m_Z, v.m_NX, v.m_NY, v.m_NZ, v.m_U0, v.m_V0, v.m_U1, v.m_V1});
    plain.m_Singles = int32_t(square.m_Layers[C3DTerrainSquare::tlSingle].size());
    plain.m_Bases = int32_t(square.m_Layers[C3DTerrainSquare::tlBlendBase].size());
    plain.m_Overlays = int32_t(square.m_Layers[C3DTerrainSquare::tlOverlay].size());
    // A corner at x 96 with the centre at 100 is moved to -4.
    plain.m_World = MatrixTranslation(float(corner.x) - centreX, float(corner.y) - centreY, 0.f);
    plain.m_Fog.m_Width = plain.m_Fog.m_Height = C3DFogOfWar::c_TextureSide;
    // Rows are the outer loop, so texel (i, j) lands at j * side + i. A set fog bit clears the top
    // byte and keeps the colour, 0xFF102030 becoming 0x00102030; a completely fogged square keeps
    // the full value everywhere without its bits being read.
    for (uint32_t j = 0; j < C3DFogOfWar::c_TextureSide; ++j)
        for (uint32_t i = 0; i < C3DFogOfWar::c_TextureSide; ++i)
            plain.m_Fog.m_Texels.push_back(!square.m_CompletelyFogged && square.GetFogBit(int32_t(i), int32_t(j))
                                               ? (fogColour & 0xFFFFFFu)
                                               : fogColour);
    return plain;
}
