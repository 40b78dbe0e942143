/*
 * Constructs an element-tree root: the aiMirror flag picks the ID table for the base, then the
 * type is set.
 */
#include "bedrock/elements/CConnectionManagerElement.h"

CConnectionManagerElement::CConnectionManagerElement(TUniqueID id, bool aiMirror)
    : CEngineElement(id, CEngineElement::GetIDTableOf(aiMirror)), m_ElementName("System"), m_AIMirror(aiMirror)
{
    SetType(c_ElementType);
    SetSubType(0);
}

CConnectionManagerElement::~CConnectionManagerElement() = default;
