#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/objects/K3OModel.h"
#include "platform/gfxmath/GfxMath.h"

class C3DCamera;
class C3DObjectInstance;
class C3DTextureObject;

// A model kind, by the last letter of its file name.
enum T3DObjectKind : int32_t
{
    okQuad = 1,      // D or L: the flat square
    okSprite = 3,    // R: a cell of the particle sheet
    okMesh = 6,      // O
};

// A shape loaded once per file and shared by the definitions that use it; the content
// database counts its references.
class FACEPLATE_API C3DObject
{
public:
    static constexpr size_t MAX_NAME_LEN = 100;

    C3DObject() = default;
    C3DObject(const C3DObject&) = delete;
    C3DObject& operator=(const C3DObject&) = delete;

    virtual bool IsAnimated() const = 0;                                                    // 0
    virtual int32_t GetAnimationTime(int32_t animation) const;                              // 1
    virtual double GetAnimationSpeedFactor(double speed) const;                             // 2
    virtual const TGfxMatrix* GetEmitterMatrix(float frame, int32_t animation, int32_t slot) const;   // 3
    virtual std::optional<TGfxMatrix> GetLinkMatrix(float frame, int32_t animation, int32_t link) const; // 4
    virtual ~C3DObject();                                                                   // 5
    virtual int32_t GetKind() const = 0;                                                    // 6
    virtual bool Load(const char* directory) = 0;                                           // 7
    virtual void SetModelAnimation(int32_t animation);                                      // 8
    virtual void ComputeScreenRect(C3DObjectInstance& instance, const C3DCamera& camera) = 0; // 9
    virtual void Draw(float frame, C3DObjectInstance* instance, int32_t drawType) = 0;      // 10
    virtual int32_t AddEmitterGroup(int32_t index);                                         // 11

    const char* GetName() const { return m_Name.data(); }
    float GetRotation() const { return m_Rotation; }
    float GetSize() const { return m_Size; }
    bool GetSortPolygons() const { return m_SortPolygons != 0; }
    C3DTextureObject* GetTexture() const { return m_Texture; }
    const std::array<float, 6>& GetBox() const { return m_Box; }
    // The model table slot, or -1 for a model outside the table (particle sprites).
    int32_t GetSlotIndex() const { return m_SlotIndex; }
    void SetSlotIndex(int32_t slot) { m_SlotIndex = slot; }

    std::array<int32_t, MAX_EMITTER_GROUPS> m_EmitterGroups{};
    int32_t m_EmitterGroupCount = 0;
    std::array<char, MAX_NAME_LEN> m_Name{};
    uint8_t m_Animated = 1;
    TGfxMatrix m_Normalisation{};
    std::array<float, 3> m_Offset{};
    float m_Rotation = 0.0f;
    uint8_t m_SortPolygons = 0;
    float m_BaseWidth = 0.0f;
    std::array<float, 6> m_Box{};
    float m_Size = 1.0f;
    C3DTextureObject* m_Texture = nullptr;
    int32_t m_SlotIndex = -1;
};
