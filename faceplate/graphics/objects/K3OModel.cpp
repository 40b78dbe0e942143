/*
 * Reads a K3O model from memory into a TK3OModel and works out the transform to the size and
 * rotation asked for. After a checked header come tagged sections: the animation table says which
 * animations follow and with how many frames, and each mesh or track after it holds data for those
 * animations in table order. The mesh yields the transform into normalised space, and tracks
 * already read are carried over into it. A fault in the data is logged where it is found and ends
 * the read.
 */
#include "faceplate/graphics/objects/K3OModel.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include "groundwork/logger/CLogger.h"
#include "groundwork/logger/LogTypes.h"
#include "platform/bytes/CByteReader.h"
#include "platform/files/CPathResolver.h"

namespace
{
constexpr uint32_t c_Magic = 0x4B334F20;  // "K3O "
constexpr uint32_t c_VersionTag = 0x56455220;
constexpr uint32_t c_TagAnim = 0x414E494D;
constexpr uint32_t c_TagObject = 0x4F424A20;
constexpr uint32_t c_TagBaseWidth = 0x5449424F;
constexpr uint32_t c_TagEnd = 0x454F4620;
constexpr size_t c_VersionTextMax = 12;
constexpr size_t c_MatrixBytes = 64;
constexpr int16_t c_LongestTime = 940;

// In the order of TLinkKind, since the index found becomes the link's kind. A name needs only to
// contain the word, and the first match wins.
const char* const c_LinkNames[LinkNumKinds] = {"weapon", "shield", "banner", "firepos", "class0",
                                               "class1", "class2", "class3", "class4"};

// One entry of the animation table, kept in file order. Meshes and tracks carry no animation
// numbers or frame counts of their own, so these records are what divides up their data.
struct TAnimRecord
{
    int m_Number;
    int16_t m_Frames;
};

// Walks the image once from front to back. The section readers and ReadMatrices log their own
// fault before returning false; ReadFloat, ReadFloats and ReadMatrix stay silent, so their callers
// must report the cut.
class CK3OReader
{
public:
    CK3OReader(const uint8_t* data, size_t size, std::string_view fileName, const TK3OLoadSettings& settings,
               TK3OModel& model)
        : m_In(data, size), m_FileName(fileName), m_Settings(settings), m_Model(model)
    {
    }

    bool Read();

private:
    bool Refuse(const std::string& fault)
    {
        GLog(lmGraphics, lsSevere, "K3O file %s refused: %s\n", std::string(m_FileName), fault);
        return false;
    }
    bool Cut(const char* what) { return Refuse(std::string("the file ends inside ") + what); }
    // A block of `count` items of `itemBytes` must fit in what is left before it is read.
    bool Fits(size_t count, size_t itemBytes) const { return count <= m_In.GetRemaining() / itemBytes; }

    bool ReadFloat(float& value)
    {
        uint32_t bits;
        if (!m_In.ReadU32(bits))
            return false;
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    bool ReadFloats(float* out, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (!ReadFloat(out[i]))
                return false;
        return true;
    }
    bool ReadMatrix(TGfxMatrix& matrix) { return ReadFloats(matrix.m, 16); }

    bool ReadHeader();
    bool ReadAnimations();
    bool ReadObject();
    bool ReadMesh(const std::string& name);
    bool ReadTrack(int type, const std::string& name);
    bool ReadMatrices(std::vector<TGfxMatrix>& matrices, std::vector<uint8_t>* active, int16_t frames);
    void ConjugateEarlierTracks();
    void Finish();

    CByteReader m_In;
    std::string_view m_FileName;
    const TK3OLoadSettings& m_Settings;
    TK3OModel& m_Model;
    std::vector<TAnimRecord> m_Records;
    bool m_HaveAnimations = false;
    bool m_FirstLayout = false;
};

// Takes sections as they come until the end tag and ignores bytes after it. Order still matters: a
// track ahead of the animation table finds no records and reads no frames, and a mesh there is
// refused because gaStand has no time yet.
bool CK3OReader::Read()
{
    if (!ReadHeader())
        return false;
    for (;;)
    {
        uint32_t tag;
        if (!m_In.ReadU32(tag))
            return Refuse("no EOF section");
        if (tag == c_TagEnd)
            break;
        bool ok;
        switch (tag)
        {
        case c_TagAnim:
            ok = ReadAnimations();
            break;
        case c_TagObject:
            ok = ReadObject();
            break;
        case c_TagBaseWidth:
            // The width is used while the mesh is read, so this section has an effect only ahead
            // of it.
            ok = ReadFloat(m_Model.m_BaseWidth) || Cut("the OBIT section");
            break;
        default:
            return Refuse(StrPrintf("unknown section tag 0x%08x at byte %zu", tag, m_In.GetPosition() - 4));
        }
        if (!ok)
            return false;
    }
    if (!m_Model.m_HasMesh)
        return Refuse("no mesh object");
    Finish();
    return true;
}

bool CK3OReader::ReadHeader()
{
    uint32_t magic = 0;
    if (!m_In.ReadU32(magic) || magic != c_Magic)
        return Refuse("not a K3O file (obsolete file format)");
    uint32_t tag;
    if (!m_In.ReadU32(tag))
        return Cut("the header");
    if (tag != c_VersionTag)
        return Refuse("no version tag");
    uint8_t length;
    if (!m_In.ReadU8(length))
        return Cut("the header");
    if (length > c_VersionTextMax)
        return Refuse(StrPrintf("a version text of %d bytes", int(length)));
    char text[c_VersionTextMax];
    if (!m_In.ReadBytes(text, length))
        return Cut("the version text");
    float version = 0;
    // The text has no terminator, so from_chars is given its end. It rounds "0.04" to the same
    // float as the literal 0.04f, which is why an exact comparison works; an empty text fails to
    // parse and is refused.
    const auto parsed = std::from_chars(text, text + length, version);
    const bool known = parsed.ec == std::errc() && (version == 0.03f || version == 0.04f);
    if (!known)
        return Refuse("unknown object version \"" + std::string(text, length) + "\"");
    m_Model.m_Version = version;
    m_FirstLayout = version < 0.04f;
    return true;
}

bool CK3OReader::ReadAnimations()
{
    // A second table would not match the frame counts of what was read under the first.
    if (m_HaveAnimations)
        return Refuse("a second ANIM section");
    m_HaveAnimations = true;
    int16_t count;
    if (!m_In.ReadI16(count))
        return Cut("the ANIM section");
    if (count < 0 || count > gaNumAnimations)
        return Refuse(StrPrintf("%d animations (at most %d)", int(count), int(gaNumAnimations)));
    for (int16_t i = 0; i < count; ++i)
    {
        int16_t number, frames, time;
        if (!m_In.ReadI16(number) || !m_In.ReadI16(frames) || !m_In.ReadI16(time))
            return Cut("the ANIM section");
        if (number < 0 || number >= gaNumAnimations)
            return Refuse(StrPrintf("animation number %d", int(number)));
        if (frames < 0 || time < 0)
            return Refuse(StrPrintf("animation %d with %d frames of %d ms", int(number), int(frames), int(time)));
        // Numbers index m_Animations, so a repeat would overwrite the first entry while both
        // records still claimed data from the file.
        for (const TAnimRecord& record : m_Records)
            if (record.m_Number == number)
                return Refuse(StrPrintf("animation %d listed twice", int(number)));
        if (time > 1000)
            GLog(lmGraphics, lsMinor, "Animation %d of object %s is of length %d\n", int(number),
                 std::string(m_FileName), int(time));
        // Only gaDie may run longer than 940 ms. A gaWalk of 1200 is logged with that length and
        // stored as 940; one of 960 is shortened without a message.
        if (time > c_LongestTime && number != gaDie)
            time = c_LongestTime;
        m_Records.push_back({number, frames});
        m_Model.m_Animations[number].m_Frames = frames;
        m_Model.m_Animations[number].m_Time = time;
    }
    return true;
}

bool CK3OReader::ReadObject()
{
    uint8_t type;
    int16_t length;
    if (!m_In.ReadU8(type) || !m_In.ReadI16(length))
        return Cut("an OBJ head");
    if (type >= otNumTypes)
        return Refuse(StrPrintf("unknown object type %d", int(type)));
    if (length < 0 || size_t(length) > c_K3ONameMax)
        return Refuse(StrPrintf("an object name of %d bytes (at most %zu)", int(length), c_K3ONameMax));
    char raw[c_K3ONameMax];
    if (!m_In.ReadBytes(raw, size_t(length)))
        return Cut("an object name");
    // The bytes need not end in a zero, so strnlen stops at the given length. Lower case matters
    // because ReadTrack searches the name for lower-case words.
    std::string name(raw, strnlen(raw, size_t(length)));
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return type == otMesh ? ReadMesh(name) : ReadTrack(type, name);
}

// Reads everything into locals, takes the normalisation from the first gaStand frame, and only
// then fills in the model. The stored vertices stay in the file's space; m_Normalisation is what
// takes them to the normalised one.
bool CK3OReader::ReadMesh(const std::string& name)
{
    int16_t textureLength;
    if (!m_In.ReadI16(textureLength))
        return Cut("the mesh head");
    if (textureLength < 0)
        return Refuse(StrPrintf("a texture name of %d bytes", int(textureLength)));
    std::string texture(size_t(textureLength), '\0');
    int16_t faces, vertices;
    if (!m_In.ReadBytes(texture.data(), texture.size()) || !m_In.ReadI16(faces) || !m_In.ReadI16(vertices))
        return Cut("the mesh head");
    texture.resize(strnlen(texture.c_str(), texture.size()));
    if (faces <= 0 || vertices <= 0)
        return Refuse(StrPrintf("a mesh of %d faces and %d vertices", int(faces), int(vertices)));

    const size_t faceIndices = size_t(faces) * 3;
    if (!Fits(faceIndices, 2))
        return Cut("the index block");
    std::vector<uint16_t> indices(faceIndices);
    for (uint16_t& index : indices)
    {
        if (!m_In.ReadU16(index))
            return Cut("the index block");
        if (index >= uint16_t(vertices))
            return Refuse(StrPrintf("index %d of a mesh of %d vertices", int(index), int(vertices)));
    }

    const size_t count = size_t(vertices);
    std::vector<TK3OTexCoord> texCoords;
    if (!m_FirstLayout)
    {
        if (!Fits(count, sizeof(TK3OTexCoord)))
            return Cut("the texture coordinates");
        texCoords.resize(count);
        for (TK3OTexCoord& uv : texCoords)
            if (!ReadFloat(uv.u) || !ReadFloat(uv.v))
                return Cut("the texture coordinates");
    }

    // Eight floats in the first layout (position, normal, texture coordinates), six in the later
    // one: 10 frames of 100 vertices take 32000 or 24000 bytes.
    const size_t vertexBytes = m_FirstLayout ? 32 : 24;
    std::array<std::vector<TK3OVertex>, gaNumAnimations> frames;
    for (const TAnimRecord& record : m_Records)
    {
        const size_t total = size_t(record.m_Frames) * count;
        if (!Fits(total, vertexBytes))
            return Cut("the frames");
        std::vector<TK3OVertex>& out = frames[record.m_Number];
        out.resize(total);
        for (size_t i = 0; i < total; ++i)
        {
            float f[8];
            if (!ReadFloats(f, vertexBytes / 4))
                return Cut("the frames");
            out[i] = {f[0], f[1], f[2], f[3], f[4], f[5]};
            if (m_FirstLayout)
            {
                const TK3OTexCoord uv{f[6], f[7]};
                // The coordinates of the first frame read serve every frame.
                if (texCoords.size() < count)
                    texCoords.push_back(uv);
            }
        }
    }

    const TK3OAnimation& stand = m_Model.m_Animations[gaStand];
    // The standing time is a divisor in the walk rate below, and a first standing frame has to
    // exist to measure the box.
    if (stand.m_Time == 0)
        return Refuse("gaStand has a time of 0");
    if (frames[gaStand].empty())
        return Refuse("gaStand has no frame");
    TGfxMatrix normalisation;
    TGfxVector3 boxMin, boxMax;
    // Only a root track read before the mesh is seen here; with one, the mesh is scaled and turned
    // but not recentred.
    if (!ComputeK3ONormalisation(frames[gaStand].data(), count, sizeof(TK3OVertex), !stand.m_RootTrack.empty(),
                                 m_Model.m_BaseWidth, m_Settings.m_Size, m_Settings.m_Rotation, normalisation,
                                 boxMin, boxMax))
        return Refuse("a degenerate bounding box");

    m_Model.m_Name = name;
    m_Model.m_Texture = texture;
    m_Model.m_FaceCount = faces;
    m_Model.m_VertexCount = vertices;
    m_Model.m_Indices = std::move(indices);
    m_Model.m_TexCoords = std::move(texCoords);
    m_Model.m_Normalisation = normalisation;
    m_Model.m_BoxMin = boxMin;
    m_Model.m_BoxMax = boxMax;
    m_Model.m_HasMesh = true;
    for (int a = 0; a < gaNumAnimations; ++a)
        m_Model.m_Animations[a].m_Vertices = std::move(frames[a]);

    // The fallback is one over the standing time. With a walk, its first frame decides: extents of
    // 2 in y and 1 in x at 900 ms give 2 / 1 * 1.8 / 900 = 0.004. The ratio is the same at any
    // scale, so unnormalised vertices will do; a frame with no extent in x keeps the fallback.
    m_Model.m_WalkRate = 1.0f / stand.m_Time;
    const TK3OAnimation& walk = m_Model.m_Animations[gaWalk];
    if (!walk.m_Vertices.empty() && walk.m_Time > 0)
    {
        float minX = walk.m_Vertices[0].x, maxX = minX, minY = walk.m_Vertices[0].y, maxY = minY;
        for (size_t i = 1; i < count; ++i)
        {
            minX = std::min(minX, walk.m_Vertices[i].x);
            maxX = std::max(maxX, walk.m_Vertices[i].x);
            minY = std::min(minY, walk.m_Vertices[i].y);
            maxY = std::max(maxY, walk.m_Vertices[i].y);
        }
        if (maxX > minX)
            m_Model.m_WalkRate = (maxY - minY) / (maxX - minX) * 1.8f / walk.m_Time;
    }

    // Has to come before the box is moved: the box is already normalised, so the root track
    // applied to it must be too.
    ConjugateEarlierTracks();
    if (!stand.m_RootTrack.empty())
    {
        const TGfxVector3 a = Vec3TransformCoord(m_Model.m_BoxMin, stand.m_RootTrack[0]);
        const TGfxVector3 b = Vec3TransformCoord(m_Model.m_BoxMax, stand.m_RootTrack[0]);
        m_Model.m_BoxMin = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
        m_Model.m_BoxMax = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    }
    return true;
}

// Tracks written before the mesh are in the file's space: bring them into the normalised one.
void CK3OReader::ConjugateEarlierTracks()
{
    const TGfxMatrix& n = m_Model.m_Normalisation;
    // n is a translation, a uniform scaling s and a rotation (checked when it was made), so
    // its 3 x 3 part inverts as its transpose over s squared.
    TGfxMatrix turn = n;
    // The translation row is cleared before transposing, or it would end up in the fourth column.
    turn(3, 0) = turn(3, 1) = turn(3, 2) = 0;
    const float squared = n(0, 0) * n(0, 0) + n(0, 1) * n(0, 1) + n(0, 2) * n(0, 2);
    // Undoes the translation first, then the turn and scale. With a scale of 2, squared is 4, and
    // the transpose, whose rows have length 2, comes down to length 1/2.
    const TGfxMatrix inverse = MatrixMultiply(MatrixTranslation(-n(3, 0), -n(3, 1), -n(3, 2)),
                                              MatrixMultiply(MatrixTranspose(turn),
                                                             MatrixScaling(1 / squared, 1 / squared, 1 / squared)));
    // Vectors multiply from the left, so inverse * m * n takes a normalised point back to the
    // file's space, applies the track there and normalises the result.
    auto conjugate = [&](std::vector<TGfxMatrix>& matrices) {
        for (TGfxMatrix& m : matrices)
            m = MatrixMultiply(MatrixMultiply(inverse, m), n);
    };
    for (TK3OAnimation& animation : m_Model.m_Animations)
    {
        conjugate(animation.m_RootTrack);
        for (TK3OLink& link : animation.m_Links)
            conjugate(link.m_Matrices);
        for (TK3OPart& part : animation.m_Parts)
            conjugate(part.m_Matrices);
        for (TK3OEmitterTrack& emitter : animation.m_Emitters)
        {
            conjugate(emitter.m_Matrices);
            if (animation.m_RootTrack.empty())
                continue;
            // Elements 12 to 14 are the translation. The root's is added frame by frame, after
            // both tracks were converted above: an emitter at z 1 under a root at z 0.5 ends at
            // 1.5.
            for (size_t f = 0; f < emitter.m_Matrices.size() && f < animation.m_RootTrack.size(); ++f)
                for (int k = 12; k < 15; ++k)
                    emitter.m_Matrices[f].m[k] += animation.m_RootTrack[f].m[k];
        }
    }
}

// Each frame is a matrix of 64 bytes, followed for emitters by one byte for m_Active: 10 frames
// take 650 bytes there and 640 elsewhere, where active is null.
bool CK3OReader::ReadMatrices(std::vector<TGfxMatrix>& matrices, std::vector<uint8_t>* active, int16_t frames)
{
    if (!Fits(size_t(frames), c_MatrixBytes + (active ? 1 : 0)))
        return Cut("a track");
    matrices.resize(size_t(frames));
    if (active)
        active->resize(size_t(frames));
    for (int16_t f = 0; f < frames; ++f)
    {
        if (!ReadMatrix(matrices[size_t(f)]) || (active && !m_In.ReadU8((*active)[size_t(f)])))
            return Cut("a track");
    }
    return true;
}

// Settles what the name means before reading frames, then takes one run of matrices for each
// animation record and files it by type. Matrices are stored as read; only those present when the
// mesh arrives are converted.
bool CK3OReader::ReadTrack(int type, const std::string& name)
{
    int linkKind = -1, subtype = 0, rotationMode = 0;
    if (type == otLink)
    {
        for (int k = 0; k < LinkNumKinds && linkKind < 0; ++k)
            if (name.find(c_LinkNames[k]) != std::string::npos)
                linkKind = k;
        if (linkKind < 0)
            return Refuse("unknown link type \"" + name + "\"");
    }
    else if (type == otPart)
    {
        const size_t at = name.find("part");
        // Four characters must follow "part" and are read as hexadecimal, so "part001a" gives
        // subtype 26. If no number is read, subtype stays 0 and the name is refused.
        if (at != std::string::npos && at + 8 <= name.size())
            std::from_chars(name.data() + at + 4, name.data() + at + 8, subtype, 16);
        if (subtype <= 0)
            return Refuse("invalid part object name \"" + name + "\"");
        rotationMode = name.find("rotfixed") != std::string::npos  ? 1
                       : name.find("rotbill") != std::string::npos ? 2
                                                                   : 0;
    }

    int slot = -1;
    if (type == otEmitter)
    {
        if (m_Model.m_EmitterGroups.size() < size_t(MAX_EMITTER_GROUPS))
        {
            slot = int(m_Model.m_EmitterGroups.size());
            m_Model.m_EmitterGroups.push_back(name);
        }
        else
            GLog(lmGraphics, lsSevere, "K3O file %s: emitter group \"%s\" dropped, the model has %d already\n",
                 std::string(m_FileName), name, MAX_EMITTER_GROUPS);
    }

    for (const TAnimRecord& record : m_Records)
    {
        TK3OAnimation& animation = m_Model.m_Animations[record.m_Number];
        std::vector<TGfxMatrix> matrices;
        std::vector<uint8_t> active;
        // Also read for a dropped emitter group, whose slot is -1: its bytes have to be passed
        // over to reach the next section.
        if (!ReadMatrices(matrices, type == otEmitter ? &active : nullptr, record.m_Frames))
            return false;
        switch (type)
        {
        case otLink:
            animation.m_Links.push_back({linkKind, std::move(matrices)});
            break;
        case otEmitter:
            if (slot >= 0)
                animation.m_Emitters[size_t(slot)] = {std::move(matrices), std::move(active)};
            break;
        case otPart:
            animation.m_Parts.push_back({18, subtype, rotationMode, std::move(matrices)});
            break;
        default:
            animation.m_RootTrack = std::move(matrices);
            break;
        }
    }
    return true;
}

void CK3OReader::Finish()
{
    int frames = 0;
    bool attached = false;
    for (const TK3OAnimation& animation : m_Model.m_Animations)
    {
        frames += animation.m_Frames;
        attached = attached || !animation.m_Links.empty() || !animation.m_Parts.empty();
    }
    // One gaStand frame with no links or parts gives false; one gaStand and one gaWalk frame make
    // 2 and give true. Emitters and root tracks do not count by themselves.
    m_Model.m_Animated = frames > 1 || attached;
}
}  // namespace

bool ComputeK3ONormalisation(const void* positions, size_t count, size_t stride, bool keepPosition, float baseWidth,
                             float size, float rotation, TGfxMatrix& transform, TGfxVector3& boxMin,
                             TGfxVector3& boxMax)
{
    if (count == 0)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(positions);
    TGfxVector3 low, high;
    std::memcpy(&low, bytes, sizeof low);
    high = low;
    for (size_t i = 1; i < count; ++i)
    {
        TGfxVector3 p;
        std::memcpy(&p, bytes + i * stride, sizeof p);
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    const float width = baseWidth > 0 ? baseWidth : high.x - low.x;
    // The division comes before the check: a width of 0 makes an infinity or a NaN here, which the
    // test below refuses.
    const float scale = size / width;
    // A flat box, a size of 0 or a box of NaNs leave nothing to undo the transform with.
    if (!(width > 0) || !std::isfinite(scale) || !(std::fabs(scale) > 0) || !std::isfinite(rotation))
        return false;
    TGfxMatrix m = MatrixIdentity();
    if (!keepPosition)
        m = MatrixTranslation(-(low.x + high.x) / 2, -(low.y + high.y) / 2, -low.z);
    // Applied left to right: shift, scale, turn. For x from -1 to 3 and a size of 2, the width is
    // 4 and the scale 0.5, so the shift of -1 and the scale bring x to -1 to 1, and the turn then
    // goes about the new origin.
    m = MatrixMultiply(MatrixMultiply(m, MatrixScaling(scale, scale, scale)), MatrixRotationZ(rotation));
    for (float value : m.m)
        if (!std::isfinite(value))
            return false;
    // A half turn swaps the low and high corners in x and y, so they are sorted again. The outputs
    // are written only from here on, past the last refusal.
    const TGfxVector3 a = Vec3TransformCoord(low, m), b = Vec3TransformCoord(high, m);
    transform = m;
    boxMin = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    boxMax = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    return true;
}

bool ReadK3OModel(const uint8_t* data, size_t size, std::string_view fileName, const TK3OLoadSettings& settings,
                  TK3OModel& out)
{
    // Filled apart from out and moved there only after a full read, so a fault halfway through
    // leaves nothing partial behind.
    TK3OModel model;
    if (!CK3OReader(data, size, fileName, settings, model).Read())
        return false;
    out = std::move(model);
    return true;
}

bool ReadK3OFile(std::string_view path, const TK3OLoadSettings& settings, TK3OModel& out)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    return ReadK3OModel(bytes.data(), bytes.size(), path, settings, out);
}
