#pragma once
#include <bitset>
#include <cstdint>
#include <vector>
#include "bedrock/map/CMapLocation.h"
#include "faceplate/FaceplateExport.h"

class CMapLocatedElement;

namespace Graphics
{
class CRevPosHTGraphic;

// One map square's graphic data in the view's square hash: where it lies, its place in the
// hash's bucket chain and use ring, and the graphic elements placed in it. Squares live in
// the hash's pool and are reused for other locations; the terrain and fog builders keep
// their state here too. Used under the view's render lock only.
class FACEPLATE_API CRevPosHTGraphicSquare
{
public:
    static constexpr int32_t c_FogSide = 18;

    CRevPosHTGraphicSquare();
    virtual ~CRevPosHTGraphicSquare();
    CRevPosHTGraphicSquare(const CRevPosHTGraphicSquare&) = delete;
    CRevPosHTGraphicSquare& operator=(const CRevPosHTGraphicSquare&) = delete;

    // 0: reset for the element's position, then the element is registered here.
    virtual void InitForElement(CMapLocatedElement& element);
    // 1: the square now stands for the square of `where`. Graphic elements the view made
    // itself (null id) are destroyed; the engine's own are only unlinked (the engine owns them).
    virtual void ResetFor(const CMapLocation& where);

    void AddElement(CMapLocatedElement& element);
    // False when the element is not in this square.
    bool RemoveElement(CMapLocatedElement& element);
    const std::vector<CMapLocatedElement*>& GetElements() const { return m_Elements; }
    size_t GetElementCount() const { return m_Elements.size(); }

    bool IsAt(const CMapLocatedElement* map, int32_t squareX, int32_t squareY) const
    {
        return m_Map == map && m_SquareX == squareX && m_SquareY == squareY;
    }
    CMapLocatedElement* GetMap() const { return m_Map; }
    int32_t GetSquareX() const { return m_SquareX; }
    int32_t GetSquareY() const { return m_SquareY; }
    int32_t GetSerialNumber() const { return m_SerialNumber; }
    int32_t GetBucketIndex() const { return m_BucketIndex; }

    uint8_t m_GraphicsInited = 0;  // the terrain graphics are built
    // Fog state as a reset leaves it; the fog pass owns its meaning.
    uint32_t m_LastFogUpdateTick = 0;
    bool m_AllVisible = false;
    bool m_CompletelyFogged = true;
    uint32_t m_FogTransitionStart = 0;
    std::bitset<c_FogSide * c_FogSide> m_FogBits;
    int32_t m_TerrainMarker = -1;  // the terrain state's marker field

protected:
    // Whether the fog pass holds a current fog texture for this square (none here).
    virtual bool HasFogTexture() const { return false; }

private:
    friend class CRevPosHTGraphic;
    void DestroyElements();

    int32_t m_SerialNumber = 0;
    int32_t m_BucketIndex = 0;
    bool m_InBucket = false;
    CMapLocatedElement* m_Map = nullptr;  // not owned
    int32_t m_SquareX = 0;
    int32_t m_SquareY = 0;
    CRevPosHTGraphicSquare* m_NextInBucket = nullptr;
    CRevPosHTGraphicSquare* m_PreviousInBucket = nullptr;
    CRevPosHTGraphicSquare* m_NextUsed = nullptr;
    CRevPosHTGraphicSquare* m_PreviousUsed = nullptr;
    std::vector<CMapLocatedElement*> m_Elements;  // view-made ones owned, the others not

    static int32_t s_NextSerialNumber;
};
}  // namespace Graphics
