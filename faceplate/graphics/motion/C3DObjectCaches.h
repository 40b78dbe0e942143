#pragma once
#include <cstdint>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/motion/CMoveParticle.h"
#include "faceplate/graphics/motion/CMoveToPoint.h"
#include "faceplate/graphics/motion/CMoveUnit.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/motion/TCache.h"

class C3DAnimation;
class C3DAnimations;
class CAnimation;
class CDrawableElement;

// The renderer's allocator of movement objects, one cache per kind, and of graphic records
// and element drivers; owned by the graphics content database and used on the graphics
// thread, except ReleaseAnimation. The caches own their objects.
class FACEPLATE_API C3DObjectCaches
{
public:
    C3DObjectCaches();
    // Gives a graphic record or an element driver back to its cache.
    virtual void FreeRecord(C3DAnimation* record);  // 0
    virtual ~C3DObjectCaches();                     // 1
    C3DObjectCaches(const C3DObjectCaches&) = delete;
    C3DObjectCaches& operator=(const C3DObjectCaches&) = delete;

    // Kind 0 to 4, reset; any other kind stops.
    CMovement* CreateMovement(int32_t kind);
    void FreeMovement(CMovement* movement);

    // A graphic record of type 14 to 17 set up for that type and subtype.
    C3DAnimation* TakeGraphicRecord(uint8_t type, uint8_t subtype);
    // A driver attached to a content element (type above 17); it stays with the element
    // until the element is destroyed and hands it back through ReleaseAnimation.
    C3DAnimations* TakeElementRecord(CDrawableElement* element);
    // A destroyed element's record. From the graphics thread (or while none is named) it goes
    // back at once; from any other thread it waits for ApplyQueuedReleases.
    void ReleaseAnimation(CAnimation* animation);
    // The view, under its render lock, after dropping the records from its lists.
    std::vector<C3DAnimation*> TakeQueuedReleases();
    void ApplyQueuedReleases();
    // The thread the view draws on; a default id means none.
    void SetGraphicsThread(std::thread::id thread) { m_GraphicsThread = thread; }

    const TCache<C3DAnimation>& GetGraphicRecordCache() const { return m_GraphicRecords; }
    const TCache<C3DAnimations>& GetElementRecordCache() const { return m_ElementRecords; }
    const TCache<CMoveStatic>& GetStaticCache() const { return m_StaticMovements; }
    const TCache<CMoveFollowElement>& GetFollowCache() const { return m_FollowMovements; }
    const TCache<CMoveToPoint>& GetToPointCache() const { return m_ToPointMovements; }
    const TCache<CMoveUnit>& GetUnitCache() const { return m_UnitMovements; }
    const TCache<CMoveParticle>& GetParticleCache() const { return m_ParticleMovements; }

private:
    TCache<CMoveStatic> m_StaticMovements{200};
    TCache<CMoveFollowElement> m_FollowMovements{10};
    TCache<CMoveToPoint> m_ToPointMovements{50};
    TCache<CMoveUnit> m_UnitMovements{100};
    TCache<CMoveParticle> m_ParticleMovements{500};
    // After the movement caches: their records' instances give movements back as they go.
    // Sized in the constructor, where the record classes are complete.
    TCache<C3DAnimation> m_GraphicRecords;
    TCache<C3DAnimations> m_ElementRecords;
    std::atomic<std::thread::id> m_GraphicsThread{};
    std::mutex m_ReleaseLock;
    std::vector<C3DAnimation*> m_QueuedReleases;  // guarded by m_ReleaseLock
};
