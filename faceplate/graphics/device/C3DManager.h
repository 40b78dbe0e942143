#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "faceplate/FaceplateExport.h"
#include "platform/device/CGfxDevice.h"

class C3DCamera;
class CGfxFont;
class CGfxIndexBuffer;
class CGfxStateBlock;
class CGfxSurface;
class CGfxTexture;
class CGfxVertexBuffer;
class CGfxVertexDeclaration;
class CGfxWindow;
class C3DManager;

// One device texture slot: shared by name, counted by its users, freed at 0 users.
struct TTexture
{
    enum TType : int32_t
    {
        texPlain = 0,  // managed pool (default pool when loaded in low-memory mode)
        texDynamic = 1,
        texTarget = 2,
    };

    CGfxTexture* Texture = nullptr;  // one reference; null in a free slot
    uint16_t m_Width = 0;
    uint16_t m_Height = 0;
    int32_t Type = texPlain;
    TGfxFormat m_Format = gfUnknown;
    std::u16string m_Name;  // the file a loaded texture came from
    uint8_t m_Recreated = 0;
    int32_t m_UsageCount = 0;
};

// A vertex buffer owned by its user and registered with the device manager while it is
// created. Mutable buffers keep their vertices in memory too, so a reset can refill them.
struct FACEPLATE_API TVertexBuffer
{
    enum TUsage : int32_t
    {
        bufStatic = 0,
        bufMutable = 1,
        bufStaticCounted = 2,  // behaves as static, counted apart
    };

    TVertexBuffer() = default;
    ~TVertexBuffer();
    TVertexBuffer(const TVertexBuffer&) = delete;
    TVertexBuffer& operator=(const TVertexBuffer&) = delete;

    CGfxVertexBuffer* m_Buffer = nullptr;  // one reference; null when not created
    std::vector<uint8_t> m_SystemCopy;     // mutable buffers: capacity x vertex size bytes
    int32_t m_RegistryIndex = -1;
    int32_t m_Usage = bufStatic;
    uint32_t m_FVF = 0;         // 0 when a vertex declaration reads it
    uint16_t m_VertexSize = 0;  // 0: the owner must create it again
    int32_t m_BaseVertex = 0;
    int32_t m_NumVertices = 0;
    int32_t m_Capacity = 0;
    C3DManager* m_Manager = nullptr;  // not owned: the manager it is registered with
};

// The front end's one device layer: creates the device for the main window, owns every
// device texture and vertex buffer so that a lost device can be rebuilt, and mirrors the
// states it sets so repeated requests cost nothing. The interface thread and the graphics
// thread both call in: every operation holds the device lock (re-entrant), which also
// keeps the mirror and the tables consistent between them.
class FACEPLATE_API C3DManager
{
public:
    static constexpr int32_t MAX_DEVICE_TEXTURES = 1000;
    static constexpr int32_t MAX_FONTS = 12;
    static constexpr int32_t MAX_STREAMS = 8;
    static constexpr int32_t MAX_MULTITEXTURE = 8;
    static constexpr int32_t MAX_LIGHTS = 8;
    static constexpr int32_t MAX_RENDER_STATES = 100;
    static constexpr int32_t NoVertexDeclaration = -1;
    static constexpr int32_t c_NumVertexDeclarations = 4;
    static constexpr uint32_t c_FullScreenFlag = 0x80;
    static constexpr uint32_t c_AntialiasingFlag = 0x20;
    // What one draw of 16-bit indices can reach.
    static constexpr int32_t c_MaxQuadsPerDraw = 65536 / 4;

    enum TVertexProcessing
    {
        vpSoftware,
        vpMixed,
    };

    // Makes the device; the default asks the device layer for the OpenGL backend.
    using TDeviceFactory =
        std::function<std::unique_ptr<CGfxDevice>(CGfxWindow& window, const TGfxPresentParams& params)>;

    C3DManager();
    ~C3DManager();
    C3DManager(const C3DManager&) = delete;
    C3DManager& operator=(const C3DManager&) = delete;

    // Creation, reset and release.
    void SetDeviceFactory(TDeviceFactory factory) { m_DeviceFactory = std::move(factory); }
    // Flags: c_FullScreenFlag, c_AntialiasingFlag. False only when there is no device.
    [[nodiscard]] bool Create(CGfxWindow& window, uint32_t width, uint32_t height, uint32_t flags);
    // After a loss; false when a texture could not be made again.
    [[nodiscard]] bool Reset();
    void Release();
    void LogMemory() const;

    CGfxDevice* GetDevice() const { return m_Device.get(); }
    uint32_t GetMaxAnisotropy() const { return m_MaxAnisotropy; }
    int32_t GetNumMultitexturing() const { return m_NumMultitexturing; }
    int32_t GetMaxStreams() const { return m_MaxStreams; }
    bool IsLowMemory() const { return m_LowMemory != 0; }
    // The host's low-memory option, for a manager made before the settings were read.
    void SetLowMemory(bool on) { m_LowMemory = on ? 1 : 0; }
    TVertexProcessing GetVertexProcessing() const { return m_VertexProcessing; }
    int32_t GetAntialiasingQuality() const { return m_AntialiasingQuality; }
    bool IsAntialiasingWanted() const { return m_AntialiasingWanted != 0; }
    const TGfxPresentParams& GetPresentParams() const { return m_PresentParams; }
    CGfxVertexDeclaration* GetVertexDeclaration(int32_t index) const;
    static uint32_t GetDeclarationStreamCount(int32_t index);
    void SetCamera(C3DCamera* camera) { m_Camera = camera; }
    C3DCamera* GetCamera() const { return m_Camera; }

    // Texture slots.
    int32_t FindTexture(std::u16string_view name) const;
    int32_t AllocateTextureSlot();
    int32_t LoadTexture(std::u16string_view path);
    int32_t CreateTexture(uint32_t width, uint32_t height, int32_t type, TGfxFormat format);
    void ApplyTexture(int32_t index, uint32_t stage);
    void ReleaseTexture(int32_t index);
    std::pair<uint32_t, uint32_t> GetTextureSize(int32_t index) const;
    void ReadRenderTarget(int32_t index, CGfxSurface** ioSurface);
    const TTexture& GetTextureSlot(int32_t index) const { return m_Textures[index]; }
    int32_t GetTextureCount() const { return m_TextureCount; }

    // Vertex buffers.
    void CreateVertexBuffer(TVertexBuffer* outBuffer, int32_t usage, uint32_t fvf, uint16_t vertexSize,
                            int32_t capacity);
    void FillVertexBuffer(TVertexBuffer* ioBuffer, const void* vertices, int32_t numVertices, int32_t vertexOffset);
    void ReleaseVertexBuffer(TVertexBuffer* ioBuffer);
    void DestroyVertexBuffer(TVertexBuffer* ioBuffer);
    int32_t GetVertexBufferRegistrySize() const { return int32_t(m_VertexBuffers.size()); }
    int32_t GetRegisteredVertexBufferCount() const { return m_NumVertexBuffers; }
    uint32_t GetMemoryCounter(int32_t usage) const { return m_MemoryCounters[usage]; }

    // Text.
    int32_t CreateFont(int32_t height, uint32_t width, uint32_t weight, bool italic, uint32_t charSet,
                       uint32_t outputPrecision, uint32_t quality, uint32_t pitchAndFamily,
                       std::u16string_view faceName, std::string_view fontFolder = {});
    void ResetFontState();
    int32_t DrawText(int32_t font, std::u16string_view text, const TGfxRect& rect, uint32_t format, uint32_t argb);
    std::pair<int32_t, int32_t> MeasureText(int32_t font, std::u16string_view text, uint32_t format);
    int32_t GetFontCount() const { return m_FontCount; }

    // Textures and states. SetTexture takes the slot a texture object resolved (-1 none).
    bool SetTexture(int32_t slot, uint32_t stage);
    void SetLighting(bool on);
    void SetLights(uint32_t mask);
    void EnableLight(uint32_t index, bool on);
    void SetLight(uint32_t index, const TGfxLight& light);
    void SetBlendMode(int32_t mode);
    void SetDepthBias(uint32_t steps);
    void BeginStateBlock();
    int32_t EndStateBlock();
    void ApplyStateBlock(int32_t index);
    void ApplyNamedSetup(int32_t index);
    void SetObjectSaturation(int32_t value);
    int32_t GetObjectSaturation() const { return m_ObjectSaturation; }

    // Vertex formats, streams and draws.
    void SetVertexFormat(uint32_t fvf, int32_t declaration);
    void SetStreamSource(CGfxVertexBuffer* buffer, uint32_t stride, uint32_t stream, uint32_t offsetBytes);
    void DrawVertexBuffer(const TVertexBuffer* inVertexBuffer, CGfxIndexBuffer* indices, TGfxPrimitiveType type,
                          int32_t inVertexOffset, uint32_t numVertices, uint32_t numPrimitives);
    void DrawMultiStream(int32_t declaration, const TVertexBuffer* const* buffers, const int32_t* offsets,
                         CGfxIndexBuffer* indices, TGfxPrimitiveType type, uint32_t numVertices,
                         uint32_t numPrimitives);
    void DrawQuads(const TVertexBuffer* buffer, int32_t numQuads, int32_t startVertex);
    void DrawSquares(const TVertexBuffer* buffer, int32_t squareSize, int32_t numGrids, int32_t startVertex);
    CGfxIndexBuffer* GetQuadIndexBuffer() const { return m_QuadIndices; }
    int32_t GetQuadIndexCapacity() const { return m_QuadCapacity; }
    CGfxIndexBuffer* GetSquareIndexBuffer(int32_t squareSize) const;
    int32_t GetSquareIndexCapacity(int32_t squareSize) const;
    // Grids of one size that one draw of 16-bit indices can reach.
    static int32_t MaxGridsPerDraw(int32_t squareSize);

    // Render targets and antialiasing.
    void BeginRenderToTexture(int32_t slot, CGfxSurface* depthSurface);
    void EndRenderToTexture();
    void ToggleAntialiasing();
    void SetAntialiasing(bool on);

    // The mirror, for the drawing code's checks and the tests.
    int32_t GetStageTexture(uint32_t stage) const { return m_StageTextures[stage]; }
    CGfxVertexBuffer* GetStreamBuffer(uint32_t stream) const { return m_Streams[stream].m_Buffer; }
    uint32_t GetCurrentFvf() const { return m_CurrentFvf; }
    int32_t GetCurrentDeclaration() const { return m_CurrentDeclaration; }
    int32_t GetCurrentSetup() const { return m_CurrentSetup; }
    int32_t GetCurrentTexCoordMask() const { return m_CurrentTexCoordMask; }
    uint32_t GetLightMask() const { return m_LightMask; }
    int32_t GetBlendMode() const { return m_BlendMode; }
    int32_t GetNumRenderStates() const { return m_NumRenderStates; }

private:
    // The device lock for a scope; nothing to hold before the device exists. Inside a frame
    // the drawing thread holds it already, and only this thread could let it go meanwhile.
    class CLock
    {
    public:
        explicit CLock(const C3DManager& manager) : m_Device(manager.m_Device.get())
        {
            if (m_Device && m_Device->IsLockedByThisThread())
                m_Device = nullptr;
            if (m_Device)
                m_Device->LockDevice();
        }
        ~CLock()
        {
            if (m_Device)
                m_Device->UnlockDevice();
        }
        CLock(const CLock&) = delete;
        CLock& operator=(const CLock&) = delete;

    private:
        CGfxDevice* m_Device;
    };

    [[nodiscard]] bool CheckCapabilities(const TGfxCaps& caps);
    void ChooseVertexProcessing(const TGfxCaps& caps);
    void ProbeAntialiasing();
    void TakeTargets();
    void CreateVertexDeclarations();
    void ClearMirrors();
    [[nodiscard]] bool RecreateTextures(const std::vector<int32_t>& released);
    [[nodiscard]] bool CreateSlotTexture(int32_t index);
    // The buffer's FVF and stream 0, as one-buffer draws read them.
    void BindForDraw(const TVertexBuffer& buffer);
    void BindIndices(CGfxIndexBuffer* indices);
    void EnsureQuadIndices(int32_t numQuads);
    void EnsureSquareIndices(int32_t slot, int32_t squareSize, int32_t numGrids);
    void DrawIndexed(TGfxPrimitiveType type, int32_t baseVertex, uint32_t numVertices, uint32_t numPrimitives);
    void RegisterVertexBuffer(TVertexBuffer& buffer);
    // Releases the device buffer and frees the copy: nothing left to refill.
    void FreeVertexBuffer(TVertexBuffer* ioBuffer);
    // An index buffer of `count` 16-bit indices that `fill` writes, replacing `ioIndices`.
    void BuildIndexBuffer(CGfxIndexBuffer*& ioIndices, uint32_t count, const std::function<void(uint16_t*)>& fill);
    TGfxPool VertexBufferPool() const { return m_LowMemory ? gpDefault : gpManaged; }

    // Members in the order the device layer lays them out.
    uint32_t m_MaxAnisotropy = 1;
    std::unique_ptr<CGfxDevice> m_Device;
    TDeviceFactory m_DeviceFactory;
    TGfxPresentParams m_PresentParams;
    int32_t m_NumMultitexturing = 0;
    int32_t m_MaxStreams = 0;
    uint8_t m_DynamicTextures = 0;
    uint8_t m_DepthBiasSupported = 0;
    uint8_t m_AntialiasingWanted = 0;
    int32_t m_AntialiasingQuality = 0;
    TVertexProcessing m_VertexProcessing = vpSoftware;
    CGfxSurface* m_BackBuffer = nullptr;
    CGfxSurface* m_DepthStencil = nullptr;
    uint8_t m_LowMemory = 0;
    C3DCamera* m_Camera = nullptr;  // not owned: the main view's camera
    std::array<CGfxVertexDeclaration*, c_NumVertexDeclarations> m_Declarations{};

    std::array<CGfxFont*, MAX_FONTS> m_Fonts{};
    int32_t m_FontCount = 0;
    int32_t m_CurrentFont = -1;

    std::vector<TTexture> m_Textures;  // MAX_DEVICE_TEXTURES slots
    int32_t m_TextureCount = 0;
    std::vector<int32_t> m_TextureFreeLinks;
    int32_t m_TextureFreeHead = -1;

    int32_t m_ObjectSaturation = 1;

    std::vector<TVertexBuffer*> m_VertexBuffers;  // the registry; grows in steps of 10
    std::vector<int32_t> m_VertexBufferFreeLinks;
    int32_t m_NumVertexBuffers = 0;
    int32_t m_VertexBufferFreeHead = -1;

    struct TStreamBinding
    {
        CGfxVertexBuffer* m_Buffer = nullptr;  // not counted: the device holds the binding
        uint32_t m_Offset = 0;
    };
    std::array<TStreamBinding, MAX_STREAMS> m_Streams{};
    CGfxIndexBuffer* m_CurrentIndices = nullptr;
    uint32_t m_CurrentFvf = 0;
    int32_t m_CurrentDeclaration = NoVertexDeclaration;
    std::array<int32_t, MAX_MULTITEXTURE> m_StageTextures;
    CGfxSurface* m_RenderToTextureSurface = nullptr;
    int32_t m_Lighting = 0;
    uint32_t m_LightMask = 0;
    uint32_t m_PreviousLightMask = 0;
    uint32_t m_EnabledLights = 0;  // lights the device has on, which a zero mask leaves
    std::array<CGfxStateBlock*, MAX_RENDER_STATES> m_RenderStates{};
    int32_t m_NumRenderStates = 0;
    int32_t m_CurrentSetup = -2;
    int32_t m_CurrentTexCoordMask = -2;
    int32_t m_BlendMode = 0;

    std::array<uint32_t, 3> m_MemoryCounters{};

    CGfxIndexBuffer* m_QuadIndices = nullptr;
    int32_t m_QuadCapacity = 0;
    std::array<CGfxIndexBuffer*, 2> m_SquareIndices{};  // square sizes 3 and 16
    std::array<int32_t, 2> m_SquareCapacity{};

    friend struct TVertexBuffer;
};
