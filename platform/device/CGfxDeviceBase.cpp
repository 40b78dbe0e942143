/*
 * Implements the backend-neutral half of a Direct3D 9 style graphics device: it checks calls,
 * keeps the device state and resource list, and leaves real work to Backend methods. Public calls
 * take the recursive device lock, trace themselves and validate their arguments. State setters
 * then pass an op to Submit, which stores it in the state block being recorded or applies it to
 * m_State. Draws are checked against that state and reach the backend through RunDraw. Resources
 * live by a reference count plus a bind count kept by Bind. InitialiseDevice must succeed before
 * use; Reset and ShutdownDevice drop bindings before they walk the resource list.
 */
#include "platform/device/CGfxDeviceBase.h"

#include <algorithm>
#include <cstring>

#include "platform/device/CGfxBuffers.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxQuery.h"
#include "platform/device/CGfxSurface.h"
#include "platform/device/CGfxTexture.h"
#include "platform/device/CGfxVertexDeclaration.h"

namespace
{
// Limits the sides of a back buffer in Reset and of depth-stencil and offscreen surfaces. Textures
// are held to the limits in m_Caps instead.
constexpr uint32_t c_MaxTextureSize = 16384;
// 256u << 20 is 268435456 bytes, the largest vertex or index buffer accepted.
constexpr uint32_t c_MaxBufferSize = 256u << 20;

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TGfxMatrix Identity()
{
    TGfxMatrix m{};
    // Elements 0, 5, 10 and 15 are the diagonal of the 4x4 matrix; the empty braces above have
    // zeroed the rest.
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

bool IsSupportedTextureFormat(TGfxFormat format)
{
    return format == gfA8R8G8B8 || format == gfX8R8G8B8 || GfxIsCompressedFormat(format);
}

// The resource whose count a binding holds: a texture level binds its texture.
CGfxResource* CountedResource(CGfxResource* resource)
{
    if (resource && resource->GetResourceType() == grtSurface)
    {
        // A surface without a container, such as the back buffer, falls through and is counted
        // itself.
        if (CGfxTexture* container = static_cast<CGfxSurface*>(resource)->GetContainer())
            return container;
    }
    return resource;
}
}  // namespace

// Gives the number of vertices, or of indices for an indexed draw, that primitiveCount primitives
// consume. Four triangles take 12 as a list but 6 as a strip or fan, because each triangle after
// the first adds one vertex.
uint32_t GfxPrimitiveVertexCount(TGfxPrimitiveType type, uint32_t primitiveCount)
{
    // Without this early return the strip and fan formulas would give 1 or 2 vertices for an empty
    // draw.
    if (primitiveCount == 0)
        return 0;
    switch (type)
    {
    case gptPointList: return primitiveCount;
    case gptLineList: return primitiveCount * 2;
    case gptLineStrip: return primitiveCount + 1;
    case gptTriangleList: return primitiveCount * 3;
    case gptTriangleStrip:
    case gptTriangleFan: return primitiveCount + 2;
    }
    // An unknown type counts as no vertices, so the draw methods treat it like an empty draw.
    return 0;
}

// Only stores the settings. The surfaces wait for InitialiseDevice, because a virtual call made
// from a base constructor does not reach the derived backend.
CGfxDeviceBase::CGfxDeviceBase(const TGfxPresentParams& params, const TGfxCaps& caps)
    : m_Caps(caps), m_Params(params)
{
}

CGfxDeviceBase::~CGfxDeviceBase()
{
    // ShutdownDevice normally ran in the backend's destructor already.
    ShutdownDevice();
}

// Second stage of construction, to be called once the backend object is complete. A failed back
// buffer fails the whole call, whereas a failed depth-stencil buffer does not: m_AutoDepthStencil
// is then null and SetDefaultStates turns depth testing off.
bool CGfxDeviceBase::InitialiseDevice()
{
    CGfxDeviceLock hold(*this);
    CreateOwnSurfaces();
    if (!m_BackBuffer)
        return false;
    SetDefaultStates();
    return true;
}

// Creates the back buffer and, if asked for, the depth-stencil buffer from m_Params. Success is
// reported through the members: callers test m_BackBuffer for null. Both InitialiseDevice and
// Reset use it, so m_Params must hold the wanted size beforehand.
void CGfxDeviceBase::CreateOwnSurfaces()
{
    m_BackBuffer = new CGfxSurface(*this, CGfxSurface::skBackBuffer, gpDefault, m_Params.m_BackBufferWidth,
                                   m_Params.m_BackBufferHeight, m_Params.m_BackBufferFormat,
                                   GUSAGE_RENDERTARGET, false);
    // Listed before the backend is asked, so that a failed surface is already known to the device
    // when its reference is released below.
    m_Resources.push_back(m_BackBuffer);
    if (!BackendCreateSurface(*m_BackBuffer))
    {
        GfxLog(glvSevere, "The back buffer of %u x %u cannot be created", m_Params.m_BackBufferWidth,
               m_Params.m_BackBufferHeight);
        m_BackBuffer->Release();
        m_BackBuffer = nullptr;
        return;
    }
    if (m_Params.m_EnableAutoDepthStencil)
    {
        m_AutoDepthStencil = new CGfxSurface(*this, CGfxSurface::skDepthStencil, gpDefault,
                                             m_Params.m_BackBufferWidth, m_Params.m_BackBufferHeight,
                                             m_Params.m_AutoDepthStencilFormat, GUSAGE_DEPTHSTENCIL, false);
        m_Resources.push_back(m_AutoDepthStencil);
        if (!BackendCreateSurface(*m_AutoDepthStencil))
        {
            GfxLog(glvSevere, "The depth-stencil buffer cannot be created");
            m_AutoDepthStencil->Release();
            m_AutoDepthStencil = nullptr;
        }
    }
}

// Drops what the device itself holds, then cuts the remaining resources loose. A second run does
// no harm, since the members are null and the list is empty by then; the destructor relies on
// that.
void CGfxDeviceBase::ShutdownDevice()
{
    CGfxDeviceLock hold(*this);
    // A block still being recorded has not been handed to a caller, so the device owns its
    // reference and must release it here.
    if (m_Recording)
    {
        m_Recording->Release();
        m_Recording = nullptr;
    }
    // Bindings go before the device's own references, so the back buffer and depth-stencil buffer
    // are no longer bound when those are released.
    ReleaseStateReferences();
    if (m_BackBuffer)
    {
        m_BackBuffer->Release();
        m_BackBuffer = nullptr;
    }
    if (m_AutoDepthStencil)
    {
        m_AutoDepthStencil->Release();
        m_AutoDepthStencil = nullptr;
    }
    // What the callers still hold stays valid as memory but refuses its calls.
    for (CGfxResource* resource : m_Resources)
    {
        // The backend part is destroyed while the resource is still attached to the device. After
        // detaching, Bind finds a null device and skips OnResourceDestroyed for it.
        BackendDestroy(*resource);
        resource->DetachFromDevice();
    }
    m_Resources.clear();
}

// The lock may be taken again by the thread that has it. OnLockAcquired runs only for the
// outermost entry: a nested call raises the depth from 1 to 2 and skips it.
void CGfxDeviceBase::LockDevice()
{
    m_Lock.Enter();
    // m_LockDepth is changed only after Enter and before Leave, so the lock itself protects the
    // counter.
    if (++m_LockDepth == 1)
        OnLockAcquired();
}

void CGfxDeviceBase::UnlockDevice()
{
    // The hook runs while the lock is still held and the depth is still 1, so whatever it does is
    // covered by the lock. Inner unlocks skip it.
    if (m_LockDepth == 1)
        OnLockReleasing();
    --m_LockDepth;
    m_Lock.Leave();
}

bool CGfxDeviceBase::IsLockedByThisThread() const
{
    return m_Lock.IsLockedByThisThread();
}

// Builds the short name used in traces and logs from the kind and serial number, for example
// "tex#12" for a texture with serial 12. Null is accepted and gives "null", so setters can trace
// an unbinding without a check.
std::string CGfxDeviceBase::Name(const CGfxResource* resource)
{
    if (!resource)
        return "null";
    const char* kind = "res";
    switch (resource->GetResourceType())
    {
    case grtSurface: kind = "surface"; break;
    case grtTexture: kind = "tex"; break;
    case grtVertexBuffer: kind = "vb"; break;
    case grtIndexBuffer: kind = "ib"; break;
    case grtVertexDeclaration: kind = "decl"; break;
    case grtStateBlock: kind = "sb"; break;
    case grtQuery: kind = "query"; break;
    }
    return StrPrintf("%s#%u", kind, resource->GetSerial());
}

// Puts a resource, or null, into a state slot and moves the bind count along. Bind counts are
// separate from reference counts: a resource whose callers have all released it lives on while a
// slot holds it, and the last unbinding deletes it here.
void CGfxDeviceBase::Bind(CGfxResource*& slot, CGfxResource* resource)
{
    CGfxResource* const previous = slot;
    CGfxResource* const counted = CountedResource(resource);
    // The new binding is counted before the old one is dropped. When the same resource is bound
    // again its count goes 1, 2, 1; in the other order it would touch 0 and an object without
    // references would be deleted while still in the slot.
    if (counted)
        ++counted->m_BindCount;
    slot = resource;
    // For a texture level this finds the texture again, so the decrement lands on the same object
    // as the earlier increment.
    CGfxResource* const old = CountedResource(previous);
    // Both counts must be zero. A resource with references left stays alive for its holder, even
    // when it is bound nowhere.
    if (old && --old->m_BindCount == 0 && old->GetRefCount() == 0)
    {
        // The device is told before the delete, since OnResourceDestroyed still reads the object.
        // A detached resource has no device and is just deleted.
        if (CGfxDeviceBase* device = old->GetDevice())
            device->OnResourceDestroyed(*old);
        delete old;
    }
}

// Empties the slots of m_State that hold resources, which may delete objects nobody else holds.
// Other values, including stream offsets and strides, keep what they had.
void CGfxDeviceBase::ReleaseStateReferences()
{
    for (CGfxTexture*& texture : m_State.m_Textures)
        BindAs<CGfxTexture>(texture, nullptr);
    for (TGfxDeviceState::TStream& stream : m_State.m_Streams)
        BindAs<CGfxVertexBuffer>(stream.m_Buffer, nullptr);
    BindAs<CGfxIndexBuffer>(m_State.m_Indices, nullptr);
    BindAs<CGfxVertexDeclaration>(m_State.m_Declaration, nullptr);
    BindAs<CGfxSurface>(m_State.m_RenderTarget, nullptr);
    BindAs<CGfxSurface>(m_State.m_DepthStencil, nullptr);
}

// Returns m_State to its starting values and binds the device's own surfaces. It writes directly
// instead of going through Submit, so a recording would not catch these changes. It must run again
// whenever m_BackBuffer, m_AutoDepthStencil or m_Params change, because it reads all three.
void CGfxDeviceBase::SetDefaultStates()
{
    // Must come first: the stream slots are overwritten with fill further down, which would lose
    // the bind counts of buffers still in them.
    ReleaseStateReferences();
    auto& rs = m_State.m_RenderStates;
    rs.fill(0);
    // Depth testing starts enabled only if the device has a depth-stencil buffer of its own.
    rs[grsZEnable] = m_AutoDepthStencil ? gzbTrue : gzbFalse;
    rs[grsFillMode] = gfmSolid;
    rs[grsShadeMode] = gsmGouraud;
    rs[grsZWriteEnable] = 1;
    rs[grsSrcBlend] = gbOne;
    rs[grsDestBlend] = gbZero;
    rs[grsCullMode] = gcCcw;
    rs[grsZFunc] = gcmpLessEqual;
    rs[grsAlphaFunc] = gcmpAlways;
    rs[grsFogEnd] = FloatBits(1.0f);
    rs[grsFogDensity] = FloatBits(1.0f);
    rs[grsStencilFail] = gsoKeep;
    rs[grsStencilZFail] = gsoKeep;
    rs[grsStencilPass] = gsoKeep;
    rs[grsStencilFunc] = gcmpAlways;
    rs[grsStencilMask] = 0xffffffffu;
    rs[grsStencilWriteMask] = 0xffffffffu;
    rs[grsTextureFactor] = 0xffffffffu;
    rs[grsClipping] = 1;
    rs[grsLighting] = 1;
    rs[grsColorVertex] = 1;
    rs[grsLocalViewer] = 1;
    rs[grsDiffuseMaterialSource] = gmcsColor1;
    rs[grsSpecularMaterialSource] = gmcsColor2;
    rs[grsAmbientMaterialSource] = gmcsMaterial;
    rs[grsEmissiveMaterialSource] = gmcsMaterial;
    rs[grsPointSize] = FloatBits(1.0f);
    rs[grsMultisampleAntialias] = 1;
    rs[grsMultisampleMask] = 0xffffffffu;
    rs[grsColorWriteEnable] = 0xf;
    rs[grsBlendOp] = gboAdd;
    for (uint32_t stage = 0; stage < c_GfxMaxStages; ++stage)
    {
        auto& ts = m_State.m_StageStates[stage];
        ts.fill(0);
        // Stage 0 modulates and the later stages are disabled, so by default one texture is
        // combined with the incoming colour.
        ts[gtssColorOp] = stage == 0 ? gtoModulate : gtoDisable;
        ts[gtssAlphaOp] = stage == 0 ? gtoSelectArg1 : gtoDisable;
        ts[gtssColorArg1] = gtaTexture;
        ts[gtssColorArg2] = gtaCurrent;
        ts[gtssAlphaArg1] = gtaTexture;
        ts[gtssAlphaArg2] = gtaCurrent;
        // Each stage reads the texture coordinate set of its own number by default.
        ts[gtssTexCoordIndex] = stage;
        ts[gtssTextureTransformFlags] = gttfDisable;
        ts[gtssResultArg] = gtaCurrent;
        auto& ss = m_State.m_SamplerStates[stage];
        ss.fill(0);
        ss[gssAddressU] = gtadWrap;
        ss[gssAddressV] = gtadWrap;
        ss[gssAddressW] = gtadWrap;
        ss[gssMagFilter] = gtfPoint;
        ss[gssMinFilter] = gtfPoint;
        ss[gssMipFilter] = gtfNone;
        ss[gssMaxAnisotropy] = 1;
    }
    m_State.m_Transforms.fill(Identity());
    for (TGfxLight& light : m_State.m_Lights)
        light = TGfxLight{};
    m_State.m_LightEnabled.fill(false);
    m_State.m_Material = TGfxMaterial{};
    m_State.m_Fvf = 0;
    // Clears offsets and strides; the buffer pointers are already null after
    // ReleaseStateReferences.
    m_State.m_Streams.fill({});
    // Goes through the counted binding, not a plain assignment, so that a later unbinding
    // balances. With no depth-stencil buffer the next line binds null.
    BindAs<CGfxSurface>(m_State.m_RenderTarget, m_BackBuffer);
    BindAs<CGfxSurface>(m_State.m_DepthStencil, m_AutoDepthStencil);
    m_State.m_Viewport = TGfxViewport{0, 0, m_Params.m_BackBufferWidth, m_Params.m_BackBufferHeight, 0.0f, 1.0f};
}

// Base answer: one quality level without multisampling and none for other types. A result of 0
// means the type is not supported.
uint32_t CGfxDeviceBase::BackendMultisampleQualityLevels(TGfxMultisample type)
{
    return type == gmsNone ? 1 : 0;
}

// Tells apart a type outside the enum (grInvalidCall) and one the backend does not offer
// (grNotSupported). Format and windowed appear only in the trace and do not affect the answer.
TGfxResult CGfxDeviceBase::CheckDeviceMultiSampleType(TGfxFormat format, bool windowed, TGfxMultisample type,
                                                      uint32_t* qualityLevels)
{
    CGfxDeviceLock hold(*this);
    Trace("CheckDeviceMultiSampleType %s %d %u", GfxFormatName(format), int(windowed), uint32_t(type));
    // Zeroed before the checks, so that failing calls leave 0 rather than an old value. The
    // pointer may be null.
    if (qualityLevels)
        *qualityLevels = 0;
    if (type > gmsMaxType)
        return grInvalidCall;
    const uint32_t levels = BackendMultisampleQualityLevels(type);
    if (levels == 0)
        return grNotSupported;
    if (qualityLevels)
        *qualityLevels = levels;
    return grOk;
}

// Returns the figure from the caps; it is not reckoned from the textures that exist.
uint32_t CGfxDeviceBase::GetAvailableTextureMem()
{
    CGfxDeviceLock hold(*this);
    return m_Caps.m_AvailableTextureMem;
}

// Reports three conditions: usable, lost with no way back yet (grDeviceLost), and lost but ready
// for Reset (grDeviceNotReset). A caller polls until it sees the last one and then calls Reset.
TGfxResult CGfxDeviceBase::TestCooperativeLevel()
{
    CGfxDeviceLock hold(*this);
    if (!m_Lost)
        return grOk;
    return m_CanRegain ? grDeviceNotReset : grDeviceLost;
}

// Puts the device into the lost condition by flags alone. While it lasts, draws and clears report
// success without reaching the backend, and Present returns grDeviceLost. Reset is refused until
// SimulateDeviceRegain.
void CGfxDeviceBase::SimulateDeviceLoss()
{
    CGfxDeviceLock hold(*this);
    Trace("SimulateDeviceLoss");
    m_Lost = true;
    m_CanRegain = false;
}

void CGfxDeviceBase::SimulateDeviceRegain()
{
    CGfxDeviceLock hold(*this);
    Trace("SimulateDeviceRegain");
    // Leaves the device lost and only permits Reset, which is what clears m_Lost. On a device that
    // is not lost it does nothing.
    if (m_Lost)
        m_CanRegain = true;
}

// Replaces the back buffer and depth-stencil buffer for new parameters and brings a lost device
// back. The order is: refuse if not allowed, drop bindings, look for default-pool resources still
// held, check the size, release the own surfaces, then rebuild. A refusal after SetDefaultStates
// has already put the states back to their defaults.
TGfxResult CGfxDeviceBase::Reset(const TGfxPresentParams& params)
{
    CGfxDeviceLock hold(*this);
    Trace("Reset %ux%u ms %u", params.m_BackBufferWidth, params.m_BackBufferHeight,
          uint32_t(params.m_MultiSampleType));
    if (m_Lost && !m_CanRegain)
    {
        GfxLog(glvMinor, "Reset refused: the device cannot come back yet");
        return grDeviceLost;
    }
    if (m_Recording)
    {
        GfxLog(glvSevere, "Reset refused: a state block is being recorded");
        return grInvalidCall;
    }
    // Drop the state's bindings first: a resource only the device still binds goes now.
    SetDefaultStates();
    uint32_t blocking = 0;
    for (const CGfxResource* resource : m_Resources)
    {
        const bool own = resource == m_BackBuffer || resource == m_AutoDepthStencil;
        // The device holds one reference to each of its own surfaces, and that one must not block.
        // If a caller also holds the back buffer from GetBackBuffer, its count is 2, held is 1 and
        // the reset is refused.
        const uint32_t held = resource->GetRefCount() - (own ? 1 : 0);
        // Only default-pool resources are lost with a reset; managed and system-memory ones may
        // stay held.
        const bool diesWithDevice = resource->GetPool() == gpDefault;
        if (diesWithDevice && held > 0)
        {
            // Only the first blocking resource is named, to keep the log short; the loop still
            // counts the rest.
            if (blocking == 0)
                GfxLog(glvSevere, "Reset refused: %s (default pool) is still held", Name(resource).c_str());
            ++blocking;
        }
    }
    if (blocking > 0)
    {
        m_Lost = true;  // a failed reset leaves the device lost, waiting for another
        m_CanRegain = true;
        return grInvalidCall;
    }
    // Checked before the own surfaces are released, so that a bad size leaves the present back
    // buffer in place.
    if (params.m_BackBufferWidth == 0 || params.m_BackBufferHeight == 0 ||
        params.m_BackBufferWidth > c_MaxTextureSize || params.m_BackBufferHeight > c_MaxTextureSize)
    {
        GfxLog(glvSevere, "Reset refused: back buffer of %u x %u", params.m_BackBufferWidth,
               params.m_BackBufferHeight);
        return grInvalidCall;
    }
    // SetDefaultStates above bound the back buffer and depth-stencil buffer again, so they must be
    // unbound before the device gives up its references.
    ReleaseStateReferences();
    m_BackBuffer->Release();
    m_BackBuffer = nullptr;
    if (m_AutoDepthStencil)
    {
        m_AutoDepthStencil->Release();
        m_AutoDepthStencil = nullptr;
    }
    // Stored before CreateOwnSurfaces and the second SetDefaultStates, which take the size and
    // formats from m_Params.
    m_Params = params;
    for (CGfxResource* resource : m_Resources)
    {
        // Results from before the reset no longer count. Back in qsNew, a query refuses
        // OnQueryGetData until it has been begun and ended again.
        if (resource->GetResourceType() == grtQuery)
            static_cast<CGfxQuery*>(resource)->SetState(CGfxQuery::qsNew);
    }
    // Runs after the device has released its old surfaces and before it creates new ones.
    BackendReset();
    CreateOwnSurfaces();
    if (!m_BackBuffer)
        return grOutOfMemory;
    // Needed a second time to bind the new surfaces and to set a viewport of the new size.
    SetDefaultStates();
    m_Lost = false;
    m_CanRegain = false;
    // A scene open at the time of the reset is dropped, so the next call should be BeginScene, not
    // EndScene.
    m_InScene = false;
    return grOk;
}

// Scenes do not nest. The flag is checked by BeginScene, EndScene and Present; the draw methods do
// not look at it.
TGfxResult CGfxDeviceBase::BeginScene()
{
    CGfxDeviceLock hold(*this);
    Trace("BeginScene");
    if (m_InScene)
    {
        GfxLog(glvSevere, "BeginScene inside a scene");
        return grInvalidCall;
    }
    m_InScene = true;
    return grOk;
}

TGfxResult CGfxDeviceBase::EndScene()
{
    CGfxDeviceLock hold(*this);
    Trace("EndScene");
    if (!m_InScene)
    {
        GfxLog(glvSevere, "EndScene outside a scene");
        return grInvalidCall;
    }
    m_InScene = false;
    return grOk;
}

TGfxResult CGfxDeviceBase::Present()
{
    CGfxDeviceLock hold(*this);
    Trace("Present");
    // Loss is tested before the scene check, so a lost device answers grDeviceLost even inside a
    // scene.
    if (m_Lost)
        return grDeviceLost;
    if (m_InScene)
    {
        GfxLog(glvSevere, "Present inside a scene");
        return grInvalidCall;
    }
    BackendPresent();
    return grOk;
}

TGfxResult CGfxDeviceBase::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil)
{
    CGfxDeviceLock hold(*this);
    Trace("Clear %u %08X %g %u", flags, argb, double(z), stencil);
    // Checked even when the device is lost, so a wrong call is reported the same way in both
    // conditions.
    if ((flags & (GCLEAR_ZBUFFER | GCLEAR_STENCIL)) && !m_State.m_DepthStencil)
    {
        GfxLog(glvSevere, "Clear of depth or stencil without a depth-stencil surface");
        return grInvalidCall;
    }
    // A lost device ignores the clear but reports success, so a frame can run to Present, where
    // the loss is returned.
    if (!m_Lost)
        BackendClear(flags, argb, z, stencil);
    return grOk;
}

// Validates size, format and the combination of usage and pool, settles the number of mip levels,
// then creates the object. A null output pointer is refused; otherwise it is set to null first, so
// a refused call leaves no stale pointer.
TGfxResult CGfxDeviceBase::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                         TGfxFormat format, TGfxPool pool, CGfxTexture** texture)
{
    CGfxDeviceLock hold(*this);
    Trace("CreateTexture %u %u %u %X %s %u", width, height, levels, usage, GfxFormatName(format), uint32_t(pool));
    if (!texture)
        return grInvalidCall;
    *texture = nullptr;
    if (width == 0 || height == 0 || width > m_Caps.m_MaxTextureWidth || height > m_Caps.m_MaxTextureHeight ||
        !IsSupportedTextureFormat(format))
    {
        GfxLog(glvSevere, "Texture refused: %u x %u %s", width, height, GfxFormatName(format));
        return grInvalidCall;
    }
    // A render target must be in the default pool and uncompressed.
    if ((usage & GUSAGE_RENDERTARGET) && (pool != gpDefault || GfxIsCompressedFormat(format)))
    {
        GfxLog(glvSevere, "Render-target texture refused: pool %u, format %s", uint32_t(pool), GfxFormatName(format));
        return grInvalidCall;
    }
    // Dynamic textures exclude the managed pool and also need the matching capability.
    if ((usage & GUSAGE_DYNAMIC) && (pool == gpManaged || !m_Caps.m_DynamicTextures))
    {
        GfxLog(glvSevere, "Dynamic texture refused: pool %u", uint32_t(pool));
        return grInvalidCall;
    }
    uint32_t fullChain = 1;
    // Counts the levels down to 1 x 1 by halving both sides, each stopping at 1. For 256 x 64 the
    // width takes 8 halvings, so the full chain has 9 levels; 5 x 3 goes to 2 x 1 and 1 x 1,
    // giving 3.
    for (uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        ++fullChain;
    // Zero asks for the full chain, and a larger request is cut to it: 20 levels for a 256 x 64
    // texture become 9.
    if (levels == 0 || levels > fullChain)
        levels = fullChain;
    // Overrides the requested count: a render-target texture has just its top level.
    if (usage & GUSAGE_RENDERTARGET)
        levels = 1;
    CGfxTexture* created = new CGfxTexture(*this, width, height, levels, usage, format, pool);
    // The lambda does the backend's share of the creation, and Hand delivers the object through
    // the output pointer. The other Create methods end the same way.
    return Hand(created, texture, [this](auto& made) { return BackendCreateTexture(made); });
}

// Accepts depth formats without multisampling only. The quality argument is traced but not used
// further, while discard is stored in the surface.
TGfxResult CGfxDeviceBase::CreateDepthStencilSurface(uint32_t width, uint32_t height, TGfxFormat format,
                                                     TGfxMultisample multiSample, uint32_t quality, bool discard,
                                                     CGfxSurface** surface)
{
    CGfxDeviceLock hold(*this);
    Trace("CreateDepthStencilSurface %u %u %s %u %u %d", width, height, GfxFormatName(format),
          uint32_t(multiSample), quality, int(discard));
    if (!surface)
        return grInvalidCall;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > c_MaxTextureSize || height > c_MaxTextureSize ||
        !GfxIsDepthFormat(format) || multiSample != gmsNone)
    {
        GfxLog(glvSevere, "Depth-stencil surface refused: %u x %u %s, multisample %u", width, height,
               GfxFormatName(format), uint32_t(multiSample));
        return grInvalidCall;
    }
    CGfxSurface* created = new CGfxSurface(*this, CGfxSurface::skDepthStencil, gpDefault, width, height, format,
                                           GUSAGE_DEPTHSTENCIL, discard);
    return Hand(created, surface, [this](auto& made) { return BackendCreateSurface(made); });
}

TGfxResult CGfxDeviceBase::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, TGfxFormat format,
                                                       TGfxPool pool, CGfxSurface** surface)
{
    CGfxDeviceLock hold(*this);
    Trace("CreateOffscreenPlainSurface %u %u %s %u", width, height, GfxFormatName(format), uint32_t(pool));
    if (!surface)
        return grInvalidCall;
    *surface = nullptr;
    // Only system memory and the two uncompressed 32-bit formats pass. Such a surface is what
    // GetRenderTargetData takes as its destination.
    if (width == 0 || height == 0 || width > c_MaxTextureSize || height > c_MaxTextureSize ||
        pool != gpSystemMem || (format != gfA8R8G8B8 && format != gfX8R8G8B8))
    {
        GfxLog(glvSevere, "Offscreen surface refused: %u x %u %s pool %u", width, height, GfxFormatName(format),
               uint32_t(pool));
        return grInvalidCall;
    }
    CGfxSurface* created = new CGfxSurface(*this, CGfxSurface::skOffscreenPlain, pool, width, height, format, 0, false);
    // The lambda always succeeds because the backend has nothing to create for this kind of
    // surface.
    return Hand(created, surface, [](auto&) { return true; });
}

TGfxResult CGfxDeviceBase::CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, TGfxPool pool,
                                              CGfxVertexBuffer** buffer)
{
    CGfxDeviceLock hold(*this);
    Trace("CreateVertexBuffer %u %X %X %u", size, usage, fvf, uint32_t(pool));
    if (!buffer)
        return grInvalidCall;
    *buffer = nullptr;
    // Buffers in the system-memory pool are refused, as is a size of zero.
    if (size == 0 || size > c_MaxBufferSize || pool == gpSystemMem)
    {
        GfxLog(glvSevere, "Vertex buffer refused: %u bytes, pool %u", size, uint32_t(pool));
        return grInvalidCall;
    }
    CGfxVertexBuffer* created = new CGfxVertexBuffer(*this, size, usage, fvf, pool);
    return Hand(created, buffer, [this](auto& made) { return BackendCreateBuffer(made); });
}

TGfxResult CGfxDeviceBase::CreateIndexBuffer(uint32_t size, uint32_t usage, TGfxFormat format, TGfxPool pool,
                                             CGfxIndexBuffer** buffer)
{
    CGfxDeviceLock hold(*this);
    Trace("CreateIndexBuffer %u %X %s %u", size, usage, GfxFormatName(format), uint32_t(pool));
    if (!buffer)
        return grInvalidCall;
    *buffer = nullptr;
    // Only 16-bit indices are supported, so the smallest buffer is the two bytes of one index.
    // DrawIndexedPrimitive reads the memory two bytes at a time on that basis.
    if (size < 2 || size > c_MaxBufferSize || format != gfIndex16 || pool == gpSystemMem)
    {
        GfxLog(glvSevere, "Index buffer refused: %u bytes, format %s, pool %u", size, GfxFormatName(format),
               uint32_t(pool));
        return grInvalidCall;
    }
    CGfxIndexBuffer* created = new CGfxIndexBuffer(*this, size, usage, pool);
    return Hand(created, buffer, [this](auto& made) { return BackendCreateBuffer(made); });
}

TGfxResult CGfxDeviceBase::CreateVertexDeclaration(const TGfxVertexElement* elements, uint32_t count,
                                                   CGfxVertexDeclaration** declaration)
{
    CGfxDeviceLock hold(*this);
    Trace("CreateVertexDeclaration %u", count);
    if (!declaration)
        return grInvalidCall;
    *declaration = nullptr;
    if (!elements || count == 0)
    {
        GfxLog(glvSevere, "Vertex declaration refused: no elements");
        return grInvalidCall;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const TGfxVertexElement& e = elements[i];
        // Each element must name a stream the device has, a type with a known size and a usage no
        // higher than gduColor. One bad element refuses the whole declaration, before an object is
        // made.
        if (e.m_Stream >= m_Caps.m_MaxStreams || GfxDeclTypeSize(e.m_Type) == 0 || e.m_Usage > gduColor)
        {
            GfxLog(glvSevere, "Vertex declaration refused: element %u (stream %u, type %u, usage %u)", i,
                   uint32_t(e.m_Stream), uint32_t(e.m_Type), uint32_t(e.m_Usage));
            return grInvalidCall;
        }
    }
    CGfxVertexDeclaration* created = new CGfxVertexDeclaration(*this, elements, count);
    return Hand(created, declaration, [](auto&) { return true; });
}

TGfxResult CGfxDeviceBase::CreateQuery(TGfxQueryType type, CGfxQuery** query)
{
    CGfxDeviceLock hold(*this);
    Trace("CreateQuery %u", uint32_t(type));
    if (!query)
        return grInvalidCall;
    *query = nullptr;
    // Occlusion is the only query type; the check comes after the output pointer was cleared, so a
    // caller probing for support gets null along with grNotSupported.
    if (type != gqtOcclusion)
        return grNotSupported;
    CGfxQuery* created = new CGfxQuery(*this, type);
    return Hand(
        created, query, [this](auto& made) { return BackendCreateQuery(made); }, grNotSupported);
}

// Forgets a resource that is about to be deleted: first the backend part, then the list entry. The
// object must still be intact, since its name and backend data are read here.
void CGfxDeviceBase::OnResourceDestroyed(CGfxResource& resource)
{
    Trace("Destroy %s", Name(&resource).c_str());
    BackendDestroy(resource);
    // The last entry moves into the gap, which avoids shifting but changes the order of
    // m_Resources. Code that walks the list must therefore not unbind resources on the way; Reset
    // and ShutdownDevice drop their bindings beforehand.
    const auto it = std::find(m_Resources.begin(), m_Resources.end(), &resource);
    if (it != m_Resources.end())
    {
        *it = m_Resources.back();
        m_Resources.pop_back();
    }
}

void CGfxDeviceBase::OnTextureUnlocked(CGfxTexture& texture, uint32_t level)
{
    BackendUploadTexture(texture, level);
}

void CGfxDeviceBase::OnBufferUnlocked(CGfxBuffer& buffer)
{
    // The dirty range is emptied only after the upload, so the backend can still read it during
    // the call.
    BackendUploadBuffer(buffer);
    buffer.m_DirtyBegin = buffer.m_DirtyEnd = 0;
}

// States --------------------------------------------------------------------------------

TGfxResult CGfxDeviceBase::Submit(const CGfxStateBlock::TOp& op)
{
    // While a block is recorded the op is only stored and m_State stays as it was, so getters such
    // as GetTransform and GetViewport still return the old values. ApplyOp does no range checks,
    // so a setter must validate before it submits.
    if (m_Recording)
    {
        m_Recording->Add(op);
        return grOk;
    }
    return ApplyOp(op);
}

TGfxResult CGfxDeviceBase::SetRenderState(TGfxRenderState state, uint32_t value)
{
    CGfxDeviceLock hold(*this);
    Trace("SetRenderState %u %u", uint32_t(state), value);
    // The value itself is not checked, only the index, because ApplyOp uses it directly to index
    // the array.
    if (state >= grsMaxRenderState)
    {
        GfxLog(glvSevere, "Unknown render state %u", uint32_t(state));
        return grInvalidCall;
    }
    return Submit(CGfxStateBlock::Op(CGfxStateBlock::okRenderState, state, value));
}

TGfxResult CGfxDeviceBase::SetTextureStageState(uint32_t stage, TGfxTextureStageState state, uint32_t value)
{
    CGfxDeviceLock hold(*this);
    Trace("SetTextureStageState %u %u %u", stage, uint32_t(state), value);
    if (stage >= c_GfxMaxStages || state >= gtssMaxState)
    {
        GfxLog(glvSevere, "Texture-stage state %u of stage %u refused", uint32_t(state), stage);
        return grInvalidCall;
    }
    return Submit(CGfxStateBlock::Op(CGfxStateBlock::okTextureStageState, stage, state, value));
}

TGfxResult CGfxDeviceBase::SetSamplerState(uint32_t sampler, TGfxSamplerState state, uint32_t value)
{
    CGfxDeviceLock hold(*this);
    Trace("SetSamplerState %u %u %u", sampler, uint32_t(state), value);
    if (sampler >= c_GfxMaxStages || state >= gssMaxState)
    {
        GfxLog(glvSevere, "Sampler state %u of sampler %u refused", uint32_t(state), sampler);
        return grInvalidCall;
    }
    return Submit(CGfxStateBlock::Op(CGfxStateBlock::okSamplerState, sampler, state, value));
}

TGfxResult CGfxDeviceBase::SetTexture(uint32_t stage, CGfxTexture* texture)
{
    CGfxDeviceLock hold(*this);
    Trace("SetTexture %u %s", stage, Name(texture).c_str());
    // Null is allowed and unbinds the stage. A texture of another device is refused, as its bind
    // count and destruction belong there.
    if (stage >= c_GfxMaxStages || (texture && texture->GetDevice() != this))
    {
        GfxLog(glvSevere, "SetTexture refused: stage %u", stage);
        return grInvalidCall;
    }
    return Submit(CGfxStateBlock::Op(CGfxStateBlock::okTexture, stage).With(texture));
}

// Maps the sparse transform numbers to places in m_Transforms: world 0, view 1, projection 2, then
// the texture stages from 3. gtsTexture0 + 2 gives 5. The result -1 marks an unknown transform and
// must be caught before indexing.
int32_t CGfxDeviceBase::TransformSlot(TGfxTransformState state)
{
    if (state == gtsWorld)
        return 0;
    if (state == gtsView)
        return 1;
    if (state == gtsProjection)
        return 2;
    if (state >= gtsTexture0 && state < gtsTexture0 + c_GfxMaxStages)
        return 3 + int32_t(state - gtsTexture0);
    return -1;
}

TGfxResult CGfxDeviceBase::SetTransform(TGfxTransformState state, const TGfxMatrix& matrix)
{
    CGfxDeviceLock hold(*this);
    Trace("SetTransform %u", uint32_t(state));
    if (TransformSlot(state) < 0)
    {
        GfxLog(glvSevere, "Unknown transform %u", uint32_t(state));
        return grInvalidCall;
    }
    // The op carries the state's number, not the slot; ApplyOp calls TransformSlot again. That is
    // why an unknown state has to be refused above.
    CGfxStateBlock::TOp op = CGfxStateBlock::Op(CGfxStateBlock::okTransform, state);
    std::memcpy(op.m_Floats, matrix.m, sizeof op.m_Floats);
    return Submit(op);
}

TGfxResult CGfxDeviceBase::GetTransform(TGfxTransformState state, TGfxMatrix& matrix)
{
    CGfxDeviceLock hold(*this);
    const int32_t slot = TransformSlot(state);
    if (slot < 0)
        return grInvalidCall;
    matrix = m_State.m_Transforms[size_t(slot)];
    return grOk;
}

TGfxResult CGfxDeviceBase::SetViewport(const TGfxViewport& viewport)
{
    CGfxDeviceLock hold(*this);
    Trace("SetViewport %u %u %u %u %g %g", viewport.m_X, viewport.m_Y, viewport.m_Width, viewport.m_Height,
          double(viewport.m_MinZ), double(viewport.m_MaxZ));
    const CGfxSurface* target = m_State.m_RenderTarget;
    // The depth test is written as a negated condition so that NaN is refused too, since
    // comparisons with NaN are false. The sums use 64 bits because x = 0xffffffff with width 2
    // would wrap to 1 in 32 bits and seem to fit.
    if (viewport.m_Width == 0 || viewport.m_Height == 0 || !(viewport.m_MinZ >= 0.0f && viewport.m_MaxZ <= 1.0f) ||
        (target && (uint64_t(viewport.m_X) + viewport.m_Width > target->GetWidth() ||
                    uint64_t(viewport.m_Y) + viewport.m_Height > target->GetHeight())))
    {
        GfxLog(glvSevere, "Viewport (%u, %u, %u, %u) refused", viewport.m_X, viewport.m_Y, viewport.m_Width,
               viewport.m_Height);
        return grInvalidCall;
    }
    CGfxStateBlock::TOp op =
        CGfxStateBlock::Op(CGfxStateBlock::okViewport, viewport.m_X, viewport.m_Y, viewport.m_Width, viewport.m_Height);
    // An op has four integer fields, which the rectangle fills, so the depth range travels in the
    // first two floats. ApplyOp unpacks them in the same order.
    op.m_Floats[0] = viewport.m_MinZ;
    op.m_Floats[1] = viewport.m_MaxZ;
    return Submit(op);
}

TGfxResult CGfxDeviceBase::GetViewport(TGfxViewport& viewport)
{
    CGfxDeviceLock hold(*this);
    viewport = m_State.m_Viewport;
    return grOk;
}

TGfxResult CGfxDeviceBase::SetLight(uint32_t index, const TGfxLight& light)
{
    CGfxDeviceLock hold(*this);
    Trace("SetLight %u %u", index, uint32_t(light.m_Type));
    if (index >= c_GfxMaxLights)
    {
        GfxLog(glvSevere, "SetLight refused: light %u", index);
        return grInvalidCall;
    }
    CGfxStateBlock::TOp op = CGfxStateBlock::Op(CGfxStateBlock::okLight, index);
    // The light is copied into the op, so the caller's structure need not outlive the call, even
    // when recording.
    op.m_Light = light;
    return Submit(op);
}

TGfxResult CGfxDeviceBase::LightEnable(uint32_t index, bool enable)
{
    CGfxDeviceLock hold(*this);
    Trace("LightEnable %u %d", index, int(enable));
    if (index >= c_GfxMaxLights)
    {
        GfxLog(glvSevere, "LightEnable refused: light %u", index);
        return grInvalidCall;
    }
    return Submit(CGfxStateBlock::Op(CGfxStateBlock::okLightEnable, index, uint32_t(enable)));
}

TGfxResult CGfxDeviceBase::SetMaterial(const TGfxMaterial& material)
{
    CGfxDeviceLock hold(*this);
    Trace("SetMaterial");
    CGfxStateBlock::TOp op = CGfxStateBlock::Op(CGfxStateBlock::okMaterial);
    op.m_Material = material;
    return Submit(op);
}

// From here until EndStateBlock, setters that use Submit are stored rather than applied. Draws,
// Reset, ApplyStateBlock and a second BeginStateBlock are refused meanwhile.
TGfxResult CGfxDeviceBase::BeginStateBlock()
{
    CGfxDeviceLock hold(*this);
    Trace("BeginStateBlock");
    if (m_Recording)
    {
        GfxLog(glvSevere, "BeginStateBlock while one is recorded");
        return grInvalidCall;
    }
    m_Recording = new CGfxStateBlock(*this);
    m_Resources.push_back(m_Recording);
    return grOk;
}

TGfxResult CGfxDeviceBase::EndStateBlock(CGfxStateBlock** block)
{
    CGfxDeviceLock hold(*this);
    Trace("EndStateBlock");
    if (!block)
        return grInvalidCall;
    *block = nullptr;
    if (!m_Recording)
    {
        GfxLog(glvSevere, "EndStateBlock without BeginStateBlock");
        return grInvalidCall;
    }
    *block = m_Recording;
    // Ownership passes to the caller: the device gives up its pointer without releasing, and no
    // reference is added. Clearing m_Recording also makes the setters act directly again.
    m_Recording = nullptr;
    Trace("  -> %s", Name(*block).c_str());
    return grOk;
}

// Writes one op into m_State. Indices are used as they come, having been checked by the setter
// that built the op. Resources go through BindAs so that their bind counts follow.
TGfxResult CGfxDeviceBase::ApplyOp(const CGfxStateBlock::TOp& op)
{
    switch (op.m_Kind)
    {
    case CGfxStateBlock::okRenderState:
        m_State.m_RenderStates[op.m_A] = op.m_B;
        return grOk;
    case CGfxStateBlock::okTextureStageState:
        m_State.m_StageStates[op.m_A][op.m_B] = op.m_C;
        return grOk;
    case CGfxStateBlock::okSamplerState:
        m_State.m_SamplerStates[op.m_A][op.m_B] = op.m_C;
        return grOk;
    case CGfxStateBlock::okTexture:
        BindAs<CGfxTexture>(m_State.m_Textures[op.m_A], static_cast<CGfxTexture*>(op.m_Resource));
        return grOk;
    case CGfxStateBlock::okTransform:
        std::memcpy(m_State.m_Transforms[size_t(TransformSlot(TGfxTransformState(op.m_A)))].m, op.m_Floats,
                    sizeof op.m_Floats);
        return grOk;
    case CGfxStateBlock::okLight:
        m_State.m_Lights[op.m_A] = op.m_Light;
        return grOk;
    case CGfxStateBlock::okLightEnable:
        m_State.m_LightEnabled[op.m_A] = op.m_B != 0;
        return grOk;
    case CGfxStateBlock::okMaterial:
        m_State.m_Material = op.m_Material;
        return grOk;
    case CGfxStateBlock::okFvf:
        m_State.m_Fvf = op.m_A;
        // A vertex format code and a declaration exclude each other: setting one clears the other,
        // whichever came last wins, and the vertex checks never face both.
        BindAs<CGfxVertexDeclaration>(m_State.m_Declaration, nullptr);
        return grOk;
    case CGfxStateBlock::okVertexDeclaration:
        BindAs<CGfxVertexDeclaration>(m_State.m_Declaration, static_cast<CGfxVertexDeclaration*>(op.m_Resource));
        m_State.m_Fvf = 0;
        return grOk;
    case CGfxStateBlock::okStreamSource:
    {
        TGfxDeviceState::TStream& stream = m_State.m_Streams[op.m_A];
        // Buffer, offset and stride change together, so a null buffer also replaces the offset and
        // stride with the op's values.
        BindAs<CGfxVertexBuffer>(stream.m_Buffer, static_cast<CGfxVertexBuffer*>(op.m_Resource));
        stream.m_Offset = op.m_B;
        stream.m_Stride = op.m_C;
        return grOk;
    }
    case CGfxStateBlock::okIndices:
        BindAs<CGfxIndexBuffer>(m_State.m_Indices, static_cast<CGfxIndexBuffer*>(op.m_Resource));
        return grOk;
    case CGfxStateBlock::okViewport:
        m_State.m_Viewport = TGfxViewport{op.m_A, op.m_B, op.m_C, op.m_D, op.m_Floats[0], op.m_Floats[1]};
        return grOk;
    }
    return grInvalidCall;
}

// Replays the ops in the order they were recorded, so a later op on the same state wins. It calls
// ApplyOp directly instead of Submit, and is refused during a recording, whose commands must not
// change the live state.
TGfxResult CGfxDeviceBase::ApplyStateBlock(CGfxStateBlock& block)
{
    Trace("ApplyStateBlock %s", Name(&block).c_str());
    if (m_Recording)
    {
        GfxLog(glvSevere, "A state block applied while one is recorded");
        return grInvalidCall;
    }
    for (const CGfxStateBlock::TOp& op : block.GetOps())
        ApplyOp(op);
    return grOk;
}

// Vertex input and draws ------------------------------------------------------------------

TGfxResult CGfxDeviceBase::SetFVF(uint32_t fvf)
{
    CGfxDeviceLock hold(*this);
    Trace("SetFVF %X", fvf);
    // A code without a position has vertex size 0 and is refused. The code 0 itself is allowed and
    // leaves the device without a vertex format, which draws then refuse.
    if (fvf != 0 && GfxFvfVertexSize(fvf) == 0)
    {
        GfxLog(glvSevere, "Vertex format %X refused: no position", fvf);
        return grInvalidCall;
    }
    return Submit(CGfxStateBlock::Op(CGfxStateBlock::okFvf, fvf));
}

TGfxResult CGfxDeviceBase::SetVertexDeclaration(CGfxVertexDeclaration* declaration)
{
    CGfxDeviceLock hold(*this);
    Trace("SetVertexDeclaration %s", Name(declaration).c_str());
    if (declaration && declaration->GetDevice() != this)
        return grInvalidCall;
    return Submit(CGfxStateBlock::Op(CGfxStateBlock::okVertexDeclaration).With(declaration));
}

TGfxResult CGfxDeviceBase::SetStreamSource(uint32_t stream, CGfxVertexBuffer* buffer, uint32_t offsetBytes,
                                           uint32_t stride)
{
    CGfxDeviceLock hold(*this);
    Trace("SetStreamSource %u %s %u %u", stream, Name(buffer).c_str(), offsetBytes, stride);
    // An offset equal to the buffer size passes here, but a draw that reads vertices from it fails
    // in ValidateVertexRange. The stride is likewise judged only at the draw, when the vertex
    // format is known.
    if (stream >= c_GfxMaxStreams || stream >= m_Caps.m_MaxStreams || (buffer && buffer->GetDevice() != this) ||
        (offsetBytes != 0 && !m_Caps.m_StreamOffset) || (buffer && offsetBytes > buffer->GetSize()))
    {
        GfxLog(glvSevere, "SetStreamSource refused: stream %u, offset %u", stream, offsetBytes);
        return grInvalidCall;
    }
    return Submit(CGfxStateBlock::Op(CGfxStateBlock::okStreamSource, stream, offsetBytes, stride).With(buffer));
}

TGfxResult CGfxDeviceBase::SetIndices(CGfxIndexBuffer* indices)
{
    CGfxDeviceLock hold(*this);
    Trace("SetIndices %s", Name(indices).c_str());
    if (indices && indices->GetDevice() != this)
        return grInvalidCall;
    return Submit(CGfxStateBlock::Op(CGfxStateBlock::okIndices).With(indices));
}

// Every stream the vertex format reads must hold vertices firstVertex to endVertex - 1.
bool CGfxDeviceBase::ValidateVertexRange(const char* call, int64_t firstVertex, int64_t endVertex)
{
    // Even a draw without primitives needs a vertex format, and below it needs a buffer for each
    // stream that format reads.
    if (m_State.m_Fvf == 0 && !m_State.m_Declaration)
    {
        GfxLog(glvSevere, "%s refused: no vertex format", call);
        return false;
    }
    // Can happen in indexed draws, where a negative base vertex is added: base -5 with lowest
    // index 3 gives -2.
    if (firstVertex < 0)
    {
        GfxLog(glvSevere, "%s refused: first vertex %lld", call, static_cast<long long>(firstVertex));
        return false;
    }
    for (uint32_t stream = 0; stream < c_GfxMaxStreams; ++stream)
    {
        uint32_t extent = 0;
        // Extent is the number of bytes read per vertex from this stream. A declaration may spread
        // over several streams, while a format code uses stream 0 only; 0 means the stream is not
        // read.
        if (m_State.m_Declaration)
            extent = m_State.m_Declaration->GetStreamExtent(stream);
        else if (stream == 0)
            extent = GfxFvfVertexSize(m_State.m_Fvf);
        if (extent == 0)
            continue;
        const TGfxDeviceState::TStream& bound = m_State.m_Streams[stream];
        if (!bound.m_Buffer)
        {
            GfxLog(glvSevere, "%s refused: stream %u has no buffer", call, stream);
            return false;
        }
        // An empty range reads nothing, so the size check is skipped, but the buffer had to be
        // there all the same.
        if (endVertex <= firstVertex)
            continue;
        // A declaration may use stride 0, which makes each vertex read the same bytes. With a
        // format code a stride below the vertex size is refused in the test below.
        const int64_t stride = m_State.m_Declaration ? bound.m_Stride : std::max(bound.m_Stride, extent);
        // The last vertex needs only its extent, not a full stride. With offset 0, stride 32,
        // extent 24 and end vertex 4 this is 3 * 32 + 24 = 120, so a buffer of 120 bytes is just
        // enough.
        const int64_t last = int64_t(bound.m_Offset) + (endVertex - 1) * stride + extent;
        if (bound.m_Stride < (m_State.m_Declaration ? 0u : extent) || last > int64_t(bound.m_Buffer->GetSize()))
        {
            GfxLog(glvSevere, "%s refused: vertices %lld to %lld leave stream %u (%u bytes, stride %u)", call,
                   static_cast<long long>(firstVertex), static_cast<long long>(endVertex - 1), stream,
                   bound.m_Buffer->GetSize(), bound.m_Stride);
            return false;
        }
    }
    return true;
}

// Common last step of the draw methods, which validate first and hold the device lock. A draw
// cannot be recorded, so it is refused while a block is open.
TGfxResult CGfxDeviceBase::RunDraw(const char* call, TGfxDrawCall& draw)
{
    if (m_Recording)
    {
        GfxLog(glvSevere, "%s refused: a state block is being recorded", call);
        return grInvalidCall;
    }
    // On a lost device the draw succeeds without effect, and the counters cover only draws passed
    // to the backend.
    if (!m_Lost)
    {
        ++m_DrawCount;
        m_PrimitiveCount += draw.m_PrimitiveCount;
        BackendDraw(draw);
    }
    return grOk;
}

TGfxResult CGfxDeviceBase::DrawPrimitive(TGfxPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    CGfxDeviceLock hold(*this);
    Trace("DrawPrimitive %u %u %u", uint32_t(type), startVertex, primitiveCount);
    const uint32_t count = GfxPrimitiveVertexCount(type, primitiveCount);
    // Validation comes before the test for an empty draw, so a missing format or buffer is
    // reported even when nothing would be drawn.
    if (!ValidateVertexRange("DrawPrimitive", startVertex, int64_t(startVertex) + count))
        return grInvalidCall;
    if (count == 0)
        return grOk;
    TGfxDrawCall draw;
    draw.m_Type = type;
    draw.m_StartVertex = startVertex;
    draw.m_NumVertices = count;
    draw.m_PrimitiveCount = primitiveCount;
    return RunDraw("DrawPrimitive", draw);
}

TGfxResult CGfxDeviceBase::DrawIndexedPrimitive(TGfxPrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                                uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount)
{
    CGfxDeviceLock hold(*this);
    Trace("DrawIndexedPrimitive %u %d %u %u %u %u", uint32_t(type), baseVertex, minIndex, vertexCount, startIndex,
          primitiveCount);
    const uint32_t indexCount = GfxPrimitiveVertexCount(type, primitiveCount);
    const CGfxIndexBuffer* indices = m_State.m_Indices;
    if (!indices)
    {
        GfxLog(glvSevere, "DrawIndexedPrimitive refused: no index buffer");
        return grInvalidCall;
    }
    // Added in 64 bits, so that a large startIndex cannot wrap round and pass. The check must
    // precede the scan below, which reads this very range from the buffer's memory.
    if (uint64_t(startIndex) + indexCount > indices->GetIndexCount())
    {
        GfxLog(glvSevere, "DrawIndexedPrimitive refused: indices %u to %u leave the buffer of %u", startIndex,
               startIndex + indexCount, indices->GetIndexCount());
        return grInvalidCall;
    }
    // The indices themselves decide what is read, whatever the caller says of the range.
    uint32_t low = 0xffff;
    // The bounds start reversed, low at the largest 16-bit value and high at 0, so the first index
    // read sets both.
    uint32_t high = 0;
    const uint8_t* bytes = indices->GetMemory().data() + size_t(startIndex) * 2;
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        // Puts each index together from two bytes, low byte first: 0x34 followed by 0x12 gives
        // 0x1234.
        const uint32_t index = uint32_t(bytes[2 * i]) | uint32_t(bytes[2 * i + 1]) << 8;
        low = std::min(low, index);
        high = std::max(high, index);
    }
    // Indices 4, 5 and 7 with base vertex 10 give first 14 and end 18, one past the last vertex.
    // Without indices the range is empty and starts at the caller's minIndex. The base is signed,
    // hence the 64-bit sums.
    const int64_t first = int64_t(baseVertex) + (indexCount > 0 ? low : minIndex);
    const int64_t end = indexCount > 0 ? int64_t(baseVertex) + high + 1 : first;
    if (!ValidateVertexRange("DrawIndexedPrimitive", first, end))
        return grInvalidCall;
    if (indexCount == 0)
        return grOk;
    TGfxDrawCall draw;
    draw.m_Type = type;
    draw.m_Indexed = true;
    draw.m_BaseVertex = baseVertex;
    // minIndex and vertexCount go to the backend as the caller gave them; the check above used the
    // scanned range instead.
    draw.m_MinIndex = minIndex;
    draw.m_NumVertices = vertexCount;
    draw.m_StartIndex = startIndex;
    draw.m_IndexCount = indexCount;
    draw.m_PrimitiveCount = primitiveCount;
    return RunDraw("DrawIndexedPrimitive", draw);
}

// Draws from the caller's memory instead of a bound stream. It needs a vertex format code, refuses
// a declaration, and wants a stride of at least the vertex size.
TGfxResult CGfxDeviceBase::DrawPrimitiveUP(TGfxPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                           uint32_t stride)
{
    CGfxDeviceLock hold(*this);
    Trace("DrawPrimitiveUP %u %u %u", uint32_t(type), primitiveCount, stride);
    const uint32_t size = GfxFvfVertexSize(m_State.m_Fvf);
    if (m_State.m_Declaration || size == 0 || !vertices || stride < size)
    {
        GfxLog(glvSevere, "DrawPrimitiveUP refused: vertex format %X, stride %u", m_State.m_Fvf, stride);
        return grInvalidCall;
    }
    const uint32_t count = GfxPrimitiveVertexCount(type, primitiveCount);
    TGfxResult result = grOk;
    if (count > 0)
    {
        TGfxDrawCall draw;
        draw.m_Type = type;
        draw.m_NumVertices = count;
        draw.m_PrimitiveCount = primitiveCount;
        // Only the pointer is passed on and nothing is copied here, so the memory must stay valid
        // for the length of the call.
        draw.m_UpVertices = vertices;
        draw.m_UpStride = stride;
        result = RunDraw("DrawPrimitiveUP", draw);
    }
    // Stream 0 is left unbound afterwards, as in Direct3D 9, even for an empty draw. A caller must
    // set its stream again before the next DrawPrimitive.
    TGfxDeviceState::TStream& stream0 = m_State.m_Streams[0];
    BindAs<CGfxVertexBuffer>(stream0.m_Buffer, nullptr);
    stream0.m_Offset = stream0.m_Stride = 0;
    return result;
}

// Targets --------------------------------------------------------------------------------

TGfxResult CGfxDeviceBase::GetBackBuffer(CGfxSurface** surface)
{
    CGfxDeviceLock hold(*this);
    if (!surface || !m_BackBuffer)
        return grInvalidCall;
    // The caller receives its own reference and must release it. Until then Reset finds the back
    // buffer held and refuses.
    m_BackBuffer->AddRef();
    *surface = m_BackBuffer;
    return grOk;
}

TGfxResult CGfxDeviceBase::SetRenderTarget(uint32_t index, CGfxSurface* surface)
{
    CGfxDeviceLock hold(*this);
    Trace("SetRenderTarget %u %s", index, Name(surface).c_str());
    // Null is refused here, unlike for the depth-stencil surface, so a caller cannot unbind the
    // render target.
    const bool target = surface && surface->GetDevice() == this && (surface->GetUsage() & GUSAGE_RENDERTARGET);
    if (index != 0 || !target)
    {
        GfxLog(glvSevere, "SetRenderTarget refused: index %u, not a render target", index);
        return grInvalidCall;
    }
    // Takes effect at once, even during a recording, because targets are not part of state blocks.
    // A caller who wants a smaller viewport must set it after the target, since the next step
    // replaces it.
    BindAs<CGfxSurface>(m_State.m_RenderTarget, surface);
    // A new target brings a viewport over all of it.
    m_State.m_Viewport = TGfxViewport{0, 0, surface->GetWidth(), surface->GetHeight(), 0.0f, 1.0f};
    return grOk;
}

TGfxResult CGfxDeviceBase::GetRenderTarget(uint32_t index, CGfxSurface** surface)
{
    CGfxDeviceLock hold(*this);
    if (!surface || index != 0 || !m_State.m_RenderTarget)
        return grInvalidCall;
    m_State.m_RenderTarget->AddRef();
    *surface = m_State.m_RenderTarget;
    return grOk;
}

TGfxResult CGfxDeviceBase::SetDepthStencilSurface(CGfxSurface* surface)
{
    CGfxDeviceLock hold(*this);
    Trace("SetDepthStencilSurface %s", Name(surface).c_str());
    // Null passes and leaves the device without a depth-stencil surface; Clear then refuses the
    // depth and stencil flags.
    if (surface && (surface->GetDevice() != this || surface->GetKind() != CGfxSurface::skDepthStencil))
    {
        GfxLog(glvSevere, "SetDepthStencilSurface refused: not a depth-stencil surface");
        return grInvalidCall;
    }
    BindAs<CGfxSurface>(m_State.m_DepthStencil, surface);
    return grOk;
}

TGfxResult CGfxDeviceBase::GetDepthStencilSurface(CGfxSurface** surface)
{
    CGfxDeviceLock hold(*this);
    if (!surface)
        return grInvalidCall;
    *surface = m_State.m_DepthStencil;
    // With nothing bound the caller gets null and grInvalidCall, so both the result and the
    // pointer tell of the absence.
    if (!*surface)
        return grInvalidCall;
    (*surface)->AddRef();
    return grOk;
}

// Base version for a backend without pixels to read: it reports success and leaves the destination
// as it was.
TGfxResult CGfxDeviceBase::BackendReadRenderTarget(CGfxSurface&, CGfxSurface&)
{
    return grOk;
}

TGfxResult CGfxDeviceBase::GetRenderTargetData(CGfxSurface* renderTarget, CGfxSurface* destination)
{
    CGfxDeviceLock hold(*this);
    Trace("GetRenderTargetData %s %s", Name(renderTarget).c_str(), Name(destination).c_str());
    // The sizes must match exactly, as no scaling is done. The destination kind is made only by
    // CreateOffscreenPlainSurface, which accepts system memory alone.
    if (!renderTarget || !destination || renderTarget->GetDevice() != this || destination->GetDevice() != this ||
        !(renderTarget->GetUsage() & GUSAGE_RENDERTARGET) ||
        destination->GetKind() != CGfxSurface::skOffscreenPlain ||
        destination->GetWidth() != renderTarget->GetWidth() ||
        destination->GetHeight() != renderTarget->GetHeight())
    {
        GfxLog(glvSevere, "GetRenderTargetData refused: needs a render target and a system-memory surface of its size");
        return grInvalidCall;
    }
    if (m_Lost)
        return grDeviceLost;
    return BackendReadRenderTarget(*renderTarget, *destination);
}

// Checks whether the current texture-stage setup can be drawn in one pass. It looks at operations
// and arguments only, not at the bound textures. The pass count is 0 unless the check succeeds.
TGfxResult CGfxDeviceBase::ValidateDevice(uint32_t* passes)
{
    CGfxDeviceLock hold(*this);
    Trace("ValidateDevice");
    if (passes)
        *passes = 0;
    if (m_Lost)
        return grDeviceLost;
    for (uint32_t stage = 0; stage < c_GfxMaxStages; ++stage)
    {
        const auto& ts = m_State.m_StageStates[stage];
        // The first disabled colour operation ends the chain, so settings in later stages are not
        // judged.
        if (ts[gtssColorOp] == gtoDisable)
            break;
        // With a limit of 2 textures, stages 0 and 1 may be active, and an active stage 2 fails.
        if (stage >= m_Caps.m_MaxSimultaneousTextures)
            return grInvalidCall;
        for (const uint32_t op : {ts[gtssColorOp], ts[gtssAlphaOp]})
        {
            switch (op)
            {
            case gtoDisable:
            case gtoSelectArg1:
            case gtoSelectArg2:
            case gtoModulate:
            case gtoModulate2x:
            case gtoModulate4x:
            case gtoAdd:
            case gtoAddSigned:
            case gtoAddSmooth:
            case gtoBlendDiffuseAlpha:
            case gtoBlendTextureAlpha:
            case gtoBlendFactorAlpha:
            case gtoBlendCurrentAlpha:
                break;
            default:
                return grNotSupported;
            }
        }
        for (const uint32_t arg : {ts[gtssColorArg1], ts[gtssColorArg2], ts[gtssAlphaArg1], ts[gtssAlphaArg2]})
        {
            // The mask strips the modifier bits, so an argument with a modifier is judged by its
            // source alone.
            if ((arg & gtaSelectMask) > gtaTemp)
                return grNotSupported;
        }
    }
    if (passes)
        *passes = 1;
    return grOk;
}

TGfxResult CGfxDeviceBase::SetVertexShader(void* shader)
{
    CGfxDeviceLock hold(*this);
    Trace("SetVertexShader %s", shader ? "shader" : "null");
    // Vertices go through the fixed pipeline, so null, which selects it, succeeds and a real
    // shader is refused.
    return shader ? grNotSupported : grOk;
}

TGfxResult CGfxDeviceBase::CreatePixelShader(const uint32_t*, CGfxPixelShader** shader)
{
    CGfxDeviceLock hold(*this);
    Trace("CreatePixelShader");
    // The output is cleared so that a caller who ignores the result does not keep a stale pointer.
    if (shader)
        *shader = nullptr;
    return grNotSupported;
}

TGfxResult CGfxDeviceBase::SetPixelShader(CGfxPixelShader* shader)
{
    CGfxDeviceLock hold(*this);
    Trace("SetPixelShader %s", shader ? "shader" : "null");
    return shader ? grNotSupported : grOk;
}

TGfxResult CGfxDeviceBase::SetPixelShaderConstantF(uint32_t start, const float*, uint32_t count)
{
    CGfxDeviceLock hold(*this);
    Trace("SetPixelShaderConstantF %u %u", start, count);
    return grNotSupported;
}

// Queries --------------------------------------------------------------------------------

TGfxResult CGfxDeviceBase::OnQueryIssue(CGfxQuery& query, uint32_t flags)
{
    Trace("QueryIssue %s %u", Name(&query).c_str(), flags);
    if (flags == GISSUE_BEGIN)
    {
        if (query.GetState() == CGfxQuery::qsBuilding)
            return grInvalidCall;
        query.SetState(CGfxQuery::qsBuilding);
    }
    else if (flags == GISSUE_END)
    {
        if (query.GetState() != CGfxQuery::qsBuilding)
        {
            GfxLog(glvSevere, "Query ended without a begin");
            return grInvalidCall;
        }
        query.SetState(CGfxQuery::qsIssued);
    }
    else
    {
        return grInvalidCall;
    }
    // The state advances even on a lost device, where only the backend is left out.
    if (!m_Lost)
        BackendQueryIssue(query, flags);
    return grOk;
}

// Base version for a backend that does not count: it hands back the stored result at once.
TGfxResult CGfxDeviceBase::BackendQueryData(CGfxQuery& query, uint32_t& count)
{
    count = query.m_Result;
    return grOk;
}

// Fetches the result of an ended query. The backend is asked until it answers grOk; after that the
// stored value is returned, so repeated reads agree and cost no backend call.
TGfxResult CGfxDeviceBase::OnQueryGetData(CGfxQuery& query, uint32_t& count)
{
    if (m_Lost)
        return grDeviceLost;
    if (query.GetState() == CGfxQuery::qsDone)
    {
        count = query.m_Result;
        return grOk;
    }
    // A query never ended, or begun again since, has no result to give.
    if (query.GetState() != CGfxQuery::qsIssued)
        return grInvalidCall;
    const TGfxResult result = BackendQueryData(query, count);
    // Any other answer leaves the query in qsIssued, so the caller can simply ask again later.
    if (result == grOk)
    {
        query.m_Result = count;
        query.SetState(CGfxQuery::qsDone);
    }
    return result;
}
