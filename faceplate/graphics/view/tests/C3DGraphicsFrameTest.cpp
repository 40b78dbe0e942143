#include <gtest/gtest.h>
#include <cmath>
#include "faceplate/graphics/view/tests/C3DGraphicsFrameTestSupport.h"

namespace
{
class C3DGraphicsFrameTest : public TFrameFixture
{
};
}  // namespace

TEST_F(C3DGraphicsFrameTest, Explore)
{
    ASSERT_TRUE(StartFrameView());
    C3DObjectDefinition* house = Define(c_UnitType, 2, "Hiding");
    C3DObjectDefinition* unit = Define(c_UnitType, 1, "");
    printf("house %p hiding %d unit %p\n", (void*)house, house ? house->m_Hiding : -1, (void*)unit);
    Unit(0x5000, 40, 40, m_Client);
    Unit(0x5001, 41, 40, m_Foe, 2);
    m_Recording->ClearCalls();
    Tick(1);
    m_View->Render(0.1f);
    printf("visible %zu drawn %zu\n", m_View->GetVisibleElements().size(), m_View->GetDrawnElements().size());
    for (auto& [what, at] : m_Frame->m_Trace)
        printf("%s %zu\n", what.c_str(), at);
    for (auto& c : m_Recording->GetCalls())
        printf("  %s\n", c.c_str());
}
