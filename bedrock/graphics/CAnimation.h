#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"

class CAnimPU;

// What the renderer keeps for one drawn element: two words of its own and the element's
// animation command unit, made on first use and owned here. Built by the renderer and
// reached through CDrawableElement::GetAnimations; used on the graphics thread only.
class BEDROCK_API CAnimation
{
public:
    CAnimation() = default;
    virtual ~CAnimation();
    CAnimation(const CAnimation&) = delete;
    CAnimation& operator=(const CAnimation&) = delete;

    // Never null: an empty unit is made when there is none yet (null only when out of memory).
    CAnimPU* GetAP();
    // Takes ownership; the animation must not have a unit yet.
    void SetAP(CAnimPU* unit);
    void ResetAP();
    void DeleteAP();
    bool IsDeleted() const;
    bool HasAP() const { return m_AP != nullptr; }

    // The renderer's own words; never read by the engine.
    int32_t m_RendererWord0 = 0;
    int32_t m_RendererWord1 = -1;

private:
    CAnimPU* m_AP = nullptr;
};
