#pragma once
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/elements/CEngineElement.h"

// Depth first below `root` (excluded). `visit` returns false to pass over the element's
// sub-tree. The caller keeps the tree still (the tick, or the avatar's lock).
template <class TVisit>
void WalkSubTree(CBTreeElement& root, TVisit&& visit)
{
    CBTreeElement* node = root.GetFirstChild();
    while (node)
    {
        auto* element = dynamic_cast<CEngineElement*>(node);
        const bool descend = element ? visit(*element) : true;
        if (descend)
            if (CBTreeElement* child = node->GetFirstChild())
            {
                node = child;
                continue;
            }
        while (node && node != &root && !node->GetNextSibling())
            node = node->GetParent();
        node = node && node != &root ? node->GetNextSibling() : nullptr;
    }
}
