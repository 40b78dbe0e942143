#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>
#include "faceplate/graphics/objects/K3OModel.h"

// Writes model files for the asset generator and the tests. Kept apart from the reader so
// that each checks the other. Sections go out in the order they are called; the raw writes
// let a test build files the reader must refuse.
class CK3OWriter
{
public:
    struct TAnim
    {
        int16_t m_Number, m_Frames, m_Time;
    };

    // The header with this version text ("0.04", or "0.03" for the layout with a texture
    // coordinate pair in every vertex of every frame).
    explicit CK3OWriter(std::string_view version = "0.04");

    void Animations(const std::vector<TAnim>& list);
    void BaseWidth(float width);
    // `frames` holds, per listed animation in list order, its frames x vertexCount vertices.
    void Mesh(std::string_view name, std::string_view texture, const std::vector<uint16_t>& indices,
              int16_t vertexCount, const std::vector<TK3OTexCoord>& texCoords,
              const std::vector<std::vector<TK3OVertex>>& frames);
    // A link, emitter, part or root track: per listed animation, one matrix per frame (and
    // for an emitter one active byte per frame).
    void Track(TK3OObjectType type, std::string_view name, const std::vector<std::vector<TGfxMatrix>>& matrices,
               const std::vector<std::vector<uint8_t>>& active = {});
    void End();

    void PutU8(uint8_t value) { m_Bytes.push_back(value); }
    void PutI16(int16_t value) { PutU16(uint16_t(value)); }
    void PutU16(uint16_t value);
    void PutU32(uint32_t value);
    void PutFloat(float value);
    void PutText(std::string_view text);

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    // Where each section (its tag) begins, in order.
    const std::vector<size_t>& SectionStarts() const { return m_Sections; }

private:
    void Object(TK3OObjectType type, std::string_view name);

    std::vector<uint8_t> m_Bytes;
    std::vector<size_t> m_Sections;
    bool m_FirstLayout;
};
