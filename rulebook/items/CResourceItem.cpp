#include "rulebook/items/CResourceItem.h"

CResourceItem::CResourceItem(TUniqueID id, bool aiWorld) : CItemElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CResourceItem::CResourceItem(TElementSnapshot& kept) : CItemElement(kept)
{
    SetType(c_ElementType);
}

CResourceItem::~CResourceItem() = default;
