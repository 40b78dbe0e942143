/*
 * Loads the view's settings and carries them to where they take effect: the camera, the lights,
 * the device's render and sampler states, the content database and the terrain tables. The Read
 * methods first fill a settings object from the file, then copy values into members of the view
 * and into the device or manager when these exist. SetSamplerStates works from m_General, so
 * ReadGeneralSettings has to run before it. UpdateSunColour and ApplyLightGroup likewise work on
 * the m_Lights that ReadLightSettings fills.
 */
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "faceplate/settings/SettingsKeys.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/graphics/view/GfxSettings.h"
#include "groundwork/logger/CLogger.h"
#include "platform/device/CGfxDevice.h"
#include "platform/device/GfxFvf.h"
#include "platform/device/GfxShaderAssembler.h"
#include "platform/files/Profile.h"
#include "platform/gfxmath/GfxMath.h"
#include "rulebook/world/CSunElement.h"

namespace
{
constexpr const char* c_WaterShaderFile = "../datafiles/media/water.psh";
constexpr uint32_t c_SunElementID = 6;
// Used with gcmpGreaterEqual, so a pixel with alpha 7 is dropped and one with alpha 8 passes the
// test.
constexpr uint8_t c_AlphaReference = 8;
// The replace operation writes this value to the stencil buffer for a passing pixel while stencil
// testing is on.
constexpr uint32_t c_StencilReference = 7;

struct TTextureKey
{
    const char* m_Section;
    const char* m_Key;
    const char* m_Default;
};
// In the order of the view's texture slots.
constexpr TTextureKey c_TextureKeys[C3DGraphics::vtCount] = {
    {"Terrain", "Texture", "Terrains"},
    {"Terrain", "AlphaTexture", "TerrainAlpha"},
    {"Terrain", "WaterTexture", "Water"},
    {"Terrain", "DefaultShadowTexture", "Shadow"},
    {"Terrain", "UnitShadowTexture", "Shadow"},
    {"Terrain", "UnitSelectedTexture", "circle-green"},
    {"Terrain", "UnitHighlightedTexture", "circle-highlight"},
    {"General", "ParticlesTexture", "Particles"},
};
// The position in this array is the affiliation number passed to SetAffiliationColour, so the
// order must not change.
constexpr const char* c_AffiliationKeys[4] = {"AffiliationNeutral", "AffiliationSelf", "AffiliationFriend",
                                              "AffiliationFoe"};
}  // namespace

// Attaches the camera before its settings are applied and recomputes it afterwards, so the derived
// values rest on the new settings. The camera is set up even without a device; just the world
// transform is skipped.
void C3DGraphics::ReadCameraSettings()
{
    m_CameraSettings.Read(c_GfxSettingsFile);
    // This attaches the view's own terrain source; a source given through SetTerrainSource must be
    // set again after this call.
    m_Camera.Attach(m_Device, m_TerrainSource.get());
    m_CameraSettings.ApplyTo(m_Camera);
    m_Camera.Recompute();
    m_DefaultRotation = m_CameraSettings.m_DefaultRotation;
    m_MaxRotation = m_CameraSettings.m_MaxRotation;
    m_TargetRotation = m_DefaultRotation;
    m_CurrentHeight = m_TargetHeight = m_CameraSettings.m_Height;
    m_Camera.SetMaxRotation(m_MaxRotation);
    m_Camera.SetProjection(m_ResolutionX, m_ResolutionY);
    if (m_Device)
        (void)m_Device->SetTransform(gtsWorld, MatrixIdentity());
    if (m_Manager)
        m_Manager->SetCamera(&m_Camera);
}

void C3DGraphics::ReadLightSettings()
{
    m_Lights.Read(c_GfxSettingsFile);
    if (m_Device)
    {
        (void)m_Device->SetRenderState(grsSpecularEnable, 1);
        (void)m_Device->SetRenderState(grsNormalizeNormals, 1);
    }
    if (m_FogColourTexture)
    {
        // Only the first texel is written, as one 32-bit colour. DrawTerrainPass later hands this
        // texture to the drawer as m_FullFog.
        TGfxLockedRect locked;
        m_FogColourTexture->Lock(locked, 0, nullptr);
        if (locked.m_Bits)
        {
            *static_cast<uint32_t*>(locked.m_Bits) = m_Lights.GetFogColour();
            m_FogColourTexture->Unlock();
        }
    }
    if (m_Manager)
        m_Manager->SetObjectSaturation(m_Lights.GetObjectSaturation());
    // Stored as 0 or 1; the terrain pass copies these flags into each frame, so a reload shows
    // from the next pass.
    m_AlwaysDrawTreeShadows = m_Lights.AlwaysDrawTreeShadows() ? 1 : 0;
    m_DrawShadows = m_Lights.DrawShadows() ? 1 : 0;
    m_DrawFogOfWar = m_Lights.DrawFogOfWar() ? 1 : 0;
}

void C3DGraphics::ReadGeneralSettings()
{
    m_General.Read(c_GfxSettingsFile, m_Manager ? m_Manager->GetMaxAnisotropy() : 1u);
    m_BackgroundColour = m_General.m_BackgroundColor;
    m_Camera.SetWaterLevel(m_General.m_WaterLevel);
    m_MoveMode = m_General.m_MoveMode;
    m_ShowAiPathLength = m_General.m_ShowAiPathLength;
    m_MaxAIMachinesToShow = m_General.m_MaxAIMachinesToShow;
    if (m_Device)
    {
        (void)m_Device->SetRenderState(grsFillMode, m_General.m_Wireframe ? gfmWireframe : gfmSolid);
        (void)m_Device->SetRenderState(grsCullMode, m_General.m_CullBackFace ? gcCcw : gcNone);
    }
    // Made once: a second read of the settings finds m_Buffer set and keeps the buffer. The vertex
    // count is the byte budget divided by the size of one vertex, rounded down, so the vertices
    // never exceed the budget.
    if (m_Manager && !m_AIDebugLines.m_Buffer)
        m_Manager->CreateVertexBuffer(&m_AIDebugLines, TVertexBuffer::bufStatic,
                                      GFVF_XYZ | GFVF_DIFFUSE, uint16_t(GfxFvfVertexSize(GFVF_XYZ | GFVF_DIFFUSE)),
                                      c_AIDebugLineBytes / int32_t(GfxFvfVertexSize(GFVF_XYZ | GFVF_DIFFUSE)));
    m_Terrain.ReadAlphaRows(c_GfxSettingsFile);
}

// Leaves m_WaterShader null unless the switch is on, a device exists and both assembling and
// creating succeed. m_WaterShaderSwitch keeps the user's choice even when that fails, so the
// pointer is what tells whether a shader exists.
void C3DGraphics::LoadWaterShader()
{
    // The device layer has no shader objects to free: its shaders die with the device.
    m_WaterShader = nullptr;
    m_WaterShaderSwitch = ReadSettingInt(SettingsKeys::Water, 0, 0, c_SettingsFile) != 0 ? 1 : 0;
    if (!m_WaterShaderSwitch || !m_Device)
        return;
    std::vector<uint32_t> function;
    if (!GfxSucceeded(AssembleShaderFromFile(c_WaterShaderFile, function)) || function.empty() ||
        !GfxSucceeded(m_Device->CreatePixelShader(function.data(), &m_WaterShader)))
        m_WaterShader = nullptr;  // the water pass scrolls its texture instead
}

void C3DGraphics::LoadTexturesAndTerrainTables()
{
    ReleaseTextures();
    if (m_Content)
    {
        for (int32_t slot = 0; slot < vtCount; ++slot)
        {
            const TTextureKey& key = c_TextureKeys[slot];
            const std::string name = ReadGfxString(c_GfxSettingsFile, key.m_Section, key.m_Key, key.m_Default);
            // One use is the view's, released at Shutdown.
            m_Textures[size_t(slot)] =
                m_Content->GetTextureObject(name.c_str(), m_Content->GetMediaDirectory().c_str());
        }
        // The database takes a use of its own.
        if (m_Textures[vtParticles])
            m_Textures[vtParticles]->AddUsage();
        m_Content->SetParticleTexture(m_Textures[vtParticles]);
    }
    // These three instances are the ones DrawSquareShadows draws under elements and at the hover
    // point.
    SetMarkerInstance(m_UnitShadow, 19);
    SetMarkerInstance(m_SelectedShadow, 23);
    SetMarkerInstance(m_HoverMarker, 25);
    m_Terrain.ReadWaveEmitters(c_GfxSettingsFile);
    m_Terrain.ReadTileLists(c_GfxSettingsFile);
    if (m_Content)
    {
        // A missing key yields -1, which becomes 0xFFFFFFFF when cast to the unsigned colour.
        for (int32_t affiliation = 0; affiliation < 4; ++affiliation)
            m_Content->SetAffiliationColour(
                affiliation, uint32_t(ReadGfxInt(c_GfxSettingsFile, "Light", c_AffiliationKeys[affiliation], -1)));
    }
}

void C3DGraphics::SetDefaultRenderStates()
{
    if (!m_Manager || !m_Device)
        return;
    m_Manager->SetBlendMode(0);
    (void)m_Device->SetRenderState(grsAlphaTestEnable, 1);
    (void)m_Device->SetRenderState(grsAlphaRef, c_AlphaReference);
    (void)m_Device->SetRenderState(grsAlphaFunc, gcmpGreaterEqual);
    (void)m_Device->SetRenderState(grsZEnable, gzbTrue);
    (void)m_Device->SetRenderState(grsStencilPass, gsoReplace);
    (void)m_Device->SetRenderState(grsStencilRef, c_StencilReference);
}

void C3DGraphics::SetSamplerStates()
{
    if (!m_Manager || !m_Device)
        return;
    // Stages 0 and 1 get the same filters. Clamping stops filtering at a texture's border from
    // mixing in texels of the opposite edge.
    for (uint32_t stage = 0; stage < 2; ++stage)
    {
        (void)m_Device->SetSamplerState(stage, gssMagFilter, gtfLinear);
        (void)m_Device->SetSamplerState(stage, gssMinFilter, m_General.GetMinFilter());
        if (m_General.GetMinFilter() == gtfAnisotropic)
            (void)m_Device->SetSamplerState(stage, gssMaxAnisotropy, m_General.m_Anisotropy);
        (void)m_Device->SetSamplerState(stage, gssMipFilter, m_General.GetMipFilter());
        (void)m_Device->SetSamplerState(stage, gssAddressU, gtadClamp);
        (void)m_Device->SetSamplerState(stage, gssAddressV, gtadClamp);
    }
    m_Manager->SetLighting(true);
}

void C3DGraphics::ApplyLightGroup(C3DLightSettings::TGroup group)
{
    if (m_Manager)
        m_Lights.ApplyLightGroup(*m_Manager, group);
}

void C3DGraphics::UpdateSunColour()
{
    CIDToPointerConverter* ids = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    // The cast also gives null when the ID belongs to an element of another class.
    const CSunElement* sun =
        ids ? dynamic_cast<const CSunElement*>(ids->GetPointer(TUniqueID{c_SunElementID, 0})) : nullptr;
    // Without a sun the colour stays.
    if (!sun)
        return;
    m_Lights.UpdateSunColour(sun->GetColor(), sun->GetNextColor(), sun->GetTicksLeft(), CSunElement::s_SunPhase);
}
