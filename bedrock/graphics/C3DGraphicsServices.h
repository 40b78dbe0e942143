#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"

class CAnimation;
class CEngineElement;
struct CAnimationEffect;
struct CMapLocation;

// What the engine relies on of the 3D view of the world. The front end implements it; the
// graphics core drives it on the graphics thread (OnTick once per tick number, Render at the
// view's frame rate). OnTick and MoveCamera read game state under the timer's tick lock with
// the marks tlhViewTick and tlhCameraMove. Numbers are the view's operation slots.
class BEDROCK_API C3DGraphicsServices
{
public:
    virtual ~C3DGraphicsServices();
    // Reads the screen settings, builds the content database and the device, registers the
    // view with the graphics core. False when the device cannot be set up.
    virtual bool Init(void* mainWindow) = 0;  // 1
    // Takes the view's locks, leaves the graphics core and frees the render resources.
    virtual void Shutdown() = 0;  // 2
    // Turns the drawn elements' animation actions of the tick into unit commands.
    virtual void OnTick() = 0;                             // 16
    virtual void Render(float secondsSinceLastFrame) = 0;  // 17
    // Queues the 16 x 16 terrain square holding the location for rebuilding.
    virtual void OnTerrainChanged(const CMapLocation& at) = 0;  // 18
    // The frame-rate limit while active, else the interface frame rate.
    virtual uint32_t GetMaxFPS() const = 0;  // 24
    virtual void SetActive(bool active) = 0;
    // Loads the element's terrain square and enters it into the element store, or removes it.
    virtual void AddGraphicElement(CEngineElement& element) = 0;     // 26
    virtual void RemoveGraphicElement(CEngineElement& element) = 0;  // 27
    virtual void UpdateElementAnimations() = 0;                      // 29
    virtual void MoveCamera(float x, float y, float z) = 0;
};

// The graphics content database the graphics core keeps (and deletes through this
// destructor when it stops): drawable elements hand their animation back to its pool.
class BEDROCK_API C3DContentServices
{
public:
    virtual ~C3DContentServices();
    // Takes an animation back into the pool it came from.
    virtual void ReleaseAnimation(CAnimation* animation) = 0;
};

// What the 3D view reads of the content library's units to draw them: the weapon and shield
// a race unit's links show, a hero's banner, and the effect record a unit keeps in each of
// its four effect slots. The content library keeps the one implementation and hands it to
// the graphics core while it lives; the view calls it on the graphics thread under the
// timer's tick lock, with the element's lock held for the effect slots.
class BEDROCK_API C3DUnitServices
{
public:
    static constexpr int32_t c_EffectSlots = 4;
    static constexpr int32_t c_NoEquipment = 255;

    struct TEquipment
    {
        int32_t m_Weapon = c_NoEquipment;
        int32_t m_Shield = c_NoEquipment;
        int32_t m_Banner = 0;  // 0: none
    };

    virtual ~C3DUnitServices();
    // The equipment the element shows; false (and none) for an element of no unit class.
    virtual bool GetEquipment(CEngineElement& element, TEquipment& out) = 0;
    // The record of the effect in `slot` of a unit; null for an empty slot or no unit. The
    // record is compared, not read: one the unit has let go may be freed already.
    virtual const CAnimationEffect* GetSlotEffect(CEngineElement& element, int32_t slot) = 0;
};
