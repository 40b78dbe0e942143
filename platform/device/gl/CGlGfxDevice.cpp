#include "platform/device/gl/CGlGfxDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <epoxy/gl.h>

#include "platform/device/CGfxBuffers.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxQuery.h"
#include "platform/device/CGfxSurface.h"
#include "platform/device/CGfxTexture.h"
#include "platform/device/CGfxVertexDeclaration.h"
#include "platform/device/CGfxWindow.h"
#include "platform/device/gl/GlContext.h"
#include "platform/device/gl/GlPrograms.h"
#include "platform/image/DxtDecoder.h"
#include "platform/image/PngWriter.h"

namespace
{
constexpr uint32_t c_Unset = 0xA5A5A5A5u;
constexpr uint32_t c_ReportedTextureMemory = 512u << 20;
constexpr size_t c_UpRingBytes = 4u << 20;

struct TGlName final : CGfxBackendData
{
    GLuint m_Name = 0;
    bool m_Renderbuffer = false;
    GLsizei m_Samples = 0;
};

GLuint NameOf(const CGfxResource* resource)
{
    const auto* data = resource ? static_cast<const TGlName*>(resource->GetBackendData()) : nullptr;
    return data ? data->m_Name : 0;
}

float AsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

GLenum CompareFunc(uint32_t func)
{
    switch (func)
    {
    case gcmpNever: return GL_NEVER;
    case gcmpLess: return GL_LESS;
    case gcmpEqual: return GL_EQUAL;
    case gcmpLessEqual: return GL_LEQUAL;
    case gcmpGreater: return GL_GREATER;
    case gcmpNotEqual: return GL_NOTEQUAL;
    case gcmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum BlendFactor(uint32_t blend)
{
    switch (blend)
    {
    case gbZero: return GL_ZERO;
    case gbOne: return GL_ONE;
    case gbSrcColor: return GL_SRC_COLOR;
    case gbInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case gbSrcAlpha: return GL_SRC_ALPHA;
    case gbInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case gbDestAlpha: return GL_DST_ALPHA;
    case gbInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case gbDestColor: return GL_DST_COLOR;
    case gbInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case gbSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum BlendEquation(uint32_t op)
{
    switch (op)
    {
    case gboSubtract: return GL_FUNC_SUBTRACT;
    case gboRevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case gboMin: return GL_MIN;
    case gboMax: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum StencilOp(uint32_t op)
{
    switch (op)
    {
    case gsoZero: return GL_ZERO;
    case gsoReplace: return GL_REPLACE;
    case gsoIncrSat: return GL_INCR;
    case gsoDecrSat: return GL_DECR;
    case gsoInvert: return GL_INVERT;
    case gsoIncr: return GL_INCR_WRAP;
    case gsoDecr: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLenum PrimitiveMode(TGfxPrimitiveType type)
{
    switch (type)
    {
    case gptPointList: return GL_POINTS;
    case gptLineList: return GL_LINES;
    case gptLineStrip: return GL_LINE_STRIP;
    case gptTriangleStrip: return GL_TRIANGLE_STRIP;
    case gptTriangleFan: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

GLenum CompressedFormat(TGfxFormat format)
{
    switch (format)
    {
    case gfDxt1: return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case gfDxt3: return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    case gfDxt5: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    default: return 0;
    }
}

GLint AddressMode(uint32_t mode)
{
    switch (mode)
    {
    case gtadMirror: return GL_MIRRORED_REPEAT;
    case gtadClamp: return GL_CLAMP_TO_EDGE;
    case gtadBorder: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// a x b with row vectors (a applies first).
void Multiply(const float* a, const float* b, float* out)
{
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
    }
}

// The matrix that takes normals with the upper 3 x 3 of m: the row vector n x (M^-1)^T
// is the column vector M^-1 n, so the inverse goes in as the program's mat3 (column-major).
void NormalMatrix(const float* m, float* out)
{
    const float a = m[0], b = m[1], c = m[2];
    const float d = m[4], e = m[5], f = m[6];
    const float g = m[8], h = m[9], i = m[10];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    const float inv = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
    const float r[9] = {(e * i - f * h) * inv, (c * h - b * i) * inv, (b * f - c * e) * inv,
                        (f * g - d * i) * inv, (a * i - c * g) * inv, (c * d - a * f) * inv,
                        (d * h - e * g) * inv, (b * g - a * h) * inv, (a * e - b * d) * inv};
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 3; ++col)
            out[col * 3 + row] = r[row * 3 + col];
    }
}

void ColorOf(uint32_t argb, float* out)
{
    out[0] = float((argb >> 16) & 0xff) / 255.0f;
    out[1] = float((argb >> 8) & 0xff) / 255.0f;
    out[2] = float(argb & 0xff) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}
}  // namespace

std::unique_ptr<CGlGfxDevice> CGlGfxDevice::Create(CGfxWindow& window, const TGfxPresentParams& params,
                                                   const TGfxDeviceOptions& options)
{
    std::unique_ptr<CGlContext> context = CGlContext::Create(window);
    if (!context)
        return nullptr;
    std::unique_ptr<CGlGfxDevice> device(new CGlGfxDevice(window, params, std::move(context)));
    if (!device->Start(options))
        return nullptr;
    return device;
}

CGlGfxDevice::CGlGfxDevice(CGfxWindow& window, const TGfxPresentParams& params, std::unique_ptr<CGlContext> context)
    : CGfxDeviceBase(params, TGfxCaps{}), m_Window(window), m_Context(std::move(context)), m_Programs(std::make_unique<CGlProgramCache>())
{
}

bool CGlGfxDevice::Start(const TGfxDeviceOptions& options)
{
    CGfxDeviceLock hold(*this);
    if (!EnsureCurrent())
        return false;
    GfxLog(glvDebug, "OpenGL %s on %s", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
           reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    if (epoxy_gl_version() < 33)
    {
        GfxLog(glvSevere, "OpenGL 3.3 is needed, the context offers %d.%d", epoxy_gl_version() / 10,
               epoxy_gl_version() % 10);
        return false;
    }
    m_HasS3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    m_HasAnisotropy = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                      epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    m_NoMultisample = options.m_NoMultisample;
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_SAMPLES, &m_MaxSamples);
    float maxAnisotropy = 1.0f;
    if (m_HasAnisotropy)
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);

    TGfxCaps& caps = m_Caps;
    caps.m_MaxTextureWidth = caps.m_MaxTextureHeight = uint32_t(std::min(maxTexture, 16384));
    caps.m_MaxSimultaneousTextures = c_GfxMaxStages;
    caps.m_TexturePow2 = false;
    caps.m_TextureNonPow2Conditional = false;
    caps.m_ColorWriteEnable = true;
    caps.m_DynamicTextures = true;
    caps.m_DepthBias = true;
    caps.m_MaxStreams = c_GfxMaxStreams;
    caps.m_MaxAnisotropy = uint32_t(std::max(1.0f, maxAnisotropy));
    caps.m_HardwareTransformAndLight = true;
    caps.m_StreamOffset = true;
    caps.m_MaxActiveLights = c_GfxMaxLights;
    caps.m_PixelShaderVersion = 0;
    caps.m_AvailableTextureMem = c_ReportedTextureMemory;
    if (options.m_AdjustCaps)
        options.m_AdjustCaps(caps);

    glGenVertexArrays(1, &m_Vao);
    glBindVertexArray(m_Vao);
    glGenFramebuffers(1, &m_DrawFbo);
    glGenFramebuffers(1, &m_ReadFbo);
    glGenFramebuffers(1, &m_ResolveFbo);
    glGenBuffers(1, &m_UpBuffer);
    glFrontFace(GL_CCW);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_Window.SetModeChangeListener([this] {
        // The mode change is over when this runs: the device may come back at once.
        SimulateDeviceLoss();
        SimulateDeviceRegain();
    });
    if (!InitialiseDevice())
        return false;
    if (glGetError() != GL_NO_ERROR)
        GfxLog(glvMinor, "OpenGL reported an error while the device started");
    return true;
}

CGlGfxDevice::~CGlGfxDevice()
{
    m_Window.SetModeChangeListener(nullptr);
    CGfxDeviceLock hold(*this);
    if (EnsureCurrent())
    {
        ShutdownDevice();
        m_Programs->DeleteAll();
        for (const auto& entry : m_Samplers)
            glDeleteSamplers(1, &entry.second);
        glDeleteVertexArrays(1, &m_Vao);
        glDeleteFramebuffers(1, &m_DrawFbo);
        glDeleteFramebuffers(1, &m_ReadFbo);
        glDeleteFramebuffers(1, &m_ResolveFbo);
        if (m_ResolveRenderbuffer)
            glDeleteRenderbuffers(1, &m_ResolveRenderbuffer);
        glDeleteBuffers(1, &m_UpBuffer);
        glFinish();
    }
    else
    {
        ShutdownDevice();
    }
}

bool CGlGfxDevice::EnsureCurrent()
{
    if (m_Current)
        return true;
    m_Current = m_Context->MakeCurrent();
    return m_Current;
}

void CGlGfxDevice::OnLockReleasing()
{
    // The other thread may want the context next; it can only take it once given up.
    if (m_Current)
    {
        m_Context->ReleaseCurrent();
        m_Current = false;
    }
}

bool CGlGfxDevice::MakeContextCurrent()
{
    if (!IsLockedByThisThread())
    {
        GfxLog(glvSevere, "MakeContextCurrent without the device lock");
        return false;
    }
    return EnsureCurrent();
}

void CGlGfxDevice::Finish()
{
    CGfxDeviceLock hold(*this);
    if (EnsureCurrent())
        glFinish();
}

void CGlGfxDevice::InvalidateContextState()
{
    if (!EnsureCurrent())
        return;
    glBindVertexArray(m_Vao);
    glFrontFace(GL_CCW);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_StatesValid = false;
    m_BoundProgram = 0;
    m_BoundTextures.fill(c_Unset);
    m_BoundSamplers.fill(c_Unset);
    m_BoundTargets = TTargetBinding{};
}

size_t CGlGfxDevice::GetProgramCount() const
{
    return m_Programs->GetCount();
}

uint32_t CGlGfxDevice::SamplesFor(TGfxMultisample type, uint32_t quality) const
{
    if (type == gmsNone)
        return 0;
    if (type == gmsNonMaskable)
        return 2u << quality;
    return uint32_t(type);
}

uint32_t CGlGfxDevice::BackendMultisampleQualityLevels(TGfxMultisample type)
{
    if (type == gmsNone)
        return 1;
    if (m_NoMultisample || m_MaxSamples < 2)
        return 0;
    if (type == gmsNonMaskable)
    {
        uint32_t levels = 0;
        for (int32_t samples = 2; samples <= m_MaxSamples; samples *= 2)
            ++levels;
        return levels;
    }
    return int32_t(type) <= m_MaxSamples ? 1 : 0;
}

// Resources -------------------------------------------------------------------------------

bool CGlGfxDevice::BackendCreateTexture(CGfxTexture& texture)
{
    if (!EnsureCurrent())
        return false;
    auto data = std::make_unique<TGlName>();
    glGenTextures(1, &data->m_Name);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, data->m_Name);
    m_BoundTextures[0] = c_Unset;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(texture.GetLevelCount() - 1));
    if (texture.GetFormat() == gfX8R8G8B8)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    const GLuint name = data->m_Name;
    texture.SetBackendData(std::move(data));
    if (texture.GetUsage() & GUSAGE_RENDERTARGET)
    {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(texture.GetWidth()), GLsizei(texture.GetHeight()), 0,
                     GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    }
    else
    {
        for (uint32_t level = 0; level < texture.GetLevelCount(); ++level)
            UploadTextureLevel(texture, level, true);
    }
    if (glGetError() != GL_NO_ERROR)
    {
        GfxLog(glvSevere, "OpenGL refused texture %u of %u x %u %s", uint32_t(name), texture.GetWidth(),
               texture.GetHeight(), GfxFormatName(texture.GetFormat()));
        return false;
    }
    return true;
}

void CGlGfxDevice::UploadTextureLevel(CGfxTexture& texture, uint32_t level, bool allocate)
{
    const CGfxTexture::TLevel& entry = texture.GetLevel(level);
    const GLsizei w = GLsizei(entry.m_Width);
    const GLsizei h = GLsizei(entry.m_Height);
    const TGfxFormat format = texture.GetFormat();
    const uint8_t* pixels = entry.m_Memory.data();
    if (GfxIsCompressedFormat(format))
    {
        if (m_HasS3tc && !m_DecodeCompressed)
        {
            const GLsizei size = GLsizei(entry.m_Memory.size());
            if (allocate)
                glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), CompressedFormat(format), w, h, 0, size, pixels);
            else
                glCompressedTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, w, h, CompressedFormat(format), size,
                                          pixels);
            return;
        }
        m_Scratch.resize(size_t(w) * size_t(h) * 4);
        if (!DecodeDxt(format, pixels, entry.m_Memory.size(), entry.m_Width, entry.m_Height, m_Scratch.data(),
                       size_t(w) * 4))
            GfxLog(glvSevere, "DXT level %u of %u x %u cannot be decoded", level, entry.m_Width, entry.m_Height);
        pixels = m_Scratch.data();
    }
    if (allocate)
        glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    else
        glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
}

void CGlGfxDevice::BackendUploadTexture(CGfxTexture& texture, uint32_t level)
{
    if (!EnsureCurrent())
        return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, NameOf(&texture));
    m_BoundTextures[0] = c_Unset;
    UploadTextureLevel(texture, level, false);
}

bool CGlGfxDevice::BackendCreateSurface(CGfxSurface& surface)
{
    if (surface.GetKind() != CGfxSurface::skBackBuffer && surface.GetKind() != CGfxSurface::skDepthStencil)
        return true;
    if (!EnsureCurrent())
        return false;
    auto data = std::make_unique<TGlName>();
    data->m_Renderbuffer = true;
    data->m_Samples = GLsizei(SamplesFor(m_Params.m_MultiSampleType, m_Params.m_MultiSampleQuality));
    // Only the back buffer and its own depth buffer take the presentation's samples.
    if (surface.GetKind() == CGfxSurface::skDepthStencil && &surface != m_AutoDepthStencil && m_AutoDepthStencil)
        data->m_Samples = 0;
    glGenRenderbuffers(1, &data->m_Name);
    glBindRenderbuffer(GL_RENDERBUFFER, data->m_Name);
    const GLenum format = surface.GetKind() == CGfxSurface::skBackBuffer ? GL_RGBA8 : GL_DEPTH24_STENCIL8;
    if (data->m_Samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, data->m_Samples, format, GLsizei(surface.GetWidth()),
                                         GLsizei(surface.GetHeight()));
    else
        glRenderbufferStorage(GL_RENDERBUFFER, format, GLsizei(surface.GetWidth()), GLsizei(surface.GetHeight()));
    surface.SetBackendData(std::move(data));
    if (glGetError() != GL_NO_ERROR)
    {
        GfxLog(glvSevere, "OpenGL refused a surface of %u x %u", surface.GetWidth(), surface.GetHeight());
        return false;
    }
    return true;
}

bool CGlGfxDevice::BackendCreateBuffer(CGfxBuffer& buffer)
{
    if (!EnsureCurrent())
        return false;
    auto data = std::make_unique<TGlName>();
    glGenBuffers(1, &data->m_Name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, data->m_Name);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(buffer.GetSize()), buffer.GetMemory().data(),
                 (buffer.GetUsage() & GUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    buffer.SetBackendData(std::move(data));
    return glGetError() == GL_NO_ERROR;
}

void CGlGfxDevice::BackendUploadBuffer(CGfxBuffer& buffer)
{
    if (!EnsureCurrent())
        return;
    glBindBuffer(GL_COPY_WRITE_BUFFER, NameOf(&buffer));
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(buffer.m_DirtyBegin),
                    GLsizeiptr(buffer.m_DirtyEnd - buffer.m_DirtyBegin), buffer.GetMemory().data() + buffer.m_DirtyBegin);
}

bool CGlGfxDevice::BackendCreateQuery(CGfxQuery& query)
{
    if (!EnsureCurrent())
        return false;
    auto data = std::make_unique<TGlName>();
    glGenQueries(1, &data->m_Name);
    query.SetBackendData(std::move(data));
    return true;
}

void CGlGfxDevice::BackendDestroy(CGfxResource& resource)
{
    const auto* data = static_cast<const TGlName*>(resource.GetBackendData());
    if (data && data->m_Name && EnsureCurrent())
    {
        const GLuint name = data->m_Name;
        switch (resource.GetResourceType())
        {
        case grtTexture:
            for (uint32_t& bound : m_BoundTextures)
            {
                if (bound == name)
                    bound = c_Unset;
            }
            glDeleteTextures(1, &name);
            break;
        case grtSurface:
            glDeleteRenderbuffers(1, &name);
            break;
        case grtVertexBuffer:
        case grtIndexBuffer:
            for (TAttribute& attribute : m_Attributes)
            {
                if (attribute.m_Buffer == name)
                    attribute = TAttribute{};
            }
            if (m_BoundIndexBuffer == name)
                m_BoundIndexBuffer = 0;
            glDeleteBuffers(1, &name);
            break;
        case grtQuery:
            if (m_ActiveQuery == name)
            {
                glEndQuery(GL_SAMPLES_PASSED);
                m_ActiveQuery = 0;
            }
            glDeleteQueries(1, &name);
            break;
        default:
            break;
        }
    }
    // A target that goes must not be taken for a new one at the same address.
    if (&resource == m_BoundTargets.m_Color || &resource == m_BoundTargets.m_Depth ||
        (resource.GetResourceType() == grtTexture))
        m_BoundTargets = TTargetBinding{};
    resource.SetBackendData(nullptr);
}

// Targets ---------------------------------------------------------------------------------

bool CGlGfxDevice::BindTargets()
{
    const CGfxSurface* color = m_State.m_RenderTarget;
    const CGfxSurface* depth = m_State.m_DepthStencil;
    const uint32_t colorSerial = color ? color->GetSerial() : 0;
    const uint32_t depthSerial = depth ? depth->GetSerial() : 0;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_DrawFbo);
    if (color == m_BoundTargets.m_Color && colorSerial == m_BoundTargets.m_ColorSerial &&
        depth == m_BoundTargets.m_Depth && depthSerial == m_BoundTargets.m_DepthSerial)
        return true;
    if (!color)
        return false;
    if (color->GetKind() == CGfxSurface::skTextureLevel)
    {
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, NameOf(color->GetContainer()),
                               GLint(color->GetLevel()));
    }
    else
    {
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, NameOf(color));
    }
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depth ? NameOf(depth) : 0);
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        GfxLog(glvSevere, "Render target %ux%u with depth %ux%u is not drawable (status %X)", color->GetWidth(),
               color->GetHeight(), depth ? depth->GetWidth() : 0, depth ? depth->GetHeight() : 0, uint32_t(status));
        m_BoundTargets = TTargetBinding{};
        return false;
    }
    m_BoundTargets = {color, colorSerial, depth, depthSerial};
    return true;
}

void CGlGfxDevice::BackendClear(uint32_t flags, uint32_t argb, float z, uint32_t stencil)
{
    if (!EnsureCurrent() || !BindTargets())
        return;
    const TGfxViewport& vp = m_State.m_Viewport;
    // A clear covers the viewport, whatever the write masks say.
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(vp.m_X), GLint(vp.m_Y), GLsizei(vp.m_Width), GLsizei(vp.m_Height));
    GLbitfield bits = 0;
    if (flags & GCLEAR_TARGET)
    {
        float color[4];
        ColorOf(argb, color);
        glClearColor(color[0], color[1], color[2], color[3]);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        m_AppliedStates[grsColorWriteEnable] = c_Unset;
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & GCLEAR_ZBUFFER)
    {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);
        m_AppliedStates[grsZWriteEnable] = c_Unset;
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & GCLEAR_STENCIL)
    {
        glClearStencil(GLint(stencil & 0xff));
        glStencilMask(0xff);
        m_AppliedStates[grsStencilWriteMask] = c_Unset;
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
    glDisable(GL_SCISSOR_TEST);
}

uint32_t CGlGfxDevice::ResolvedBackBuffer()
{
    const auto* data = static_cast<const TGlName*>(m_BackBuffer->GetBackendData());
    if (!data || data->m_Samples == 0)
        return data ? data->m_Name : 0;
    const GLsizei w = GLsizei(m_BackBuffer->GetWidth());
    const GLsizei h = GLsizei(m_BackBuffer->GetHeight());
    if (!m_ResolveRenderbuffer)
    {
        glGenRenderbuffers(1, &m_ResolveRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_ResolveRenderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_ReadFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, data->m_Name);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_ResolveFbo);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_ResolveRenderbuffer);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    m_BoundTargets = TTargetBinding{};
    return m_ResolveRenderbuffer;
}

void CGlGfxDevice::BackendPresent()
{
    if (!EnsureCurrent() || !m_BackBuffer)
        return;
    const GLuint color = ResolvedBackBuffer();
    if (!m_Context->HasWindow())
    {
        glFlush();
        return;
    }
    const GLsizei w = GLsizei(m_BackBuffer->GetWidth());
    const GLsizei h = GLsizei(m_BackBuffer->GetHeight());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_ReadFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Row 0 is the top row here and the bottom row of a window: the one flip there is.
    glBlitFramebuffer(0, 0, w, h, 0, GLint(m_Window.GetHeight()), GLint(m_Window.GetWidth()), 0, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    m_Context->Swap();
    m_BoundTargets = TTargetBinding{};
}

TGfxResult CGlGfxDevice::BackendReadRenderTarget(CGfxSurface& renderTarget, CGfxSurface& destination)
{
    if (!EnsureCurrent())
        return grInvalidCall;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_ReadFbo);
    if (renderTarget.GetKind() == CGfxSurface::skTextureLevel)
    {
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               NameOf(renderTarget.GetContainer()), GLint(renderTarget.GetLevel()));
    }
    else
    {
        const GLuint color = &renderTarget == m_BackBuffer ? ResolvedBackBuffer() : NameOf(&renderTarget);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_ReadFbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    }
    glReadPixels(0, 0, GLsizei(destination.GetWidth()), GLsizei(destination.GetHeight()), GL_BGRA, GL_UNSIGNED_BYTE,
                 destination.GetMemory().data());
    if (destination.GetFormat() == gfX8R8G8B8 || renderTarget.GetFormat() == gfX8R8G8B8)
    {
        std::vector<uint8_t>& memory = destination.GetMemory();
        for (size_t i = 3; i < memory.size(); i += 4)
            memory[i] = 0xff;
    }
    return glGetError() == GL_NO_ERROR ? grOk : grInvalidCall;
}

bool CGlGfxDevice::SaveScreenshot(const char* path)
{
    CGfxDeviceLock hold(*this);
    if (!m_BackBuffer || !EnsureCurrent())
        return false;
    const uint32_t w = m_BackBuffer->GetWidth();
    const uint32_t h = m_BackBuffer->GetHeight();
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    const GLuint color = ResolvedBackBuffer();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_ReadFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    return WritePngFile(path, pixels.data(), w, h, size_t(w) * 4, false);
}

void CGlGfxDevice::BackendReset()
{
    if (!EnsureCurrent())
        return;
    if (m_ResolveRenderbuffer)
    {
        glDeleteRenderbuffers(1, &m_ResolveRenderbuffer);
        m_ResolveRenderbuffer = 0;
    }
    m_BoundTargets = TTargetBinding{};
    m_StatesValid = false;
}

// Queries ---------------------------------------------------------------------------------

void CGlGfxDevice::BackendQueryIssue(CGfxQuery& query, uint32_t flags)
{
    if (!EnsureCurrent())
        return;
    const GLuint name = NameOf(&query);
    if (flags == GISSUE_BEGIN)
    {
        if (m_ActiveQuery)
        {
            GfxLog(glvSevere, "An occlusion query begins while another counts; the other ends");
            glEndQuery(GL_SAMPLES_PASSED);
        }
        glBeginQuery(GL_SAMPLES_PASSED, name);
        m_ActiveQuery = name;
    }
    else if (m_ActiveQuery == name)
    {
        glEndQuery(GL_SAMPLES_PASSED);
        m_ActiveQuery = 0;
    }
}

TGfxResult CGlGfxDevice::BackendQueryData(CGfxQuery& query, uint32_t& count)
{
    if (!EnsureCurrent())
        return grNotReady;
    const GLuint name = NameOf(&query);
    GLuint available = 0;
    glGetQueryObjectuiv(name, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available)
    {
        glFlush();  // so the answer comes without anyone waiting for it
        return grNotReady;
    }
    GLuint samples = 0;
    glGetQueryObjectuiv(name, GL_QUERY_RESULT, &samples);
    count = samples;
    return grOk;
}

// Drawing ---------------------------------------------------------------------------------

void CGlGfxDevice::ApplyFixedStates()
{
    const auto& rs = m_State.m_RenderStates;
    auto changed = [&](TGfxRenderState state) {
        if (m_StatesValid && m_AppliedStates[state] == rs[state])
            return false;
        m_AppliedStates[state] = rs[state];
        return true;
    };
    auto anyChanged = [&](std::initializer_list<TGfxRenderState> states) {
        bool any = false;
        for (const TGfxRenderState state : states)
            any = changed(state) || any;
        return any;
    };
    if (changed(grsZEnable))
        rs[grsZEnable] ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    if (changed(grsZFunc))
        glDepthFunc(CompareFunc(rs[grsZFunc]));
    if (changed(grsZWriteEnable))
        glDepthMask(rs[grsZWriteEnable] ? GL_TRUE : GL_FALSE);
    if (changed(grsAlphaBlendEnable))
        rs[grsAlphaBlendEnable] ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    if (anyChanged({grsSrcBlend, grsDestBlend}))
        glBlendFunc(BlendFactor(rs[grsSrcBlend]), BlendFactor(rs[grsDestBlend]));
    if (changed(grsBlendOp))
        glBlendEquation(BlendEquation(rs[grsBlendOp]));
    if (changed(grsCullMode))
    {
        // Screen rows run top down here, so a triangle counter-clockwise on screen is
        // clockwise to OpenGL: its back face.
        const uint32_t mode = rs[grsCullMode];
        if (mode == gcCcw || mode == gcCw)
        {
            glEnable(GL_CULL_FACE);
            glCullFace(mode == gcCcw ? GL_BACK : GL_FRONT);
        }
        else
        {
            glDisable(GL_CULL_FACE);
        }
    }
    if (changed(grsFillMode))
    {
        const uint32_t mode = rs[grsFillMode];
        glPolygonMode(GL_FRONT_AND_BACK, mode == gfmWireframe ? GL_LINE : mode == gfmPoint ? GL_POINT
                                                                                           : GL_FILL);
    }
    if (changed(grsColorWriteEnable))
    {
        const uint32_t mask = rs[grsColorWriteEnable];
        glColorMask(mask & GCOLORWRITE_RED ? GL_TRUE : GL_FALSE, mask & GCOLORWRITE_GREEN ? GL_TRUE : GL_FALSE,
                    mask & GCOLORWRITE_BLUE ? GL_TRUE : GL_FALSE, mask & GCOLORWRITE_ALPHA ? GL_TRUE : GL_FALSE);
    }
    if (changed(grsStencilEnable))
        rs[grsStencilEnable] ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    if (anyChanged({grsStencilFunc, grsStencilRef, grsStencilMask}))
        glStencilFunc(CompareFunc(rs[grsStencilFunc]), GLint(rs[grsStencilRef] & 0xff), rs[grsStencilMask]);
    if (anyChanged({grsStencilFail, grsStencilZFail, grsStencilPass}))
        glStencilOp(StencilOp(rs[grsStencilFail]), StencilOp(rs[grsStencilZFail]), StencilOp(rs[grsStencilPass]));
    if (changed(grsStencilWriteMask))
        glStencilMask(rs[grsStencilWriteMask]);
    if (changed(grsMultisampleAntialias))
        rs[grsMultisampleAntialias] ? glEnable(GL_MULTISAMPLE) : glDisable(GL_MULTISAMPLE);
    m_StatesValid = true;
}

TGlProgram* CGlGfxDevice::ChooseProgram()
{
    TGlProgramKey key;
    std::memset(&key, 0, sizeof key);
    const auto& rs = m_State.m_RenderStates;
    // Vertex layout.
    if (m_State.m_Declaration)
    {
        for (const TGfxVertexElement& e : m_State.m_Declaration->GetElements())
        {
            if (e.m_Usage == gduPositionT && e.m_UsageIndex == 0)
                key.m_PreTransformed = 1;
            else if (e.m_Usage == gduNormal && e.m_UsageIndex == 0)
                key.m_HasNormal = 1;
            else if (e.m_Usage == gduColor && e.m_UsageIndex == 0)
                key.m_HasDiffuse = 1;
            else if (e.m_Usage == gduColor && e.m_UsageIndex == 1)
                key.m_HasSpecular = 1;
            else if (e.m_Usage == gduTexCoord && e.m_UsageIndex < c_GfxMaxStages)
                key.m_TexCoordSets |= uint8_t(1u << e.m_UsageIndex);
        }
    }
    else
    {
        const uint32_t fvf = m_State.m_Fvf;
        key.m_PreTransformed = (fvf & GFVF_POSITION_MASK) == GFVF_XYZRHW;
        key.m_HasNormal = (fvf & GFVF_NORMAL) != 0;
        key.m_HasDiffuse = (fvf & GFVF_DIFFUSE) != 0;
        key.m_HasSpecular = (fvf & GFVF_SPECULAR) != 0;
        const uint32_t sets = std::min<uint32_t>((fvf & GFVF_TEXCOUNT_MASK) >> GFVF_TEXCOUNT_SHIFT, c_GfxMaxStages);
        key.m_TexCoordSets = uint8_t((1u << sets) - 1);
    }
    m_PreTransformedDraw = key.m_PreTransformed != 0;
    if (!key.m_PreTransformed && rs[grsLighting])
    {
        key.m_Lighting = 1;
        uint32_t count = 0;
        for (uint32_t i = 0; i < c_GfxMaxLights; ++i)
        {
            if (m_State.m_LightEnabled[i] && m_State.m_Lights[i].m_Type == gltDirectional)
                ++count;
        }
        key.m_LightCount = uint8_t(count);
        key.m_Specular = rs[grsSpecularEnable] != 0;
        key.m_NormalizeNormals = rs[grsNormalizeNormals] != 0;
        key.m_LocalViewer = key.m_Specular && rs[grsLocalViewer] != 0;
        const bool vertexColor = rs[grsColorVertex] && key.m_HasDiffuse;
        key.m_DiffuseFromVertex = vertexColor && rs[grsDiffuseMaterialSource] == gmcsColor1;
        key.m_AmbientFromVertex = vertexColor && rs[grsAmbientMaterialSource] == gmcsColor1;
    }
    uint32_t stages = 0;
    for (; stages < c_GfxMaxStages; ++stages)
    {
        const auto& ts = m_State.m_StageStates[stages];
        if (ts[gtssColorOp] == gtoDisable)
            break;
        TGlProgramKey::TStage& st = key.m_Stages[stages];
        st.m_ColorOp = uint8_t(ts[gtssColorOp]);
        st.m_ColorArg1 = uint8_t(ts[gtssColorArg1]);
        st.m_ColorArg2 = uint8_t(ts[gtssColorArg2]);
        st.m_AlphaOp = uint8_t(ts[gtssAlphaOp]);
        st.m_AlphaArg1 = uint8_t(ts[gtssAlphaArg1]);
        st.m_AlphaArg2 = uint8_t(ts[gtssAlphaArg2]);
        st.m_ResultTemp = ts[gtssResultArg] == gtaTemp;
        st.m_TexCoordIndex = uint8_t(ts[gtssTexCoordIndex] & 7);
        const uint32_t count = ts[gtssTextureTransformFlags] & 0xff;
        st.m_TransformCount = uint8_t(std::min<uint32_t>(count, 4));
        st.m_HasTexture = m_State.m_Textures[stages] != nullptr;
    }
    key.m_StageCount = uint8_t(stages);
    if (rs[grsAlphaTestEnable] && rs[grsAlphaFunc] != gcmpAlways)
        key.m_AlphaFunc = uint8_t(rs[grsAlphaFunc]);
    return m_Programs->Get(key);
}

void CGlGfxDevice::UpdateUniforms(TGlProgram& program)
{
    const auto& rs = m_State.m_RenderStates;
    const CGfxSurface* target = m_State.m_RenderTarget;
    TTransformSource transform;
    std::memset(static_cast<void*>(&transform), 0, sizeof transform);
    transform.m_World = m_State.m_Transforms[0];
    transform.m_View = m_State.m_Transforms[1];
    transform.m_Projection = m_State.m_Transforms[2];
    transform.m_Viewport = m_State.m_Viewport;
    transform.m_DepthBias = rs[grsDepthBias];
    transform.m_TargetWidth = target ? target->GetWidth() : 1;
    transform.m_TargetHeight = target ? target->GetHeight() : 1;
    if (std::memcmp(&transform, &m_TransformSource, sizeof transform) != 0)
    {
        m_TransformSource = transform;
        ++m_TransformVersion;
        Multiply(transform.m_World.m, transform.m_View.m, m_WorldView);
        NormalMatrix(m_WorldView, m_NormalMatrix);
        const TGfxViewport& vp = transform.m_Viewport;
        const float range = std::max(vp.m_MaxZ - vp.m_MinZ, 1e-6f);
        // Half a pixel towards +x and +y on screen, in clip units of the viewport.
        m_ClipAdjust[0] = 1.0f / float(vp.m_Width);
        m_ClipAdjust[1] = 1.0f / float(vp.m_Height);
        m_ClipAdjust[2] = 2.0f * AsFloat(transform.m_DepthBias) / range;
        m_ClipAdjust[3] = 0.0f;
        // Pixel coordinates of pre-transformed vertices to normalised ones, centres moved.
        m_ScreenToClip[0] = 2.0f / float(vp.m_Width);
        m_ScreenToClip[1] = 2.0f / float(vp.m_Height);
        m_ScreenToClip[2] = float(vp.m_X) - 0.5f;
        m_ScreenToClip[3] = float(vp.m_Y) - 0.5f;
    }
    if (program.m_TransformVersion != m_TransformVersion)
    {
        program.m_TransformVersion = m_TransformVersion;
        glUniformMatrix4fv(program.m_WorldView, 1, GL_FALSE, m_WorldView);
        glUniformMatrix4fv(program.m_Projection, 1, GL_FALSE, transform.m_Projection.m);
        glUniformMatrix3fv(program.m_NormalMatrix, 1, GL_FALSE, m_NormalMatrix);
        float clip[4] = {m_ClipAdjust[0], m_ClipAdjust[1], m_ClipAdjust[2], 0.0f};
        glUniform4fv(program.m_ClipAdjust, 1, clip);
        glUniform4fv(program.m_ScreenToClip, 1, m_ScreenToClip);
    }
    if (program.m_LightDirection >= 0 || program.m_MatDiffuse >= 0)
    {
        TLightSource lights;
        std::memset(static_cast<void*>(&lights), 0, sizeof lights);  // padding too: compared bytewise
        lights.m_Lights = m_State.m_Lights;
        lights.m_Enabled = m_State.m_LightEnabled;
        lights.m_Material = m_State.m_Material;
        lights.m_Ambient = rs[grsAmbient];
        lights.m_View = m_State.m_Transforms[1];
        if (std::memcmp(&lights, &m_LightSource, sizeof lights) != 0)
        {
            m_LightSource = lights;
            ++m_LightVersion;
            float ambient[4];
            ColorOf(lights.m_Ambient, ambient);
            uint32_t n = 0;
            const float* v = lights.m_View.m;
            for (uint32_t i = 0; i < c_GfxMaxLights; ++i)
            {
                if (!lights.m_Enabled[i] || lights.m_Lights[i].m_Type != gltDirectional)
                    continue;
                const TGfxLight& light = lights.m_Lights[i];
                ambient[0] += light.m_Ambient.r;
                ambient[1] += light.m_Ambient.g;
                ambient[2] += light.m_Ambient.b;
                // Directions into view space (no translation), normalised.
                const TGfxVector& d = light.m_Direction;
                float x = d.x * v[0] + d.y * v[4] + d.z * v[8];
                float y = d.x * v[1] + d.y * v[5] + d.z * v[9];
                float z = d.x * v[2] + d.y * v[6] + d.z * v[10];
                const float length = std::sqrt(x * x + y * y + z * z);
                if (length > 0)
                {
                    x /= length;
                    y /= length;
                    z /= length;
                }
                m_LightDirections[n * 3 + 0] = x;
                m_LightDirections[n * 3 + 1] = y;
                m_LightDirections[n * 3 + 2] = z;
                std::memcpy(&m_LightDiffuse[n * 4], &light.m_Diffuse, sizeof(float) * 4);
                std::memcpy(&m_LightSpecular[n * 4], &light.m_Specular, sizeof(float) * 4);
                ++n;
            }
            m_LitCount = n;
            std::memcpy(m_AmbientLight, ambient, sizeof ambient);
        }
        if (program.m_LightVersion != m_LightVersion)
        {
            program.m_LightVersion = m_LightVersion;
            const GLsizei n = GLsizei(std::max(1u, m_LitCount));
            glUniform3fv(program.m_LightDirection, n, m_LightDirections);
            glUniform4fv(program.m_LightDiffuse, n, m_LightDiffuse);
            glUniform4fv(program.m_LightSpecular, n, m_LightSpecular);
            glUniform4fv(program.m_AmbientLight, 1, m_AmbientLight);
            const TGfxMaterial& material = m_LightSource.m_Material;
            glUniform4fv(program.m_MatDiffuse, 1, &material.m_Diffuse.r);
            glUniform4fv(program.m_MatAmbient, 1, &material.m_Ambient.r);
            glUniform4fv(program.m_MatSpecular, 1, &material.m_Specular.r);
            glUniform4fv(program.m_MatEmissive, 1, &material.m_Emissive.r);
            glUniform1f(program.m_MatPower, material.m_Power);
        }
    }
    if (m_FactorSource[0] != rs[grsTextureFactor] || m_FactorSource[1] != rs[grsAlphaRef])
    {
        m_FactorSource[0] = rs[grsTextureFactor];
        m_FactorSource[1] = rs[grsAlphaRef];
        ++m_FactorVersion;
    }
    if (program.m_FactorVersion != m_FactorVersion)
    {
        program.m_FactorVersion = m_FactorVersion;
        float factor[4];
        ColorOf(m_FactorSource[0], factor);
        glUniform4fv(program.m_TextureFactor, 1, factor);
        glUniform1f(program.m_AlphaRef, float(m_FactorSource[1] & 0xff));
    }
    bool anyTexMatrix = false;
    for (uint32_t stage = 0; stage < c_GfxMaxStages; ++stage)
        anyTexMatrix = anyTexMatrix || program.m_TexMatrix[stage] >= 0;
    if (anyTexMatrix)
    {
        if (std::memcmp(&m_TexMatrixSource[0], &m_State.m_Transforms[3], sizeof m_TexMatrixSource) != 0)
        {
            std::memcpy(&m_TexMatrixSource[0], &m_State.m_Transforms[3], sizeof m_TexMatrixSource);
            ++m_TexMatrixVersion;
        }
        if (program.m_TexMatrixVersion != m_TexMatrixVersion)
        {
            program.m_TexMatrixVersion = m_TexMatrixVersion;
            for (uint32_t stage = 0; stage < c_GfxMaxStages; ++stage)
            {
                if (program.m_TexMatrix[stage] >= 0)
                    glUniformMatrix4fv(program.m_TexMatrix[stage], 1, GL_FALSE, m_TexMatrixSource[stage].m);
            }
        }
    }
}

uint32_t CGlGfxDevice::SamplerFor(uint32_t stage)
{
    const auto& ss = m_State.m_SamplerStates[stage];
    const uint32_t anisotropy = std::clamp<uint32_t>(ss[gssMaxAnisotropy], 1, 31);
    const uint32_t packed = (ss[gssAddressU] & 7) | (ss[gssAddressV] & 7) << 3 | (ss[gssMagFilter] & 3) << 6 |
                            (ss[gssMinFilter] & 3) << 8 | (ss[gssMipFilter] & 3) << 10 | anisotropy << 12;
    const auto found = m_Samplers.find(packed);
    if (found != m_Samplers.end())
        return found->second;
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(ss[gssAddressU]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(ss[gssAddressV]));
    const bool magLinear = ss[gssMagFilter] >= gtfLinear;
    const bool minLinear = ss[gssMinFilter] >= gtfLinear;
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    if (ss[gssMipFilter] == gtfPoint)
        minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (ss[gssMipFilter] >= gtfLinear)
        minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    if (m_HasAnisotropy && (ss[gssMinFilter] == gtfAnisotropic || ss[gssMagFilter] == gtfAnisotropic))
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            float(std::min(anisotropy, m_Caps.m_MaxAnisotropy)));
    m_Samplers.emplace(packed, sampler);
    return sampler;
}

void CGlGfxDevice::BindTextures()
{
    for (uint32_t stage = 0; stage < c_GfxMaxStages; ++stage)
    {
        if (m_State.m_StageStates[stage][gtssColorOp] == gtoDisable)
            break;
        const CGfxTexture* texture = m_State.m_Textures[stage];
        if (!texture)
            continue;
        const GLuint name = NameOf(texture);
        if (m_BoundTextures[stage] != name)
        {
            glActiveTexture(GL_TEXTURE0 + stage);
            glBindTexture(GL_TEXTURE_2D, name);
            m_BoundTextures[stage] = name;
        }
        const GLuint sampler = SamplerFor(stage);
        if (m_BoundSamplers[stage] != sampler)
        {
            glBindSampler(stage, sampler);
            m_BoundSamplers[stage] = sampler;
        }
    }
}

void CGlGfxDevice::ApplyVertexInput(const TGfxDrawCall& draw, uint32_t upBuffer)
{
    std::array<TAttribute, 12> wanted{};
    auto place = [&](GLuint location, uint32_t stream, uint32_t offset, uint16_t size, uint16_t type) {
        if (location >= wanted.size())
            return;
        TAttribute& a = wanted[location];
        if (upBuffer)
        {
            a.m_Buffer = upBuffer;
            a.m_Offset = offset;
            a.m_Stride = draw.m_UpStride;
        }
        else
        {
            const TGfxDeviceState::TStream& s = m_State.m_Streams[stream];
            a.m_Buffer = NameOf(s.m_Buffer);
            a.m_Offset = s.m_Offset + offset;
            a.m_Stride = s.m_Stride;
        }
        a.m_Size = size;
        a.m_Type = type;
    };
    if (m_State.m_Declaration)
    {
        for (const TGfxVertexElement& e : m_State.m_Declaration->GetElements())
        {
            const uint16_t size = e.m_Type == gdtColor ? 4 : uint16_t(GfxDeclTypeSize(e.m_Type) / 4);
            const uint16_t type = e.m_Type == gdtColor ? 1 : 0;
            if ((e.m_Usage == gduPosition || e.m_Usage == gduPositionT) && e.m_UsageIndex == 0)
                place(glaPosition, e.m_Stream, e.m_Offset, size, type);
            else if (e.m_Usage == gduNormal && e.m_UsageIndex == 0)
                place(glaNormal, e.m_Stream, e.m_Offset, size, type);
            else if (e.m_Usage == gduColor && e.m_UsageIndex < 2)
                place(glaDiffuse + e.m_UsageIndex, e.m_Stream, e.m_Offset, size, type);
            else if (e.m_Usage == gduTexCoord && e.m_UsageIndex < c_GfxMaxStages)
                place(glaTexCoord0 + e.m_UsageIndex, e.m_Stream, e.m_Offset, size, type);
        }
    }
    else
    {
        const uint32_t fvf = m_State.m_Fvf;
        uint32_t offset = 0;
        const bool rhw = (fvf & GFVF_POSITION_MASK) == GFVF_XYZRHW;
        place(glaPosition, 0, 0, rhw ? 4 : 3, 0);
        offset += rhw ? 16 : 12;
        if (fvf & GFVF_NORMAL)
        {
            place(glaNormal, 0, offset, 3, 0);
            offset += 12;
        }
        if (fvf & GFVF_PSIZE)
            offset += 4;
        if (fvf & GFVF_DIFFUSE)
        {
            place(glaDiffuse, 0, offset, 4, 1);
            offset += 4;
        }
        if (fvf & GFVF_SPECULAR)
        {
            place(glaSpecular, 0, offset, 4, 1);
            offset += 4;
        }
        const uint32_t sets = std::min<uint32_t>((fvf & GFVF_TEXCOUNT_MASK) >> GFVF_TEXCOUNT_SHIFT, c_GfxMaxStages);
        for (uint32_t set = 0; set < sets; ++set)
        {
            place(glaTexCoord0 + set, 0, offset, 2, 0);
            offset += 8;
        }
    }
    for (GLuint location = 0; location < wanted.size(); ++location)
    {
        const TAttribute& a = wanted[location];
        if (a == m_Attributes[location])
            continue;
        if (a.m_Size == 0)
        {
            glDisableVertexAttribArray(location);
        }
        else
        {
            if (m_Attributes[location].m_Size == 0)
                glEnableVertexAttribArray(location);
            glBindBuffer(GL_ARRAY_BUFFER, a.m_Buffer);
            const void* pointer = reinterpret_cast<const void*>(uintptr_t(a.m_Offset));
            if (a.m_Type == 1)
                glVertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(a.m_Stride), pointer);
            else
                glVertexAttribPointer(location, a.m_Size, GL_FLOAT, GL_FALSE, GLsizei(a.m_Stride), pointer);
        }
        m_Attributes[location] = a;
    }
}

void CGlGfxDevice::BackendDraw(const TGfxDrawCall& draw)
{
    if (!EnsureCurrent() || !BindTargets())
        return;
    ApplyFixedStates();
    TGlProgram* program = ChooseProgram();
    if (!program)
        return;
    if (m_BoundProgram != program->m_Program)
    {
        glUseProgram(program->m_Program);
        m_BoundProgram = program->m_Program;
    }
    const TGfxViewport& vp = m_State.m_Viewport;
    glViewport(GLint(vp.m_X), GLint(vp.m_Y), GLsizei(vp.m_Width), GLsizei(vp.m_Height));
    if (m_PreTransformedDraw)
        glDepthRange(0.0, 1.0);
    else
        glDepthRange(vp.m_MinZ, vp.m_MaxZ);
    UpdateUniforms(*program);
    BindTextures();
    GLuint upBuffer = 0;
    uint32_t upFirst = 0;
    if (draw.m_UpVertices)
    {
        // Vertices from memory go into a ring written without waiting: a part of the
        // buffer is never written twice before the buffer is given new storage.
        const size_t stride = draw.m_UpStride;
        const size_t bytes = size_t(draw.m_NumVertices - 1) * stride + GfxFvfVertexSize(m_State.m_Fvf);
        size_t offset = (m_UpOffset + stride - 1) / stride * stride;
        glBindBuffer(GL_ARRAY_BUFFER, m_UpBuffer);
        if (offset + bytes > m_UpCapacity)
        {
            m_UpCapacity = std::max(m_UpCapacity, std::max<size_t>(bytes, c_UpRingBytes));
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_UpCapacity), nullptr, GL_STREAM_DRAW);
            offset = 0;
        }
        void* target = glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(bytes),
                                        GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        if (!target)
            return;
        std::memcpy(target, draw.m_UpVertices, bytes);
        glUnmapBuffer(GL_ARRAY_BUFFER);
        m_UpOffset = offset + bytes;
        upBuffer = m_UpBuffer;
        upFirst = uint32_t(offset / stride);
    }
    ApplyVertexInput(draw, upBuffer);
    const GLenum mode = PrimitiveMode(draw.m_Type);
    if (draw.m_Indexed)
    {
        const GLuint indices = NameOf(m_State.m_Indices);
        if (indices != m_BoundIndexBuffer)
        {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
            m_BoundIndexBuffer = indices;
        }
        glDrawElementsBaseVertex(mode, GLsizei(draw.m_IndexCount), GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(uintptr_t(draw.m_StartIndex) * 2), draw.m_BaseVertex);
    }
    else
    {
        glDrawArrays(mode, upBuffer ? GLint(upFirst) : GLint(draw.m_StartVertex), GLsizei(draw.m_NumVertices));
    }
}
