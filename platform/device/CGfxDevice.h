#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/device/GfxDeviceTypes.h"
#include "platform/device/GfxFormats.h"
#include "platform/device/GfxFvf.h"
#include "platform/device/GfxRenderStates.h"

class CGfxIndexBuffer;
class CGfxQuery;
class CGfxStateBlock;
class CGfxSurface;
class CGfxTexture;
class CGfxVertexBuffer;
class CGfxVertexDeclaration;
class CGfxWindow;
class CGfxPixelShader;

// What the 3D engine and the windows draw through. One re-entrant device lock guards
// every call: the interface thread and the graphics thread both call in. Resources come
// back with one reference held by the caller. Default-pool resources and state blocks
// die with the device: Reset is refused while any of them exists; managed ones survive.
// A lost device draws nothing, Present reports grDeviceLost, TestCooperativeLevel says
// grDeviceLost and then grDeviceNotReset once Reset can bring it back.
class CGfxDevice
{
public:
    virtual ~CGfxDevice() = default;

    // The device lock (re-entrant); CGfxDeviceLock holds it for a scope.
    virtual void LockDevice() = 0;
    virtual void UnlockDevice() = 0;
    virtual bool IsLockedByThisThread() const = 0;

    virtual const TGfxCaps& GetDeviceCaps() const = 0;
    virtual TGfxResult CheckDeviceMultiSampleType(TGfxFormat format, bool windowed,
                                                  TGfxMultisample type, uint32_t* qualityLevels) = 0;
    virtual uint32_t GetAvailableTextureMem() = 0;
    virtual const TGfxPresentParams& GetPresentParams() const = 0;

    virtual TGfxResult TestCooperativeLevel() = 0;
    virtual TGfxResult Reset(const TGfxPresentParams& params) = 0;
    virtual TGfxResult BeginScene() = 0;
    virtual TGfxResult EndScene() = 0;
    virtual TGfxResult Present() = 0;
    virtual TGfxResult Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;

    // Resources.
    virtual TGfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                     TGfxFormat format, TGfxPool pool, CGfxTexture** texture) = 0;
    virtual TGfxResult CreateDepthStencilSurface(uint32_t width, uint32_t height, TGfxFormat format,
                                                 TGfxMultisample multiSample, uint32_t quality,
                                                 bool discard, CGfxSurface** surface) = 0;
    virtual TGfxResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, TGfxFormat format,
                                                   TGfxPool pool, CGfxSurface** surface) = 0;
    virtual TGfxResult CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, TGfxPool pool,
                                          CGfxVertexBuffer** buffer) = 0;
    virtual TGfxResult CreateIndexBuffer(uint32_t size, uint32_t usage, TGfxFormat format,
                                         TGfxPool pool, CGfxIndexBuffer** buffer) = 0;
    virtual TGfxResult CreateVertexDeclaration(const TGfxVertexElement* elements, uint32_t count,
                                               CGfxVertexDeclaration** declaration) = 0;
    virtual TGfxResult CreateQuery(TGfxQueryType type, CGfxQuery** query) = 0;

    // States.
    virtual TGfxResult SetRenderState(TGfxRenderState state, uint32_t value) = 0;
    virtual TGfxResult SetTextureStageState(uint32_t stage, TGfxTextureStageState state, uint32_t value) = 0;
    virtual TGfxResult SetSamplerState(uint32_t sampler, TGfxSamplerState state, uint32_t value) = 0;
    virtual TGfxResult SetTexture(uint32_t stage, CGfxTexture* texture) = 0;
    virtual TGfxResult SetTransform(TGfxTransformState state, const TGfxMatrix& matrix) = 0;
    virtual TGfxResult GetTransform(TGfxTransformState state, TGfxMatrix& matrix) = 0;
    virtual TGfxResult SetViewport(const TGfxViewport& viewport) = 0;
    virtual TGfxResult GetViewport(TGfxViewport& viewport) = 0;
    virtual TGfxResult SetLight(uint32_t index, const TGfxLight& light) = 0;
    virtual TGfxResult LightEnable(uint32_t index, bool enable) = 0;
    virtual TGfxResult SetMaterial(const TGfxMaterial& material) = 0;

    // State blocks: the state calls between begin and end are recorded, not applied.
    virtual TGfxResult BeginStateBlock() = 0;
    virtual TGfxResult EndStateBlock(CGfxStateBlock** block) = 0;

    // Vertex input and draws. A draw that reaches outside its bound buffers, or that has
    // no vertex format, is refused (grInvalidCall, one log line) and never drawn.
    virtual TGfxResult SetFVF(uint32_t fvf) = 0;
    virtual TGfxResult SetVertexDeclaration(CGfxVertexDeclaration* declaration) = 0;
    virtual TGfxResult SetStreamSource(uint32_t stream, CGfxVertexBuffer* buffer, uint32_t offsetBytes,
                                       uint32_t stride) = 0;
    virtual TGfxResult SetIndices(CGfxIndexBuffer* indices) = 0;
    virtual TGfxResult DrawPrimitive(TGfxPrimitiveType type, uint32_t startVertex,
                                     uint32_t primitiveCount) = 0;
    virtual TGfxResult DrawIndexedPrimitive(TGfxPrimitiveType type, int32_t baseVertex,
                                            uint32_t minIndex, uint32_t vertexCount,
                                            uint32_t startIndex, uint32_t primitiveCount) = 0;
    // Vertices from memory (FVF only); the stream 0 binding is dropped afterwards.
    virtual TGfxResult DrawPrimitiveUP(TGfxPrimitiveType type, uint32_t primitiveCount,
                                       const void* vertices, uint32_t stride) = 0;

    // Targets.
    virtual TGfxResult GetBackBuffer(CGfxSurface** surface) = 0;
    virtual TGfxResult SetRenderTarget(uint32_t index, CGfxSurface* surface) = 0;
    virtual TGfxResult GetRenderTarget(uint32_t index, CGfxSurface** surface) = 0;
    virtual TGfxResult SetDepthStencilSurface(CGfxSurface* surface) = 0;
    virtual TGfxResult GetDepthStencilSurface(CGfxSurface** surface) = 0;
    // Copies a render target into a system-memory surface of its size and format.
    virtual TGfxResult GetRenderTargetData(CGfxSurface* renderTarget, CGfxSurface* destination) = 0;

    // grOk with the number of passes when the current states can be drawn.
    virtual TGfxResult ValidateDevice(uint32_t* passes) = 0;

    // Programmable stages: fixed function only (null vertex shader); pixel shaders are
    // not offered (grNotSupported), so callers take their fixed-function path.
    virtual TGfxResult SetVertexShader(void* shader) = 0;
    virtual TGfxResult CreatePixelShader(const uint32_t* function, CGfxPixelShader** shader) = 0;
    virtual TGfxResult SetPixelShader(CGfxPixelShader* shader) = 0;
    virtual TGfxResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;

    // Writes the back buffer as a PNG file (top row first); false when it cannot.
    [[nodiscard]] virtual bool SaveScreenshot(const char* path) = 0;

    // Tests provoke a loss and the moment it may come back.
    virtual void SimulateDeviceLoss() = 0;
    virtual void SimulateDeviceRegain() = 0;
};

enum TGfxBackend
{
    gbkOpenGl,
    gbkRecording,
};

struct TGfxDeviceOptions
{
    // Changes the capabilities the backend reports (tests).
    std::function<void(TGfxCaps&)> m_AdjustCaps;
    // Answer the multisample probe with "none" whatever the framebuffers can do.
    bool m_NoMultisample = false;
};

// Creates a device for the window; null (with a log line) when the backend cannot start.
std::unique_ptr<CGfxDevice> CreateGfxDevice(TGfxBackend backend, CGfxWindow& window,
                                            const TGfxPresentParams& params,
                                            const TGfxDeviceOptions& options = {});
