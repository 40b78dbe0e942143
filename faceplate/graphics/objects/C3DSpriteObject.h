#pragma once
#include <array>

#include "faceplate/graphics/objects/C3DObject.h"

struct TVertexBuffer;

// Model kind 3: one cell of the particle sprite sheet, drawn as a screen-facing square.
// Its file name "0x%02x.par" gives the cell.
class FACEPLATE_API C3DSpriteObject final : public C3DObject
{
public:
    static constexpr int32_t c_NumCells = 208;

    struct TCellCoords
    {
        float m_U0, m_V0, m_U1, m_V1;  // top left and bottom right on the sheet
    };

    C3DSpriteObject() = default;
    ~C3DSpriteObject() override;

    bool IsAnimated() const override { return false; }
    int32_t GetKind() const override { return okSprite; }
    bool Load(const char* directory) override;
    void ComputeScreenRect(C3DObjectInstance& instance, const C3DCamera& camera) override;
    void Draw(float frame, C3DObjectInstance* instance, int32_t drawType) override;

    int32_t GetCell() const { return m_Cell; }
    int32_t GetFirstVertex() const { return 4 * m_Cell; }
    // Where cell n lies on the sheet: cells 0 to 15 an eighth of it, the rest a sixteenth.
    static TCellCoords GetCellCoords(int32_t cell);
    // The 208 squares of the sheet; null while no sprite model exists.
    static const TVertexBuffer* GetSharedSheet();

private:
    int32_t m_Cell = 0;
    uint8_t m_HoldsShared = 0;
};
