/*
 * Loads the view's lighting from the settings file and puts it on the device. Read fills the sun
 * colours, the light groups and the switches, UpdateSunColour picks or blends the current sun
 * colour from that table, and ApplyLightGroup sends one group to the device with that colour in
 * its sun light. The colour stored with a sun light at load time is replaced on applying, so a
 * change of sun colour shows only once the group is applied again.
 */
#include "faceplate/graphics/view/C3DLightSettings.h"
#include <cmath>
#include <cstdio>
#include <string>
#include <strings.h>
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/view/GfxSettings.h"
#include "groundwork/logger/CLogger.h"
#include "platform/device/CGfxDevice.h"

namespace
{
constexpr float c_SunBlendStart = 0.8f;

// Maps 0 to 255 onto 0 to 1, so 51 becomes 0.2. Values outside that range are not clamped.
TGfxColorValue FromBytes(int32_t r, int32_t g, int32_t b)
{
    return TGfxColorValue{float(r) / 255.f, float(g) / 255.f, float(b) / 255.f, 1.f};
}

TGfxLight DirectionalLight(const TGfxColorValue& colour, float x, float y, float z)
{
    TGfxLight light;
    light.m_Type = gltDirectional;
    light.m_Diffuse = colour;
    light.m_Specular = TGfxColorValue{1.f, 1.f, 1.f, 1.f};
    const float length = std::sqrt(x * x + y * y + z * z);
    // Scales the direction to length 1: (0,3,4) has length 5 and becomes (0,0.6,0.8). A zero
    // vector would divide by zero, so it keeps the light's default direction.
    if (length > 0)
        light.m_Direction = TGfxVector{x / length, y / length, z / length};
    light.m_Range = 1000.f;
    return light;
}

TGfxColorValue Percent(int32_t value)
{
    const float v = float(value) / 100.f;
    return TGfxColorValue{v, v, v, 1.f};
}
}  // namespace

void C3DLightSettings::Read(const char* file)
{
    m_TerrainNormalFactor = float(static_cast<uint32_t>(ReadGfxInt(file, "Light", "tweak", 5))) / 10.f;
    // A missing colour reads as pure red. Parts that do not parse stay 0, so "128,64" gives no
    // blue.
    for (int32_t i = 0; i < c_SunColours; ++i)
    {
        const std::string key = std::to_string(i);
        const std::string value = ReadGfxString(file, "SunColor", key.c_str(), "255,0,0");
        int32_t r = 0, g = 0, b = 0;
        (void)std::sscanf(value.c_str(), "%d,%d,%d", &r, &g, &b);
        m_SunColours[static_cast<size_t>(i)] = FromBytes(r, g, b);
    }
    for (int32_t group = 0; group < lgGroups; ++group)
        ReadGroup(file, static_cast<TGroup>(group));
    m_FogColour = static_cast<uint32_t>(ReadGfxInt(file, "Light", "FogColor", static_cast<int32_t>(0x80000000u)));
    m_ObjectSaturation = ReadGfxInt(file, "Light", "ObjectSaturation", 1);
    m_AlwaysDrawTreeShadows = ReadGfxInt(file, "Light", "AlwaysDrawTreeShadows", 0) != 0;
    m_DrawShadows = ReadGfxInt(file, "Light", "DrawShadows", 1) != 0;
    m_DrawFogOfWar = ReadGfxInt(file, "Light", "DrawFogOfWar", 1) != 0;
}

// Builds the group in a local and stores it whole at the end, so lights from an earlier read do
// not linger in slots the file no longer fills.
void C3DLightSettings::ReadGroup(const char* file, TGroup index)
{
    const char* name = c_GroupNames[index];
    TLightGroup group;
    group.m_Ambient = static_cast<uint32_t>(ReadGfxInt(file, "Light", (std::string(name) + "LightAmbient").c_str(),
                                                       0x000F0801));
    int32_t found = 0;
    for (; found < 4; ++found)
    {
        const std::string key = std::string(name) + "Light" + std::to_string(found);
        const std::string value = ReadGfxString(file, "Light", key.c_str(), "");
        // The first missing key ends the list: with UnitsLight0 and UnitsLight2 but no
        // UnitsLight1, only the first is read.
        if (value.empty())
            break;
        float x = 0, y = 0, z = 0;
        // A sun line gives only a direction, as in "sun; 0,3,4"; the other form starts with a
        // colour, as in "51,102,255; 0,3,4". The prefix is matched in any case and its four
        // characters are skipped.
        if (strncasecmp(value.c_str(), "sun;", 4) == 0)
        {
            if (std::sscanf(value.c_str() + 4, " %f,%f,%f", &x, &y, &z) != 3)
            {
                GLog(lmGraphics, lsSevere, "Wrong light value for %s\n", key);
                continue;
            }
            group.m_Lights[static_cast<size_t>(found)] = DirectionalLight(m_CurrentSunColour, x, y, z);
            group.m_SunLight = found;
            continue;
        }
        int32_t r = 0, g = 0, b = 0;
        if (std::sscanf(value.c_str(), "%d,%d,%d; %f,%f,%f", &r, &g, &b, &x, &y, &z) != 6)
        {
            GLog(lmGraphics, lsSevere, "Wrong light value for %s\n", key);
            // A malformed line leaves its slot empty but does not end the list, so later lights
            // keep the slot of their own number.
            continue;
        }
        group.m_Lights[static_cast<size_t>(found)] = DirectionalLight(FromBytes(r, g, b), x, y, z);
    }
    GLog(lmGraphics, lsDebug, "Info: %d lights for %s\n", found, name);
    group.m_Material.m_Ambient = Percent(ReadGfxInt(file, "Light", (std::string(name) + "MaterialAmbient").c_str(), 30));
    group.m_Material.m_Diffuse = Percent(ReadGfxInt(file, "Light", (std::string(name) + "MaterialDiffuse").c_str(), 30));
    group.m_Material.m_Specular =
        Percent(ReadGfxInt(file, "Light", (std::string(name) + "MaterialSpecular").c_str(), 30));
    m_Groups[index] = group;
}

void C3DLightSettings::ApplyLightGroup(C3DManager& manager, TGroup index) const
{
    CGfxDevice* device = manager.GetDevice();
    if (!device)
        return;
    const TLightGroup& group = m_Groups[index];
    device->SetRenderState(grsAmbient, group.m_Ambient);
    for (uint32_t slot = 0; slot < 4; ++slot)
    {
        const std::optional<TGfxLight>& light = group.m_Lights[slot];
        // Slots without a light are switched off explicitly, because a group applied earlier may
        // have left them on.
        if (!light)
        {
            manager.EnableLight(slot, false);
            continue;
        }
        // Works on a copy, so the stored group is unchanged and the method can stay const.
        TGfxLight applied = *light;
        if (static_cast<int32_t>(slot) == group.m_SunLight)
            applied.m_Diffuse = m_CurrentSunColour;
        manager.SetLight(slot, applied);
        manager.EnableLight(slot, true);
    }
    device->SetMaterial(group.m_Material);
}

void C3DLightSettings::UpdateSunColour(int32_t colour, int32_t nextColour, int32_t ticksLeft, int32_t phase)
{
    // The sun's indices come from another library's element: outside the table, the colour stays.
    if (colour < 0 || colour >= c_SunColours || nextColour < 0 || nextColour >= c_SunColours)
        return;
    // The part of the phase that has passed: with 10 of 100 ticks left it is 0.9. A phase of zero
    // or less counts as just begun, which also avoids the division.
    const float t = phase > 0 ? float(phase - ticksLeft) / float(phase) : 0.f;
    // Before the blend the colour depends on the index alone, so nothing is to do until the index
    // changes. m_LastPhase starts at c_NoPhase, which is no valid index, so the first valid call
    // always sets the colour.
    if (colour == m_LastPhase && t <= c_SunBlendStart)
        return;
    m_LastPhase = colour;
    const TGfxColorValue& from = m_SunColours[static_cast<size_t>(colour)];
    if (t <= c_SunBlendStart)
    {
        m_CurrentSunColour = from;
        return;
    }
    const TGfxColorValue& to = m_SunColours[static_cast<size_t>(nextColour)];
    // Stretches the last fifth onto 0 to 1. At t = 0.9 the weight is 0.1 / 0.2 = 0.5, so a red of
    // 1 moving towards 0.5 gives 0.75.
    const float w = (t - c_SunBlendStart) / (1.f - c_SunBlendStart);
    m_CurrentSunColour = TGfxColorValue{w * to.r + (1 - w) * from.r, w * to.g + (1 - w) * from.g,
                                        w * to.b + (1 - w) * from.b, 1.f};
}
