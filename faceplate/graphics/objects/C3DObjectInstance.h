#pragma once
#include <array>
#include <cstdint>

#include "faceplate/FaceplateExport.h"

class C3DBaseObject;
class C3DObjectDefinition;
class CMapLocatedElement;
class CMovement;

// One drawable use of a graphic definition: an element's model, an attached part, an effect
// or a window's model. The content database binds its definition and texture.
class FACEPLATE_API C3DObjectInstance
{
public:
    C3DObjectInstance() = default;
    virtual ~C3DObjectInstance() = default;
    C3DObjectInstance(const C3DObjectInstance&) = delete;
    C3DObjectInstance& operator=(const C3DObjectInstance&) = delete;

    CMapLocatedElement* m_Element = nullptr;
    CMovement* m_Movement = nullptr;
    int32_t m_Animation = 4;
    float m_Frame = 0.0f;
    float m_StartFrame = 0.0f;
    uint32_t m_StartTime = 0;
    float m_Speed = 1.0f;
    int32_t m_Affiliation = 0;
    uint8_t m_Type = 0;
    uint8_t m_SubType = 0;
    C3DObjectDefinition* m_Definition = nullptr;
    C3DBaseObject* m_Texture = nullptr;
    uint8_t m_HoverCandidate = 0;
    uint8_t m_Visible = 1;
    uint8_t m_RectangleValid = 0;
    std::array<int32_t, 4> m_ScreenRect{};
};
