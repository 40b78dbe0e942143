#pragma once
#include <cstdint>
#include <vector>

#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/camera/AccurateLocation.h"
#include "faceplate/graphics/motion/TCache.h"

struct CAnimationAction;
class CMapLocatedElement;

enum TMovementKind : int32_t
{
    mkStatic = 0,
    mkFollowElement = 1,
    mkToPoint = 2,
    mkUnit = 3,
    mkParticle = 4,
    mkNumKinds = 5,
};

// A direction on the ground; (0, 0) means not set.
struct TFacing
{
    float x = 0.f;
    float y = 0.f;

    bool IsSet() const { return x != 0.f || y != 0.f; }
};

// Where a drawn object is between server cells, how high and where it faces. Movements come
// from the object caches and are reset there, attached to an element, then driven by its
// animation actions and updated every frame, all on the graphics thread. Times are the
// system tick count in ms. Virtual operations keep their slot order.
class FACEPLATE_API CMovement : public TCachedObject
{
public:
    CMovement() = default;
    CMovement(const CMovement&) = delete;
    CMovement& operator=(const CMovement&) = delete;

    virtual int32_t GetKind() const = 0;                                                         // 0
    virtual void Attach(CMapLocatedElement* element, bool keepState, bool fixedFacing);          // 1
    virtual void SynchronizeTick(uint32_t time, std::vector<const CAnimationAction*> actions);   // 2
    virtual const AccurateLocation& GetLocation();                                               // 3
    virtual void SetLocation(const AccurateLocation& location);                                  // 4
    virtual void SetFacingDirection(const TFacing& direction, uint32_t time);                    // 5
    virtual ~CMovement();                                                                        // 6
    virtual void Update(uint32_t time);                                                          // 7
    virtual void AfterAttach();                                                                  // 8
    virtual void ResetKind();                                                                    // 9
    virtual void PrivateHandleAction(const CAnimationAction& action, uint32_t time);             // 10
    virtual void MoveAction(const CAnimationAction& action, uint32_t time, uint32_t startTime);  // 11

    // A move action goes to operation 11, any other to operation 10.
    void HandleAction(const CAnimationAction& action, uint32_t time, uint32_t startTime);
    // As a movement taken from its cache must look: done, no element, no facing.
    void Reset()
    {
        m_FacingDirection = TFacing{};
        m_Element = nullptr;
        m_Done = 1;
        ResetKind();
    }

    CMapLocatedElement* GetElement() const { return m_Element; }
    bool IsDone() const { return m_Done != 0; }
    uint32_t GetColor() const { return m_Color; }
    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }
    float GetScaleZ() const { return m_ScaleZ; }
    float GetSpinAngle() const { return m_SpinAngle; }
    const AccurateLocation& GetCurrentLocation() const { return m_CurrentLocation; }
    float GetHeight() const { return m_Height; }
    void SetHeight(float height) { m_Height = height; }
    float GetHeightOffset() const { return m_HeightOffset; }
    void SetHeightOffset(float offset) { m_HeightOffset = offset; }
    const TFacing& GetFacingDirection() const { return m_FacingDirection; }

protected:
    // The current view's answers, with safe values when there is no view.
    static float GroundHeight(const AccurateLocation& where);
    // Never 0: it divides.
    static uint32_t TickLength();
    static void GetDrawingLocation(const CMapLocatedElement& element, AccurateLocation& outLocation);

    CMapLocatedElement* m_Element = nullptr;  // not owned
    uint8_t m_Done = 1;
    uint32_t m_Color = 0xffffffff;  // opaque white: drawn in its own colours
    float m_ScaleX = 1.f;
    float m_ScaleY = 1.f;
    float m_ScaleZ = 1.f;
    float m_SpinAngle = 0.f;
    AccurateLocation m_CurrentLocation;
    float m_Height = 0.f;
    float m_HeightOffset = 0.f;
    TFacing m_FacingDirection;
};

// Signed ms from `earlier` to `later` on the wrapping tick counter.
inline int32_t ElapsedMs(uint32_t later, uint32_t earlier)
{
    return static_cast<int32_t>(later - earlier);
}

// Kind 0: stays where it is put.
class FACEPLATE_API CMoveStatic final : public CMovement
{
public:
    int32_t GetKind() const override { return mkStatic; }
};

// Kind 1: drawn where its element is drawn.
class FACEPLATE_API CMoveFollowElement final : public CMovement
{
public:
    int32_t GetKind() const override { return mkFollowElement; }
    void Attach(CMapLocatedElement* element, bool keepState, bool fixedFacing) override;
    const AccurateLocation& GetLocation() override;
    void ResetKind() override { m_FollowedElement = nullptr; }

private:
    CMapLocatedElement* m_FollowedElement = nullptr;  // not owned
};
