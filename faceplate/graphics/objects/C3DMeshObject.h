#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/objects/C3DObject.h"

class CGfxIndexBuffer;
struct TVertexBuffer;

// What the links of a unit model follow from its element.
struct TLinkFacts
{
    bool m_IsRaceUnit = false;
    int32_t m_WeaponIndex = 255;  // 255: none
    int32_t m_ShieldIndex = 255;  // 255: none
    bool m_IsHeroUnit = false;
    int32_t m_BannerIndex = 0;  // 0: none
    bool m_HasOwner = false;
    int32_t m_OwnerHostility = 0;  // of the owner towards the client's player
    int32_t m_ElementState = 0;
};

// The definition a link draws and at what scale.
struct TLinkTarget
{
    int32_t m_Type = 0;
    int32_t m_Subtype = 0;
    float m_Scale = 1.0f;
};

// Null when the link shows nothing for these facts.
FACEPLATE_API std::optional<TLinkTarget> ChooseLinkTarget(int32_t linkKind, const TLinkFacts& facts,
                                                          const std::array<int32_t, 5>& classSubtypes,
                                                          float weaponScaling);

// Model kind 6: a vertex-animated mesh of a model file with its tracks. The file is read
// when the definition is made (and again at a draw when its buffers are gone); its frames
// live in device buffers, its tracks in memory.
class FACEPLATE_API C3DMeshObject final : public C3DObject
{
public:
    struct TAnimationRecord
    {
        int16_t m_Frames = 0;
        int16_t m_Time = 0;
        std::unique_ptr<TVertexBuffer> m_Vertices;  // frames x vertex count, 24-byte vertices
        std::vector<TGfxMatrix> m_RootTrack;        // empty: none
        std::array<TK3OEmitterTrack, MAX_EMITTER_GROUPS> m_Emitters;
        std::vector<TK3OLink> m_Links;
        std::vector<TK3OPart> m_Parts;
    };

    // The facts of an instance's element; the unit classes install a reader that knows
    // their equipment. The default one reads types, owner and state, and no equipment.
    using TLinkFactsReader = TLinkFacts (*)(const C3DObjectInstance& instance);
    static void SetLinkFactsReader(TLinkFactsReader reader);
    static TLinkFacts ReadElementLinkFacts(const C3DObjectInstance& instance);
    // The element's facts with the weapon, shield and banner the content library's units
    // give through the graphics core's unit services; the running client installs it.
    static TLinkFacts ReadUnitLinkFacts(const C3DObjectInstance& instance);

    C3DMeshObject();
    ~C3DMeshObject() override;

    bool IsAnimated() const override { return m_Animated != 0; }
    int32_t GetAnimationTime(int32_t animation) const override;
    const TGfxMatrix* GetEmitterMatrix(float frame, int32_t animation, int32_t slot) const override;
    std::optional<TGfxMatrix> GetLinkMatrix(float frame, int32_t animation, int32_t linkKind) const override;
    int32_t GetKind() const override { return okMesh; }
    bool Load(const char* directory) override;
    void SetModelAnimation(int32_t animation) override;
    void ComputeScreenRect(C3DObjectInstance& instance, const C3DCamera& camera) override;
    void Draw(float frame, C3DObjectInstance* instance, int32_t drawType) override;

    float GetWalkRate() const { return m_WalkRate; }
    int32_t GetCurrentAnimation() const { return m_Animation; }
    int16_t GetVertexCount() const { return m_VertexCount; }
    int16_t GetFaceCount() const { return m_FaceCount; }
    const std::string& GetMeshName() const { return m_MeshName; }
    const TAnimationRecord& GetAnimation(int32_t animation) const { return m_Animations[size_t(animation)]; }
    // The emitter groups the file names, by slot; they are looked up once particles exist.
    const std::vector<std::string>& GetEmitterGroupNames() const { return m_EmitterGroupNames; }

private:
    // The record that stands for `animation`: gaStand for one without frames.
    const TAnimationRecord& Shown(int32_t animation) const;
    int32_t FrameIndex(const TAnimationRecord& record, float frame) const;
    void ReleaseBuffers();
    void DrawLinks(const TAnimationRecord& record, int32_t frameIndex, const TGfxMatrix& world,
                   C3DObjectInstance* instance, int32_t drawType);
    void DrawParts(const TAnimationRecord& record, int32_t frameIndex, const TGfxMatrix& world,
                   C3DObjectInstance* instance, int32_t drawType);

    int16_t m_VertexCount = 0;
    int16_t m_FaceCount = 0;
    std::array<TAnimationRecord, gaNumAnimations> m_Animations;
    std::unique_ptr<TVertexBuffer> m_TexCoords;
    CGfxIndexBuffer* m_Indices = nullptr;  // one reference
    float m_WalkRate = 1.0f;
    int32_t m_Animation = -1;
    std::string m_MeshName;
    std::vector<std::string> m_EmitterGroupNames;
    uint8_t m_LoadFailed = 0;  // a draw does not read a refused file again

    static TLinkFactsReader s_LinkFactsReader;
};
