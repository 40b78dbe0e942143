#pragma once
#include <cstdint>

#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "faceplate/graphics/camera/AccurateLocation.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/graphics/motion/C3DViewServices.h"

// A current view for movement tests: ground that rises `m_SlopeX` per cell in x above
// `m_Base` (flat by default), a tick length, and elements drawn on their cell's centre.
// It captures the log while it lives.
class TMotionViewFixture : public C3DViewServices
{
public:
    TMotionViewFixture() : m_PreviousLogger(GLogger), m_PreviousView(GetCurrent())
    {
        GLogger = &m_Log;
        SetCurrent(this);
    }
    ~TMotionViewFixture() override
    {
        SetCurrent(m_PreviousView);
        GLogger = m_PreviousLogger;
    }

    float GetGroundHeight(const AccurateLocation& where) const override
    {
        return m_Base + m_SlopeX * (float(where.x) + where.m_FractionX);
    }
    uint32_t GetTickLength() const override { return m_TickLength; }
    void GetElementLocation(const CMapLocatedElement& element, AccurateLocation& outLocation,
                            float* outHeight) const override
    {
        outLocation = AccurateLocation(element.GetPosition(), 0.5f, 0.5f);
        if (outHeight)
            *outHeight = GetGroundHeight(outLocation);
    }

    float m_Base = 0.f;
    float m_SlopeX = 0.f;
    uint32_t m_TickLength = 100;
    CCaptureLogger m_Log;

private:
    CLogger* m_PreviousLogger;
    C3DViewServices* m_PreviousView;
};

// Two distinct maps for locations; never dereferenced by the movements.
inline CMapLocatedElement* TestMap(int which)
{
    static char s_Maps[2];
    return reinterpret_cast<CMapLocatedElement*>(&s_Maps[which]);
}

inline AccurateLocation At(float x, float y, int map = 0)
{
    return AccurateLocation(CMapLocation(TestMap(map), 0, 0), x, y);
}

// Cell plus fraction along each axis.
inline float X(const AccurateLocation& at)
{
    return float(at.x) + at.m_FractionX;
}
inline float Y(const AccurateLocation& at)
{
    return float(at.y) + at.m_FractionY;
}

// A move action between two cells of test map `map`, the speed given twice as the game does.
inline CAnimationAction Move(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, float speed, int map = 0)
{
    CAnimationAction action;
    action.m_Type = aaeMove;
    action.m_From = CMapLocation(TestMap(map), fromX, fromY);
    action.m_To = CMapLocation(TestMap(map), toX, toY);
    action.m_MoveSpeed[0] = action.m_MoveSpeed[1] = speed;
    return action;
}
