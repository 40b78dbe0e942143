/*
 * Checks that ElementCast gives the same answers as dynamic_cast across the element class tree.
 * Each sample node runs through two parallel lists of casts, and each list's outcomes are packed
 * into one bit mask, so a single comparison covers all target classes. A bit is known only by its
 * position, so both lists must name the same classes in the same order.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/elements/CGraphicElement.h"
#include "bedrock/players/CIDPlayer.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/elements/tests/TEngineElementsFixture.h"

namespace
{
class ElementCastTest : public TEngineElementsFixture
{
};

// One bit per layer class: set when the cast to it succeeds.
template <class TCast>
uint32_t Casts(CBTreeElement* node, TCast cast)
{
    uint32_t bits = 0;
    uint32_t bit = 1;
    // The bit moves on after a miss too, so position n belongs to the nth cast: hit, miss, hit
    // gives 1 + 4 = 5.
    const auto one = [&](auto* found) {
        bits |= found ? bit : 0;
        bit <<= 1;
    };
    cast(node, one);
    return bits;
}
}  // namespace

TEST_F(ElementCastTest, LayerTestsAgreeWithTheClassHierarchy)
{
    // Declared before the elements that receive its address, so it is destroyed after them.
    CIDToPointerConverter table;
    CBTreeElement bare(false);
    CEngineElement engine(TUniqueID{0x100, 0}, &table);
    CLowLevelElement lowLevel(TUniqueID{0x101, 0}, &table, nullptr);
    const std::vector<std::pair<std::string, CBTreeElement*>> nodes = {
        {"bare tree node", &bare},
        {"engine", &engine},
        {"low level", &lowLevel},
        {"high level", Make<CHighLevelElement>(0x2000)},
        {"drawable", Make<CDrawableElement>(0x2001)},
        {"base", Make<CBaseElement>(0x2002)},
        {"graphic", Make<CGraphicElement>(0x2003)},
        {"attribute", Make<CAttributeElement>(0x2004)},
        {"map", Make<CBaseMap>(0x2005)},
        {"moving", Make<CMovingElement>(0x2006)},
        {"player", Make<CPlayerElement>(0x4000)},
        {"id player", Make<CIDPlayer>(0x6000)},
    };
    const auto byLayer = [](CBTreeElement* node, auto&& one) {
        one(ElementCast<CEngineElement>(node));
        one(ElementCast<CMapLocatedElement>(node));
        one(ElementCast<CLOSElement>(node));
        one(ElementCast<CLowLevelElement>(node));
        one(ElementCast<CHighLevelElement>(node));
        one(ElementCast<CDrawableElement>(node));
        one(ElementCast<CBaseElement>(node));
        one(ElementCast<CAttributeElement>(node));
        one(ElementCast<CPlayerElement>(node));
        one(ElementCast<CBaseMap>(node));
        one(ElementCast<CMovingElement>(node));
        // Casting from a pointer to const takes the twelfth bit, paired with the last line of
        // byType.
        const CBTreeElement* constant = node;
        one(ElementCast<const CLowLevelElement>(constant));
    };
    const auto byType = [](CBTreeElement* node, auto&& one) {
        one(dynamic_cast<CEngineElement*>(node));
        one(dynamic_cast<CMapLocatedElement*>(node));
        one(dynamic_cast<CLOSElement*>(node));
        one(dynamic_cast<CLowLevelElement*>(node));
        one(dynamic_cast<CHighLevelElement*>(node));
        one(dynamic_cast<CDrawableElement*>(node));
        one(dynamic_cast<CBaseElement*>(node));
        one(dynamic_cast<CAttributeElement*>(node));
        one(dynamic_cast<CPlayerElement*>(node));
        one(dynamic_cast<CBaseMap*>(node));
        one(dynamic_cast<CMovingElement*>(node));
        one(dynamic_cast<const CLowLevelElement*>(node));
    };
    for (const auto& [name, node] : nodes)
    {
        SCOPED_TRACE(name);
        // A null node would give an empty mask from dynamic_cast, and the comparison could pass
        // without testing anything.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(Casts(node, byLayer), Casts(node, byType));
        // The masks record only null or not null; this catches a cast that returns a wrong
        // address. The bare tree node has no engine layer and skips it.
        if (CEngineElement* element = ElementCast<CEngineElement>(node))
        {
            EXPECT_EQ(static_cast<CBTreeElement*>(element), node) << "the same object";
        }
    }
    // A null pointer must come back as null.
    EXPECT_EQ(ElementCast<CLowLevelElement>(static_cast<CEngineElement*>(nullptr)), nullptr);
}
