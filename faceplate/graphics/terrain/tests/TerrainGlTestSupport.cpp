#include "faceplate/graphics/terrain/tests/TerrainGlTestSupport.h"

#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "platform/device/CGfxDevice.h"

void LookAtTerrain(C3DManager& manager, C3DCamera& camera, C3DTerrainSource* terrain, uint32_t width,
                   uint32_t height, const AccurateLocation& centre, float distance, uint32_t ambient)
{
    constexpr float c_Degree = 0.017453292f;
    CGfxDevice& device = *manager.GetDevice();
    camera.Attach(&device, terrain);
    camera.SetFieldOfView(45.f * c_Degree);
    camera.SetDistance(distance);
    (void)camera.SetElevation(45.f * c_Degree, false);
    (void)camera.SetRotation(10.f * c_Degree);
    camera.SetProjection(width, height);
    camera.SetCenter(centre);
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
