#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include "faceplate/FaceplateExport.h"
#include "platform/device/GfxDeviceTypes.h"

class C3DManager;

// One group of lit objects: up to four directional lights, the ambient colour and the
// material. The sun light, when there is one, takes the current sun colour when applied.
struct TLightGroup
{
    std::array<std::optional<TGfxLight>, 4> m_Lights;
    uint32_t m_Ambient = 0x000F0801;
    TGfxMaterial m_Material;
    int32_t m_SunLight = -1;
};

// What the view lights with, from Gfx.ini [Light] and [SunColor]: the five light groups, the
// seven colours of a day and the colour the sun gives now, the fog colour and the lighting
// switches. Read on the interface thread at start-up or under the render lock; the sun colour
// moves on the graphics thread each frame.
class FACEPLATE_API C3DLightSettings
{
public:
    enum TGroup : int32_t
    {
        lgTerrain,
        lgBuildings,
        lgUnits,
        lgTrees,
        lgMMI,
        lgGroups
    };
    static constexpr int32_t c_SunColours = 7;
    static constexpr int32_t c_NoPhase = 7;
    static constexpr const char* c_GroupNames[lgGroups] = {"Terrain", "Buildings", "Units", "Trees", "MMI"};

    // The [Light] keys in their order, with the [SunColor] colours.
    void Read(const char* file);
    // Ambient colour, the four light slots (the sun light with the current sun colour) and
    // the material of `group` on the device.
    void ApplyLightGroup(C3DManager& manager, TGroup group) const;
    // The sun's colour index, the next one and the ticks left of its phase of `phase` ticks:
    // the colour of the index, blended towards the next one over the phase's last fifth.
    void UpdateSunColour(int32_t colour, int32_t nextColour, int32_t ticksLeft, int32_t phase);

    const TLightGroup& GetGroup(TGroup group) const { return m_Groups[group]; }
    const TGfxColorValue& GetSunColour(int32_t index) const { return m_SunColours[static_cast<size_t>(index)]; }
    const TGfxColorValue& GetCurrentSunColour() const { return m_CurrentSunColour; }
    void SetCurrentSunColour(const TGfxColorValue& colour) { m_CurrentSunColour = colour; }
    float GetTerrainNormalFactor() const { return m_TerrainNormalFactor; }
    uint32_t GetFogColour() const { return m_FogColour; }
    int32_t GetObjectSaturation() const { return m_ObjectSaturation; }
    bool AlwaysDrawTreeShadows() const { return m_AlwaysDrawTreeShadows; }
    bool DrawShadows() const { return m_DrawShadows; }
    bool DrawFogOfWar() const { return m_DrawFogOfWar; }

private:
    void ReadGroup(const char* file, TGroup group);

    std::array<TLightGroup, lgGroups> m_Groups;
    std::array<TGfxColorValue, c_SunColours> m_SunColours{};
    TGfxColorValue m_CurrentSunColour{};
    int32_t m_LastPhase = c_NoPhase;
    float m_TerrainNormalFactor = 0.5f;
    uint32_t m_FogColour = 0x80000000u;
    int32_t m_ObjectSaturation = 1;
    bool m_AlwaysDrawTreeShadows = false;
    bool m_DrawShadows = true;
    bool m_DrawFogOfWar = true;
};
