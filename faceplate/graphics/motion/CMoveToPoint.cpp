#include "faceplate/graphics/motion/CMoveToPoint.h"

#include <cmath>

#include "bedrock/elements/CMapLocatedElement.h"
#include "groundwork/logger/Assert.h"

void CMoveToPoint::Attach(CMapLocatedElement* element, bool keepState, bool fixedFacing)
{
    CMovement::Attach(element, keepState, fixedFacing);
    if (keepState)
        return;
    m_StartLocation = m_CurrentLocation;
    m_WorkLocation = m_CurrentLocation;
}

void CMoveToPoint::SetLocation(const AccurateLocation& inLocation)
{
    QV_ASSERT_TEXT(m_Destination.Map == nullptr || inLocation.Map == m_Destination.Map,
                   "m_Destination.Map == NULL || inLocation.Map == m_Destination.Map", lmGraphics);
    CMovement::SetLocation(inLocation);
}

void CMoveToPoint::SetDestination(const AccurateLocation& inDestination)
{
    m_Destination = inDestination;
    if (inDestination.Map == m_CurrentLocation.Map)
        return;
    // The target went to another map (into a place, or its container moved): arrive at once.
    m_CurrentLocation = inDestination;
    m_StartLocation = inDestination;
    m_WorkLocation = inDestination;
    m_Height = m_EndHeight;
    m_Done = 1;
}

void CMoveToPoint::Launch(float speed, float arcHeight, float arcSide)
{
    m_Speed = speed;
    m_ArcHeight = arcHeight;
    m_ArcSide = arcSide;
    m_Done = 0;
    m_StartTime = 0;
    if (m_TargetElement)
    {
        AccurateLocation target;
        GetDrawingLocation(*m_TargetElement, target);
        SetDestination(target);
        if (m_Done)
            return;
    }
    float dx = 0.f;
    float dy = 0.f;
    if (m_Destination.Map == m_StartLocation.Map)
        m_Destination.DifferenceTo(m_StartLocation, dx, dy);
    const double ms = std::sqrt(double(dx) * dx + double(dy) * dy) / (double(speed) * 10.0);
    // A speed of 0 or below never arrives; it counts as arriving at once.
    m_Duration = ms >= 0.0 && ms < 2147483647.0 ? uint32_t(ms) : 0;
}

void CMoveToPoint::MoveToPoint(uint32_t time)
{
    if (m_Done)
        return;
    if (m_StartTime == 0)
        m_StartTime = time;
    if (m_TargetElement)
    {
        AccurateLocation target;
        GetDrawingLocation(*m_TargetElement, target);
        if (target.Map == m_Destination.Map)
            m_Destination = target;
    }
    float dx = 0.f;
    float dy = 0.f;
    m_Destination.DifferenceTo(m_StartLocation, dx, dy);
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!m_FacingDirection.IsSet() && length > 0.f)
        m_FacingDirection = TFacing{dx / length, dy / length};
    GLog(lmGraphics, lsDebug2, "MoveToPoint: %d,%d  %f,%f  %d,%d\n", m_CurrentLocation.x, m_CurrentLocation.y,
         m_FacingDirection.x, m_FacingDirection.y, m_Destination.x, m_Destination.y);

    const uint32_t duration = m_Duration ? m_Duration : 1;
    float f = float(ElapsedMs(time, m_StartTime)) / float(duration);
    if (f >= 1.f)
    {
        m_Done = 1;
        f = 1.f;
    }
    m_WorkLocation.MoveBetween(m_StartLocation, m_Destination, f);
    m_CurrentLocation = m_WorkLocation;
    if (f == 1.f)
    {
        m_Height = m_EndHeight;
        return;
    }
    m_Height = (1.f - f) * m_StartHeight + f * m_EndHeight;
    if (m_ArcHeight != 0.f || m_ArcSide != 0.f)
    {
        const float k = 2.f * f - 1.f;
        const float bump = (1.f - k * k) * length;
        m_Height += m_ArcHeight * bump;
        const float side = bump * m_ArcSide;
        m_CurrentLocation.AddOffset(side * m_FacingDirection.y, -side * m_FacingDirection.x);
    }
}
