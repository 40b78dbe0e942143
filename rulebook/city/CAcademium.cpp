#include "rulebook/city/CAcademium.h"
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/framework/CContentGlobals.h"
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
    CMsg* msg = CIndustryBuilding::BuildAdditionalDataMsg();
    if (msg && !SetElementMsgLength(*msg, 20))
        return FinishElementMsg(msg, false, 20);
    return msg;
}

CMsg* CAcademium::BuildUpdateInstanceMsg()
{
    CMsg* msg = CIndustryBuilding::BuildUpdateInstanceMsg();
    if (msg && !SetElementMsgLength(*msg, 41))
        return FinishElementMsg(msg, false, 41);
    return msg;
}

void CAcademium::CopyStateFrom(CMapLocatedElement& other)
{
    other.Lock();
    const bool related = ContentCopySource<CPlaceElement>(*this, other) != nullptr;
    CIndustryBuilding::CopyStateFrom(other);
    if (related && ContentGlobals)
        SetCharAttributeUnchecked(13, static_cast<uint8_t>(ContentGlobals->NextRandom() % 7));
    other.Unlock();
}
