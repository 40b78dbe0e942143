#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/objects/K3OWriter.h"

// Definition lines and link classes a test gives the content database.
class CLineResManager final : public CResManager
{
public:
    std::u16string GetName(uint8_t, uint8_t, uint32_t) override { return u""; }
    std::string GetObjectDefinitionLine(uint8_t type, uint8_t subType) override;
    int32_t GetLinkClassSubtype(uint8_t type, uint8_t subType, uint32_t index) override;

    std::map<uint32_t, std::string> m_Lines;
    std::map<uint32_t, int32_t> m_LinkClasses;  // (type, subtype, index)
};

// A box-shaped model for the tests: `boxes` boxes side by side (8 vertices and 12 faces
// each) from (x0, y0, z0) to (x1, y1, z1), the listed animations, and tracks written before
// the mesh, each with one translation per frame (x = frame + 1, y = animation position).
struct TTestModel
{
    float m_X0 = 0, m_Y0 = 0, m_Z0 = 0, m_X1 = 2, m_Y1 = 1, m_Z1 = 2;
    int32_t m_Boxes = 1;
    std::vector<CK3OWriter::TAnim> m_Animations{{4, 2, 800}};  // gaStand
    struct TTrack
    {
        TK3OObjectType m_Type;
        std::string m_Name;
        std::vector<std::vector<uint8_t>> m_Active;  // emitters: per animation, per frame
    };
    std::vector<TTrack> m_Tracks;
    std::string m_Texture;
    float m_BaseWidth = 0;

    std::vector<uint8_t> Bytes() const;
};

// The content database on the recording device with a media folder the test fills and
// definition lines it sets; (14, 0) is a flat square until the test says otherwise.
class CObjectFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Before Init or a reload of that definition.
    void Line(uint8_t type, uint8_t subType, const std::string& text);
    void Model(const std::string& file, const TTestModel& model);
    void Image(const std::string& file, uint32_t argb, uint32_t size = 4);
    // A pixel of each affiliation colour per index, so a test can tell them apart.
    void AffiliationImages(const std::string& base);
    C3DObjectDefinition* Definition(uint8_t type, uint8_t subType) { return m_Content->GetDefinition(type, subType); }
    std::vector<std::string> Calls(const std::function<void()>& action, const std::vector<std::string>& prefixes)
    {
        return m_Device.CallsOf(action, prefixes);
    }
    // The face counts of the indexed draws the action makes, in order.
    std::vector<uint32_t> IndexedDrawFaces(const std::function<void()>& action);

    CRecordingManagerFixture m_Device;
    CLineResManager m_Res;
    std::unique_ptr<C3DContentManager> m_Content;
    std::string m_Media;
};
