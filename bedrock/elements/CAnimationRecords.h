#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "bedrock/identity/TUniqueID.h"
#include "bedrock/map/CMapLocation.h"

// Action kinds the drawable layer builds itself; the others belong to content and renderer.
enum TAnimationActionKind : int32_t
{
    aaeMove = 2,
    aaeTextBubble = 4,
    aaeAttack = 8,
    aaeTemporaryEffect = 10,
    aaeUpdateGraphicType = 12,
};

// What a text bubble or shout says beside its text. The target is an identifier, so the
// record stays meaningful after the element it names is recycled.
struct TShoutRecord
{
    TUniqueID m_Target;
    int32_t m_Value = 0;
    bool m_First = false;
    bool m_Second = false;
    uint32_t m_DurationMs = 0;
};

// An effect shown on an element. Owned by the element once queued (except kind 0, which only
// sets or clears the element's pending flag and stays the caller's).
struct CAnimationEffect
{
    uint8_t m_EffectKind = 0;
    uint8_t m_Temporary = 0;
    int32_t m_Tick = 0;
    int32_t m_GraphicEffect = 0;
};

// One thing to animate, queued by game code during the tick and read by the renderer on the
// graphics thread (both under the element's lock). Owned by the element while queued; the
// kind-specific parts are owned by the action.
struct CAnimationAction
{
    CMapLocation m_From;
    CMapLocation m_To;
    TUniqueID m_Element;
    int32_t m_Type = 0;
    int32_t m_Value = 0;
    int32_t m_Unused = 0;
    int32_t m_Tick = 0;
    // Kinds 8 and 10: four parameters.
    uint8_t m_Parameters[4] = {};
    // Kind 12: the model to draw from now on, then 255 and 1.
    uint8_t m_GraphicSubtype = 0;
    uint8_t m_GraphicType = 0;
    uint32_t m_Word1 = 0;
    uint32_t m_Word2 = 0;
    // Kind 2 (move): the speed in tiles per tick, given twice (the renderer may read either).
    float m_MoveSpeed[2] = {};
    // Kind 4: an effect display (not owned: the element's effect lists own it) and its slot,
    // or a text bubble: the shout record and a copy of the text.
    CAnimationEffect* m_Effect = nullptr;
    uint32_t m_EffectSlot = 0;
    std::unique_ptr<TShoutRecord> m_Shout;
    std::unique_ptr<std::u16string> m_Text;
    // Kind 13: the action handed on to the target element's renderer, owned here until then.
    std::unique_ptr<CAnimationAction> m_Forwarded;

    // Makes this an attack for the renderer: no element, no target map, and the attacker's
    // four attack-animation values in order.
    void InitAttackWithParameters(uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3)
    {
        m_Type = aaeAttack;
        m_Element = NullElementID;
        m_To.Map = nullptr;
        m_Parameters[0] = p0;
        m_Parameters[1] = p1;
        m_Parameters[2] = p2;
        m_Parameters[3] = p3;
    }
};
