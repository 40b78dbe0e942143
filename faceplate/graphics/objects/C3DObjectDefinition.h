#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "faceplate/FaceplateExport.h"

class C3DObject;
class C3DObjectInstance;
class C3DTextureObject;

inline constexpr int32_t MAX_LINK_CLASS = 5;

enum TBlendMode : int32_t
{
    bmOpaque,
    bmAlphaBlend,
    bmAdd,
};

// Where a hovering object's height is measured from.
enum THoverMode : int32_t
{
    hmTerrain,
    hmWater,  // never below the water level
    hmEffect,
};

// The values a definition line gives besides the options the definition keeps: what the
// model is loaded or shared with and the texture names to load.
struct FACEPLATE_API TDefinitionLine
{
    std::string m_ModelName;
    float m_Size = 1.0f;
    float m_StepSize = 1.0f;
    float m_Rotation = 0.0f;  // radians
    bool m_SortPolygons = false;
    float m_ShadowOffsetX = 0.0f;  // added to the model's own offset
    float m_ShadowOffsetY = 0.0f;
    std::string m_Texture;  // empty: the model's own
    std::string m_AffiliationTexture;
};

// How an element type and subtype is drawn: a shared model, its textures and the options of
// the type's definition line. Built and owned by the content database.
class FACEPLATE_API C3DObjectDefinition
{
public:
    C3DObjectDefinition() = default;
    C3DObjectDefinition(const C3DObjectDefinition&) = delete;
    C3DObjectDefinition& operator=(const C3DObjectDefinition&) = delete;

    virtual bool IsAnimated() const;                            // 0
    virtual int32_t GetAnimationTime(int32_t animation) const;  // 1
    // For a mesh, speed / (walk rate x step length); else 1.
    virtual double GetAnimationSpeedFactor(double speed) const;  // 2
    // Hands the model back to the content database and releases the textures it loaded.
    virtual ~C3DObjectDefinition();  // 3

    // Creates the model of the kind the name's last letter gives and loads it from
    // `directory`; false (logged) leaves the definition without a model.
    bool LoadModel(const char* fileName, const char* directory, float size, float rotation, float stepSize,
                   bool sortPolygons);
    // Uses a model loaded already by another definition.
    void ShareModel(C3DObject* model, float size, float rotation, float stepSize, bool sortPolygons);
    void Draw(float frame, C3DObjectInstance* instance, int32_t drawType);

    C3DObject* GetModel() const { return m_Model; }
    C3DTextureObject* GetTextureObject() const { return m_TextureObject; }
    C3DTextureObject* GetAffiliationTexture() const { return m_AffiliationTexture; }

    // Options of the definition line.
    C3DTextureObject* m_AffiliationTexture = nullptr;
    uint8_t m_ShadowTexture = 0;
    float m_ShadowSize = 1.0f;
    uint8_t m_GroundTexture = 0;
    float m_GroundTextureSize = 1.0f;
    float m_ShadowOffsetX = 0.0f;
    float m_ShadowOffsetY = 0.0f;
    float m_WeaponScaling = 1.0f;
    int32_t m_FireTime = -1;
    int32_t m_CastTime = -1;
    uint8_t m_NoRandomRotation = 0;
    uint8_t m_RotationAllowed = 1;
    uint8_t m_Billboard = 0;
    uint8_t m_SelfIlluminated = 0;
    uint8_t m_AlwaysVisible = 0;
    uint8_t m_SeenInFog = 0;
    uint8_t m_Static = 0;
    uint8_t m_Hiding = 0;
    uint8_t m_NoDepthTest = 0;
    uint8_t m_Selectable = 1;
    std::array<int32_t, MAX_LINK_CLASS> m_LinkClassSubtypes{-1, -1, -1, -1, -1};
    int32_t m_BlendMode = bmOpaque;
    int32_t m_HoverMode = hmTerrain;
    float m_HoverHeight = 0.0f;
    uint8_t m_LoopingAnimation = 0;

    // The model as this definition uses it.
    float m_ObjectSize = 1.0f;     // the line's size
    float m_ModelHeight = 0.0f;    // the box's highest z
    float m_Size = 0.0f;           // the larger horizontal extent of the box; above 0
    std::array<float, 6> m_Box{};  // lowest x, y, z, highest x, y, z
    float m_StepLength = 1.0f;     // size x step size
    C3DObject* m_Model = nullptr;  // shared; referenced in the database's model table
    C3DTextureObject* m_TextureObject = nullptr;
    uint8_t m_TextureIsModels = 0;  // the texture object belongs to the model

    // A clamped animation time or frame is logged once per definition.
    uint8_t m_ClampLogged = 0;
    // The type and subtype whose line built it, for log lines.
    uint8_t m_Type = 0;
    uint8_t m_SubType = 0;
};
