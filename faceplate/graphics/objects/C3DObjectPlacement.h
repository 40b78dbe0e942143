#pragma once
#include "platform/gfxmath/GfxMath.h"

class C3DCamera;
class C3DObjectInstance;

// Where an instance's movement puts it in the camera's world (cells from the camera's
// centre, z up), raised by its definition's hover. False when it has no movement or stands
// on another map than the camera (a preview camera, a map change): it is then not drawn.
bool GetInstanceWorldPoint(C3DObjectInstance& instance, const C3DCamera& camera, TGfxVector3& outPoint);

// The world matrix of a mesh or flat-square instance and its screen rectangle, into the
// instance's world-matrix render data. A custom camera without a movement keeps the
// identity and the rectangle it had.
void PlaceInstance(C3DObjectInstance& instance, const C3DCamera& camera, bool flatSquare);

// The rectangle of an instance that has no place in the camera's world: outside every viewport.
constexpr int32_t c_OffScreen = -100000;
