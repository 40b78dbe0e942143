#pragma once
#include <cstdint>
#include "faceplate/graphics/camera/AccurateLocation.h"
#include "platform/gfxmath/GfxMath.h"

class C3DCamera;
class C3DManager;
class C3DTerrainSource;

// The direction of the one light the terrain's pictures and its frame benchmark use.
inline constexpr TGfxVector3 c_TerrainSun{-0.3f, -0.3f, -0.9f};

// The view's default camera (45 degrees down, turned by 10, a 45-degree field) at `distance`
// over `terrain`, looking at `centre`, made the manager's; the sun above and `ambient`.
void LookAtTerrain(C3DManager& manager, C3DCamera& camera, C3DTerrainSource* terrain, uint32_t width,
                   uint32_t height, const AccurateLocation& centre, float distance, uint32_t ambient);
