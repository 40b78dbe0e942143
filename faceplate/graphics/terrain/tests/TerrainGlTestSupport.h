#pragma once
#include <cstdint>
#include "faceplate/graphics/camera/AccurateLocation.h"
#include "platform/device/gl/tests/PlainGlTerrainScene.h"
#include "platform/gfxmath/GfxMath.h"

class C3DCamera;
class C3DManager;
class C3DTerrainSource;
namespace Graphics
{
class C3DTerrainSquare;
}

// The direction of the one light the terrain's pictures and its frame benchmark use.
inline constexpr TGfxVector3 c_TerrainSun{-0.3f, -0.3f, -0.9f};

// The view's default camera (45 degrees down, turned by 10, a 45-degree field) at `distance`
// over `terrain`, looking at `centre`, made the manager's; the sun above and `ambient`.
void LookAtTerrain(C3DManager& manager, C3DCamera& camera, C3DTerrainSource* terrain, uint32_t width,
                   uint32_t height, const AccurateLocation& centre, float distance, uint32_t ambient);

// What the terrain pass draws of a square, for the plain baselines: its layers, its place
// relative to the centre and its fog texels in `fogColour`.
CPlainGlTerrainScene::TSquare PlainTerrainSquare(const Graphics::C3DTerrainSquare& square, const CMapLocation& corner,
                                                 float centreX, float centreY, uint32_t fogColour);
