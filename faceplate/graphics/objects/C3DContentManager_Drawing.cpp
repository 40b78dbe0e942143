/*
 * Draws object instances at once or, between BeginDeferred and FlushDeferred, puts the blended
 * ones aside for later. DrawDefinition draws a part through a short-lived instance and comes back
 * to DrawInstance with its binding kept. The affiliation passes from owner to part through
 * m_CurrentAffiliation, so the owner has to be drawn first. A deferred record carries its own
 * textures, frame and device state, because later draws will have changed the device by the time
 * of the flush. The flush draws alpha-blended records from far to near, then additive ones,
 * gathering the sprites into one buffer.
 */
#include <algorithm>
#include <atomic>

#include "faceplate/graphics/camera/C3DCamera.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DDeferredDraws.h"
#include "faceplate/graphics/objects/C3DObject.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/graphics/textures/C3DBaseObject.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "groundwork/logger/Assert.h"
#include "platform/device/CGfxDeviceBase.h"
#include "platform/device/GfxFvf.h"

namespace
{
// Has to match the member layout of TScreenVertex, whose size is given as the stride when the
// sprite buffer is created.
constexpr uint32_t c_ScreenFvf = GFVF_XYZRHW | GFVF_DIFFUSE | GFVF_TEX1;
// Parts hold parts and units hold weapons; a model that names itself as its own part
// would otherwise draw until the stack ran out.
constexpr int32_t c_MaxPartDepth = 4;
// The depth is counted per thread, while the logged flag is shared, so the message appears once
// for all threads together.
thread_local int32_t t_PartDepth = 0;
std::atomic<bool> s_PartDepthLogged{false};

uint32_t CurrentTextureFactor(CGfxDevice& device)
{
    const CGfxDeviceBase* base = dynamic_cast<const CGfxDeviceBase*>(&device);
    // The factor can be read back only from a CGfxDeviceBase; another kind of device yields all
    // bits set.
    return base ? base->GetState().m_RenderStates[grsTextureFactor] : 0xffffffffu;
}

float SquaredDistance(const TGfxMatrix& world, const TGfxVector3& eye)
{
    // Elements 12 to 14 hold the matrix's translation. The square is enough for ordering and saves
    // a root: an object at (3,4,0) seen from the origin gives 25.
    const float dx = world.m[12] - eye.x;
    const float dy = world.m[13] - eye.y;
    const float dz = world.m[14] - eye.z;
    return dx * dx + dy * dy + dz * dz;
}
}  // namespace

C3DDeferredDraws::C3DDeferredDraws() = default;
C3DDeferredDraws::~C3DDeferredDraws() = default;

void C3DContentManager::DrawInstance(C3DObjectInstance& instance, int32_t drawType, int32_t animation, uint32_t time,
                                     bool keepBinding)
{
    if (!keepBinding)
        RefreshInstance(instance);
    C3DObjectDefinition* definition = instance.m_Definition;
    CGfxDevice* device = m_Manager ? m_Manager->GetDevice() : nullptr;
    if (!definition || !definition->m_Model || !device)
        return;
    // Draw type 0 is opaque whatever the definition says. Type 3 makes an opaque definition
    // alpha-blended but leaves an additive one additive.
    int32_t blend = drawType == 0 ? bmOpaque : definition->m_BlendMode;
    if (drawType == 3 && blend == bmOpaque)
        blend = bmAlphaBlend;
    if (animation == -1)
        animation = instance.GetAnimation();
    // Zero leaves the instance's frame alone; DrawDefinition relies on this when it is given an
    // explicit frame.
    if (time != 0)
        instance.SetAnimationTime(time);
    if (drawType != 0)
    {
        // Parts and equipment show the colours of the object they belong to.
        if (!keepBinding)
        {
            m_CurrentAffiliation = instance.m_Affiliation;
        }
        else
        {
            instance.m_Affiliation = m_CurrentAffiliation;
            // The texture depends on the affiliation, so it is chosen again after the owner's
            // value has been copied in.
            BindInstance(instance);
        }
    }
    // Read after the time is set, so the frame belongs to this draw and not to the previous one.
    const float frame = instance.GetFrame();
    C3DBaseObject* affiliationTexture = nullptr;
    if (C3DTextureObject* textureObject = definition->m_AffiliationTexture)
    {
        // Done ahead of the deferral below, because the record reads the texture factor back from
        // the device.
        if (drawType != 0 && drawType != 4)
            (void)device->SetRenderState(grsTextureFactor, GetAffiliationColour(instance.m_Affiliation));
        textureObject->Apply(frame, 1);
        affiliationTexture = textureObject->GetSelectedTexture();
    }
    if (m_DeferTransparent && drawType != 0 && blend != bmOpaque)
    {
        TDeferredDraw record;
        record.m_Frame = frame;
        record.m_DrawType = drawType;
        record.m_Texture = instance.m_Texture;
        record.m_AffiliationTexture = affiliationTexture;
        record.m_Animation = animation;
        record.m_Definition = definition;
        // A part drawn for another object lives only for this call.
        record.m_Instance = keepBinding ? nullptr : &instance;
        if (definition->m_Model->GetKind() != okSprite)
        {
            (void)device->GetTransform(gtsWorld, record.m_World);
            record.m_TextureFactor = CurrentTextureFactor(*device);
        }
        (blend == bmAlphaBlend ? m_Deferred.m_AlphaList : m_Deferred.m_AdditiveList).push_back(record);
        return;
    }
    if (drawType != 0)
    {
        m_Manager->SetBlendMode(blend);
        if (blend != bmOpaque)
            (void)device->SetRenderState(grsZWriteEnable, 0);
    }
    (void)m_Manager->SetTexture(instance.m_Texture ? instance.m_Texture->GetDeviceTexture(frame) : -1, 0);
    // Several definitions can share one model, so its animation is set again before each draw.
    definition->m_Model->SetModelAnimation(animation);
    if (definition->m_NoDepthTest)
        (void)device->SetRenderState(grsZEnable, 0);
    definition->Draw(frame, &instance, drawType);
    if (definition->m_NoDepthTest)
        (void)device->SetRenderState(grsZEnable, 1);
    // Blended surfaces do not write depth, or they would hide things behind them that are drawn
    // later. Depth writing is switched back on, not restored to an earlier value, and the depth
    // test above works the same way.
    if (drawType != 0 && blend != bmOpaque)
        (void)device->SetRenderState(grsZWriteEnable, 1);
}

void C3DContentManager::DrawDefinition(uint8_t type, uint8_t subType, uint32_t time, float frame, int32_t drawType,
                                       int32_t animation, int32_t affiliation)
{
    QV_ASSERT(affiliation >= 0 && affiliation < MAX_AFFILIATIONS, lmGraphics);
    // Depths 0 to 3 draw, so the fifth nested part is the first refused and the message gives 5.
    if (t_PartDepth >= c_MaxPartDepth)
    {
        // exchange returns the old value, so only the first caller sees false and logs.
        if (!s_PartDepthLogged.exchange(true))
            GLog(lmGraphics, lsSevere, "Type %x subtype %x is a part nested %d deep: not drawn\n", type, subType,
                 c_MaxPartDepth + 1);
        return;
    }
    ++t_PartDepth;
    C3DObjectInstance part;
    BindInstanceTo(part, type, subType);
    // -1 means the frame follows from the time. An explicit frame sets the time to zero, so that
    // DrawInstance does not overwrite it.
    if (frame == -1.0f)
    {
        part.SetFrame(0);
    }
    else
    {
        part.SetFrame(frame);
        time = 0;
    }
    DrawInstance(part, drawType, animation, time, true);
    // Pairs with the increment above; a return added between the two would leave the depth raised
    // for this thread.
    --t_PartDepth;
}

// Records hold plain pointers to instances, definitions and textures, so these must stay alive and
// must not be reloaded until FlushDeferred has run.
void C3DContentManager::BeginDeferred()
{
    m_DeferTransparent = 1;
    m_Deferred.m_AlphaList.clear();
    m_Deferred.m_AdditiveList.clear();
}

// Restores what the record captured, but leaves blend mode, lighting and depth writing to
// FlushDeferred, which sets them for a whole list.
void C3DContentManager::DrawDeferred(const TDeferredDraw& record)
{
    CGfxDevice* device = m_Manager->GetDevice();
    C3DObjectDefinition* definition = record.m_Definition;
    (void)device->SetTransform(gtsWorld, record.m_World);
    (void)device->SetRenderState(grsTextureFactor, record.m_TextureFactor);
    (void)m_Manager->SetTexture(record.m_Texture ? record.m_Texture->GetDeviceTexture(record.m_Frame) : -1, 0);
    if (record.m_AffiliationTexture)
        (void)m_Manager->SetTexture(record.m_AffiliationTexture->GetDeviceTexture(record.m_Frame), 1);
    definition->m_Model->SetModelAnimation(record.m_Animation);
    if (definition->m_NoDepthTest)
        (void)device->SetRenderState(grsZEnable, 0);
    definition->Draw(record.m_Frame, record.m_Instance, record.m_DrawType);
    if (definition->m_NoDepthTest)
        (void)device->SetRenderState(grsZEnable, 1);
}

void C3DContentManager::FlushDeferred()
{
    // Cleared first, so that a DrawInstance reached during the flush draws at once and does not
    // append to a list being walked.
    m_DeferTransparent = 0;
    CGfxDevice* device = m_Manager ? m_Manager->GetDevice() : nullptr;
    if (!device)
    {
        m_Deferred.m_AlphaList.clear();
        m_Deferred.m_AdditiveList.clear();
        return;
    }
    m_Manager->SetLighting(false);
    (void)device->SetRenderState(grsZWriteEnable, 0);
    m_Manager->SetBlendMode(bmAlphaBlend);

    std::vector<TDeferredDraw>& alpha = m_Deferred.m_AlphaList;
    const C3DCamera* camera = m_Manager->GetCamera();
    const TGfxVector3 eye = camera ? camera->GetEye() : TGfxVector3{0, 0, 0};
    // The key is negated so that an ascending sort puts the farthest first: squared distances 25
    // and 4 become -25 and -4. The stable sort keeps equal distances in the order they were drawn.
    for (TDeferredDraw& record : alpha)
        record.m_SortKey = -SquaredDistance(record.m_World, eye);
    // The farthest first, so nearer ones blend over them.
    std::stable_sort(alpha.begin(), alpha.end(),
                     [](const TDeferredDraw& a, const TDeferredDraw& b) { return a.m_SortKey < b.m_SortKey; });
    for (const TDeferredDraw& record : alpha)
        DrawDeferred(record);
    alpha.clear();

    m_Manager->SetBlendMode(bmAdd);
    std::vector<TDeferredDraw>& additive = m_Deferred.m_AdditiveList;
    std::vector<TScreenVertex>& sprites = m_Deferred.m_SpriteVertices;
    // Room for four vertices per record is an upper bound, since not every record is a sprite. The
    // array grows but does not shrink between flushes.
    if (sprites.size() < 4 * additive.size())
        sprites.resize(4 * additive.size());
    size_t spriteVertices = 0;
    C3DBaseObject* spriteTexture = nullptr;
    float spriteFrame = 0;
    for (const TDeferredDraw& record : additive)
    {
        // Other kinds are drawn straight away and the sprites after them in one batch; adding
        // colours gives the same sum in either order.
        if (record.m_Definition->m_Model->GetKind() != okSprite)
        {
            DrawDeferred(record);
            continue;
        }
        // A sprite has a place on the screen only through its instance.
        const C3DRenderData* data = record.m_Instance ? record.m_Instance->GetCurrentRenderData() : nullptr;
        // The kind check is what makes the static_cast below valid.
        if (!data || data->GetKind() != rdSpriteScreen)
            continue;
        // The first sprite's texture and frame serve the whole batch, so additive sprites in one
        // flush need to share a sheet.
        if (spriteVertices == 0)
        {
            spriteTexture = record.m_Texture;
            spriteFrame = record.m_Frame;
        }
        const auto& square = static_cast<const C3DSpriteScreenData*>(data)->m_Vertices;
        std::copy(square.begin(), square.end(), sprites.begin() + std::ptrdiff_t(spriteVertices));
        spriteVertices += 4;
    }
    additive.clear();

    if (spriteVertices > 0)
    {
        std::unique_ptr<TVertexBuffer>& buffer = m_Deferred.m_SpriteBuffer;
        // The fill grows it with the list.
        if (!buffer)
        {
            buffer = std::make_unique<TVertexBuffer>();
            m_Manager->CreateVertexBuffer(buffer.get(), TVertexBuffer::bufMutable, c_ScreenFvf, sizeof(TScreenVertex),
                                          int32_t(sprites.size()));
        }
        (void)m_Manager->SetTexture(spriteTexture ? spriteTexture->GetDeviceTexture(spriteFrame) : -1, 0);
        m_Manager->ApplyNamedSetup(9);
        m_Manager->FillVertexBuffer(buffer.get(), sprites.data(), int32_t(spriteVertices), 0);
        // Four vertices make a quad: 12 vertices draw 3.
        m_Manager->DrawQuads(buffer.get(), int32_t(spriteVertices / 4), 0);
    }
    (void)device->SetRenderState(grsZWriteEnable, 1);
    m_Manager->SetLighting(true);
}
