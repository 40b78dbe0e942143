#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "platform/gfxmath/GfxMath.h"

// The graphic animations of a model; a K3O file lists which of them it holds.
enum TGraphicAnimation
{
    gaStandShowOff,
    gaWalk,
    gaAttack,
    gaDie,
    gaStand,
    gaDead,
    gaCast,
    gaAttention,
    gaRemoteAttack,
    gaNumAnimations
};

enum TLinkKind
{
    LinkWeapon,
    LinkShield,
    LinkBanner,
    LinkFirePos,
    LinkClass0,
    LinkClass1,
    LinkClass2,
    LinkClass3,
    LinkClass4,
    LinkNumKinds
};

enum TK3OObjectType
{
    otMesh,
    otLink,
    otEmitter,
    otPart,
    otTrack,
    otNumTypes
};

constexpr int MAX_EMITTER_GROUPS = 25;
constexpr size_t c_K3ONameMax = 69;

// Position and normal: the layout of the animation vertex streams.
struct TK3OVertex
{
    float x, y, z;
    float nx, ny, nz;
};

struct TK3OTexCoord
{
    float u, v;
};

struct TK3OLink
{
    int m_Kind = LinkWeapon;
    std::vector<TGfxMatrix> m_Matrices;  // one per frame
};

struct TK3OPart
{
    int m_Type = 18;
    int m_Subtype = 0;
    int m_RotationMode = 0;  // 1 fixed, 2 billboard
    std::vector<TGfxMatrix> m_Matrices;
};

struct TK3OEmitterTrack
{
    std::vector<TGfxMatrix> m_Matrices;  // empty: the slot has no data in this animation
    std::vector<uint8_t> m_Active;
};

struct TK3OAnimation
{
    int16_t m_Frames = 0;
    int16_t m_Time = 0;                   // milliseconds per cycle
    std::vector<TK3OVertex> m_Vertices;   // frames x vertex count, frame after frame
    std::vector<TGfxMatrix> m_RootTrack;  // empty: no root track
    std::array<TK3OEmitterTrack, MAX_EMITTER_GROUPS> m_Emitters;
    std::vector<TK3OLink> m_Links;
    std::vector<TK3OPart> m_Parts;
};

// What a model file holds, read and normalised: the mesh kind builds its buffers from it.
struct TK3OModel
{
    std::string m_Name;  // the mesh object's name, lower case
    std::string m_Texture;
    float m_Version = 0;
    int16_t m_VertexCount = 0;
    int16_t m_FaceCount = 0;
    std::vector<uint16_t> m_Indices;        // faces x 3
    std::vector<TK3OTexCoord> m_TexCoords;  // vertex count, shared by every frame
    std::array<TK3OAnimation, gaNumAnimations> m_Animations;
    std::vector<std::string> m_EmitterGroups;  // names, by slot
    float m_BaseWidth = 0;
    float m_WalkRate = 1.0f;
    bool m_Animated = true;
    bool m_HasMesh = false;
    TGfxMatrix m_Normalisation = MatrixIdentity();
    TGfxVector3 m_BoxMin{0, 0, 0};
    TGfxVector3 m_BoxMax{0, 0, 0};
};

// What the definition gives the model before it is read.
struct TK3OLoadSettings
{
    float m_Size = 1.0f;
    float m_Rotation = 0;  // radians about the vertical axis
};

// Reads a model from a file image. A fault refuses the whole file with one lsSevere line
// naming `fileName` and the fault; `out` is then left as it was.
[[nodiscard]] bool ReadK3OModel(const uint8_t* data, size_t size, std::string_view fileName,
                                const TK3OLoadSettings& settings, TK3OModel& out);
// The same from a file on disk; a missing file is false with nothing logged.
[[nodiscard]] bool ReadK3OFile(std::string_view path, const TK3OLoadSettings& settings, TK3OModel& out);

// The bounding box of `count` positions `stride` bytes apart, and the transform that centres
// it in x and y, sets its lowest z to 0 (unless `keepPosition`), scales its width (or
// `baseWidth` when above 0) to `size` and turns it by `rotation`. False when the transform
// cannot be inverted (an empty or flat box, a size of 0).
[[nodiscard]] bool ComputeK3ONormalisation(const void* positions, size_t count, size_t stride, bool keepPosition,
                                           float baseWidth, float size, float rotation, TGfxMatrix& transform,
                                           TGfxVector3& boxMin, TGfxVector3& boxMax);
