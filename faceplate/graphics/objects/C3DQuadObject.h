#pragma once
#include "faceplate/graphics/objects/C3DObject.h"

struct TVertexBuffer;

// Model kind 1: a flat textured square one cell wide; its texture is named by the model's
// file name, which has no file of its own.
class FACEPLATE_API C3DQuadObject final : public C3DObject
{
public:
    C3DQuadObject() = default;
    ~C3DQuadObject() override;

    bool IsAnimated() const override { return false; }
    int32_t GetKind() const override { return okQuad; }
    bool Load(const char* directory) override;
    void ComputeScreenRect(C3DObjectInstance& instance, const C3DCamera& camera) override;
    void Draw(float frame, C3DObjectInstance* instance, int32_t drawType) override;

    // The square every flat-square model draws; null while no such model exists.
    static const TVertexBuffer* GetSharedSquare();

private:
    uint8_t m_HoldsShared = 0;
};
