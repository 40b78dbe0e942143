/*
 * Computes the whole scene on the CPU as vertices, indices, texels and matrices, then copies it
 * into device resources and draws it frame by frame. MakeReferenceGeometry produces the plain data
 * without touching a device; Create uploads it and keeps a pointer to it, since DrawFrame still
 * reads matrices, counts and window vertices from there. The geometry must therefore outlive the
 * drawing, and the device must live until Release has run. Within a frame the passes depend on
 * their order, because later ones reuse render and texture stage states left by earlier ones.
 */
#include "platform/device/tests/ReferenceScene.h"

#include <cmath>
#include <cstring>

#include "platform/device/CGfxBuffers.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/device/CGfxTexture.h"

namespace
{
// The grid has 129 x 129 = 16641 vertices, which 16-bit indices can address. Above 255 cells a
// side the vertex numbers would pass 65535 and wrap in the uint16_t casts.
constexpr uint32_t c_TerrainCells = 128;
constexpr uint32_t c_ModelRings = 10;  // 10 x 15 cells of two triangles: 300
constexpr uint32_t c_ModelSegments = 15;

// Being a function and not a table, the height can be sampled between and beyond the grid points.
// The normals need that, and so does setting models down at any position. Results stay within -2
// to 2.
float TerrainHeight(float x, float z)
{
    return 2.0f * std::sin(x * 0.15f) * std::cos(z * 0.11f);
}

std::vector<uint32_t> Checker(uint32_t size, uint32_t cell, uint32_t a, uint32_t b, bool fadeAlpha = false)
{
    std::vector<uint32_t> texels(size_t(size) * size);
    for (uint32_t y = 0; y < size; ++y)
    {
        for (uint32_t x = 0; x < size; ++x)
        {
            // The parity of the cell column plus the cell row picks the colour, so the top-left
            // cell is b. With cells of 8, texel (8, 0) gives 1 + 0 and takes a, while (8, 8) gives
            // 2 and takes b again.
            uint32_t c = ((x / cell + y / cell) & 1) ? a : b;
            if (fadeAlpha)
            {
                // Distance is measured from the texel's centre to the texture's centre, in texture
                // widths. Alpha falls from nearly 1 in the middle to 0 at half a width; at size
                // 32, texel (15, 15) gets 243. The corners would come out negative, and the clamp
                // keeps them at 0 before the conversion to unsigned.
                const float dx = (float(x) + 0.5f) / float(size) - 0.5f;
                const float dy = (float(y) + 0.5f) / float(size) - 0.5f;
                const float alpha = std::max(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
                c = (c & 0x00ffffff) | uint32_t(alpha * 255.0f) << 24;
            }
            texels[size_t(y) * size + x] = c;
        }
    }
    return texels;
}

// Expects size * size words in texels and creates a single mip level. The caller owns the returned
// texture; null means it could not be created.
CGfxTexture* Upload(CGfxDevice& device, uint32_t size, const std::vector<uint32_t>& texels)
{
    CGfxTexture* texture = nullptr;
    if (device.CreateTexture(size, size, 1, 0, gfA8R8G8B8, gpManaged, &texture) != grOk)
        return nullptr;
    TGfxLockedRect locked;
    if (texture->LockRect(0, locked, nullptr, 0) == grOk)
    {
        std::memcpy(locked.m_Bits, texels.data(), texels.size() * 4);  // A8R8G8B8 words are B, G, R, A
        texture->UnlockRect(0);
    }
    return texture;
}

// T must match the layout that fvf describes. Usage 0 gives a managed buffer; any other usage,
// such as the dynamic one of the particles, goes to the default pool. When locking fails the
// buffer stays in out, so the owner still has to release it.
template <class T>
bool Fill(CGfxDevice& device, const std::vector<T>& data, uint32_t fvf, uint32_t usage, CGfxVertexBuffer** out)
{
    const uint32_t size = uint32_t(data.size() * sizeof(T));
    if (device.CreateVertexBuffer(size, usage | GUSAGE_WRITEONLY, fvf, usage ? gpDefault : gpManaged, out) != grOk)
        return false;
    void* bytes = nullptr;
    if ((*out)->Lock(0, 0, &bytes, 0) != grOk)
        return false;
    std::memcpy(bytes, data.data(), size);
    return (*out)->Unlock() == grOk;
}

bool FillIndices(CGfxDevice& device, const std::vector<uint16_t>& data, CGfxIndexBuffer** out)
{
    const uint32_t size = uint32_t(data.size() * 2);
    if (device.CreateIndexBuffer(size, GUSAGE_WRITEONLY, gfIndex16, gpManaged, out) != grOk)
        return false;
    void* bytes = nullptr;
    if ((*out)->Lock(0, 0, &bytes, 0) != grOk)
        return false;
    std::memcpy(bytes, data.data(), size);
    return (*out)->Unlock() == grOk;
}

// Takes the pointer by reference and nulls it, so releasing the same member again does nothing.
template <class T>
void ReleaseOne(T*& resource)
{
    if (resource)
        resource->Release();
    resource = nullptr;
}
}  // namespace

TReferenceGeometry MakeReferenceGeometry(uint32_t models)
{
    TReferenceGeometry g;
    const uint32_t side = c_TerrainCells + 1;
    for (uint32_t z = 0; z < side; ++z)
    {
        for (uint32_t x = 0; x < side; ++x)
        {
            const float fx = float(x);
            const float fz = float(z);
            // The two samples lie one unit apart, so their difference is already the slope and
            // needs no division. A surface with slopes dx and dz has the upward normal (-dx, 1,
            // -dz) before normalizing.
            const float dx = TerrainHeight(fx + 0.5f, fz) - TerrainHeight(fx - 0.5f, fz);
            const float dz = TerrainHeight(fx, fz + 0.5f) - TerrainHeight(fx, fz - 0.5f);
            TGfxVector3 normal = Vec3Normalize({-dx, 1.0f, -dz});
            // Texture coordinates advance by 1 every 8 cells, so they run from 0 to 16 across the
            // terrain.
            g.m_Terrain.push_back({fx, TerrainHeight(fx, fz), fz, normal.x, normal.y, normal.z, fx / 8.0f, fz / 8.0f});
        }
    }
    for (uint32_t z = 0; z < c_TerrainCells; ++z)
    {
        for (uint32_t x = 0; x < c_TerrainCells; ++x)
        {
            // a and b are neighbours along x, c and d the same pair one row further in z. The
            // first cell has a = 0, b = 1, c = 129, d = 130 and gives the triangles 0, 129, 1 and
            // 1, 129, 130.
            const uint16_t a = uint16_t(z * side + x);
            const uint16_t b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + side);
            const uint16_t d = uint16_t(c + 1);
            // Clockwise seen from above, as the renderer's terrain.
            g.m_TerrainIndices.insert(g.m_TerrainIndices.end(), {a, c, b, b, c, d});
        }
    }
    // A dome of 300 triangles.
    for (uint32_t ring = 0; ring <= c_ModelRings; ++ring)
    {
        // Ring 0 is the top of the dome and the last ring its rim, a quarter turn down at height
        // 0. All vertices of ring 0 share one position, so one triangle of each cell in the first
        // row has no area, yet it still counts among the 300.
        const float polar = float(ring) / float(c_ModelRings) * 1.5707963f;
        for (uint32_t segment = 0; segment <= c_ModelSegments; ++segment)
        {
            // The last segment repeats the position of the first with u = 1 instead of 0. Without
            // that extra column the final cell would run its texture backwards from 14/15 to 0.
            const float azimuth = float(segment) / float(c_ModelSegments) * 6.2831853f;
            const float nx = std::sin(polar) * std::cos(azimuth);
            const float ny = std::cos(polar);
            const float nz = std::sin(polar) * std::sin(azimuth);
            g.m_Model.push_back({nx * 1.2f, ny * 2.0f, nz * 1.2f, nx, ny, nz, float(segment) / c_ModelSegments,
                                 float(ring) / c_ModelRings});
        }
    }
    for (uint32_t ring = 0; ring < c_ModelRings; ++ring)
    {
        for (uint32_t segment = 0; segment < c_ModelSegments; ++segment)
        {
            // Each ring holds 16 vertices because of the repeated seam column. The first cell is a
            // = 0, b = 1, c = 16, d = 17; the order a, b, c and b, d, c is clockwise seen from
            // outside, so the cull mode of DrawFrame keeps the outer side.
            const uint16_t a = uint16_t(ring * (c_ModelSegments + 1) + segment);
            const uint16_t b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + c_ModelSegments + 1);
            const uint16_t d = uint16_t(c + 1);
            g.m_ModelIndices.insert(g.m_ModelIndices.end(), {a, b, c, b, d, c});
        }
    }
    // The smallest square grid that holds all models: 10 models give 4 per row, 28 units apart, so
    // model 5 stands at x = 36, z = 36. With no models perRow is 0, but the loop that divides by
    // it never runs.
    const uint32_t perRow = uint32_t(std::ceil(std::sqrt(float(models))));
    for (uint32_t i = 0; i < models; ++i)
    {
        const float x = 8.0f + float(i % perRow) * (112.0f / float(perRow));
        const float z = 8.0f + float(i / perRow) * (112.0f / float(perRow));
        // Each model is turned 0.37 radians further than the one before and set at the terrain
        // height under its origin, which is the centre of the dome's rim.
        TGfxMatrix world = MatrixMultiply(MatrixRotationY(float(i) * 0.37f), MatrixTranslation(x, TerrainHeight(x, z), z));
        g.m_ModelWorlds.push_back(world);
    }
    // Indices for separate quads, so that all particles fit in one draw: quad 1 uses 4, 5, 6 and
    // 5, 7, 6. They depend only on the vertex order of BuildParticles and stay fixed while the
    // vertices change.
    for (uint32_t quad = 0; quad < TReferenceGeometry::c_Particles; ++quad)
    {
        const uint16_t base = uint16_t(quad * 4);
        g.m_QuadIndices.insert(g.m_QuadIndices.end(), {base, uint16_t(base + 1), uint16_t(base + 2),
                                                       uint16_t(base + 1), uint16_t(base + 3), uint16_t(base + 2)});
    }
    // Six windows to a row and five rows. The last one, number 29, spans 845 to 995 across and 600
    // to 720 down, which still lies inside the 1024 x 768 target.
    for (uint32_t window = 0; window < TReferenceGeometry::c_Windows; ++window)
    {
        const float left = float(20 + (window % 6) * 165);
        const float top = float(20 + (window / 6) * 145);
        const float right = left + 150.0f;
        const float bottom = top + 120.0f;
        const uint32_t color = 0xC0FFFFFF;
        // The half pixel shift suits rasterizing with pixel centres on whole coordinates: a left
        // edge of 20 becomes 19.5, and the quad covers pixels 20 to 169 with texels lined up
        // evenly.
        g.m_Windows.push_back({left - 0.5f, top - 0.5f, 0.0f, 1.0f, color, 0, 0});
        g.m_Windows.push_back({right - 0.5f, top - 0.5f, 0.0f, 1.0f, color, 1, 0});
        g.m_Windows.push_back({left - 0.5f, bottom - 0.5f, 0.0f, 1.0f, color, 0, 1});
        g.m_Windows.push_back({right - 0.5f, bottom - 0.5f, 0.0f, 1.0f, color, 1, 1});
    }
    g.m_TerrainTexture = Checker(256, 16, 0xff4a7a2a, 0xff5d8f34);
    g.m_ModelTextures[0] = Checker(64, 8, 0xffffffff, 0xffc08040);
    g.m_ModelTextures[1] = Checker(64, 16, 0xffffffff, 0xffe0e0ff);
    g.m_ModelTextures[2] = Checker(64, 4, 0xffffffff, 0xfff0f0f0);
    g.m_ModelTextures[3] = Checker(64, 32, 0xffffffff, 0xffffe0e0);
    // Both colours are equal, so no pattern shows and only the fading alpha shapes the particle.
    g.m_ParticleTexture = Checker(32, 32, 0xffffd080, 0xffffd080, true);
    g.m_WindowTexture = Checker(64, 4, 0xff303850, 0xff404868);
    g.m_View = MatrixLookAtLH({64.0f, 45.0f, -20.0f}, {64.0f, 0.0f, 60.0f}, {0.0f, 1.0f, 0.0f});
    g.m_Projection = MatrixPerspectiveFovLH(0.9f, float(TReferenceGeometry::c_Width) / float(TReferenceGeometry::c_Height),
                                            1.0f, 400.0f);
    g.m_LightDirection = Vec3Normalize({0.4f, -1.0f, 0.6f});
    return g;
}

// The result depends on the frame number alone, so the same frame always gives the same picture.
// The particles stand in a 20 by 10 grid; each sways in x and climbs from height 4 towards 10,
// then drops back, a cycle of about 120 frames. The 0.618 per particle spreads them over that
// cycle.
void TReferenceGeometry::BuildParticles(uint32_t frame, std::vector<TParticleVertex>& out) const
{
    out.resize(size_t(c_Particles) * 4);
    for (uint32_t i = 0; i < c_Particles; ++i)
    {
        const float t = float(frame) * 0.05f + float(i) * 0.618f;
        const float x = 40.0f + float(i % 20) * 2.5f + std::sin(t) * 0.5f;
        const float y = 4.0f + std::fmod(t, 6.0f);
        const float z = 30.0f + float(i / 20) * 2.5f;
        const float s = 0.8f;
        const uint32_t color = 0x80ffffff;
        TParticleVertex* v = &out[size_t(i) * 4];
        v[0] = {x - s, y + s, z, color, 0, 0};
        v[1] = {x + s, y + s, z, color, 1, 0};
        v[2] = {x - s, y - s, z, color, 0, 1};
        v[3] = {x + s, y - s, z, color, 1, 1};
    }
}

// Counts what one DrawFrame submits, with the model's triangles taken once per world matrix. For
// 10 models that is 32768 + 3000 + 400 + 60 = 36228.
uint32_t TReferenceGeometry::GetTriangleCount() const
{
    return uint32_t(m_TerrainIndices.size() / 3 + m_ModelWorlds.size() * (m_ModelIndices.size() / 3) + c_Particles * 2 +
                    c_Windows * 2);
}

CDeviceReferenceScene::~CDeviceReferenceScene()
{
    Release();
}

// The device is stored first so that Release can free whatever was made before a failure. Call
// Release before creating again, since the resource pointers are simply overwritten.
bool CDeviceReferenceScene::Create(CGfxDevice& device, const TReferenceGeometry& geometry)
{
    m_Device = &device;
    m_Geometry = &geometry;
    CGfxDeviceLock hold(device);
    const uint32_t sceneFvf = GFVF_XYZ | GFVF_NORMAL | GFVF_TEX1;
    bool ok = Fill(device, geometry.m_Terrain, sceneFvf, 0, &m_TerrainVertices) &&
              FillIndices(device, geometry.m_TerrainIndices, &m_TerrainIndices) &&
              Fill(device, geometry.m_Model, sceneFvf, 0, &m_ModelVertices) &&
              FillIndices(device, geometry.m_ModelIndices, &m_ModelIndices) &&
              FillIndices(device, geometry.m_QuadIndices, &m_QuadIndices);
    // Frame 0 also fixes the size of the dynamic buffer: 800 vertices, the same number DrawFrame
    // writes into it each time.
    geometry.BuildParticles(0, m_Particles);
    ok = ok && Fill(device, m_Particles, GFVF_XYZ | GFVF_DIFFUSE | GFVF_TEX1, GUSAGE_DYNAMIC, &m_ParticleVertices);
    m_TerrainTexture = Upload(device, 256, geometry.m_TerrainTexture);
    for (uint32_t i = 0; i < 4; ++i)
        m_ModelTextures[i] = Upload(device, 64, geometry.m_ModelTextures[i]);
    m_ParticleTexture = Upload(device, 32, geometry.m_ParticleTexture);
    m_WindowTexture = Upload(device, 64, geometry.m_WindowTexture);
    return ok && m_TerrainTexture && m_ModelTextures[3] && m_ParticleTexture && m_WindowTexture;
}

// Returns at once when there is no device, so calling it by hand and again through the destructor
// is fine. Textures, stream and indices are unbound first, so the device no longer has them set
// when the scene drops its references.
void CDeviceReferenceScene::Release()
{
    if (!m_Device)
        return;
    CGfxDeviceLock hold(*m_Device);
    for (uint32_t stage = 0; stage < 4; ++stage)
        m_Device->SetTexture(stage, nullptr);
    m_Device->SetStreamSource(0, nullptr, 0, 0);
    m_Device->SetIndices(nullptr);
    ReleaseOne(m_TerrainVertices);
    ReleaseOne(m_TerrainIndices);
    ReleaseOne(m_ModelVertices);
    ReleaseOne(m_ModelIndices);
    ReleaseOne(m_ParticleVertices);
    ReleaseOne(m_QuadIndices);
    ReleaseOne(m_TerrainTexture);
    for (CGfxTexture*& texture : m_ModelTextures)
        ReleaseOne(texture);
    ReleaseOne(m_ParticleTexture);
    ReleaseOne(m_WindowTexture);
    m_Device = nullptr;
}

// Needs a Create that succeeded. The device lock is held from Clear to Present, so the state
// changes and draws of a frame stay together.
void CDeviceReferenceScene::DrawFrame(uint32_t frame)
{
    CGfxDevice& d = *m_Device;
    const TReferenceGeometry& g = *m_Geometry;
    CGfxDeviceLock hold(d);
    d.Clear(GCLEAR_TARGET | GCLEAR_ZBUFFER, 0xff6080a0, 1.0f, 0);
    d.BeginScene();
    d.SetTransform(gtsView, g.m_View);
    d.SetTransform(gtsProjection, g.m_Projection);
    // Set anew every frame because the particle and window passes of the previous one left depth,
    // lighting and culling off and blending on.
    d.SetRenderState(grsZEnable, 1);
    d.SetRenderState(grsZWriteEnable, 1);
    d.SetRenderState(grsCullMode, gcCcw);
    d.SetRenderState(grsLighting, 1);
    d.SetRenderState(grsAmbient, g.m_Ambient);
    d.SetRenderState(grsAlphaBlendEnable, 0);
    TGfxLight light;
    light.m_Type = gltDirectional;
    light.m_Diffuse = {0.8f, 0.8f, 0.75f, 1.0f};
    light.m_Direction = {g.m_LightDirection.x, g.m_LightDirection.y, g.m_LightDirection.z};
    d.SetLight(0, light);
    d.LightEnable(0, true);
    TGfxMaterial material;
    material.m_Diffuse = {1, 1, 1, 1};
    material.m_Ambient = {1, 1, 1, 1};
    d.SetMaterial(material);
    for (uint32_t stage = 0; stage < 4; ++stage)
    {
        d.SetSamplerState(stage, gssMagFilter, gtfLinear);
        d.SetSamplerState(stage, gssMinFilter, gtfLinear);
    }

    // Terrain: diffuse light times its texture.
    d.SetFVF(GFVF_XYZ | GFVF_NORMAL | GFVF_TEX1);
    d.SetTransform(gtsWorld, MatrixIdentity());
    d.SetTexture(0, m_TerrainTexture);
    d.SetTextureStageState(0, gtssColorOp, gtoModulate);
    d.SetTextureStageState(0, gtssColorArg1, gtaTexture);
    d.SetTextureStageState(0, gtssColorArg2, gtaDiffuse);
    // Ends the stage chain after the first texture. Alpha needs no setup here, as blending is off.
    d.SetTextureStageState(1, gtssColorOp, gtoDisable);
    d.SetStreamSource(0, m_TerrainVertices, 0, sizeof(TSceneVertex));
    d.SetIndices(m_TerrainIndices);
    d.DrawIndexedPrimitive(gptTriangleList, 0, 0, uint32_t(g.m_Terrain.size()), 0,
                           uint32_t(g.m_TerrainIndices.size() / 3));

    // Models: four textures modulated over the lit colour, each model its own matrix.
    for (uint32_t stage = 0; stage < 4; ++stage)
    {
        d.SetTexture(stage, m_ModelTextures[stage]);
        d.SetTextureStageState(stage, gtssColorOp, gtoModulate);
        d.SetTextureStageState(stage, gtssColorArg1, gtaTexture);
        // The first stage multiplies its texture by the lit vertex colour, and each later stage
        // multiplies its own by the result so far.
        d.SetTextureStageState(stage, gtssColorArg2, stage == 0 ? gtaDiffuse : gtaCurrent);
        d.SetTextureStageState(stage, gtssAlphaOp, gtoSelectArg1);
        d.SetTextureStageState(stage, gtssAlphaArg1, gtaTexture);
        // The vertices carry a single coordinate set, so all four stages must read set 0.
        d.SetTextureStageState(stage, gtssTexCoordIndex, 0);
    }
    d.SetTextureStageState(4, gtssColorOp, gtoDisable);
    d.SetStreamSource(0, m_ModelVertices, 0, sizeof(TSceneVertex));
    d.SetIndices(m_ModelIndices);
    const uint32_t modelVertices = uint32_t(g.m_Model.size());
    const uint32_t modelTriangles = uint32_t(g.m_ModelIndices.size() / 3);
    for (const TGfxMatrix& world : g.m_ModelWorlds)
    {
        d.SetTransform(gtsWorld, world);
        d.DrawIndexedPrimitive(gptTriangleList, 0, 0, modelVertices, 0, modelTriangles);
    }
    // Puts back the coordinate sets and cuts the chain to one stage again. Stage 0 keeps its
    // colour setup of texture times diffuse, which the particles and windows rely on.
    for (uint32_t stage = 1; stage < 4; ++stage)
    {
        d.SetTexture(stage, nullptr);
        d.SetTextureStageState(stage, gtssTexCoordIndex, stage);
    }
    d.SetTextureStageState(1, gtssColorOp, gtoDisable);

    // Particles: rebuilt into the dynamic buffer, blended, no depth writes.
    g.BuildParticles(frame, m_Particles);
    void* bytes = nullptr;
    // Discard lets the buffer's old contents go, which suits a full rewrite and avoids waiting for
    // draws that still use them.
    if (m_ParticleVertices->Lock(0, 0, &bytes, GLOCK_DISCARD) == grOk)
    {
        std::memcpy(bytes, m_Particles.data(), m_Particles.size() * sizeof(TParticleVertex));
        m_ParticleVertices->Unlock();
    }
    // Particle vertices have a colour but no normal, so lighting must be off for that colour to
    // count. Depth testing stays on, so terrain and models still hide particles, while without
    // depth writes the particles do not cut each other off.
    d.SetRenderState(grsLighting, 0);
    d.SetRenderState(grsZWriteEnable, 0);
    d.SetRenderState(grsCullMode, gcNone);
    d.SetRenderState(grsAlphaBlendEnable, 1);
    d.SetRenderState(grsSrcBlend, gbSrcAlpha);
    d.SetRenderState(grsDestBlend, gbInvSrcAlpha);
    d.SetFVF(GFVF_XYZ | GFVF_DIFFUSE | GFVF_TEX1);
    d.SetTransform(gtsWorld, MatrixIdentity());
    d.SetTexture(0, m_ParticleTexture);
    // Multiplies the fade of the texture by the vertex alpha of 0x80, so even the middle of a
    // particle is only about half opaque.
    d.SetTextureStageState(0, gtssAlphaOp, gtoModulate);
    d.SetTextureStageState(0, gtssAlphaArg1, gtaTexture);
    d.SetTextureStageState(0, gtssAlphaArg2, gtaDiffuse);
    d.SetStreamSource(0, m_ParticleVertices, 0, sizeof(TParticleVertex));
    d.SetIndices(m_QuadIndices);
    d.DrawIndexedPrimitive(gptTriangleList, 0, 0, TReferenceGeometry::c_Particles * 4, 0,
                           TReferenceGeometry::c_Particles * 2);

    // Windows: pre-transformed quads over everything.
    d.SetRenderState(grsZEnable, 0);
    // Blending and the alpha setup carry over from the particles: an opaque texel times the vertex
    // alpha 0xC0 leaves a window about 75 percent opaque. The positions are already in pixels, so
    // the matrices do not apply.
    d.SetFVF(GFVF_XYZRHW | GFVF_DIFFUSE | GFVF_TEX1);
    d.SetTexture(0, m_WindowTexture);
    for (uint32_t window = 0; window < TReferenceGeometry::c_Windows; ++window)
        d.DrawPrimitiveUP(gptTriangleStrip, 2, &g.m_Windows[size_t(window) * 4], sizeof(TWindowVertex));
    d.SetTexture(0, nullptr);
    d.EndScene();
    d.Present();
}
