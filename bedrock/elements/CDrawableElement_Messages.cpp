/*
 * Sets up the drawable part of an element from a create-instance message. The layers below read
 * the message first; its fields are then parsed again here for the drawn position and the graphic
 * type, which is decided from the message's type, subtype and state.
 */
#include "bedrock/elements/CDrawableElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/messages/ElementMessages.h"
#include "wirebus/CMsg.h"

bool CDrawableElement::InitInstance(CMsg& msg)
{
    TCreateInstanceBase part;
    if (!CHighLevelElement::InitInstance(msg) || !ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    CMapLocation drawn = NULLPOINT;
    if (part.HasPosition())
    {
        // A map id that the main table can't resolve gives a null map; the coordinates are still
        // kept.
        const CIDToPointerConverter* main = GetIDTableOf(false);
        CMapLocatedElement* map = main ? ElementCast<CMapLocatedElement>(main->FindElement(part.m_Map)) : nullptr;
        drawn = CMapLocation(map, part.m_X, part.m_Y);
    }
    SetDrawnPosition(drawn);
    uint8_t graphicType = 0;
    uint8_t graphicSubtype = 0;
    DecideGraphicType(part.m_Type, part.m_SubType, static_cast<TElementState>(part.m_State), graphicType,
                      graphicSubtype);
    SetGraphicType(graphicType, graphicSubtype, 0);
    return true;
}
