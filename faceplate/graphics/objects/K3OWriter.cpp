/*
 * Builds a model file image in memory, with every multi-byte value little-endian whatever the
 * machine's own order. The constructor puts down the header and fixes the vertex layout; each
 * section method then notes where its tag starts and appends its fields through the raw Put calls.
 * Counts are not checked against the data, so the caller passes lists that agree and calls End
 * last.
 */
#include "faceplate/graphics/objects/K3OWriter.h"

#include <cstring>

CK3OWriter::CK3OWriter(std::string_view version) : m_FirstLayout(version == "0.03")
{
    PutText("\x20O3K");  // the magic word "K3O " stored little-endian
    PutU32(0x56455220);
    // The length takes one byte, so a version text has at most 255 characters; "0.04" writes 4,
    // then its four characters.
    PutU8(uint8_t(version.size()));
    PutText(version);
}

void CK3OWriter::PutU16(uint16_t value)
{
    m_Bytes.push_back(uint8_t(value));
    m_Bytes.push_back(uint8_t(value >> 8));
}

void CK3OWriter::PutU32(uint32_t value)
{
    PutU16(uint16_t(value));
    PutU16(uint16_t(value >> 16));
}

void CK3OWriter::PutFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(bits);
}

void CK3OWriter::PutText(std::string_view text)
{
    m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
}

void CK3OWriter::Animations(const std::vector<TAnim>& list)
{
    m_Sections.push_back(m_Bytes.size());
    PutU32(0x414E494D);
    PutI16(int16_t(list.size()));
    for (const TAnim& anim : list)
    {
        PutI16(anim.m_Number);
        PutI16(anim.m_Frames);
        PutI16(anim.m_Time);
    }
}

void CK3OWriter::BaseWidth(float width)
{
    m_Sections.push_back(m_Bytes.size());
    PutU32(0x5449424F);
    PutFloat(width);
}

void CK3OWriter::Object(TK3OObjectType type, std::string_view name)
{
    m_Sections.push_back(m_Bytes.size());
    PutU32(0x4F424A20);
    PutU8(uint8_t(type));
    PutI16(int16_t(name.size()));
    PutText(name);
}

void CK3OWriter::Mesh(std::string_view name, std::string_view texture, const std::vector<uint16_t>& indices,
                      int16_t vertexCount, const std::vector<TK3OTexCoord>& texCoords,
                      const std::vector<std::vector<TK3OVertex>>& frames)
{
    Object(otMesh, name);
    PutI16(int16_t(texture.size()));
    PutText(texture);
    // Triangles are counted, not indices: 12 indices write 4. The list must hold whole triangles,
    // since all its indices follow whatever the count says.
    PutI16(int16_t(indices.size() / 3));
    PutI16(vertexCount);
    for (uint16_t index : indices)
        PutU16(index);
    if (!m_FirstLayout)
    {
        for (const TK3OTexCoord& uv : texCoords)
        {
            PutFloat(uv.u);
            PutFloat(uv.v);
        }
    }
    for (const std::vector<TK3OVertex>& animation : frames)
    {
        for (size_t i = 0; i < animation.size(); ++i)
        {
            const TK3OVertex& v = animation[i];
            for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz})
                PutFloat(f);
            // The modulo finds the vertex within its frame: with 4 vertices, entry 6 is vertex 2
            // of the second frame and takes pair 2. Testing vertexCount first keeps the modulo
            // from dividing by zero.
            if (m_FirstLayout && vertexCount > 0 && i % size_t(vertexCount) < texCoords.size())
            {
                PutFloat(texCoords[i % size_t(vertexCount)].u);
                PutFloat(texCoords[i % size_t(vertexCount)].v);
            }
        }
    }
}

void CK3OWriter::Track(TK3OObjectType type, std::string_view name,
                       const std::vector<std::vector<TGfxMatrix>>& matrices,
                       const std::vector<std::vector<uint8_t>>& active)
{
    Object(type, name);
    for (size_t a = 0; a < matrices.size(); ++a)
    {
        for (size_t f = 0; f < matrices[a].size(); ++f)
        {
            for (float value : matrices[a][f].m)
                PutFloat(value);
            // A frame without an entry counts as active, so the default empty list writes 1
            // throughout.
            if (type == otEmitter)
                PutU8(a < active.size() && f < active[a].size() ? active[a][f] : 1);
        }
    }
}

void CK3OWriter::End()
{
    m_Sections.push_back(m_Bytes.size());
    PutU32(0x454F4620);
}
