/*
 * Loads the sample data through the engine and the content library, then checks that the resource
 * manager answers with what was registered. The handler both records a resource and stores it in
 * the manager, so the recorded list serves as the expected side. The manager and the link from the
 * core to the handler have to be in place before PostLoad, which makes the content send its
 * resources.
 */
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <tuple>
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"
#include "faceplate/mmi/ResManager.h"
#include "rulebook/framework/tests/TContentFixture.h"

namespace
{
// Hands what the prototypes register to a resource manager, as the controller does, and
// answers the engine's reads from it.
class CResourceKeepingMMIHandler final : public CRecordingMMIHandler
{
public:
    // The recorder's own result is dropped and the caller gets the answer of Store, so a resource
    // that the manager refuses is still on the recorded list.
    bool SetResourceData(int kind, uint8_t type, uint8_t subType, const void* data, int extra) override
    {
        (void)CRecordingMMIHandler::SetResourceData(kind, type, subType, data, extra);
        return m_Resources->Store(kind, type, subType, data, extra);
    }
    CResManager* GetResManager() override { return m_Resources.get(); }
    // Null until SetUp creates it, and SetResourceData uses it without a check, so no resource may
    // be sent before that.
    std::unique_ptr<ResManager> m_Resources;
};

// The sample DataFiles loaded by the engine and the content library: the sheets of MMI.dat
// and a record for every prototype once the content sends its resources again.
class ResManagerSampleDataTest : public TContentFixture
{
protected:
    void SetUp() override
    {
        TContentFixture::SetUp();
        // Taken after the base class has set up, so that TearDown gives the base back the value it
        // left.
        m_PreviousCore = CoreGlobals;
        Start(prNoCommClient);
        CoreGlobals = &m_Core;
        m_Handler.m_Resources = std::make_unique<ResManager>();
        m_Core.m_MMIController = &m_Handler;
        m_Content->PostLoad();
    }
    void TearDown() override
    {
        // m_Handler belongs to this class and is destroyed before the core of the base class, so
        // the core has to let go of it first.
        m_Core.m_MMIController = nullptr;
        CoreGlobals = m_PreviousCore;
        TContentFixture::TearDown();
    }
    CResourceKeepingMMIHandler m_Handler;
    CCoreGlobals* m_PreviousCore = nullptr;
};

TEST_F(ResManagerSampleDataTest, TheSheetsOfMmiDatAndWhatEveryPrototypeRegisteredAreAnswered)
{
    const ResManager& resources = *m_Handler.m_Resources;
    // Neighbouring cells are one pixel apart. Icon 26 at 25 a row is column 1 of row 1, so left is
    // 1 * (39 + 1) = 40, top is 1 * (43 + 1) = 44, right is 40 + 39 = 79 and bottom is 44 + 43 =
    // 87.
    const struct
    {
        int32_t m_Sheet;
        int32_t m_Icon;
        TGfxRect m_Expected;
    } cases[] = {
        {0, 26, {40, 44, 79, 87}},     // 39 x 43, 25 a row
        {3, 0, {0, 252, 37, 289}},     // 37 x 37 from row 252
        {9, 9, {64, 64, 127, 127}},    // element pictures, 8 a row
        {12, 33, {32, 626, 63, 657}},  // 31 x 31 from row 594, 32 a row
    };
    for (const auto& c : cases)
    {
        const TGfxRect rect = resources.GetIconRect(c.m_Icon, c.m_Sheet);
        EXPECT_EQ(rect.m_Left, c.m_Expected.m_Left) << c.m_Sheet;
        EXPECT_EQ(rect.m_Top, c.m_Expected.m_Top) << c.m_Sheet;
        EXPECT_EQ(rect.m_Right, c.m_Expected.m_Right) << c.m_Sheet;
        EXPECT_EQ(rect.m_Bottom, c.m_Expected.m_Bottom) << c.m_Sheet;
    }
    // Each class's last value of each kind is what the manager answers.
    std::map<std::tuple<int, int, int, int>, CRecordingMMIHandler::TResource> last;
    // For kind 6 m_Extra is the index of the name and has to be part of the key, or the names of a
    // class would replace each other. The other kinds use 0 there, so a later value replaces an
    // earlier one as it does in the manager.
    for (const CRecordingMMIHandler::TResource& sent : m_Handler.GetResources())
        last[{sent.m_Kind, sent.m_Type, sent.m_SubType, sent.m_Kind == 6 ? sent.m_Extra : 0}] = sent;
    std::set<std::pair<int, int>> classes;
    size_t models = 0;
    for (const auto& [key, sent] : last)
    {
        const uint8_t type = sent.m_Type;
        const uint8_t subType = sent.m_SubType;
        SCOPED_TRACE(std::to_string(sent.m_Kind) + " of " + std::to_string(type) + "/" + std::to_string(subType));
        classes.insert({type, subType});
        // Kinds 9 and 10 may arrive for a class that has no record, so they are let through.
        EXPECT_TRUE(resources.HasRecord(type, subType) || sent.m_Kind == 9 || sent.m_Kind == 10);
        switch (sent.m_Kind)
        {
        case 0: EXPECT_EQ(resources.GetPictureIndex(type, subType), sent.m_Number); break;
        case 4: EXPECT_EQ(resources.GetIconIndex(type, subType), sent.m_Number); break;
        case 6: EXPECT_EQ(m_Handler.m_Resources->GetName(type, subType, uint32_t(sent.m_Extra)), sent.m_WideText); break;
        case 7: EXPECT_EQ(m_Handler.m_Resources->GetNamePrefix(type, subType), sent.m_WideText); break;
        case 8: EXPECT_EQ(m_Handler.m_Resources->GetNameSuffix(type, subType), sent.m_WideText); break;
        case 11:
            EXPECT_EQ(m_Handler.m_Resources->GetModelDescription(type, subType), sent.m_Text);
            models += sent.m_Text.empty() ? 0 : 1;
            break;
        default:
            if (sent.m_Kind >= 12 && sent.m_Kind <= 16)
            {
                // Kinds 12 to 16 are the link slots 0 to 4: kind 14 is looked up as slot 2.
                EXPECT_EQ(m_Handler.m_Resources->GetLinkClass(type, subType, uint32_t(sent.m_Kind - 12)), sent.m_Number);
            }
            break;
        }
    }
    // Without these lower bounds the loop would also pass when the content had sent nothing or
    // next to nothing.
    EXPECT_GE(classes.size(), 20u);
    EXPECT_GE(models, 10u);
}
}  // namespace
