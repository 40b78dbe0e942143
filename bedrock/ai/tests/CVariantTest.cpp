/*
 * Checks how a CVariant answers questions about itself and how Resolve turns an indirect operand
 * into a value. Pointer and ID operands must give the same element and position, the ID going
 * through the fixture's table on the way. Resolve works relative to the element passed to it, and
 * for AI variables and data elements it calls the functions installed with SetALElementServices.
 * What cannot be answered comes back as a null value or an empty operand.
 */
#include <gtest/gtest.h>
#include "bedrock/ai/CVariant.h"
#include "bedrock/ai/tests/TAIFixture.h"

class CVariantTest : public TAIFixture
{
};

TEST_F(CVariantTest, ElementsAndIdsAnswerPositionAndIdentity)
{
    TAITestElement* unit = MakeAt(TUniqueID(0x2001, 0), 10, 12);
    CVariant none;
    // Setting a null element gives the empty kind, not an element operand with a null pointer.
    none.SetElement(nullptr);
    EXPECT_EQ(none.Type, alvtNone);
    EXPECT_EQ(none.GetElementID(), NullElementID);
    EXPECT_EQ(none.GetElement(), nullptr);
    EXPECT_EQ(none.GetPosition(), NULLPOINT);

    const CVariant byPointer(unit);
    EXPECT_EQ(byPointer.Type, alvtElement);
    EXPECT_EQ(byPointer.elementType, unit->GetType());
    EXPECT_EQ(byPointer.GetElementID(), unit->GetUniqueID());
    EXPECT_EQ(byPointer.GetPosition(), CMapLocation(m_Map, 10, 12));

    // Type and subtype are passed as 0 although the unit has type 30: the lookup goes by ID alone.
    const CVariant byId = CVariant::MakeElementID(unit->GetUniqueID(), 0, 0);
    EXPECT_EQ(byId.GetElement(), unit);
    EXPECT_EQ(byId.GetPosition(), CMapLocation(m_Map, 10, 12));
    const CVariant missing = CVariant::MakeElementID(TUniqueID(0x7777, 0), 0, 0);
    EXPECT_EQ(missing.GetElement(), nullptr);
    EXPECT_EQ(missing.GetPosition(), NULLPOINT);

    // Kinds without a position or element: refused with a line, the caller goes on.
    EXPECT_EQ(CVariant::MakeWord(alvtInteger, 3).GetPosition(), NULLPOINT);
    EXPECT_EQ(CVariant::MakeRelativePosition(1, 1).GetElement(), nullptr);
    EXPECT_EQ(CVariant::MakeWord(alvtTime, 3).GetElementID(), NullElementID);
}

TEST_F(CVariantTest, SetPositionReplacesAnyOperand)
{
    TAITestElement* unit = MakeAt(TUniqueID(0x2001, 0), 10, 12);
    // Fills type, subtype and both aux values, so any field SetPosition fails to overwrite shows
    // up in the comparison below.
    CVariant withAux = CVariant::MakeElementID(unit->GetUniqueID(), 33, 2, 5, -3);
    struct TCase
    {
        const char* m_Name;
        CVariant m_Before;
    };
    const TCase cases[] = {
        {"empty", CVariant()},
        {"an element", CVariant(unit)},
        {"an element id with aux data", withAux},
        {"an integer", CVariant::MakeWord(alvtInteger, 7)},
    };
    const CMapLocation where(m_Map, 30, 40);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CVariant operand = c.m_Before;
        operand.SetPosition(where);
        // Equality with a freshly built position means that the result does not depend on what the
        // operand held before.
        EXPECT_EQ(operand, CVariant(where));
        EXPECT_EQ(operand.GetPosition(), where);
        // Nothing of the element reference survives.
        EXPECT_EQ(operand.GetAuxData2(), 0);
        EXPECT_EQ(operand.elementType, 0);
        EXPECT_EQ(operand.GetElementID(), NullElementID);
    }
}

TEST_F(CVariantTest, ResolveTurnsReferencesIntoValues)
{
    TAITestElement* parent = MakeAt(TUniqueID(0x4000, 0), 5, 5);
    TAITestElement* unit = MakeAt(TUniqueID(0x4001, 0), 10, 10, parent);
    TAITestElement* data = MakeAt(TUniqueID(0x4002, 0), 1, 1);
    // Static, so that the lambda below can use it without a capture.
    static TAITestElement* s_Data = nullptr;
    // Assigned apart from the declaration because a static is initialized only once, while each
    // run of the test makes a new element.
    s_Data = data;
    TALElementServices services;
    // Adding 100 shows that the variable's number reaches the function: 15 must come out as 115.
    services.m_GetAIVariable = [](const CMapLocatedElement&, int32_t number, CVariant& out) {
        out = CVariant::MakeWord(alvtInteger, static_cast<uint32_t>(100 + number));
        return true;
    };
    // Only entry 2 is filled, so index 3 stands for an empty entry.
    services.m_GetAIDataElement = [](const CMapLocatedElement&, uint32_t index) -> CMapLocatedElement* {
        return index == 2 ? s_Data : nullptr;
    };

    struct TCase
    {
        const char* m_Name;
        CVariant m_Reference;
        bool m_WithServices;
        CVariant m_Expected;
    };
    // A relative position is added to the unit's own: (10, 10) plus (1, 1) gives (11, 11) on the
    // same map. Variable 16 runs with the services installed, which would answer 116, so its empty
    // result proves the range is checked and the answer not used. An integer is already a value
    // and passes through unchanged.
    const std::vector<TCase> cases = {
        {"relative position", CVariant::MakeRelativePosition(1, 1), false, CVariant(CMapLocation(m_Map, 11, 11))},
        {"parent", CVariant::MakeWord(alvtParent, 0), false, CVariant(parent)},
        {"AI variable", CVariant::MakeWord(alvtAIVariable, 15), true, CVariant::MakeWord(alvtInteger, 115)},
        {"AI variable without the layer", CVariant::MakeWord(alvtAIVariable, 1), false, CVariant()},
        {"AI variable out of range", CVariant::MakeWord(alvtAIVariable, 16), true, CVariant()},
        {"data element", CVariant::MakeWord(alvtAIDataElement, 2), true, CVariant(data)},
        {"empty data entry", CVariant::MakeWord(alvtAIDataElement, 3), true, CVariant()},
        {"data element without the layer", CVariant::MakeWord(alvtAIDataElement, 2), false, CVariant()},
        {"integer stays", CVariant::MakeWord(alvtInteger, 9), true, CVariant::MakeWord(alvtInteger, 9)},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        // Set anew for each case, since the services are global and would otherwise carry over
        // from the case before.
        SetALElementServices(test.m_WithServices ? services : TALElementServices{});
        CVariant variant = test.m_Reference;
        variant.Resolve(*unit);
        EXPECT_EQ(variant, test.m_Expected);
    }
    // The parent of a root is nobody.
    CVariant rootParent = CVariant::MakeWord(alvtParent, 0);
    // This element was made without a parent, so the reference resolves to an empty operand.
    rootParent.Resolve(*parent);
    EXPECT_EQ(rootParent.Type, alvtNone);
}
