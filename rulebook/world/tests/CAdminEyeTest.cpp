/*
 * Checks what an admin eye shows and where it may stand. One fixture world serves all cases: each
 * gets an eye of its own with another owner, asks it for its graphic type and tries two forms of
 * the location check. A last eye builds its create prototype message.
 */
#include <gtest/gtest.h>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"
#include "rulebook/world/CAdminEye.h"
#include "wirebus/CMsg.h"

namespace
{
class CAdminEyeTest : public TFightingWorldFixture
{
};

TEST_F(CAdminEyeTest, OnlyItsOwnersClientSeesItsModelAndItStandsAnywhere)
{
    Begin();
    struct TCase
    {
        const char* m_Name;
        CPlayerElement* m_Owner;
        uint8_t m_Type;
        uint8_t m_SubType;
    };
    const TCase cases[] = {
        {"the client's own eye", m_Avatar, 94, 2},
        {"another player's eye", m_Monsters, CAdminEye::c_HiddenGraphicType, CAdminEye::c_HiddenGraphicSubtype},
        {"an eye without owner", nullptr, CAdminEye::c_HiddenGraphicType, CAdminEye::c_HiddenGraphicSubtype},
    };
    uint32_t low = 0x7500;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        auto* eye = Make<CAdminEye>(++low);
        eye->SetOwner(c.m_Owner);
        // Both outputs start at 0, so the expected 94 / 2 must come from the call; the pair passed
        // in comes back unchanged only for the avatar's own eye.
        uint8_t type = 0, subType = 0;
        eye->DecideGraphicType(94, 2, esThinking, type, subType);
        EXPECT_EQ(type, c.m_Type);
        EXPECT_EQ(subType, c.m_SubType);
        EXPECT_TRUE(eye->IsHospitable(CMapLocation(m_World, 1, 1)));
        EXPECT_TRUE(eye->IsHospitable(nullptr, CMapLocation(m_World, 1, 1)));
    }
    auto* eye = Make<CAdminEye>(++low);
    CMsg* prototype = eye->BuildCreatePrototypeMsg();
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->GetDataLen(), 48u);
    CMsg_delete(prototype);
}
}  // namespace
