#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/objects/K3OModel.h"
#include "platform/gfxmath/GfxMath.h"

class C3DCamera;
class C3DObjectInstance;
class C3DTextureObject;

// A model kind, by the last letter of its file name.
enum T3DObjectKind : int32_t
{
    okQuad = 1,    // D or L: the flat square
    okSprite = 3,  // R: a cell of the particle sheet
    okMesh = 6,    // O
};

// A shape loaded once per file and shared by the graphic definitions that use it; the
// content database counts its references and creates and deletes models under its lock.
// The normalising transform brings the file's shape to the definition's size. Virtual
// operations keep their slot order.
class FACEPLATE_API C3DObject
{
public:
    static constexpr size_t MAX_NAME_LEN = 100;

    C3DObject() = default;
    C3DObject(const C3DObject&) = delete;
    C3DObject& operator=(const C3DObject&) = delete;

    virtual bool IsAnimated() const = 0;                         // 0
    virtual int32_t GetAnimationTime(int32_t animation) const;   // 1
    virtual double GetAnimationSpeedFactor(double speed) const;  // 2
    // Null where the slot has no point in that frame or it is inactive there.
    virtual const TGfxMatrix* GetEmitterMatrix(float frame, int32_t animation, int32_t slot) const;       // 3
    virtual std::optional<TGfxMatrix> GetLinkMatrix(float frame, int32_t animation, int32_t link) const;  // 4
    virtual ~C3DObject();                                                                                 // 5
    virtual int32_t GetKind() const = 0;                                                                  // 6
    // From the file of the model's name in `directory`.
    virtual bool Load(const char* directory) = 0;                                              // 7
    virtual void SetModelAnimation(int32_t animation);                                         // 8
    virtual void ComputeScreenRect(C3DObjectInstance& instance, const C3DCamera& camera) = 0;  // 9
    virtual void Draw(float frame, C3DObjectInstance* instance, int32_t drawType) = 0;         // 10
    // The slot the group took; -1 (logged) when the model has MAX_EMITTER_GROUPS already.
    virtual int32_t AddEmitterGroup(int32_t index);  // 11

    // The box of `count` positions `stride` bytes apart and the transform that brings it to
    // the model's size and rotation; false when that transform cannot be inverted.
    [[nodiscard]] bool ComputeNormalisation(const void* vertices, size_t count, size_t stride, bool keepPosition);
    // Replaces the model's texture by the affiliation textures of `name`; true when found.
    bool LoadTexture(const char* name);

    void SetName(std::string_view name);
    const char* GetName() const { return m_Name.data(); }
    void SetSize(float size) { m_Size = size; }
    float GetSize() const { return m_Size; }
    void SetRotation(float radians) { m_Rotation = radians; }
    float GetRotation() const { return m_Rotation; }
    void SetSortPolygons(bool on) { m_SortPolygons = on ? 1 : 0; }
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
    TGfxMatrix m_Normalisation = MatrixIdentity();
    std::array<float, 3> m_Offset{};
    float m_Rotation = 0.0f;
    uint8_t m_SortPolygons = 0;
    float m_BaseWidth = 0.0f;
    std::array<float, 6> m_Box{};  // lowest x, y, z, highest x, y, z
    float m_Size = 1.0f;
    C3DTextureObject* m_Texture = nullptr;  // one use of it
    int32_t m_SlotIndex = -1;

protected:
    void ReleaseTexture();
    void SetBox(const TGfxVector3& low, const TGfxVector3& high);
};

// The model kind a file name asks for by its last letter: D or L a flat square, O a mesh,
// R a particle sprite (either case); null for any other.
FACEPLATE_API C3DObject* CreateObjectForName(std::string_view name);
