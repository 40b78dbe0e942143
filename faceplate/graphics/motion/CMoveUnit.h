#pragma once
#include "faceplate/graphics/motion/CMovement.h"

// Kind 3: a unit walking from cell to cell at the server's pace. Move actions give the next
// cell and the speed in cells per tick; every frame advances it along its direction of travel
// and turns its facing at a full turn per second; the tick synchronisation snaps it back to
// the element's cell when it fell behind.
class FACEPLATE_API CMoveUnit final : public CMovement
{
public:
    static constexpr float c_TurnPerMs = 0.0062831854f;  // a full turn per 1000 ms
    static constexpr float c_StopDistance = 0.2f;

    int32_t GetKind() const override { return mkUnit; }
    void SynchronizeTick(uint32_t time, std::vector<const CAnimationAction*> actions) override;
    void SetFacingDirection(const TFacing& direction, uint32_t time) override;
    void Update(uint32_t time) override;
    void PrivateHandleAction(const CAnimationAction& action, uint32_t time) override;
    void MoveAction(const CAnimationAction& action, uint32_t time, uint32_t startTime) override;

    void SetRotationAllowed(bool allowed) { m_RotationAllowed = allowed ? 1 : 0; }
    float GetActionSpeed() const { return m_ActionSpeed; }
    float GetCurrentSpeed() const { return m_CurrentSpeed; }
    uint8_t GetCurrentActionType() const { return m_CurrentActionType; }
    const AccurateLocation& GetDestination() const { return m_Destination; }
    const TFacing& GetDirectionOfTravel() const { return m_DirectionOfTravel; }
    bool IsTurning() const { return m_TurnEndTime != 0; }
    uint32_t GetTurnEndTime() const { return m_TurnEndTime; }
    float GetTurnDirection() const { return m_TurnDirection; }

private:
    void Walk(uint32_t time);
    // Back onto the element's cell, standing.
    void SnapToSynchronisedPosition();

    uint8_t m_RotationAllowed = 1;
    uint32_t m_LastUpdateTime = 0;
    uint8_t m_CurrentActionType = 255;
    AccurateLocation m_Destination;
    TFacing m_DirectionOfTravel;
    float m_ActionSpeed = 0.f;   // cells per tick
    float m_CurrentSpeed = 0.f;  // cells per ms
    uint32_t m_PendingSpeedStart = 0;
    CMapLocation m_SyncPosition;
    TFacing m_TargetFacing;
    uint32_t m_TurnStartTime = 0;
    uint32_t m_TurnEndTime = 0;
    float m_TurnDirection = 1.f;
    float m_TurnStartAngle = 0.f;
};
