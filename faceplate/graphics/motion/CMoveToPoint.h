#pragma once
#include "faceplate/graphics/motion/CMovement.h"

// Kind 2: flies from its start to a destination (or a target element) along a straight line,
// optionally raised by an arc and pushed sideways; done on arrival.
class FACEPLATE_API CMoveToPoint final : public CMovement
{
public:
    int32_t GetKind() const override { return mkToPoint; }
    void Attach(CMapLocatedElement* element, bool keepState, bool fixedFacing) override;
    void SetLocation(const AccurateLocation& location) override;
    void Update(uint32_t time) override { MoveToPoint(time); }
    void ResetKind() override { m_TargetElement = nullptr; }

    // Before Launch: where it flies to, or whom it follows there.
    void SetDestination(const AccurateLocation& inDestination);
    void SetTargetElement(CMapLocatedElement* target) { m_TargetElement = target; }
    void SetHeights(float startHeight, float endHeight)
    {
        m_StartHeight = startHeight;
        m_EndHeight = endHeight;
    }
    void Launch(float speed, float arcHeight, float arcSide);
    void MoveToPoint(uint32_t time);

    uint32_t GetDuration() const { return m_Duration; }
    float GetSpeed() const { return m_Speed; }
    const AccurateLocation& GetDestination() const { return m_Destination; }

private:
    uint32_t m_StartTime = 0;
    uint32_t m_Duration = 0;
    float m_Speed = 0.f;
    AccurateLocation m_Destination;
    CMapLocatedElement* m_TargetElement = nullptr;  // not owned
    float m_StartHeight = 0.f;
    float m_EndHeight = 0.f;
    float m_ArcHeight = 0.f;
    float m_ArcSide = 0.f;
    AccurateLocation m_StartLocation;
    AccurateLocation m_WorkLocation;
};
