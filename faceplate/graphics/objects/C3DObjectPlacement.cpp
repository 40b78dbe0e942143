/*
 * Turns an instance's map location into a position relative to the camera, and from that builds
 * its world matrix and screen rectangle. PlaceInstance gets the position from
 * GetInstanceWorldPoint, takes the rotation from the camera or the movement's facing, and leaves
 * the matrix in the instance's render data for Draw to apply.
 */
#include "faceplate/graphics/objects/C3DObjectPlacement.h"

#include <algorithm>
#include <cmath>

#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"

bool GetInstanceWorldPoint(C3DObjectInstance& instance, const C3DCamera& camera, TGfxVector3& outPoint)
{
    CMovement* movement = instance.GetCurrentMovement();
    const AccurateLocation& centre = camera.GetCenterLocation();
    if (!movement)
        return false;
    const AccurateLocation& where = movement->GetLocation();
    if (where.Map != centre.Map)
        return false;
    float dx = 0.f;
    float dy = 0.f;
    where.DifferenceTo(centre, dx, dy);
    const C3DObjectDefinition* definition = instance.GetBoundDefinition();
    float height = movement->GetHeight();
    // The water level is applied before the hover height is added: height 1, water 2 and hover 0.5
    // give 2.5.
    if (definition && definition->m_HoverMode == 1)
        height = std::max(height, camera.GetWaterLevel());
    outPoint = {dx, dy, height + (definition ? definition->m_HoverHeight : 0.f)};
    return true;
}

void PlaceInstance(C3DObjectInstance& instance, const C3DCamera& camera, bool flatSquare)
{
    C3DWorldMatrixData& data = instance.UseRenderData<C3DWorldMatrixData>();
    CMovement* movement = instance.GetCurrentMovement();
    if (camera.IsCustom() && !movement)
    {
        data.m_World = MatrixIdentity();
        return;
    }
    TGfxVector3 position{0, 0, 0};
    if (movement && !GetInstanceWorldPoint(instance, camera, position))
    {
        // The rectangle is moved off screen so that the visibility test rejects the instance; the
        // stored matrix is not updated.
        instance.SetScreenRect({c_OffScreen, c_OffScreen, c_OffScreen, c_OffScreen});
        return;
    }
    const C3DObjectDefinition* definition = instance.GetBoundDefinition();
    TGfxMatrix rotation = MatrixIdentity();
    if (definition && definition->m_Billboard)
    {
        // Billboards ignore the facing. For a flat square the shift of 1 comes before the
        // rotation, so it follows the camera-facing axis instead of the world's z.
        rotation = camera.GetBillboardMatrix();
        if (flatSquare)
            rotation = MatrixMultiply(MatrixTranslation(0, 0, 1.0f), rotation);
    }
    else if (movement && movement->GetFacingDirection().IsSet())
    {
        const TFacing& facing = movement->GetFacingDirection();
        // Dividing by the length gives cosine and sine without computing an angle: a facing of (3,
        // 4) has length 5, so c is 0.6 and s is 0.8.
        const float length = std::hypot(facing.x, facing.y);
        const float c = facing.x / length;
        const float s = facing.y / length;
        rotation(0, 0) = c;
        rotation(0, 1) = -s;
        rotation(1, 0) = s;
        rotation(1, 1) = c;
    }
    TGfxMatrix world = MatrixMultiply(rotation, MatrixTranslation(position.x, position.y, position.z));
    // The left matrix acts first, so the square is spun, then scaled, then rotated and moved into
    // place. Changing the order would scale or spin it about the camera's centre.
    if (flatSquare && movement)
    {
        if (movement->GetScaleX() != 1.f || movement->GetScaleY() != 1.f || movement->GetScaleZ() != 1.f)
            world = MatrixMultiply(MatrixScaling(movement->GetScaleX(), movement->GetScaleY(), movement->GetScaleZ()),
                                   world);
        if (movement->GetSpinAngle() != 0.f)
            world = MatrixMultiply(MatrixRotationZ(movement->GetSpinAngle()), world);
    }
    data.m_World = world;
    // Without a definition the box stays zero, and the rectangle is computed from the position
    // alone.
    std::array<float, 6> box{};
    if (definition)
        box = definition->m_Box;
    const TGfxVector3 low{box[0], box[1], box[2]};
    const TGfxVector3 high{box[3], box[4], box[5]};
    instance.SetScreenRect(camera.GetScreenRect(world, low, high, true));
}
