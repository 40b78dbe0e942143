/*
 * Brings up, restores and tears down the graphics device for a window. Create makes the device,
 * reads its capabilities, picks vertex processing and antialiasing, then takes the target surfaces
 * and builds named setups and vertex declarations. Reset gives up what cannot survive a device
 * reset, resets with the stored present parameters and rebuilds in dependency order. Release frees
 * everything and leaves the manager empty. Work on a live device runs under the device lock, and
 * the mirrored bindings are cleared whenever the device loses them, so that they keep matching it.
 */
#include "faceplate/graphics/device/C3DManager.h"

#include <algorithm>

#include "bedrock/core/CCoreGlobals.h"
#include "faceplate/graphics/device/C3DStates.h"
#include "groundwork/logger/Assert.h"
#include "platform/device/CGfxBuffers.h"
#include "platform/device/CGfxStateBlock.h"
#include "platform/device/CGfxSurface.h"
#include "platform/device/CGfxTexture.h"
#include "platform/device/CGfxVertexDeclaration.h"
#include "platform/device/CGfxWindow.h"
#include "platform/font/CGfxFont.h"

namespace
{
const char* const c_GfxIni = "../DataFiles/Gfx.ini";
const char* const c_NoDeviceText = "3D device not found.\nAn OpenGL 3.3 device is required to run Quelvaris.";
const char* const c_PrimitiveDeviceText =
    "This game requires a video graphics card with at least 64MB (preferably 128), and OpenGL 3.3 or better. "
    "Onboard video cards may not be fully compatible with this game.";

// Declarations 0 to 3: position and normal, then texture coordinates, over the streams
// the skinned and multi-textured models feed.
constexpr TGfxVertexElement c_Declaration0[] = {
    {0, 0, gdtFloat3, gduPosition, 0},
    {0, 12, gdtFloat3, gduNormal, 0},
    {1, 0, gdtFloat2, gduTexCoord, 0},
};
// Streams 0 and 1 share one layout, a 12-byte position then a 12-byte normal, and differ in usage
// index: stream 0 feeds set 0 and stream 1 feeds set 1. Texture coordinates come alone in stream
// 2.
constexpr TGfxVertexElement c_Declaration1[] = {
    {0, 0, gdtFloat3, gduPosition, 0},
    {0, 12, gdtFloat3, gduNormal, 0},
    {1, 0, gdtFloat3, gduPosition, 1},
    {1, 12, gdtFloat3, gduNormal, 1},
    {2, 0, gdtFloat2, gduTexCoord, 0},
};
// Each offset is the sum of the sizes before it: 12 + 12 puts the first texture set at 24, and
// each set adds 8 bytes, so set 4 starts at 56 and the vertex ends at 64. Only set 5 comes from
// stream 1.
constexpr TGfxVertexElement c_Declaration2[] = {
    {0, 0, gdtFloat3, gduPosition, 0},
    {0, 12, gdtFloat3, gduNormal, 0},
    {0, 24, gdtFloat2, gduTexCoord, 0},
    {0, 32, gdtFloat2, gduTexCoord, 1},
    {0, 40, gdtFloat2, gduTexCoord, 2},
    {0, 48, gdtFloat2, gduTexCoord, 3},
    {0, 56, gdtFloat2, gduTexCoord, 4},
    {1, 0, gdtFloat2, gduTexCoord, 5},
};
// Texture set 5 reads the position's bytes: the models that use it rely on that.
constexpr TGfxVertexElement c_Declaration3[] = {
    {0, 0, gdtFloat3, gduPosition, 0},
    {0, 12, gdtFloat3, gduNormal, 0},
    {0, 24, gdtFloat2, gduTexCoord, 0},
    {0, 32, gdtFloat2, gduTexCoord, 1},
    {0, 40, gdtFloat2, gduTexCoord, 2},
    {0, 48, gdtFloat2, gduTexCoord, 3},
    {0, 56, gdtFloat2, gduTexCoord, 4},
    {0, 0, gdtFloat2, gduTexCoord, 5},
};
// m_Streams is the highest stream index the elements use plus one. It is kept by hand, so it must
// change along with the element table.
struct TDeclarationInfo
{
    const TGfxVertexElement* m_Elements;
    uint32_t m_Count;
    uint32_t m_Streams;
};
// The position in this table is the public declaration index, so reordering the rows changes what
// callers get for a number.
constexpr TDeclarationInfo c_Declarations[C3DManager::c_NumVertexDeclarations] = {
    {c_Declaration0, std::size(c_Declaration0), 2},
    {c_Declaration1, std::size(c_Declaration1), 3},
    {c_Declaration2, std::size(c_Declaration2), 2},
    {c_Declaration3, std::size(c_Declaration3), 1},
};

// Takes the pointer by reference and nulls it, so releasing the same member twice does nothing the
// second time and no stale pointer is left behind.
template <class T>
void ReleaseReference(T*& resource)
{
    if (resource)
    {
        resource->Release();
        resource = nullptr;
    }
}
}  // namespace

// The texture table gets its full size here and keeps it, so a slot index stays valid as textures
// come and go. Without CoreGlobals the low-memory option stays off until SetLowMemory is called.
C3DManager::C3DManager()
    : m_Textures(MAX_DEVICE_TEXTURES), m_TextureFreeLinks(MAX_DEVICE_TEXTURES, -1)
{
    m_StageTextures.fill(-1);
    if (CoreGlobals)
        m_LowMemory = CoreGlobals->GetConfigInt("General", "LowMemory", 0, c_GfxIni) != 0 ? 1 : 0;
}

C3DManager::~C3DManager()
{
    if (m_Device)
        Release();
}

// Null has two meanings: the index is outside 0 to 3, or the declaration was not created, for
// instance because the device has too few streams.
CGfxVertexDeclaration* C3DManager::GetVertexDeclaration(int32_t index) const
{
    return index >= 0 && index < c_NumVertexDeclarations ? m_Declarations[index] : nullptr;
}

// Reads the constant table, not the device, so it answers before Create and for declarations the
// device could not take. An unknown index gives 0.
uint32_t C3DManager::GetDeclarationStreamCount(int32_t index)
{
    return index >= 0 && index < c_NumVertexDeclarations ? c_Declarations[index].m_Streams : 0;
}

// Expects no device yet. Missing capabilities are logged and asserted but do not make it return
// false; only a failed device creation does.
bool C3DManager::Create(CGfxWindow& window, uint32_t width, uint32_t height, uint32_t flags)
{
    QV_ASSERT(m_Device == nullptr, lmGraphics);
    const bool fullScreen = (flags & c_FullScreenFlag) != 0;
    // Starting from defaults drops the multisample choice that an earlier Create may have stored.
    m_PresentParams = TGfxPresentParams{};
    m_PresentParams.m_BackBufferWidth = width;
    m_PresentParams.m_BackBufferHeight = height;
    m_PresentParams.m_BackBufferFormat = gfX8R8G8B8;
    m_PresentParams.m_BackBufferCount = 1;
    m_PresentParams.m_Windowed = !fullScreen;
    m_PresentParams.m_EnableAutoDepthStencil = true;
    m_PresentParams.m_AutoDepthStencilFormat = gfD24S8;
    m_PresentParams.m_MultiSampleType = gmsNone;
    m_PresentParams.m_MultiSampleQuality = 0;
    m_PresentParams.m_PresentationInterval = 0;
    // The window changes mode before the device is made for it. A refusal is only logged, and
    // m_Windowed keeps the requested mode.
    if (!window.IsHeadless() && window.IsFullScreen() != fullScreen && !window.SetFullScreen(fullScreen))
        GLog(lmGraphics, lsMinor, "The window could not change to %s\n", fullScreen ? "full screen" : "a window");

    std::unique_ptr<CGfxDevice> device = m_DeviceFactory ? m_DeviceFactory(window, m_PresentParams)
                                                         : CreateGfxDevice(gbkOpenGl, window, m_PresentParams);
    if (!device)
    {
        GLog(lmGraphics, lsSevere, "%s\n", c_NoDeviceText);
        return false;
    }
    m_Device = std::move(device);
    // CLock reads m_Device when it is constructed, so it has to come after the move above; earlier
    // it would find null and hold nothing.
    CLock hold(*this);

    const TGfxCaps& caps = m_Device->GetDeviceCaps();
    const bool PrimitiveDevice = !CheckCapabilities(caps);
    m_DynamicTextures = caps.m_DynamicTextures ? 1 : 0;
    m_DepthBiasSupported = caps.m_DepthBias ? 1 : 0;
    m_MaxStreams = int32_t(caps.m_MaxStreams);
    m_NumMultitexturing = int32_t(caps.m_MaxSimultaneousTextures);
    m_MaxAnisotropy = caps.m_MaxAnisotropy;
    QV_ASSERT_MSG(!PrimitiveDevice, lmGraphics, c_PrimitiveDeviceText);

    ChooseVertexProcessing(caps);
    ProbeAntialiasing();
    // Records the wish alone. What the device can do is in m_AntialiasingQuality, and the two are
    // tested together below.
    m_AntialiasingWanted = (flags & c_AntialiasingFlag) != 0 ? 1 : 0;
    if (m_PresentParams.m_MultiSampleType != gmsNone)
    {
        // The device was made before the probe could run: it takes the chosen type now.
        const TGfxResult result = m_Device->Reset(m_PresentParams);
        QV_ASSERT_MSG(result == grOk, lmGraphics, "Error creating Direct3D device");
    }

    // Must follow the possible reset above: surfaces fetched before it would belong to the old
    // back buffer.
    TakeTargets();
    m_Device->SetFVF(GFVF_XYZ);
    C3DStates::Invalidate();
    C3DStates::BuildNamedSetups(*this);
    if (m_AntialiasingWanted && m_AntialiasingQuality > 0)
    {
        m_Device->SetRenderState(grsAntialiasedLineEnable, 0);
        m_Device->SetRenderState(grsMultisampleAntialias, 0);
    }
    // Depends on m_MaxStreams, which was copied from the capabilities above.
    CreateVertexDeclarations();
    GLog(lmGraphics, lsDebug1, "Available memory on start: %d\n", int32_t(m_Device->GetAvailableTextureMem()));
    return true;
}

// Runs all four tests instead of stopping at the first failure, so the log lists each shortfall of
// the device at once.
bool C3DManager::CheckCapabilities(const TGfxCaps& caps)
{
    bool adequate = true;
    auto refuse = [&adequate](const char* text) {
        GLog(lmGraphics, lsSevere, "%s", text);
        adequate = false;
    };
    if (caps.m_MaxTextureWidth < 2048)
        refuse("Can't continue -- the 3D device must support 2048x2048 textures\n");
    if (caps.m_MaxSimultaneousTextures < 2)
        refuse("Can't continue -- the 3D device must support at least 2 textures in one pass\n");
    // A power-of-2 limit is accepted when the device lifts it conditionally; only the limit
    // without that exception fails.
    if (caps.m_TexturePow2 && !caps.m_TextureNonPow2Conditional)
        refuse("Can't continue -- the 3D device must support texture size not a power of 2\n");
    if (!caps.m_ColorWriteEnable)
        refuse("Can't continue -- the 3D device must support 'color write enable'\n");
    return adequate;
}

// Starts from mixed, and any one of the three shortfalls drops it to software. The tests are
// independent, so a device may log several reasons.
void C3DManager::ChooseVertexProcessing(const TGfxCaps& caps)
{
    // One path serves both on our devices; the choice is kept for the log and the view.
    m_VertexProcessing = vpMixed;
    if (!caps.m_HardwareTransformAndLight)
    {
        m_VertexProcessing = vpSoftware;
        GLog(lmGraphics, lsMinor, "No hardware T&L available -- using software\n");
    }
    if (caps.m_MaxStreams < 2)
    {
        m_VertexProcessing = vpSoftware;
        GLog(lmGraphics, lsMinor, "Device supports only 1 stream; using software vertex processing\n");
    }
    if (!caps.m_StreamOffset)
    {
        m_VertexProcessing = vpSoftware;
        GLog(lmGraphics, lsMinor, "Device doesn't support stream offset; using software vertex processing\n");
    }
}

// Qualities count from 0, so a device reporting 4 levels gets quality 3. That is at least 2, so
// types 1 to 15 are tried as well. With 2 levels the quality is 1 and the non-maskable type is
// kept without a scan. When the first check fails, the parameters keep no multisampling.
void C3DManager::ProbeAntialiasing()
{
    const bool windowed = m_PresentParams.m_Windowed;
    const char* mode = windowed ? "Windowed" : "";
    uint32_t levels = 0;
    m_AntialiasingQuality = 0;
    if (m_Device->CheckDeviceMultiSampleType(m_PresentParams.m_BackBufferFormat, windowed, gmsNonMaskable, &levels) ==
            grOk &&
        levels > 0)
    {
        m_PresentParams.m_MultiSampleType = gmsNonMaskable;
        m_PresentParams.m_MultiSampleQuality = levels - 1;
        m_AntialiasingQuality = int32_t(levels - 1);
        if (levels - 1 >= 2)
        {
            uint32_t foundType = 0;
            uint32_t foundQuality = 0;
            // The loop climbs and overwrites, so the highest supported type wins. If 2 and 4 work
            // and 8 does not, the result is 4 with its own top quality.
            for (uint32_t type = 1; type < 16; ++type)
            {
                uint32_t typeLevels = 0;
                const TGfxResult result = m_Device->CheckDeviceMultiSampleType(
                    m_PresentParams.m_BackBufferFormat, windowed, TGfxMultisample(type), &typeLevels);
                if (result != grOk || typeLevels == 0)
                {
                    GLog(lmGraphics, lsDebug7, "Failed AA %d,%d %s\n", int32_t(type), int32_t(typeLevels) - 1, mode);
                    continue;
                }
                GLog(lmGraphics, lsDebug7, "Found AA %d,%d %s\n", int32_t(type), int32_t(typeLevels) - 1, mode);
                foundType = type;
                foundQuality = typeLevels - 1;
            }
            // The scan replaces the non-maskable choice only with a higher type number.
            // m_AntialiasingQuality keeps the value from the first check either way.
            if (foundType > uint32_t(m_PresentParams.m_MultiSampleType))
            {
                m_PresentParams.m_MultiSampleType = TGfxMultisample(foundType);
                m_PresentParams.m_MultiSampleQuality = foundQuality;
            }
        }
    }
    GLog(lmGraphics, lsStrongDebug, "Supported AA %d,%d %s\n", int32_t(m_PresentParams.m_MultiSampleType),
         int32_t(m_PresentParams.m_MultiSampleQuality), mode);
}

// Holds references to the device's own surfaces, which Reset gives back before resetting. A
// missing depth surface is allowed and leaves null, which ReleaseReference accepts.
void C3DManager::TakeTargets()
{
    QV_ASSERT(m_Device->GetBackBuffer(&m_BackBuffer) == grOk, lmGraphics);
    if (m_Device->GetDepthStencilSurface(&m_DepthStencil) != grOk)
        m_DepthStencil = nullptr;
}

// A declaration needing too many streams is skipped and its entry stays null. With 2 streams, 0, 2
// and 3 are made and 1, which needs 3, is not. The lower bound of 1 keeps a zero or negative limit
// from reaching the unsigned comparison.
void C3DManager::CreateVertexDeclarations()
{
    for (int32_t i = 0; i < c_NumVertexDeclarations; ++i)
    {
        // Our devices have no software path that would lift the stream limit.
        if (c_Declarations[i].m_Streams > uint32_t(std::max(m_MaxStreams, 1)))
        {
            GLog(lmGraphics, lsMinor, "Vertex declaration %d needs %u streams; the device has %d\n", i,
                 c_Declarations[i].m_Streams, m_MaxStreams);
            continue;
        }
        const TGfxResult hr =
            m_Device->CreateVertexDeclaration(c_Declarations[i].m_Elements, c_Declarations[i].m_Count, &m_Declarations[i]);
        QV_ASSERT_TEXT(hr == grOk, "hr == S_OK", lmGraphics);
    }
}

// The order matters: unbind, release, reset the device, take the new targets, then refill. Vertex
// declarations are kept across the reset. If a texture cannot be made again it returns false at
// once, before the buffers, fonts, mirrors and named setups are restored.
bool C3DManager::Reset()
{
    QV_ASSERT(m_Device != nullptr, lmGraphics);
    CLock hold(*this);
    m_Device->SetFVF(0);
    m_Device->SetVertexDeclaration(nullptr);
    m_Device->SetVertexShader(nullptr);
    ReleaseReference(m_RenderToTextureSurface);

    // State block indices start again from 0 after this, so an index obtained before the reset no
    // longer names the same block. BuildNamedSetups runs again at the end.
    for (int32_t i = 0; i < m_NumRenderStates; ++i)
        ReleaseReference(m_RenderStates[i]);
    m_NumRenderStates = 0;
    m_CurrentSetup = -2;
    C3DStates::Invalidate();

    std::vector<int32_t> released;
    for (int32_t i = 0; i < m_TextureCount; ++i)
    {
        TTexture& slot = m_Textures[i];
        if (!slot.Texture)
            continue;
        // Dynamic and target textures go in either mode. A plain one goes only in low-memory mode
        // and only if it has a name, meaning it was loaded from a file. The slot keeps its size,
        // type, name and users, and its index is noted for RecreateTextures, so callers' indices
        // stay good.
        const bool defaultPool = slot.Type != TTexture::texPlain || (m_LowMemory && !slot.m_Name.empty());
        if (defaultPool)
        {
            ReleaseReference(slot.Texture);
            released.push_back(i);
        }
    }

    // In low-memory mode vertex buffers live in the default pool, so they must be released before
    // the reset. In the managed pool they stay.
    if (m_LowMemory)
    {
        for (TVertexBuffer* buffer : m_VertexBuffers)
        {
            if (!buffer)
                continue;
            if (buffer->m_Usage == TVertexBuffer::bufMutable)
            {
                // Not FreeVertexBuffer, which would also drop the memory copy that the refill
                // after the reset reads.
                ReleaseVertexBuffer(buffer);
                continue;
            }
            FreeVertexBuffer(buffer);
            // No copy exists to refill a static buffer, so size 0 tells its owner to create and
            // fill it again.
            buffer->m_VertexSize = 0;
        }
    }

    for (int32_t i = 0; i < m_FontCount; ++i)
        m_Fonts[i]->OnLostDevice();
    ReleaseReference(m_BackBuffer);
    ReleaseReference(m_DepthStencil);

    const TGfxResult result = m_Device->Reset(m_PresentParams);
    QV_ASSERT_MSG(result == grOk, lmGraphics, "CAN'T RESET GRAPHICS DEVICE!!!!!!!!!!!!!!!!!!!!!!!");

    TakeTargets();
    m_Device->SetFVF(GFVF_XYZ);
    if (!RecreateTextures(released))
        return false;

    // Runs in both memory modes. The source is the buffer's own memory copy, written back whole
    // from vertex 0.
    for (TVertexBuffer* buffer : m_VertexBuffers)
    {
        // A mutable buffer never filled has nothing to give back.
        if (buffer && buffer->m_Usage == TVertexBuffer::bufMutable && buffer->m_NumVertices > 0)
            FillVertexBuffer(buffer, buffer->m_SystemCopy.data(), buffer->m_NumVertices, 0);
    }

    for (int32_t i = 0; i < m_FontCount; ++i)
        m_Fonts[i]->OnResetDevice();

    // Comes after the refills and fonts, so whatever they bound is forgotten too, and before the
    // named setups are built on the fresh state.
    ClearMirrors();
    C3DStates::BuildNamedSetups(*this);
    return true;
}

// Returns the mirrors to the state of a device with nothing bound. A stale entry would make a
// later request look already done and be skipped. Slot -1 means no texture, since 0 is a valid
// slot.
void C3DManager::ClearMirrors()
{
    m_StageTextures.fill(-1);
    for (TStreamBinding& stream : m_Streams)
        stream = TStreamBinding{};
    m_CurrentIndices = nullptr;
    m_CurrentFvf = 0;
    m_CurrentDeclaration = NoVertexDeclaration;
    m_LightMask = 0;
    m_PreviousLightMask = 0;
    // The device came back with its default states: no light on, no blending.
    m_EnabledLights = 0;
    m_BlendMode = 0;
}

// Does nothing without a device, so a repeated call is harmless. Users must have let go of their
// textures first, as the usage counts are asserted to be 0. Afterwards the tables are empty and
// Create can run again.
void C3DManager::Release()
{
    if (!m_Device)
        return;
    {
        // The inner scope ends the lock before the device is destroyed; otherwise the lock's
        // destructor would unlock a deleted device.
        CLock hold(*this);
        // Unbinds the textures before their references are dropped, staying within both the
        // device's stage count and the mirror's 8.
        for (int32_t stage = 0; stage < std::min<int32_t>(m_NumMultitexturing, MAX_MULTITEXTURE); ++stage)
            m_Device->SetTexture(uint32_t(stage), nullptr);
        ReleaseReference(m_QuadIndices);
        m_QuadCapacity = 0;
        for (int32_t i = 0; i < m_FontCount; ++i)
        {
            // The manager is expected to hold the last reference, so a count above 0 means someone
            // else still keeps the font.
            const uint32_t count = m_Fonts[i]->Release();
            QV_ASSERT(count == 0, lmGraphics);
            m_Fonts[i] = nullptr;
        }
        m_FontCount = 0;
        m_CurrentFont = -1;
        for (int32_t i = 0; i < m_TextureCount; ++i)
        {
            QV_ASSERT(m_Textures[i].m_UsageCount == 0, lmGraphics);
            ReleaseReference(m_Textures[i].Texture);
        }
        // Iterates by reference so that the registry entry itself is nulled. Only the device
        // buffer and the copy are freed here; the record belongs to its user.
        for (TVertexBuffer*& buffer : m_VertexBuffers)
        {
            if (!buffer)
                continue;
            FreeVertexBuffer(buffer);
            // The record outlives us: it must not reach back into a manager that is gone.
            buffer->m_RegistryIndex = -1;
            buffer->m_Manager = nullptr;
            buffer = nullptr;
        }
        for (int32_t i = 0; i < m_NumRenderStates; ++i)
            ReleaseReference(m_RenderStates[i]);
        m_NumRenderStates = 0;
        m_CurrentSetup = -2;
        C3DStates::Invalidate();
        for (CGfxVertexDeclaration*& declaration : m_Declarations)
            ReleaseReference(declaration);
        for (size_t i = 0; i < m_SquareIndices.size(); ++i)
        {
            ReleaseReference(m_SquareIndices[i]);
            m_SquareCapacity[i] = 0;
        }
        ReleaseReference(m_RenderToTextureSurface);
        ReleaseReference(m_BackBuffer);
        ReleaseReference(m_DepthStencil);
        ClearMirrors();
    }
    m_Device.reset();
    // The free lists are emptied together with their heads and counts. A head left at an old index
    // would point into a list that no longer holds it.
    m_VertexBuffers.clear();
    m_VertexBufferFreeLinks.clear();
    m_NumVertexBuffers = 0;
    m_VertexBufferFreeHead = -1;
    m_TextureCount = 0;
    m_TextureFreeHead = -1;
    std::fill(m_TextureFreeLinks.begin(), m_TextureFreeLinks.end(), -1);
    for (TTexture& slot : m_Textures)
        slot = TTexture{};
}

// Prints the counters of usages 0 and 1, static and mutable. Static buffers counted apart have
// their own counter, which is not printed.
void C3DManager::LogMemory() const
{
    for (int32_t usage = 0; usage < 2; ++usage)
        GLog(lmGraphics, lsDebug2, "Graphics memory allocated for usage %d: %u\n", usage, m_MemoryCounters[usage]);
}
