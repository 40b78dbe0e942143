/*
 * Keeps the state of one drawn object: its binding to a definition, its movement, its animation
 * position and its screen rectangle. An instance is bound first, then given a movement, and is
 * then advanced and drawn frame by frame. Binding, movements and drawing all go through the
 * content manager. The screen rectangle is computed on demand and kept until a Draw with a camera
 * marks it stale, so tests made before that Draw share one result.
 */
#include "faceplate/graphics/objects/C3DObjectInstance.h"

#include <algorithm>
#include <cmath>

#include "bedrock/elements/CDrawableElement.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/motion/C3DObjectCaches.h"
#include "faceplate/graphics/motion/C3DViewServices.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/motion/CMoveUnit.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DObject.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/particles/C3DParticleStore.h"
#include "faceplate/graphics/textures/C3DBaseObject.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "groundwork/logger/Assert.h"

namespace
{
constexpr uint8_t c_MovingElementType = 12;
constexpr int32_t c_MaxAnimationMs = 9999;

C3DContentManager& Content()
{
    C3DContentManager* content = C3DContentManager::GetInstance();
    QV_ASSERT_TEXT(content != nullptr, "C3DContentManager exists", lmGraphics);
    return *content;
}

// Animation faults are reported once per definition, not every frame; a fault is rare, so
// taking the lock for it costs nothing the other frames see.
bool FirstAnimationFault(C3DObjectDefinition* definition)
{
    // Without a definition there is no flag to remember the report, so the fault stays unlogged.
    // One flag serves both kinds of fault: after the first, the definition logs neither again.
    if (!definition)
        return false;
    // The test and the set happen under one lock, so two threads cannot both see the flag clear
    // and log twice.
    CCriticalSectionLock hold(Content().GetLock());
    if (definition->m_ClampLogged)
        return false;
    definition->m_ClampLogged = 1;
    return true;
}
}  // namespace

C3DObjectInstance::C3DObjectInstance() = default;

C3DObjectInstance::~C3DObjectInstance()
{
    FreeMovement();
}

void C3DObjectInstance::FreeMovement()
{
    if (!m_Movement)
        return;
    // This also runs from the destructor, when the content manager may be gone, so it tests the
    // pointer where Content() would assert.
    if (C3DContentManager* content = C3DContentManager::GetInstance())
        content->GetCaches().FreeMovement(m_Movement);
    m_Movement = nullptr;
}

void C3DObjectInstance::Reset()
{
    // Only the animation, the emitter states and the binding are cleared. Type, subtype, element,
    // movement and render data stay as they were.
    m_Animation = gaStand;
    m_Frame = 0;
    m_StartFrame = 0;
    m_StartTime = 0;
    m_Speed = 1.0f;
    m_EmitterStates = {};
    m_Definition = nullptr;
    m_Texture = nullptr;
}

void C3DObjectInstance::SetType(uint8_t type, uint8_t subtype, int32_t animation)
{
    // Reset comes first because it puts the animation back to gaStand and would overwrite the one
    // asked for. The affiliation is cleared before binding, which reads it.
    Reset();
    m_Type = type;
    m_SubType = subtype;
    m_Animation = animation;
    m_Affiliation = 0;
    Content().BindInstance(*this);
}

void C3DObjectInstance::SetSubtype(uint8_t subtype, int32_t animation)
{
    // Going through SetType also sets the affiliation to 0 and restarts the animation state.
    SetType(m_Type, subtype, animation);
}

void C3DObjectInstance::Attach(CDrawableElement* element, uint8_t subtype)
{
    // The movement is not touched here; CreateMovement is what ties one to the new element. A null
    // element leaves type and affiliation at 0.
    Reset();
    m_Element = element;
    m_Type = element ? element->GetGraphicType() : 0;
    m_SubType = subtype;
    m_Affiliation = element ? GetAffiliationIndex(*element, false) : 0;
    Content().BindInstance(*this);
    Content().RefreshInstance(*this);
}

void C3DObjectInstance::AttachElement(CDrawableElement* element)
{
    Attach(element, element ? element->GetGraphicSubtype() : 0);
}

void C3DObjectInstance::UpdateFromElement()
{
    if (!m_Element)
        return;
    // There is no Reset here, so a running animation keeps its place while the binding follows the
    // element. The affiliation is updated first because binding reads it.
    m_Affiliation = GetAffiliationIndex(*m_Element, false);
    Content().BindInstance(*this);
    Content().BindInstanceTo(*this, m_Element->GetGraphicType(), m_Element->GetGraphicSubtype());
}

void C3DObjectInstance::SetAffiliation(int32_t affiliation)
{
    m_Affiliation = affiliation;
    // The bound texture depends on the affiliation, so a change needs a new binding.
    Content().BindInstance(*this);
}

C3DObjectDefinition* C3DObjectInstance::GetDefinition()
{
    Content().RefreshInstance(*this);
    return m_Definition;
}

bool C3DObjectInstance::IsAnimated()
{
    Content().RefreshInstance(*this);
    return (m_Definition && m_Definition->IsAnimated()) || (m_Texture && m_Texture->IsAnimated());
}

int32_t C3DObjectInstance::GetAnimationTime()
{
    Content().RefreshInstance(*this);
    QV_ASSERT_TEXT(IsAnimated(), "IsAnimated()", lmGraphics);
    // The model's animation takes precedence; the texture's length counts only when the model is
    // not animated.
    if (m_Definition && m_Definition->IsAnimated())
        return m_Definition->GetAnimationTime(m_Animation);
    return m_Texture ? m_Texture->GetAnimationTime() : 0;
}

void C3DObjectInstance::StartAnimation(uint32_t time)
{
    // Frames are fractions of a cycle from 0 up to 1, not picture numbers.
    m_StartFrame = 0;
    m_StartTime = time;
    m_Frame = 0;
}

void C3DObjectInstance::StartAnimation(uint32_t time, float speed)
{
    StartAnimation(time);
    m_Speed = speed;
}

void C3DObjectInstance::ContinueAnimation(uint32_t time, float speed)
{
    // The current fraction becomes the new start, so a change of speed causes no jump. From 0.4 at
    // speed 2 in a 1000 ms cycle, 100 ms later the frame is 0.6.
    m_StartFrame = m_Frame;
    m_StartTime = time;
    m_Speed = speed;
}

void C3DObjectInstance::SetAnimationTime(uint32_t time)
{
    if (!IsAnimated())
        return;
    // The frame follows the given time alone, without start time or speed: 2500 ms in a 1000 ms
    // cycle gives 0.5.
    const int32_t length = GetAnimationTime();
    // A cycle of no length has one picture.
    m_Frame = length > 0 ? float(time % uint32_t(length)) / float(length) : 0.f;
}

bool C3DObjectInstance::AdvanceAnimation(uint32_t time)
{
    // Something without animation counts as finished, so a caller waiting for the end is not held
    // up.
    if (!IsAnimated())
        return true;
    int32_t length = GetAnimationTime();
    // A length of 9999 ms passes unchanged; 10000 ms and more is cut to 9999.
    if (length >= c_MaxAnimationMs + 1)
    {
        if (FirstAnimationFault(m_Definition))
            GLog(lmGraphics, lsSevere, "Animation %d of type %x subtype %x lasts %d ms: shown as %d ms\n",
                 m_Animation, m_Type, m_SubType, length, c_MaxAnimationMs);
        length = c_MaxAnimationMs;
    }
    if (length <= 0)
    {
        m_Frame = 0;
        return true;
    }
    // Looping definitions ignore start time and speed, so instances playing the same animation
    // stay in step, and the end is not reported.
    if (m_Definition && m_Definition->m_LoopingAnimation)
    {
        m_Frame = float(time % uint32_t(length)) / float(length);
        return false;
    }
    float frame = m_StartFrame + m_Speed * float(ElapsedMs(time, m_StartTime)) / float(length);
    // Written as a negation so that a NaN, which fails every comparison, is caught along with
    // negative values.
    if (!(frame >= 0))
    {
        if (FirstAnimationFault(m_Definition))
            GLog(lmGraphics, lsSevere, "Graphic object of type %x subtype %x has no animation frames at %u: frame 0\n",
                 m_Type, m_SubType, time);
        frame = 0;
    }
    // A start of 0.5 at speed 1, 800 ms into a 1000 ms cycle, gives 1.3: the frame becomes 0.3 and
    // the result is true. The cap is the largest float below 1.
    const float whole = std::floor(frame);
    m_Frame = std::min(frame - whole, 0.99999994f);
    return whole >= 1;
}

void C3DObjectInstance::CreateMovement()
{
    // The old movement goes first, so an element without a map leaves the instance with no
    // movement at all.
    FreeMovement();
    if (!m_Element || !m_Element->GetPosition().Map)
        return;
    C3DObjectDefinition* definition = GetDefinition();
    const bool moving = m_Element->IsElementOfType(c_MovingElementType);
    m_Movement = Content().GetCaches().CreateMovement(moving ? mkUnit : mkStatic);
    // The cast relies on mkUnit having been requested just above. Without a definition, rotation
    // is allowed.
    if (moving)
        static_cast<CMoveUnit*>(m_Movement)->SetRotationAllowed(!definition || definition->m_RotationAllowed);
    m_Movement->Attach(m_Element, false, definition && definition->m_NoRandomRotation);
}

CMovement* C3DObjectInstance::GetMovement(int32_t kind)
{
    // A movement of another kind goes back to the caches, so pointers to it must not be kept
    // across this call. Unlike CreateMovement, this does not attach the new one to the element.
    if (m_Movement && m_Movement->GetKind() != kind)
        FreeMovement();
    if (!m_Movement)
        m_Movement = Content().GetCaches().CreateMovement(kind);
    return m_Movement;
}

void C3DObjectInstance::SetMovement(CMovement* movement)
{
    // Without this test, setting the same movement again would free it and then keep the freed
    // pointer.
    if (movement == m_Movement)
        return;
    FreeMovement();
    m_Movement = movement;
}

C3DRenderData* C3DObjectInstance::GetRenderData(int32_t kind)
{
    // Dropping data of another kind is what makes the static_cast in UseRenderData valid.
    if (m_RenderData && m_RenderData->GetKind() != kind)
        m_RenderData.reset();
    return m_RenderData.get();
}

void C3DObjectInstance::ComputeScreenRect(const C3DCamera& camera)
{
    Content().RefreshInstance(*this);
    // The model sets the rectangle through SetScreenRect and may also fill the render data that
    // Draw applies later. Without a model, the previous rectangle is tested.
    if (C3DObject* model = m_Definition ? m_Definition->m_Model : nullptr)
        model->ComputeScreenRect(*this, camera);
    m_Visible = camera.IsRectVisible(m_ScreenRect) ? 1 : 0;
    m_RectValid = 1;
}

bool C3DObjectInstance::IsCentreInRect(const C3DCamera& camera, const TGfxRect& rect)
{
    if (!m_RectValid)
        ComputeScreenRect(camera);
    // The sums use 64 bits so that two large edges cannot overflow. A centre exactly on the border
    // counts as outside.
    const int64_t x = (int64_t(m_ScreenRect.m_Left) + m_ScreenRect.m_Right) / 2;
    const int64_t y = (int64_t(m_ScreenRect.m_Top) + m_ScreenRect.m_Bottom) / 2;
    return x > rect.m_Left && x < rect.m_Right && y > rect.m_Top && y < rect.m_Bottom;
}

bool C3DObjectInstance::HitTest(const C3DCamera& camera, int32_t x, int32_t y)
{
    if (!m_RectValid)
        ComputeScreenRect(camera);
    const C3DObject* model = m_Definition ? m_Definition->m_Model : nullptr;
    // Only mesh models can be hit. The borders count as inside here, unlike in IsCentreInRect.
    return model && model->GetKind() == okMesh && x >= m_ScreenRect.m_Left && x <= m_ScreenRect.m_Right &&
           y >= m_ScreenRect.m_Top && y <= m_ScreenRect.m_Bottom;
}

float C3DObjectInstance::GetHeight(const C3DCamera& camera)
{
    if (!m_Movement)
        return 0;
    const float height = m_Movement->GetHeight();
    // The water of another map (a preview camera, a map change) says nothing about this one.
    if (camera.GetCenterLocation().Map != m_Movement->GetLocation().Map)
        return height;
    const C3DObjectDefinition* definition = GetDefinition();
    // Hover mode 1 keeps the object at or above the water: height 1 with water at 2.5 gives 2.5.
    // GetInstanceWorldPoint applies the same rule.
    if (definition && definition->m_HoverMode == 1)
        return std::max(height, camera.GetWaterLevel());
    return height;
}

void C3DObjectInstance::RunEmitters(uint32_t time, std::vector<C3DAnimation*>& newAnimations)
{
    QV_ASSERT_TEXT(m_Movement != nullptr, "m_Movement", lmGraphics);
    C3DObjectDefinition* definition = GetDefinition();
    const C3DObject* model = definition ? definition->m_Model : nullptr;
    if (!model || model->m_EmitterGroupCount == 0)
        return;
    const C3DViewServices* view = C3DViewServices::GetCurrent();
    const TEmitContext context{view ? view->GetCamera() : nullptr, &Content().GetCaches()};
    if (!context.m_Camera)
        return;
    // The groups come from the shared particle store, so the lock is held until the last one has
    // run.
    CCriticalSectionLock hold(Content().GetLock());
    C3DParticleStore& particles = Content().GetParticles();
    // A model names more groups than an instance keeps states for: the rest are not run.
    const int32_t groups = std::min(model->m_EmitterGroupCount, c_EmitterGroupRows);
    for (int32_t i = 0; i < groups; ++i)
    {
        CEmitterGroup* group = particles.GetEmitterGroup(model->m_EmitterGroups[size_t(i)]);
        // A missing group is skipped without shifting the rest, because state row i belongs to the
        // model's group i.
        if (!group)
            continue;
        group->RunGroup(context, particles, *this, m_EmitterStates[size_t(i)], time, newAnimations,
                        model->GetEmitterMatrix(m_Frame, m_Animation, i));
    }
}

void C3DObjectInstance::Draw(const C3DCamera* camera, int32_t drawType, int32_t animation, uint32_t time)
{
    // Without a camera there is no placement, visibility test or tint: the instance is drawn with
    // whatever transform is already set.
    if (!camera)
    {
        Content().DrawInstance(*this, drawType, animation, time, false);
        return;
    }
    QV_ASSERT_TEXT(camera->IsCustom() || m_Movement != nullptr,
                   "inCamera == NULL || inCamera->IsCustom() || m_Movement != NULL", lmGraphics);
    if (!m_RectValid)
        ComputeScreenRect(*camera);
    if (m_Visible)
    {
        // This must come before the draw, since world-matrix data sets the transform the model is
        // drawn with.
        if (m_RenderData)
            m_RenderData->Apply();
        // A movement colour other than 0xffffffff becomes the device's texture factor, and the
        // draw type changes to 3 to match. Draw type 0 is left untinted.
        if (m_Movement && drawType != 0 && m_Movement->GetColor() != 0xffffffffu)
        {
            if (CGfxDevice* device = Content().GetManager() ? Content().GetManager()->GetDevice() : nullptr)
                (void)device->SetRenderState(grsTextureFactor, m_Movement->GetColor());
            drawType = 3;
        }
        Content().DrawInstance(*this, drawType, animation, time, false);
    }
    // The next frame must compute a new rectangle, as the camera or the object may have moved.
    // Tests that need this frame's result have to run before Draw.
    m_Visible = 1;
    m_RectValid = 0;
}
