#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/device/CGfxDevice.h"
#include "platform/device/CGfxStateBlock.h"
#include "platform/device/GfxLog.h"
#include "platform/gfxmath/GfxMath.h"
#include "platform/threads/CCriticalSection.h"

class CGfxBuffer;
class CGfxResource;

// Everything the state of the device holds, as the last Set calls (or a reset) left it.
// Bound resources carry a device reference (not counted by Release's answer).
struct TGfxDeviceState
{
    static constexpr uint32_t c_TransformCount = 3 + c_GfxMaxStages;  // world, view, projection, textures

    std::array<uint32_t, grsMaxRenderState> m_RenderStates{};
    std::array<std::array<uint32_t, gtssMaxState>, c_GfxMaxStages> m_StageStates{};
    std::array<std::array<uint32_t, gssMaxState>, c_GfxMaxStages> m_SamplerStates{};
    std::array<CGfxTexture*, c_GfxMaxStages> m_Textures{};
    std::array<TGfxMatrix, c_TransformCount> m_Transforms{};
    TGfxViewport m_Viewport{};
    std::array<TGfxLight, c_GfxMaxLights> m_Lights{};
    std::array<bool, c_GfxMaxLights> m_LightEnabled{};
    TGfxMaterial m_Material{};
    uint32_t m_Fvf = 0;
    CGfxVertexDeclaration* m_Declaration = nullptr;
    struct TStream
    {
        CGfxVertexBuffer* m_Buffer = nullptr;
        uint32_t m_Offset = 0;
        uint32_t m_Stride = 0;
    };
    std::array<TStream, c_GfxMaxStreams> m_Streams{};
    CGfxIndexBuffer* m_Indices = nullptr;
    CGfxSurface* m_RenderTarget = nullptr;
    CGfxSurface* m_DepthStencil = nullptr;
};

// A draw that passed validation, as the backend receives it. For DrawPrimitiveUP the
// vertices are in m_UpVertices (m_UpStride apart) and stream 0 is not used.
struct TGfxDrawCall
{
    TGfxPrimitiveType m_Type = gptTriangleList;
    bool m_Indexed = false;
    uint32_t m_StartVertex = 0;  // unindexed
    int32_t m_BaseVertex = 0;    // indexed
    uint32_t m_MinIndex = 0;
    uint32_t m_NumVertices = 0;  // vertices read (unindexed), range (indexed)
    uint32_t m_StartIndex = 0;
    uint32_t m_IndexCount = 0;
    uint32_t m_PrimitiveCount = 0;
    const void* m_UpVertices = nullptr;
    uint32_t m_UpStride = 0;
};

// The rules both backends share: reference counts and pools, locks, loss and reset,
// draw validation, state blocks and the state the device holds. A backend adds the
// pixels through the hooks below, all called with the device lock held.
class CGfxDeviceBase : public CGfxDevice
{
public:
    ~CGfxDeviceBase() override;

    void LockDevice() override;
    void UnlockDevice() override;
    bool IsLockedByThisThread() const override;

    const TGfxCaps& GetDeviceCaps() const override { return m_Caps; }
    TGfxResult CheckDeviceMultiSampleType(TGfxFormat format, bool windowed, TGfxMultisample type,
                                          uint32_t* qualityLevels) override;
    uint32_t GetAvailableTextureMem() override;
    const TGfxPresentParams& GetPresentParams() const override { return m_Params; }

    TGfxResult TestCooperativeLevel() override;
    TGfxResult Reset(const TGfxPresentParams& params) override;
    TGfxResult BeginScene() override;
    TGfxResult EndScene() override;
    TGfxResult Present() override;
    TGfxResult Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;

    TGfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                             TGfxFormat format, TGfxPool pool, CGfxTexture** texture) override;
    TGfxResult CreateDepthStencilSurface(uint32_t width, uint32_t height, TGfxFormat format,
                                         TGfxMultisample multiSample, uint32_t quality, bool discard,
                                         CGfxSurface** surface) override;
    TGfxResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, TGfxFormat format,
                                           TGfxPool pool, CGfxSurface** surface) override;
    TGfxResult CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, TGfxPool pool,
                                  CGfxVertexBuffer** buffer) override;
    TGfxResult CreateIndexBuffer(uint32_t size, uint32_t usage, TGfxFormat format, TGfxPool pool,
                                 CGfxIndexBuffer** buffer) override;
    TGfxResult CreateVertexDeclaration(const TGfxVertexElement* elements, uint32_t count,
                                       CGfxVertexDeclaration** declaration) override;
    TGfxResult CreateQuery(TGfxQueryType type, CGfxQuery** query) override;

    TGfxResult SetRenderState(TGfxRenderState state, uint32_t value) override;
    TGfxResult SetTextureStageState(uint32_t stage, TGfxTextureStageState state, uint32_t value) override;
    TGfxResult SetSamplerState(uint32_t sampler, TGfxSamplerState state, uint32_t value) override;
    TGfxResult SetTexture(uint32_t stage, CGfxTexture* texture) override;
    TGfxResult SetTransform(TGfxTransformState state, const TGfxMatrix& matrix) override;
    TGfxResult GetTransform(TGfxTransformState state, TGfxMatrix& matrix) override;
    TGfxResult SetViewport(const TGfxViewport& viewport) override;
    TGfxResult GetViewport(TGfxViewport& viewport) override;
    TGfxResult SetLight(uint32_t index, const TGfxLight& light) override;
    TGfxResult LightEnable(uint32_t index, bool enable) override;
    TGfxResult SetMaterial(const TGfxMaterial& material) override;

    TGfxResult BeginStateBlock() override;
    TGfxResult EndStateBlock(CGfxStateBlock** block) override;

    TGfxResult SetFVF(uint32_t fvf) override;
    TGfxResult SetVertexDeclaration(CGfxVertexDeclaration* declaration) override;
    TGfxResult SetStreamSource(uint32_t stream, CGfxVertexBuffer* buffer, uint32_t offsetBytes,
                               uint32_t stride) override;
    TGfxResult SetIndices(CGfxIndexBuffer* indices) override;
    TGfxResult DrawPrimitive(TGfxPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    TGfxResult DrawIndexedPrimitive(TGfxPrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                    uint32_t vertexCount, uint32_t startIndex,
                                    uint32_t primitiveCount) override;
    TGfxResult DrawPrimitiveUP(TGfxPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                               uint32_t stride) override;

    TGfxResult GetBackBuffer(CGfxSurface** surface) override;
    TGfxResult SetRenderTarget(uint32_t index, CGfxSurface* surface) override;
    TGfxResult GetRenderTarget(uint32_t index, CGfxSurface** surface) override;
    TGfxResult SetDepthStencilSurface(CGfxSurface* surface) override;
    TGfxResult GetDepthStencilSurface(CGfxSurface** surface) override;
    TGfxResult GetRenderTargetData(CGfxSurface* renderTarget, CGfxSurface* destination) override;

    TGfxResult ValidateDevice(uint32_t* passes) override;

    TGfxResult SetVertexShader(void* shader) override;
    TGfxResult CreatePixelShader(const uint32_t* function, CGfxPixelShader** shader) override;
    TGfxResult SetPixelShader(CGfxPixelShader* shader) override;
    TGfxResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;

    void SimulateDeviceLoss() override;
    void SimulateDeviceRegain() override;

    // Called by the resources (device lock held).
    void OnResourceDestroyed(CGfxResource& resource);
    void OnTextureUnlocked(CGfxTexture& texture, uint32_t level);
    void OnBufferUnlocked(CGfxBuffer& buffer);
    TGfxResult OnQueryIssue(CGfxQuery& query, uint32_t flags);
    TGfxResult OnQueryGetData(CGfxQuery& query, uint32_t& count);
    TGfxResult ApplyStateBlock(CGfxStateBlock& block);
    bool IsLost() const { return m_Lost; }
    uint32_t NextSerial() { return ++m_Serial; }

    const TGfxDeviceState& GetState() const { return m_State; }
    // Draws that reached the backend and their primitives, since the device was made; for
    // the benchmarks' frame figures.
    uint64_t GetDrawCount() const { return m_DrawCount; }
    uint64_t GetPrimitiveCount() const { return m_PrimitiveCount; }

protected:
    CGfxDeviceBase(const TGfxPresentParams& params, const TGfxCaps& caps);
    // Creates the back buffer and the automatic depth-stencil surface and puts every
    // state at its default; the backend calls it once its own set-up is done.
    [[nodiscard]] bool InitialiseDevice();
    // Releases the device's own references and detaches live resources; the backend's
    // destructor calls it while it can still free its objects.
    void ShutdownDevice();

    // Hooks. Creation hooks return false when the backend cannot make the object.
    virtual void OnLockAcquired() {}
    virtual void OnLockReleasing() {}
    virtual bool BackendCreateTexture(CGfxTexture&) { return true; }
    virtual bool BackendCreateSurface(CGfxSurface&) { return true; }
    virtual bool BackendCreateBuffer(CGfxBuffer&) { return true; }
    virtual bool BackendCreateQuery(CGfxQuery&) { return true; }
    virtual void BackendDestroy(CGfxResource& resource) { resource.SetBackendData(nullptr); }
    virtual void BackendUploadTexture(CGfxTexture&, uint32_t) {}
    virtual void BackendUploadBuffer(CGfxBuffer&) {}
    virtual void BackendClear(uint32_t, uint32_t, float, uint32_t) {}
    virtual void BackendDraw(const TGfxDrawCall&) {}
    virtual void BackendPresent() {}
    virtual void BackendQueryIssue(CGfxQuery&, uint32_t) {}
    virtual TGfxResult BackendQueryData(CGfxQuery& query, uint32_t& count);
    virtual TGfxResult BackendReadRenderTarget(CGfxSurface& renderTarget, CGfxSurface& destination);
    // Back buffer and states are being replaced (Reset); the backend forgets what it set.
    virtual void BackendReset() {}
    // Levels of quality for a multisample type; 0 when the type cannot be had.
    virtual uint32_t BackendMultisampleQualityLevels(TGfxMultisample type);

    // The call trace: off unless the backend turns it on (recording backend).
    bool m_TraceCalls = false;
    virtual void TraceLine(std::string) {}
    template <class... TArgs>
    void Trace(const char* format, const TArgs&... args)
    {
        if (m_TraceCalls)
            TraceLine(StrPrintf(format, args...));
    }
    static std::string Name(const CGfxResource* resource);

    TGfxCaps m_Caps;
    TGfxPresentParams m_Params;
    TGfxDeviceState m_State;
    CGfxSurface* m_BackBuffer = nullptr;  // the device's own reference
    CGfxSurface* m_AutoDepthStencil = nullptr;

private:
    void SetDefaultStates();
    void ReleaseStateReferences();
    // Device references of bindings: they keep a resource alive without counting in
    // Release's answer.
    static void Bind(CGfxResource*& slot, CGfxResource* resource);
    template <class T>
    static void BindAs(T*& slot, T* resource)
    {
        CGfxResource* generic = slot;
        Bind(generic, resource);
        slot = resource;
    }
    // A state call: kept by the state block being recorded, else applied.
    TGfxResult Submit(const CGfxStateBlock::TOp& op);
    TGfxResult ApplyOp(const CGfxStateBlock::TOp& op);
    static int32_t TransformSlot(TGfxTransformState state);
    bool ValidateVertexRange(const char* call, int64_t firstVertex, int64_t endVertex);
    TGfxResult RunDraw(const char* call, TGfxDrawCall& draw);
    // Files a new resource and hands it out, or releases it when the backend cannot
    // make its side of it.
    template <class T, class TMake>
    TGfxResult Hand(T* created, T** out, TMake make, TGfxResult failure = grOutOfMemory)
    {
        m_Resources.push_back(created);
        if (!make(*created))
        {
            created->Release();
            return failure;
        }
        Trace("  -> %s", Name(created).c_str());
        *out = created;
        return grOk;
    }
    void CreateOwnSurfaces();

    CCriticalSection m_Lock;
    uint32_t m_LockDepth = 0;  // guarded by m_Lock
    bool m_Lost = false;
    bool m_CanRegain = false;
    bool m_InScene = false;
    uint32_t m_Serial = 0;
    CGfxStateBlock* m_Recording = nullptr;  // owned until EndStateBlock hands it out
    uint64_t m_DrawCount = 0;
    uint64_t m_PrimitiveCount = 0;
    std::vector<CGfxResource*> m_Resources;  // every live resource of this device

    friend class CGfxResource;
};

// Primitives of a draw to the vertices or indices it reads.
uint32_t GfxPrimitiveVertexCount(TGfxPrimitiveType type, uint32_t primitiveCount);
