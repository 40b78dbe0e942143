/*
 * Draws a single graphic model inside a window, with a camera separate from the scene's.
 * SetElement or SetModel stores a type and subtype under the window lock; OnRender then binds them
 * to the one object instance, clips the viewport, sets up the camera and draws. The device is
 * shared with other drawing, so OnRender reads its viewport and transforms first and writes them
 * back at the end. The turning angle is not stored: GetViewMatrix derives it from the time since
 * SetActive(true).
 */
#include "faceplate/mmi/DElementView.h"
#include <algorithm>
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CDrawableElement.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "platform/clock/CClock.h"
#include "platform/device/CGfxDevice.h"

namespace
{
constexpr uint8_t c_FightingElementType = 32;
constexpr int32_t c_ViewAffiliation = 4;
}  // namespace

DElementView::DElementView() = default;

DElementView::~DElementView() = default;

bool DElementView::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool created = DWnd::Create(name, flags, rect, parent, id);
    m_World = MatrixIdentity();
    // The eye stands 5 units along Y, looks at the origin and has Z as up, so the turn about Z in
    // GetViewMatrix spins the model upright.
    LookAt(TGfxVector3{0.f, 5.f, 0.f}, TGfxVector3{0.f, 0.f, 0.f}, TGfxVector3{0.f, 0.f, 1.f});
    const TGfxRect r = GetRect();
    const TGfxRect screen = ClientToScreen(TGfxRect{0, 0, r.m_Right - r.m_Left, r.m_Bottom - r.m_Top}, false);
    // The viewport fields are unsigned, so a left edge of -10 is raised to 0 instead of becoming a
    // huge number.
    m_Viewport = {uint32_t(std::max(0, screen.m_Left)), uint32_t(std::max(0, screen.m_Top)),
                  uint32_t(std::max(0, r.m_Right - r.m_Left)), uint32_t(std::max(0, r.m_Bottom - r.m_Top)), 0.f,
                  0.1f};
    return created;
}

bool DElementView::SetElement(CBaseElement* element)
{
    CDrawableElement* drawable = element && element->IsElementOfType(c_FightingElementType)
                                     ? dynamic_cast<CDrawableElement*>(element)
                                     : nullptr;
    CCriticalSectionLock hold(m_Lock);
    if (!drawable)
    {
        // Only the flag is cleared, which is enough to stop OnRender. The id, type and subtype of
        // the last model stay in place and their getters still return them.
        m_ModelSet = false;
        return false;
    }
    m_Element = drawable->GetUniqueID();
    m_Type = drawable->GetGraphicType();
    m_Subtype = drawable->GetGraphicSubtype();
    m_ModelSet = true;
    return true;
}

bool DElementView::SetModel(uint8_t type, uint8_t subtype)
{
    CCriticalSectionLock hold(m_Lock);
    m_Type = type;
    m_Subtype = subtype;
    // A model given by type alone belongs to no element, so an id left by an earlier SetElement
    // must not remain.
    m_Element = NullElementID;
    m_ModelSet = true;
    return true;
}

void DElementView::SetActive(bool active)
{
    // Each activation restarts the turn from angle zero, even if the view was already turning.
    if (active)
        m_TurnStart = PlatformGetTickCount();
    m_Turning = active;
}

void DElementView::LookAt(const TGfxVector3& eye, const TGfxVector3& target, const TGfxVector3& up)
{
    m_View = MatrixLookAtLH(eye, target, up);
}

void DElementView::UpdateModel()
{
    // OnRender calls this on each drawn frame with the lock held, so a model set between two
    // frames shows in the next one.
    m_Instance.SetType(m_Type, m_Subtype, 0);
    m_Instance.SetAffiliation(c_ViewAffiliation);
    m_Drawn = &m_Instance;
}

std::optional<TGfxViewport> DElementView::ClipViewport(int32_t screenWidth, int32_t screenHeight) const
{
    const TGfxRect place = GetScreenRect(false);
    // A window whose corner lies left of or above the screen gets no viewport at all, while one
    // running over the right or bottom edge is cut. On a screen 800 wide, a window from 700 to 900
    // gets min(99, 200) = 99.
    if (place.m_Left >= screenWidth || place.m_Top >= screenHeight || place.m_Left < 0 || place.m_Top < 0)
        return std::nullopt;
    TGfxViewport viewport = m_Viewport;
    viewport.m_X = uint32_t(place.m_Left);
    viewport.m_Y = uint32_t(place.m_Top);
    viewport.m_Width = uint32_t(std::max(0, std::min(screenWidth - place.m_Left - 1, place.m_Right - place.m_Left)));
    viewport.m_Height =
        uint32_t(std::max(0, std::min(screenHeight - place.m_Top - 1, place.m_Bottom - place.m_Top)));
    return viewport;
}

TGfxMatrix DElementView::GetViewMatrix(uint32_t now) const
{
    if (!m_Turning)
        return m_View;
    // The unsigned subtraction stays right when the tick counter wraps. After 1500 ms the angle is
    // a quarter turn.
    const float angle = float(now - m_TurnStart) * c_RadiansPerMs;
    // m_View itself is left alone, so switching the turn off brings back exactly the view LookAt
    // set.
    return MatrixMultiply(MatrixRotationZ(angle), m_View);
}

void DElementView::OnRender(bool intoTexture)
{
    // 1
    CCriticalSectionLock hold(m_Lock);
    if (!m_ModelSet)
        return;
    DMMIHandler* controller = DMMIHandler::GetInstance();
    C3DManager* manager = Manager();
    CGfxDevice* device = m_Device;
    if (!controller || !manager || !device)
        return;
    // 2
    UpdateModel();
    // 3
    const auto [screenWidth, screenHeight] = controller->GetScreenSize();
    // The exits up to this point come before the device state is changed here, so they have
    // nothing to restore.
    const std::optional<TGfxViewport> viewport = ClipViewport(int32_t(screenWidth), int32_t(screenHeight));
    if (!viewport)
        return;
    // 4
    TGfxViewport savedViewport{};
    // The saved projection serves twice: it is restored at the end, and the camera below takes it
    // as its own.
    TGfxMatrix savedWorld, savedView, savedProjection;
    (void)device->GetViewport(savedViewport);
    (void)device->GetTransform(gtsWorld, savedWorld);
    (void)device->GetTransform(gtsView, savedView);
    (void)device->GetTransform(gtsProjection, savedProjection);
    // 5
    const uint32_t now = PlatformGetTickCount();
    C3DCamera camera;
    camera.Attach(device, nullptr);
    camera.SetCustom(*viewport, savedProjection, GetViewMatrix(now));
    // 6
    manager->SetLighting(true);
    (void)device->SetRenderState(grsZEnable, 1);
    (void)device->SetSamplerState(0, gssMagFilter, gtfLinear);
    (void)device->SetSamplerState(0, gssMinFilter, gtfLinear);
    (void)device->SetSamplerState(0, gssMipFilter, gtfPoint);
    manager->SetAntialiasing(true);
    // 7
    if (m_Drawn)
        m_Drawn->Draw(&camera, 1, 4, now);
    // 8
    manager->SetAntialiasing(false);
    (void)device->SetViewport(savedViewport);
    (void)device->SetTransform(gtsWorld, savedWorld);
    (void)device->SetTransform(gtsView, savedView);
    (void)device->SetTransform(gtsProjection, savedProjection);
    controller->SetRenderTarget2D(intoTexture);
}
