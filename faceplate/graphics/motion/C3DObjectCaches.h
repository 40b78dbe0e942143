#pragma once
#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/motion/CMoveParticle.h"
#include "faceplate/graphics/motion/CMoveToPoint.h"
#include "faceplate/graphics/motion/CMoveUnit.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/motion/TCache.h"

// The renderer's allocator of movement objects, one cache per kind; owned by the graphics
// content database and used on the graphics thread. The caches own their objects.
class FACEPLATE_API C3DObjectCaches
{
public:
    C3DObjectCaches();
    virtual ~C3DObjectCaches();
    C3DObjectCaches(const C3DObjectCaches&) = delete;
    C3DObjectCaches& operator=(const C3DObjectCaches&) = delete;

    // Kind 0 to 4, reset; any other kind stops.
    CMovement* CreateMovement(int32_t kind);
    void FreeMovement(CMovement* movement);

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
};
