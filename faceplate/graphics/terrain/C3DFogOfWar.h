#pragma once
#include <cstdint>
#include <functional>
#include "bedrock/map/CMapLocation.h"
#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/terrain/C3DTerrainSquare.h"

class C3DTerrainSource;
class CMapLocatedElement;

namespace Graphics
{
// The fog of war of the visible squares: turns the cells' sight stamps into each square's
// 18 x 18 visibility bits (its cells and a one-cell border), a small fog texture the terrain
// drawing lays over it, and the visible flag and fade of the elements in it. Fog textures
// circulate between an in-use and a free list and are only released with this object. Used
// on the graphics thread under the view's render lock.
class FACEPLATE_API C3DFogOfWar
{
public:
    static constexpr uint32_t c_TextureSide = 18;
    static constexpr int32_t c_ChangesLeftFog = 1000;
    static constexpr int32_t c_ChangesNoSight = 2000;

    // Sets the visible flag of an element's graphic record and its fade start (0 = none).
    using TSetVisible = std::function<void(CMapLocatedElement& element, bool visible, uint32_t fadeStart)>;
    // Where an element's graphic record shows it; false for an element without a record.
    using TRecordLocation = std::function<bool(const CMapLocatedElement& element, CMapLocation& out)>;

    explicit C3DFogOfWar(C3DTerrainSource* terrain);
    ~C3DFogOfWar();
    C3DFogOfWar(const C3DFogOfWar&) = delete;
    C3DFogOfWar& operator=(const C3DFogOfWar&) = delete;

    void SetFogColour(uint32_t argb) { m_FogColour = argb; }
    uint32_t GetFogColour() const { return m_FogColour; }
    void SetDrawFogOfWar(bool on) { m_DrawFogOfWar = on; }
    bool GetDrawFogOfWar() const { return m_DrawFogOfWar; }
    void SetVisibleHook(TSetVisible hook) { m_SetVisible = std::move(hook); }
    void SetRecordLocationHook(TRecordLocation hook) { m_RecordLocation = std::move(hook); }
    void SetTerrain(C3DTerrainSource* terrain) { m_Terrain = terrain; }

    // Once per view tick for a visible square; `time` in ms starts transitions and fades.
    void UpdateSquareFog(const CMapLocation& origin, C3DTerrainSquare& square, uint32_t time, uint32_t viewTick);
    // A square leaving the visible range gives both its textures back and is fogged.
    void GiveBackFogTextures(C3DTerrainSquare& square);
    // The fade to the current texture finished: the previous one goes back to the free list.
    void GiveBackPreviousFogTexture(C3DTerrainSquare& square);

    // From the square's fog bits when the hash holds it, else from the cell's stamp against
    // `currentTick` (the timer's tick).
    bool IsLocationVisible(C3DTerrainSquareHash& hash, const CMapLocation& where, uint32_t currentTick);
    // `cameraMap` is the map of the camera centre: elements on other maps are not visible.
    bool IsElementVisible(C3DTerrainSquareHash& hash, const CMapLocatedElement& element,
                          const CMapLocatedElement* cameraMap, uint32_t currentTick);

    size_t GetInUseCount() const { return m_InUse.size(); }
    size_t GetFreeCount() const { return m_Free.size(); }
    // Textures created since construction (each is reused after).
    uint32_t GetCreatedCount() const { return m_Created; }

private:
    void ReleaseToFree(std::optional<TFogTextureList::iterator>& entry);
    bool TakeTexture(C3DTerrainSquare& square);
    void WriteTexels(const C3DTerrainSquare& square);

    C3DTerrainSource* m_Terrain;  // not owned
    uint32_t m_FogColour = 0x80000000u;
    bool m_DrawFogOfWar = true;
    TFogTextureList m_InUse;
    TFogTextureList m_Free;
    uint32_t m_Created = 0;
    TSetVisible m_SetVisible;
    TRecordLocation m_RecordLocation;
};
}  // namespace Graphics
