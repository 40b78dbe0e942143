#pragma once
#include <cstdint>

#include "faceplate/FaceplateExport.h"

struct AccurateLocation;
class C3DCamera;
class CCriticalSection;
class CMapLocatedElement;

// What movements need of the 3D view: ground heights of its camera, the timer's tick length
// and where an element is drawn. The view publishes itself as the current view at Init and
// withdraws at Shutdown; tests publish a fixture. Called on the graphics thread.
class FACEPLATE_API C3DViewServices
{
public:
    virtual ~C3DViewServices() = default;

    virtual float GetGroundHeight(const AccurateLocation& where) const = 0;
    // The timer's tick period in ms, as the server set it (may be 0).
    virtual uint32_t GetTickLength() const = 0;
    virtual void GetElementLocation(const CMapLocatedElement& element, AccurateLocation& outLocation,
                                    float* outHeight) const = 0;

    // What the animation drivers read; a view that does not say gets these.
    // Gfx.ini [General] MoveMode: 0 or more places elements directly, below 0 walks them.
    virtual int32_t GetMoveMode() const { return -1; }
    virtual float GetFlightHeight() const { return 0.f; }
    // The graphics core's last tick handed to the views.
    virtual uint32_t GetGraphicsTick() const;
    // What drivers draw with; null draws without a camera.
    virtual const C3DCamera* GetCamera() const { return nullptr; }
    // What editors of shared drawing data hold while they change it; null without a view.
    virtual CCriticalSection* GetRenderLock() { return nullptr; }

    static C3DViewServices* GetCurrent();
    static void SetCurrent(C3DViewServices* view);
};
