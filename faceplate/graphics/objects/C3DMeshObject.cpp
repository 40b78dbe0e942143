/*
 * Reads a model file into device buffers and per-animation tracks, then draws one frame of it
 * together with the definitions attached to it. Load fills one record per animation, and a later
 * draw repeats it if the stand vertices are missing. SetModelAnimation has to pick an animation
 * before Draw, which turns a frame fraction into an index, moves the world by the root track and
 * draws the mesh. The same index and world then go to the links, whose targets depend on facts
 * about the instance's element, and to the parts, which need no instance. The fact reader is one
 * static pointer shared by all meshes.
 */
#include "faceplate/graphics/objects/C3DMeshObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/graphics/C3DGraphicsServices.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/motion/CMovement.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/C3DObjectDefinition.h"
#include "faceplate/graphics/objects/C3DObjectInstance.h"
#include "faceplate/graphics/objects/C3DObjectPlacement.h"
#include "faceplate/graphics/particles/C3DParticleStore.h"
#include "platform/text/Utf16.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "groundwork/logger/Assert.h"
#include "platform/device/CGfxBuffers.h"

namespace
{
constexpr uint8_t c_RaceUnitType = 34;
constexpr uint8_t c_HeroUnitType = 35;
// These four are definition types handed to DrawDefinition as uint8_t, so each has to stay within
// 255. The two unit types above are element types tested on the instance's element.
constexpr int32_t c_WeaponType = 79;
constexpr int32_t c_ShieldType = 80;
constexpr int32_t c_BannerType = 19;
constexpr int32_t c_PartType = 18;
// Banners show for owners at most this hostile, on elements past this state.
constexpr int32_t c_BannerHostility = 31;
constexpr int32_t c_BannerState = 15;

// Null until the content manager exists; callers test the result before using it.
C3DManager* Manager()
{
    C3DContentManager* content = C3DContentManager::GetInstance();
    return content ? content->GetManager() : nullptr;
}

CGfxDevice* Device()
{
    C3DManager* manager = Manager();
    return manager ? manager->GetDevice() : nullptr;
}

// Undoes the turn of a model facing `facing`.
TGfxMatrix InverseFacingRotation(const TFacing& facing)
{
    // An unset facing gives the identity and returns before the division by its length. For a
    // facing of (0, 2) the length is 2, so c is 0 and s is 1; only the heading counts, not how
    // long the vector is.
    TGfxMatrix rotation = MatrixIdentity();
    if (!facing.IsSet())
        return rotation;
    const float length = std::hypot(facing.x, facing.y);
    const float c = facing.x / length;
    const float s = facing.y / length;
    rotation(0, 0) = c;
    rotation(0, 1) = s;
    rotation(1, 0) = -s;
    rotation(1, 1) = c;
    return rotation;
}
}  // namespace

// The default reader reports no equipment, so weapon, shield and banner links draw nothing until
// another reader is set.
C3DMeshObject::TLinkFactsReader C3DMeshObject::s_LinkFactsReader = &C3DMeshObject::ReadElementLinkFacts;

// Depends on its arguments alone, so the choice can be checked without an element or a device.
// Weapon and shield need a race unit and an index other than 255; only the weapon takes the
// definition's scaling.
std::optional<TLinkTarget> ChooseLinkTarget(int32_t linkKind, const TLinkFacts& facts,
                                            const std::array<int32_t, 5>& classSubtypes, float weaponScaling)
{
    switch (linkKind)
    {
    case LinkWeapon:
        if (!facts.m_IsRaceUnit || facts.m_WeaponIndex == 255)
            return {};
        return TLinkTarget{c_WeaponType, facts.m_WeaponIndex, weaponScaling};
    case LinkShield:
        if (!facts.m_IsRaceUnit || facts.m_ShieldIndex == 255)
            return {};
        return TLinkTarget{c_ShieldType, facts.m_ShieldIndex, 1.0f};
    case LinkBanner:
        // Every condition has to hold. Hostility 31, state 16 and banner 3 give type 19, subtype 3
        // at scale 1; state 15 or banner 0 gives nothing.
        if (!facts.m_IsHeroUnit || !facts.m_HasOwner || facts.m_OwnerHostility > c_BannerHostility ||
            facts.m_ElementState <= c_BannerState || facts.m_BannerIndex == 0)
            return {};
        return TLinkTarget{c_BannerType, facts.m_BannerIndex, 1.0f};
    case LinkClass0:
    case LinkClass1:
    case LinkClass2:
    case LinkClass3:
    case LinkClass4:
    {
        // The subtraction relies on the five class kinds having consecutive values: LinkClass2
        // reads entry 2. A negative entry, the definition's default, means nothing is attached.
        const int32_t subtype = classSubtypes[size_t(linkKind - LinkClass0)];
        if (subtype < 0)
            return {};
        return TLinkTarget{c_PartType, subtype, 1.0f};
    }
    default:  // the fire position marks where missiles start
        return {};
    }
}

// Null puts the default reader back, so DrawLinks can call the pointer without testing it.
void C3DMeshObject::SetLinkFactsReader(TLinkFactsReader reader)
{
    s_LinkFactsReader = reader ? reader : &C3DMeshObject::ReadElementLinkFacts;
}

// Without an element the default facts come back, which rule out weapon, shield and banner; class
// links still draw because they depend on the definition alone.
TLinkFacts C3DMeshObject::ReadElementLinkFacts(const C3DObjectInstance& instance)
{
    TLinkFacts facts;
    CDrawableElement* element = instance.GetElement();
    if (!element)
        return facts;
    // The weapon, shield and banner indices belong to the unit classes, which install
    // their own reader; until then a unit shows no equipment.
    facts.m_IsRaceUnit = element->IsElementOfType(c_RaceUnitType);
    facts.m_IsHeroUnit = element->IsElementOfType(c_HeroUnitType);
    facts.m_ElementState = int32_t(element->GetElementState());
    CPlayerElement* owner = dynamic_cast<CPlayerElement*>(element->GetOwnerPtr());
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    // Hostility is measured from the owner to the client's player, so both must be known;
    // otherwise the banner test fails on m_HasOwner.
    facts.m_HasOwner = owner != nullptr && client != nullptr;
    if (facts.m_HasOwner)
        facts.m_OwnerHostility = owner->GetHostilityTo(*client);
    return facts;
}

// Starts from the element's facts and adds equipment. If the element, the services or the
// equipment are unavailable, the indices keep their "none" values. The race and hero flags still
// decide in ChooseLinkTarget, so an index alone shows nothing.
TLinkFacts C3DMeshObject::ReadUnitLinkFacts(const C3DObjectInstance& instance)
{
    TLinkFacts facts = ReadElementLinkFacts(instance);
    CDrawableElement* element = instance.GetElement();
    CGraphicCore* graphics = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr;
    C3DUnitServices* units = graphics ? graphics->GetUnitServices() : nullptr;
    C3DUnitServices::TEquipment equipment;
    if (element && units && units->GetEquipment(*element, equipment))
    {
        facts.m_WeaponIndex = equipment.m_Weapon;
        facts.m_ShieldIndex = equipment.m_Shield;
        facts.m_BannerIndex = equipment.m_Banner;
    }
    return facts;
}

// Defined here rather than in the header, which only forward declares TVertexBuffer; the
// unique_ptr members need the full type to destroy it.
C3DMeshObject::C3DMeshObject() = default;

C3DMeshObject::~C3DMeshObject()
{
    ReleaseBuffers();
}

// The index buffer is reference counted and released by hand, the vertex buffers through their
// unique_ptr. Clearing the records also sets their frame counts to 0 and drops the tracks, so
// pointers from GetEmitterMatrix end here. With the stand vertices gone, the next Draw tries Load
// again.
void C3DMeshObject::ReleaseBuffers()
{
    if (m_Indices)
    {
        m_Indices->Release();
        m_Indices = nullptr;
    }
    m_TexCoords.reset();
    for (TAnimationRecord& record : m_Animations)
        record = TAnimationRecord{};
}

// Out of range numbers, including -1, and animations without frames fall back to gaStand. The
// stand record may itself be empty before a load, so callers still check track sizes against the
// frame index.
const C3DMeshObject::TAnimationRecord& C3DMeshObject::Shown(int32_t animation) const
{
    if (animation < 0 || animation >= gaNumAnimations || m_Animations[size_t(animation)].m_Frames <= 0)
        return m_Animations[gaStand];
    return m_Animations[size_t(animation)];
}

// Scales the fraction and cuts it down to a whole frame: 0.37 of 20 frames is 7.4, so frame 7. The
// clamp keeps 1.0 at frame 19 instead of 20. The inner max keeps the upper bound from falling to
// -1 for an empty record, which std::clamp does not allow.
int32_t C3DMeshObject::FrameIndex(const TAnimationRecord& record, float frame) const
{
    return std::clamp(int32_t(frame * float(record.m_Frames)), 0, std::max(0, record.m_Frames - 1));
}

int32_t C3DMeshObject::GetAnimationTime(int32_t animation) const
{
    return Shown(animation).m_Time;
}

// The result points into the record's own track, so it lasts until the buffers are released or
// loaded again. An animation of -1 means none is chosen and gives null instead of the stand
// fallback.
const TGfxMatrix* C3DMeshObject::GetEmitterMatrix(float frame, int32_t animation, int32_t slot) const
{
    QV_ASSERT_TEXT(frame >= 0 && frame < 1, "inFrame >= 0 && inFrame < 1", lmGraphics);
    if (animation == -1)
        return nullptr;
    QV_ASSERT_TEXT(animation > -1, "Animation > -1", lmGraphics);
    if (slot < 0 || slot >= MAX_EMITTER_GROUPS)
        return nullptr;
    const TAnimationRecord& record = Shown(animation);
    const TK3OEmitterTrack& track = record.m_Emitters[size_t(slot)];
    const size_t index = size_t(FrameIndex(record, frame));
    // Tracks may be shorter than the frame count, so both lists are checked before the active flag
    // is read.
    if (index >= track.m_Matrices.size() || index >= track.m_Active.size() || track.m_Active[index] == 0)
        return nullptr;
    return &track.m_Matrices[index];
}

// The first link of the asked kind decides: if its track lacks this frame the result is empty,
// without looking at later links. Returned by value because the root movement is added to a copy.
std::optional<TGfxMatrix> C3DMeshObject::GetLinkMatrix(float frame, int32_t animation, int32_t linkKind) const
{
    QV_ASSERT_TEXT(frame >= 0 && frame < 1, "inFrame >= 0 && inFrame < 1", lmGraphics);
    if (animation == -1)
        return {};
    QV_ASSERT_TEXT(animation > -1, "Animation > -1", lmGraphics);
    const TAnimationRecord& record = Shown(animation);
    const size_t index = size_t(FrameIndex(record, frame));
    for (const TK3OLink& link : record.m_Links)
    {
        if (link.m_Kind != linkKind)
            continue;
        if (index >= link.m_Matrices.size())
            return {};
        TGfxMatrix matrix = link.m_Matrices[index];
        // Elements 12 to 14 hold the translation. Only these are added from the root track; its
        // rotation is not applied here.
        if (index < record.m_RootTrack.size())
            for (int i = 12; i < 15; ++i)
                matrix.m[i] += record.m_RootTrack[index].m[i];
        return matrix;
    }
    return {};
}

// Reads the file and prepares the index buffer before touching the current state, so a refusal up
// to that point leaves the former buffers in use. After that the old records are dropped and
// rebuilt from the model, whose tracks are moved rather than copied.
bool C3DMeshObject::Load(const char* directory)
{
    const std::string path = std::string(directory ? directory : c_MediaDirectory) + "\\" + GetName();
    TK3OModel model;
    if (!ReadK3OFile(path, {m_Size, m_Rotation}, model))
        return false;
    C3DManager* manager = Manager();
    CGfxDevice* device = Device();
    if (!manager || !device)
    {
        GLog(lmGraphics, lsSevere, "K3O file %s refused: no device to hold it\n", path);
        return false;
    }
    CGfxIndexBuffer* indices = nullptr;
    const uint32_t indexBytes = uint32_t(model.m_Indices.size() * sizeof(uint16_t));
    void* locked = nullptr;
    // The tests run in order, so Lock is tried only on a buffer that was created. When Lock is
    // what failed, the buffer exists and has to be released below.
    if (device->CreateIndexBuffer(indexBytes, GUSAGE_WRITEONLY, gfIndex16, gpManaged, &indices) != grOk || !indices ||
        indices->Lock(0, 0, &locked, 0) != grOk)
    {
        if (indices)
            indices->Release();
        GLog(lmGraphics, lsSevere, "K3O file %s refused: Unable to create Index Buffer for K3O File\n", path);
        return false;
    }
    std::memcpy(locked, model.m_Indices.data(), indexBytes);
    indices->Unlock();

    // Must come after the new index buffer is filled and before m_Indices is assigned, or the old
    // reference would be lost. It also empties every record, so an animation the new file lacks
    // keeps nothing of the old one.
    ReleaseBuffers();
    m_Indices = indices;
    m_VertexCount = model.m_VertexCount;
    m_FaceCount = model.m_FaceCount;
    m_TexCoords = std::make_unique<TVertexBuffer>();
    manager->CreateVertexBuffer(m_TexCoords.get(), TVertexBuffer::bufStatic, 0, sizeof(TK3OTexCoord),
                                m_VertexCount);
    manager->FillVertexBuffer(m_TexCoords.get(), model.m_TexCoords.data(), m_VertexCount, 0);
    for (size_t a = 0; a < m_Animations.size(); ++a)
    {
        TK3OAnimation& source = model.m_Animations[a];
        TAnimationRecord& record = m_Animations[a];
        record.m_Frames = source.m_Frames;
        record.m_Time = source.m_Time;
        // An animation without vertices gets no buffer. The buffer holds all frames one after
        // another, and Draw picks a frame by offset.
        if (!source.m_Vertices.empty())
        {
            const int32_t count = int32_t(source.m_Vertices.size());
            record.m_Vertices = std::make_unique<TVertexBuffer>();
            manager->CreateVertexBuffer(record.m_Vertices.get(), TVertexBuffer::bufStatic, 0, sizeof(TK3OVertex),
                                        count);
            manager->FillVertexBuffer(record.m_Vertices.get(), source.m_Vertices.data(), count, 0);
        }
        record.m_RootTrack = std::move(source.m_RootTrack);
        record.m_Emitters = std::move(source.m_Emitters);
        record.m_Links = std::move(source.m_Links);
        record.m_Parts = std::move(source.m_Parts);
    }
    m_MeshName = model.m_Name.substr(0, c_K3ONameMax);
    m_EmitterGroupNames = std::move(model.m_EmitterGroups);
    if (C3DContentManager* content = C3DContentManager::GetInstance())
    {
        // The content lock is held across all the lookups in the particle store and the additions
        // to this model.
        CCriticalSectionLock hold(content->GetLock());
        C3DParticleStore& particles = content->GetParticles();
        for (const std::string& name : m_EmitterGroupNames)
        {
            // The file's names are UTF-8, while the particle store is searched by UTF-16 names.
            const std::u16string wide = Utf8ToUtf16(name);
            (void)particles.GetEmitterGroupByName(wide);
            (void)AddEmitterGroup(particles.FindEmitterGroup(wide));
        }
    }
    m_WalkRate = model.m_WalkRate;
    m_Animated = model.m_Animated ? 1 : 0;
    m_BaseWidth = model.m_BaseWidth;
    m_Normalisation = model.m_Normalisation;
    SetBox(model.m_BoxMin, model.m_BoxMax);
    // The result of LoadTexture is not looked at, so a texture that cannot be found does not make
    // the model fail. A file that names none leaves the present texture alone.
    if (!model.m_Texture.empty())
        LoadTexture(model.m_Texture.c_str());
    // Ends the refusal remembered by Draw, so a successful explicit Load makes the model drawable
    // again.
    m_LoadFailed = 0;
    return true;
}

// The upper bound is only asserted; a negative number or an animation without frames becomes
// gaStand. The frame count is read now, so before a load any choice becomes gaStand.
void C3DMeshObject::SetModelAnimation(int32_t animation)
{
    QV_ASSERT_TEXT(animation < gaNumAnimations, "inAnimation < gaNumAnimations", lmGraphics);
    m_Animation = animation >= 0 && m_Animations[size_t(animation)].m_Frames > 0 ? animation : gaStand;
}

void C3DMeshObject::ComputeScreenRect(C3DObjectInstance& instance, const C3DCamera& camera)
{
    PlaceInstance(instance, camera, false);
}

// Expects the device's world transform to place the model already, and leaves it changed. A null
// instance still draws the mesh and its parts, but no links.
void C3DMeshObject::Draw(float frame, C3DObjectInstance* instance, int32_t drawType)
{
    // The stand vertices serve as the sign that the model is loaded. One failed attempt sets
    // m_LoadFailed, so later draws return at once instead of opening the file each frame.
    if (!m_Animations[gaStand].m_Vertices)
    {
        if (m_LoadFailed)
            return;
        C3DContentManager* content = C3DContentManager::GetInstance();
        if (!Load(content ? content->GetMediaDirectory().c_str() : c_MediaDirectory))
        {
            m_LoadFailed = 1;
            return;
        }
    }
    QV_ASSERT_TEXT(frame >= 0 && frame < 1, "inFrame >= 0 && inFrame < 1", lmGraphics);
    QV_ASSERT_TEXT(m_Animation != -1, "m_Animation != -1", lmGraphics);
    C3DManager* manager = Manager();
    CGfxDevice* device = Device();
    if (!manager || !device)
        return;
    const TAnimationRecord& record = Shown(m_Animation);
    const int32_t frameIndex = FrameIndex(record, frame);
    const C3DObjectDefinition* definition = instance ? instance->GetBoundDefinition() : nullptr;
    const bool affiliationTexture = definition && definition->m_AffiliationTexture;
    // Types 1 and 2 have a second setup for definitions with an affiliation texture: type 1 uses
    // setup 0 or 1, type 2 uses 2 or 3. Other draw types keep the device state as it is.
    switch (drawType)
    {
    case 1: manager->ApplyNamedSetup(affiliationTexture ? 1 : 0); break;
    case 2: manager->ApplyNamedSetup(instance && affiliationTexture ? 3 : 2); break;
    case 3: manager->ApplyNamedSetup(4); break;
    case 4: manager->ApplyNamedSetup(5); break;
    default: break;
    }
    TGfxMatrix world = MatrixIdentity();
    (void)device->GetTransform(gtsWorld, world);
    // MatrixMultiply applies its left matrix first, so the root movement happens in model space
    // before the placement in the world. The normalisation goes in front of both for the mesh
    // only; links and parts receive the world without it.
    if (size_t(frameIndex) < record.m_RootTrack.size())
        world = MatrixMultiply(record.m_RootTrack[size_t(frameIndex)], world);
    (void)device->SetTransform(gtsWorld, MatrixMultiply(m_Normalisation, world));
    const TVertexBuffer* streams[2] = {record.m_Vertices.get(), m_TexCoords.get()};
    // Positions start at the chosen frame, texture coordinates at 0 because all frames share them.
    // With 300 vertices, frame 7 starts at vertex 2100. The count is widened to 32 bits before the
    // product.
    const int32_t offsets[2] = {int32_t(m_VertexCount) * frameIndex, 0};
    manager->DrawMultiStream(0, streams, offsets, m_Indices, gptTriangleList, uint32_t(m_VertexCount),
                             uint32_t(m_FaceCount));
    DrawLinks(record, frameIndex, world, instance, drawType);
    DrawParts(record, frameIndex, world, instance, drawType);
}

// Needs an instance with a bound definition, since scaling and class subtypes come from there. The
// facts are read once and serve all links of this draw.
void C3DMeshObject::DrawLinks(const TAnimationRecord& record, int32_t frameIndex, const TGfxMatrix& world,
                              C3DObjectInstance* instance, int32_t drawType)
{
    const C3DObjectDefinition* definition = instance ? instance->GetBoundDefinition() : nullptr;
    if (record.m_Links.empty() || !instance || !definition)
        return;
    C3DContentManager* content = C3DContentManager::GetInstance();
    CGfxDevice* device = Device();
    const TLinkFacts facts = s_LinkFactsReader(*instance);
    const float weaponScaling = definition->m_WeaponScaling;
    for (const TK3OLink& link : record.m_Links)
    {
        const std::optional<TLinkTarget> target = ChooseLinkTarget(link.m_Kind, facts, definition->m_LinkClassSubtypes, weaponScaling);
        // The subtype is cast to uint8_t below, where 256 would wrap to 0 and draw another
        // definition, so larger ones are skipped. So is a link whose track lacks this frame.
        if (!target || target->m_Subtype > 255 || size_t(frameIndex) >= link.m_Matrices.size())
            continue;
        // Each link starts from the world passed in, not from the device's, which the nested draw
        // may have changed.
        TGfxMatrix placed = MatrixMultiply(link.m_Matrices[size_t(frameIndex)], world);
        if (target->m_Scale != 1.0f)
            placed = MatrixMultiply(MatrixScaling(target->m_Scale, target->m_Scale, target->m_Scale), placed);
        (void)device->SetTransform(gtsWorld, placed);
        content->DrawDefinition(uint8_t(target->m_Type), uint8_t(target->m_Subtype), content->GetRenderTime(), -1.0f,
                                drawType, gaStand, 0);
    }
}

void C3DMeshObject::DrawParts(const TAnimationRecord& record, int32_t frameIndex, const TGfxMatrix& world,
                              C3DObjectInstance* instance, int32_t drawType)
{
    if (record.m_Parts.empty())
        return;
    C3DContentManager* content = C3DContentManager::GetInstance();
    CGfxDevice* device = Device();
    CMovement* movement = instance ? instance->GetCurrentMovement() : nullptr;
    for (const TK3OPart& part : record.m_Parts)
    {
        // Definitions have 256 subtypes; a file may name more.
        if (size_t(frameIndex) >= part.m_Matrices.size() || part.m_Subtype > 255)
            continue;
        // Built from right to left: the part's own matrix applies first, then for a fixed part the
        // inverse facing, then the world. Without a movement there is no facing to undo and the
        // part turns with the model.
        TGfxMatrix placed = world;
        // A fixed part keeps its own heading whatever way the model faces.
        if (part.m_RotationMode == 1 && movement)
            placed = MatrixMultiply(InverseFacingRotation(movement->GetFacingDirection()), placed);
        placed = MatrixMultiply(part.m_Matrices[size_t(frameIndex)], placed);
        (void)device->SetTransform(gtsWorld, placed);
        content->DrawDefinition(uint8_t(c_PartType), uint8_t(part.m_Subtype), content->GetRenderTime(), -1.0f,
                                drawType, gaStand, 0);
    }
}
