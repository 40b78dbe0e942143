#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/device/CGfxDeviceBase.h"

class CGfxWindow;
class CGlContext;
class CGlProgramCache;
struct TGlProgram;

// The OpenGL 3.3 core backend. The fixed-function states become generated programs
// (one per shape of state, cached for the device's life) and plain OpenGL states; the
// back buffer is a framebuffer object that Present shows in the window or, headless,
// keeps for read-back. Row 0 of every target and texture is the top row. The context is
// current only on the thread that holds the device lock, and only while it is held.
// This header stays free of OpenGL types: code outside the platform sees none.
class CGlGfxDevice final : public CGfxDeviceBase
{
public:
    // Null (with a log line) when no context can be had.
    static std::unique_ptr<CGlGfxDevice> Create(CGfxWindow& window, const TGfxPresentParams& params,
                                                const TGfxDeviceOptions& options);
    ~CGlGfxDevice() override;

    bool SaveScreenshot(const char* path) override;

    // Waits until everything drawn so far is finished (benchmarks and tests).
    void Finish();
    // Makes the context current for the caller, who holds the device lock (benchmarks
    // draw beside the device in the same context). False when it cannot.
    [[nodiscard]] bool MakeContextCurrent();
    // Someone else drew in the context (a benchmark's baseline): forget what the device
    // believes is set, so the next draw sets everything again. Device lock held.
    void InvalidateContextState();
    size_t GetProgramCount() const;
    bool HasCompressedTextures() const { return m_HasS3tc; }
    // Device layer and tests: decode DXT on upload even when the context could take it.
    void SetDecodeCompressed(bool decode) { m_DecodeCompressed = decode; }

protected:
    void OnLockReleasing() override;
    bool BackendCreateTexture(CGfxTexture& texture) override;
    bool BackendCreateSurface(CGfxSurface& surface) override;
    bool BackendCreateBuffer(CGfxBuffer& buffer) override;
    bool BackendCreateQuery(CGfxQuery& query) override;
    void BackendDestroy(CGfxResource& resource) override;
    void BackendUploadTexture(CGfxTexture& texture, uint32_t level) override;
    void BackendUploadBuffer(CGfxBuffer& buffer) override;
    void BackendClear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
    void BackendDraw(const TGfxDrawCall& draw) override;
    void BackendPresent() override;
    void BackendQueryIssue(CGfxQuery& query, uint32_t flags) override;
    TGfxResult BackendQueryData(CGfxQuery& query, uint32_t& count) override;
    TGfxResult BackendReadRenderTarget(CGfxSurface& renderTarget, CGfxSurface& destination) override;
    void BackendReset() override;
    uint32_t BackendMultisampleQualityLevels(TGfxMultisample type) override;

private:
    CGlGfxDevice(CGfxWindow& window, const TGfxPresentParams& params, std::unique_ptr<CGlContext> context);
    bool Start(const TGfxDeviceOptions& options);
    bool EnsureCurrent();
    void UploadTextureLevel(CGfxTexture& texture, uint32_t level, bool allocate);
    bool BindTargets();
    void ApplyFixedStates();
    void ApplyVertexInput(const TGfxDrawCall& draw, uint32_t upBuffer);
    TGlProgram* ChooseProgram();
    void UpdateUniforms(TGlProgram& program);
    void BindTextures();
    uint32_t SamplerFor(uint32_t stage);
    // The back buffer resolved to single samples (itself when it has one sample).
    uint32_t ResolvedBackBuffer();
    uint32_t SamplesFor(TGfxMultisample type, uint32_t quality) const;

    CGfxWindow& m_Window;
    std::unique_ptr<CGlContext> m_Context;
    std::unique_ptr<CGlProgramCache> m_Programs;
    bool m_Current = false;  // device lock held
    bool m_HasS3tc = false;
    bool m_HasAnisotropy = false;
    bool m_DecodeCompressed = false;
    bool m_NoMultisample = false;
    int32_t m_MaxSamples = 0;

    uint32_t m_Vao = 0;
    uint32_t m_DrawFbo = 0;
    uint32_t m_ReadFbo = 0;
    uint32_t m_ResolveFbo = 0;
    uint32_t m_ResolveRenderbuffer = 0;
    uint32_t m_UpBuffer = 0;
    size_t m_UpCapacity = 0;
    size_t m_UpOffset = 0;

    // What OpenGL was last given, to skip repeated calls.
    struct TTargetBinding
    {
        const CGfxSurface* m_Color = nullptr;
        uint32_t m_ColorSerial = 0;
        const CGfxSurface* m_Depth = nullptr;
        uint32_t m_DepthSerial = 0;
    };
    TTargetBinding m_BoundTargets;
    std::array<uint32_t, grsMaxRenderState> m_AppliedStates{};
    bool m_StatesValid = false;
    struct TAttribute
    {
        uint32_t m_Buffer = 0;
        uint32_t m_Offset = 0;
        uint32_t m_Stride = 0;
        uint16_t m_Size = 0;  // components; 0: not enabled
        uint16_t m_Type = 0;  // 0 float, 1 BGRA bytes
        bool operator==(const TAttribute&) const = default;
    };
    std::array<TAttribute, 12> m_Attributes{};
    uint32_t m_BoundIndexBuffer = 0;
    uint32_t m_BoundProgram = 0;
    std::array<uint32_t, c_GfxMaxStages> m_BoundTextures{};
    std::array<uint32_t, c_GfxMaxStages> m_BoundSamplers{};
    std::unordered_map<uint32_t, uint32_t> m_Samplers;  // packed sampler state -> sampler object
    uint32_t m_ActiveQuery = 0;

    // Uniform groups: a change of their source state bumps the version the programs compare.
    struct TTransformSource
    {
        TGfxMatrix m_World, m_View, m_Projection;
        TGfxViewport m_Viewport;
        uint32_t m_DepthBias;
        uint32_t m_TargetWidth, m_TargetHeight;
    };
    struct TLightSource
    {
        std::array<TGfxLight, c_GfxMaxLights> m_Lights;
        std::array<bool, c_GfxMaxLights> m_Enabled;
        TGfxMaterial m_Material;
        uint32_t m_Ambient;
        TGfxMatrix m_View;
    };
    TTransformSource m_TransformSource{};
    TLightSource m_LightSource{};
    std::array<TGfxMatrix, c_GfxMaxStages> m_TexMatrixSource{};
    uint32_t m_FactorSource[2] = {};
    uint32_t m_TransformVersion = 1;
    uint32_t m_LightVersion = 1;
    uint32_t m_TexMatrixVersion = 1;
    uint32_t m_FactorVersion = 1;
    // Derived uniform values.
    float m_WorldView[16] = {};
    float m_NormalMatrix[9] = {};
    float m_ClipAdjust[4] = {};
    float m_ScreenToClip[4] = {};
    float m_LightDirections[c_GfxMaxLights * 3] = {};
    float m_LightDiffuse[c_GfxMaxLights * 4] = {};
    float m_LightSpecular[c_GfxMaxLights * 4] = {};
    float m_AmbientLight[4] = {};
    uint32_t m_LitCount = 0;
    bool m_PreTransformedDraw = false;
    std::vector<uint8_t> m_Scratch;
};
