/*
 * Builds a throwaway media folder for each test and a content manager that reads from it, with
 * definition lines and link classes served from maps instead of a real database. A test sets lines
 * and writes models or images, then lets the content manager load them. Writing a model or image
 * also drops the resolved paths, so a lookup made earlier does not hide the new file.
 */
#include "faceplate/graphics/objects/tests/ObjectTestSupport.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/files/CPathResolver.h"
#include "platform/files/Profile.h"
#include "platform/image/PngWriter.h"

namespace
{
// Packs type, subtype and index into one map key, so (14, 0, 1) becomes 0x0e0001. The index must
// stay below 256, or it runs into the subtype bits.
uint32_t Key(uint8_t type, uint8_t subType, uint32_t index = 0)
{
    return uint32_t(type) << 16 | uint32_t(subType) << 8 | index;
}

// Two triangles per side of a box. Corner numbers are bit masks: bit 0 picks the far x, bit 1 the
// far y and bit 2 the far z, so corner 5 is (x1, y0, z1). The vertex loop in Bytes must keep that
// numbering.
const uint16_t c_BoxFaces[36] = {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7, 0, 4, 1, 1, 4, 5,
                                 2, 3, 6, 3, 7, 6, 0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7};
}  // namespace

std::string CLineResManager::GetObjectDefinitionLine(uint8_t type, uint8_t subType)
{
    const auto found = m_Lines.find(Key(type, subType));
    return found == m_Lines.end() ? std::string() : found->second;
}

int32_t CLineResManager::GetLinkClassSubtype(uint8_t type, uint8_t subType, uint32_t index)
{
    const auto found = m_LinkClasses.find(Key(type, subType, index));
    return found == m_LinkClasses.end() ? -1 : found->second;
}

std::vector<uint8_t> TTestModel::Bytes() const
{
    CK3OWriter writer;
    writer.Animations(m_Animations);
    if (m_BaseWidth > 0)
        writer.BaseWidth(m_BaseWidth);
    for (const TTrack& track : m_Tracks)
    {
        std::vector<std::vector<TGfxMatrix>> matrices;
        for (size_t a = 0; a < m_Animations.size(); ++a)
        {
            matrices.emplace_back();
            for (int f = 0; f < m_Animations[a].m_Frames; ++f)
                matrices.back().push_back(MatrixTranslation(float(f + 1), float(a), 0));
        }
        writer.Track(track.m_Type, track.m_Name, matrices, track.m_Active);
    }
    // The count is 16 bits wide, which holds for up to 4095 boxes.
    const int16_t vertices = int16_t(8 * m_Boxes);
    std::vector<uint16_t> indices;
    std::vector<TK3OTexCoord> texCoords;
    for (int b = 0; b < m_Boxes; ++b)
    {
        // Each box has its own 8 vertices, so the second box's corner 3 is index 11.
        for (uint16_t index : c_BoxFaces)
            indices.push_back(uint16_t(index + 8 * b));
        for (int i = 0; i < 8; ++i)
            texCoords.push_back({i & 1 ? 1.f : 0.f, i & 2 ? 1.f : 0.f});
    }
    std::vector<std::vector<TK3OVertex>> frames;
    for (const CK3OWriter::TAnim& animation : m_Animations)
    {
        frames.emplace_back();
        for (int f = 0; f < animation.m_Frames; ++f)
            for (int b = 0; b < m_Boxes; ++b)
            {
                // The x range is split evenly: 0 to 2 with two boxes gives 0 to 1 and 1 to 2. The
                // corners are the same in every frame, so only the tracks move.
                const float width = (m_X1 - m_X0) / float(m_Boxes);
                const float x0 = m_X0 + width * float(b);
                for (int i = 0; i < 8; ++i)
                    frames.back().push_back({i & 1 ? x0 + width : x0, i & 2 ? m_Y1 : m_Y0, i & 4 ? m_Z1 : m_Z0,
                                             0, 0, 1});
            }
    }
    writer.Mesh("testmesh", m_Texture, indices, vertices, texCoords, frames);
    writer.End();
    return writer.Bytes();
}

void CObjectFixture::SetUp()
{
    ASSERT_TRUE(m_Device.Start());
    // The process id keeps test programs that run side by side out of each other's folder; what an
    // earlier run left under the same id is removed first.
    m_Media = (std::filesystem::temp_directory_path() / ("qv-objects-" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(m_Media);
    std::filesystem::create_directories(m_Media);
    m_Content = std::make_unique<C3DContentManager>(m_Device.M());
    m_Content->SetMediaDirectory(m_Media);
    m_Content->SetResManager(&m_Res);
    Image("marker.png", 0xff808080);
    Line(14, 0, "marker.d 1.0");
}

void CObjectFixture::TearDown()
{
    // The content manager goes first, while the device and the folder it was given still exist.
    m_Content.reset();
    // With an error code, a folder that can't be deleted does not throw out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(m_Media, ignored);
    // The next test in this process uses the same folder path, so paths and profile text
    // remembered from this one would be stale.
    ForgetResolvedPaths();
    FlushPrivateProfileCache();
}

void CObjectFixture::Line(uint8_t type, uint8_t subType, const std::string& text)
{
    m_Res.m_Lines[Key(type, subType)] = text;
}

void CObjectFixture::Model(const std::string& file, const TTestModel& model)
{
    const std::vector<uint8_t> bytes = model.Bytes();
    // The stream is a temporary, so the file is closed and complete before the next statement.
    std::ofstream(m_Media + "/" + file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ForgetResolvedPaths();
}

void CObjectFixture::Image(const std::string& file, uint32_t argb, uint32_t size)
{
    const std::vector<uint32_t> pixels(size_t(size) * size, argb);
    // A failed assertion leaves only this helper; the calling code runs on with the failure
    // recorded.
    ASSERT_TRUE(WritePngFile(m_Media + "/" + file, reinterpret_cast<const uint8_t*>(pixels.data()), size, size,
                             size * 4, true));
    ForgetResolvedPaths();
}

// The index sits in the blue byte: the plain name is 0xff000000 and "-3" is 0xff000003.
void CObjectFixture::AffiliationImages(const std::string& base)
{
    Image(base + ".png", 0xff000000);
    for (uint32_t i = 1; i < 8; ++i)
        Image(base + "-" + std::to_string(i) + ".png", 0xff000000 | i);
}

std::vector<uint32_t> CObjectFixture::IndexedDrawFaces(const std::function<void()>& action)
{
    // The recorder also holds earlier draws, so only those past this count belong to the action.
    // The action must not clear the record.
    const size_t before = m_Device.Rec().GetDraws().size();
    action();
    std::vector<uint32_t> sizes;
    const std::vector<TGfxDrawCall>& draws = m_Device.Rec().GetDraws();
    for (size_t i = before; i < draws.size(); ++i)
        if (draws[i].m_Indexed)
            sizes.push_back(draws[i].m_PrimitiveCount);
    return sizes;
}
