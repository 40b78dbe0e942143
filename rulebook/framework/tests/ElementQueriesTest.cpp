/*
 * Tests three small element helpers: counting children by type and state, finding the prototype
 * for a type and subtype, and clamping an integer into a byte.
 */
#include <gtest/gtest.h>
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/place/CStoreElement.h"
#include "rulebook/place/CStoreStock.h"
#include "rulebook/unit/CRaceUnit.h"

class ElementQueriesTest : public TContentElementFixture
{
};

TEST_F(ElementQueriesTest, CountChildrenOfTypeCountsDirectChildrenAboveTheState)
{
    auto* store = Make<CStoreElement>(0x8001);
    // The states are 15, 16 and 17, and the bound is exclusive: above 15 there are two, above 16
    // one, above 17 none.
    for (uint32_t i = 0; i < 3; ++i)
        Make<CStoreStock>(0x8002 + i, static_cast<TElementState>(15 + i), store);
    auto* unit = Make<CRaceUnit>(0x8010, esThinking, store);
    // A grandchild does not count.
    Make<CStoreStock>(0x8011, static_cast<TElementState>(20), unit);
    EXPECT_EQ(store->CountChildrenOfType(CStoreStock::c_ElementType, 15), 2);
    EXPECT_EQ(store->CountChildrenOfType(CStoreStock::c_ElementType, 16), 1);
    EXPECT_EQ(store->CountChildrenOfType(CStoreStock::c_ElementType, 17), 0);
    // Is-a: a race unit is a fighting element.
    EXPECT_EQ(store->CountChildrenOfType(CFightingElement::c_ElementType, 15), 1);
    EXPECT_EQ(unit->CountChildrenOfType(CStoreStock::c_ElementType, 0), 1);
}

TEST_F(ElementQueriesTest, GetPrototypeElementIsTheRegistrysOfTypeAndSubtype)
{
    auto* unit = Make<CRaceUnit>(0x8101);
    unit->SetSubType(5);
    // Nothing is registered under subtype 5 yet, so the lookup gives null.
    EXPECT_EQ(unit->GetPrototypeElement(), nullptr);
    auto* prototype = CreateElementInChunk<CRaceUnit>(*m_Core.GetElementsAllocator(), NullElementID, false);
    Types().RegisterPrototype(CRaceUnit::c_ElementType, 5, prototype, "Query Unit");
    EXPECT_EQ(unit->GetPrototypeElement(), prototype);
    // The same unit now gets null again, so the result follows the current subtype and not the
    // earlier find.
    unit->SetSubType(200);
    EXPECT_EQ(unit->GetPrototypeElement(), nullptr);
}

TEST(SetByteClampedTest, ClampsToAByte)
{
    const struct
    {
        int32_t m_Value;
        uint8_t m_Want;
    } cases[] = {{-1, 0}, {0, 0}, {17, 17}, {255, 255}, {256, 255}, {INT32_MIN, 0}, {INT32_MAX, 255}};
    for (const auto& c : cases)
    {
        // No case expects 99, so a call that leaves the target unwritten fails.
        uint8_t target = 99;
        // The result must refer to the target itself and not to a copy.
        EXPECT_EQ(&SetByteClamped(target, c.m_Value), &target);
        EXPECT_EQ(target, c.m_Want) << c.m_Value;
    }
}
