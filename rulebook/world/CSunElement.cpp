#include "rulebook/world/CSunElement.h"
#include "rulebook/framework/CContentGlobals.h"

CSunElement::CSunElement(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CSunElement::CSunElement(TElementSnapshot& kept) : CBaseElement(kept)
{
    SetType(c_ElementType);
}

CSunElement::~CSunElement()
{
    // The day cycle's readers must not reach a sun that is gone.
    if (ContentGlobals && ContentGlobals->GetSunElement() == this)
        ContentGlobals->SetSunElement(nullptr);
}

bool CSunElement::InitInstance(CMsg& msg)
{
    if (!CBaseElement::InitInstance(msg))
        return false;
    if (ContentGlobals)
        ContentGlobals->SetSunElement(this);
    return true;
}
