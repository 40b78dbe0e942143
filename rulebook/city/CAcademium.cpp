/*
 * Adapts an industry building into element type 63, with its own message lengths and a race
 * redrawn on state copies.
 */
#include "rulebook/city/CAcademium.h"
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "wirebus/CMsg.h"

CAcademium::CAcademium(TUniqueID id, bool aiWorld) : CIndustryBuilding(id, aiWorld)
{
    SetType(c_ElementType);
}

CAcademium::CAcademium(TElementSnapshot& kept) : CIndustryBuilding(kept)
{
    SetType(c_ElementType);
}

CAcademium::~CAcademium() = default;

CMsg* CAcademium::BuildCreatePrototypeMsg()
{
    return BuildPrototypeWithExtra(1);
}

CMsg* CAcademium::BuildCreateInstanceMsg()
{
    return BuildInstanceWithExtra(1);
}

CMsg* CAcademium::BuildAdditionalDataMsg()
{
    return WithElementMsgLength(CIndustryBuilding::BuildAdditionalDataMsg(), 20);
}

CMsg* CAcademium::BuildUpdateInstanceMsg()
{
    return WithElementMsgLength(CIndustryBuilding::BuildUpdateInstanceMsg(), 41);
}

void CAcademium::CopyStateFrom(CMapLocatedElement& other)
{
    other.Lock();
    const bool related = ContentCopySource<CPlaceElement>(*this, other) != nullptr;
    CIndustryBuilding::CopyStateFrom(other);
    // Drawn after the base copy, so the new value replaces whatever that copy left in attribute
    // 13. The remainder keeps it within 0 to 6: a draw of 16 gives 2. Without ContentGlobals the
    // attribute stays as the base copy left it.
    if (related && ContentGlobals)
        SetCharAttributeUnchecked(13, static_cast<uint8_t>(ContentGlobals->NextRandom() % 7));
    other.Unlock();
}
