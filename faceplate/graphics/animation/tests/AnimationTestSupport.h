#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/elements/tests/TEngineElementsFixture.h"
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "faceplate/graphics/animation/C3DAnimations.h"
#include "faceplate/graphics/camera/AccurateLocation.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/graphics/motion/C3DViewServices.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/tests/ObjectTestSupport.h"

// A current view for the drivers: flat ground, the tick length, move mode, flight height and
// the graphics tick a test sets.
class TAnimationView : public C3DViewServices
{
public:
    TAnimationView() : m_Previous(GetCurrent()) { SetCurrent(this); }
    ~TAnimationView() override { SetCurrent(m_Previous); }

    float GetGroundHeight(const AccurateLocation&) const override { return m_Ground; }
    uint32_t GetTickLength() const override { return m_TickLength; }
    void GetElementLocation(const CMapLocatedElement& element, AccurateLocation& outLocation,
                            float* outHeight) const override
    {
        outLocation = AccurateLocation(element.GetPosition(), 0.5f, 0.5f);
        if (outHeight)
            *outHeight = m_Ground;
    }
    int32_t GetMoveMode() const override { return m_MoveMode; }
    float GetFlightHeight() const override { return m_FlightHeight; }
    uint32_t GetGraphicsTick() const override { return m_Tick; }

    float m_Ground = 0.f;
    uint32_t m_TickLength = 1000;
    int32_t m_MoveMode = -1;
    float m_FlightHeight = 2.f;
    uint32_t m_Tick = 10;

private:
    C3DViewServices* m_Previous;
};

// Engine elements (a unit class registered as a moving element), the content database on
// the recording device with an animated unit model, the sequences registered, a recording
// controller for the sounds and a seeded random source.
class CAnimationFixture : public TEngineElementsFixture
{
protected:
    static constexpr uint8_t c_UnitType = 33;
    static constexpr uint8_t c_ModelType = 30;
    static constexpr int32_t c_Stand = 800, c_Walk = 500, c_Attack = 400, c_Die = 600, c_Remote = 600, c_Cast = 700;

    void SetUp() override;
    void TearDown() override;

    CMovingElement* Unit(uint32_t low, int32_t x, int32_t y, int map = 0);
    // A driver as the view makes one: from the caches, its element visible this tick.
    C3DAnimations* Driver(CMovingElement* element);
    // One view tick: the element collected as visible, then the driver's tick step.
    void Tick(C3DAnimations& driver, uint32_t time);
    // Process at each time; new sub-animations are kept in m_New.
    void Frames(C3DAnimation& animation, std::initializer_list<uint32_t> times);
    size_t LinesWith(const std::string& part) const;
    void FreeNew();

    static CMapLocatedElement* Map(int which);
    static CAnimationAction* Move(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, float speed, int map = 0);
    static CAnimationAction* Aimed(int32_t type, const CMapLocatedElement* target, std::vector<uint8_t> parameters = {});

    CRecordingManagerFixture m_Device;
    CLineResManager m_Res;
    CRecordingMMIHandler m_MMI;
    std::unique_ptr<C3DContentManager> m_Content;
    std::unique_ptr<TAnimationView> m_View;
    std::string m_Media;
    std::vector<C3DAnimation*> m_New;
    CCoreGlobals* m_PreviousCore = nullptr;
    CCaptureLogger m_Log;
    CLogger* m_PreviousLogger = nullptr;
};
