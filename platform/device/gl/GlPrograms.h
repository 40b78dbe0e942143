#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include <epoxy/gl.h>

#include "platform/device/GfxRenderStates.h"

// The states that shape a generated fixed-function program. Matrices, colours, the
// texture factor and the alpha reference are uniforms and stay out of the key, so one
// program serves every draw whose shape is the same.
struct TGlProgramKey
{
    struct TStage
    {
        uint8_t m_ColorOp, m_ColorArg1, m_ColorArg2;
        uint8_t m_AlphaOp, m_AlphaArg1, m_AlphaArg2;
        uint8_t m_ResultTemp;      // 1: the stage writes TEMP instead of CURRENT
        uint8_t m_TexCoordIndex;   // which coordinate set the stage reads
        uint8_t m_TransformCount;  // 0 off, else coordinates out of the texture matrix
        uint8_t m_HasTexture;
    };

    uint8_t m_PreTransformed;  // XYZRHW: pixel coordinates, no transform, no lighting
    uint8_t m_HasNormal;
    uint8_t m_HasDiffuse;
    uint8_t m_HasSpecular;
    uint8_t m_TexCoordSets;  // bit n: coordinate set n is present
    uint8_t m_Lighting;
    uint8_t m_LightCount;  // enabled directional lights, packed
    uint8_t m_Specular;
    uint8_t m_NormalizeNormals;
    uint8_t m_LocalViewer;
    uint8_t m_DiffuseFromVertex;
    uint8_t m_AmbientFromVertex;
    uint8_t m_StageCount;  // stages before the first disabled one
    uint8_t m_AlphaFunc;   // 0: no alpha test, else the comparison
    TStage m_Stages[c_GfxMaxStages];

    bool operator==(const TGlProgramKey& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};

struct TGlProgramKeyHash
{
    size_t operator()(const TGlProgramKey& key) const
    {
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(&key), sizeof key));
    }
};

// A linked program with the places of its uniforms; -1 where the program has none.
struct TGlProgram
{
    GLuint m_Program = 0;
    GLint m_WorldView = -1;
    GLint m_Projection = -1;
    GLint m_NormalMatrix = -1;
    GLint m_ClipAdjust = -1;
    GLint m_ScreenToClip = -1;
    GLint m_TexMatrix[c_GfxMaxStages] = {};
    GLint m_LightDirection = -1;
    GLint m_LightDiffuse = -1;
    GLint m_LightSpecular = -1;
    GLint m_AmbientLight = -1;
    GLint m_MatDiffuse = -1;
    GLint m_MatAmbient = -1;
    GLint m_MatSpecular = -1;
    GLint m_MatEmissive = -1;
    GLint m_MatPower = -1;
    GLint m_TextureFactor = -1;
    GLint m_AlphaRef = -1;
    // Versions of the uniform groups last loaded into this program.
    uint32_t m_TransformVersion = 0;
    uint32_t m_LightVersion = 0;
    uint32_t m_FactorVersion = 0;
    uint32_t m_TexMatrixVersion = 0;
};

// Attribute locations of the vertex elements.
enum : GLuint
{
    glaPosition = 0,
    glaNormal = 1,
    glaDiffuse = 2,
    glaSpecular = 3,
    glaTexCoord0 = 4,  // to 11
};

std::string GenerateVertexProgram(const TGlProgramKey& key);
std::string GenerateFragmentProgram(const TGlProgramKey& key);

// Programs by key, compiled when a key is first met and kept for the context's life.
class CGlProgramCache
{
public:
    ~CGlProgramCache();
    // Null (logged once per key) when the program does not compile.
    TGlProgram* Get(const TGlProgramKey& key);
    size_t GetCount() const { return m_Programs.size(); }
    void DeleteAll();

private:
    std::unordered_map<TGlProgramKey, std::unique_ptr<TGlProgram>, TGlProgramKeyHash> m_Programs;
};
