/*
 * Turns an AI variable into a map cell by its kind: the element kinds go on to the offset at the
 * end, while a position returns at once.
 */
#include "faceplate/mmi/GetVariantLocation.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "groundwork/logger/CLogger.h"
#include "bedrock/messages/MsgReaders.h"

namespace
{
// Null when the id names nothing, or an element that is no CMapLocatedElement.
CMapLocatedElement* FindById(const TUniqueID& id)
{
    return dynamic_cast<CMapLocatedElement*>(FindElementByID(id));
}
}  // namespace

CMapLocation GetVariantLocation(const CVariant& variant)
{
    CMapLocation where = NULLPOINT;
    switch (variant.GetType())
    {
    case alvtPosition:
        return variant.GetPosition();
    case alvtElement:
        // A variable cleared by hand may hold the kind with no element.
        if (const CMapLocatedElement* element = reinterpret_cast<const CMapLocatedElement*>(variant.value0))
            where = element->GetPosition();
        break;
    case alvtElementID:
        if (const CMapLocatedElement* element = FindById(variant.GetElementID()))
            where = element->GetPosition();
        break;
    default:
        GLog(lmMMI, lsSevere, "Recoverable error. Requested position from AI variable , but it is of wrong type (%d)\n",
             int32_t(variant.GetType()));
        return NULLPOINT;
    }
    // Without this test a non-zero offset would move the null location, and a caller could no
    // longer recognise it by comparing with NULLPOINT.
    if (where == NULLPOINT)
        return where;
    where.x += variant.GetAuxData1();
    where.y += variant.GetAuxData2();
    return where;
}
