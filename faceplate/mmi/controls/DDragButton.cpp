/*
 * Adds the start of a drag to the button's press. With a payload set, the press finds an icon and,
 * for a resource, the amount in the trader's cell, hands them to the controller, and then goes on
 * as a normal button press. The payload survives the drag, so the next press starts another one
 * until ClearDragData.
 */
#include "faceplate/mmi/controls/DDragButton.h"
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/unit/CTraderUnit.h"

void DDragButton::SetDragData(const TDragPayload& payload)
{
    m_Payload = payload;
    m_HasPayload = true;
}

bool DDragButton::OnLButtonDown(uint32_t keys, int32_t x, int32_t y)
{
    // Returning before the base class means no click and no pressed state either.
    if (!m_Draggable)
        return true;
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (m_HasPayload && controller)
    {
        ResManager& resources = controller->GetResources();
        TGfxRect icon{};
        std::u16string number;
        CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
        if (m_Payload.m_Kind == TDragPayload::c_Resource)
        {
            icon = resources.GetTypeIconRect(c_ResourceElementType, uint8_t(m_Payload.m_Extra[0]),
                                             c_ResourceIconSheet);
            const int32_t slot = m_Payload.m_Extra[1];
            // The slot indexes the trader's six cargo cells; another value shows no number.
            if (timer && slot >= 0 && slot < CTraderUnit::c_Cells)
            {
                CTickLockScope tick(*timer, tlhNone);
                // If the id no longer finds a trader, the number stays empty and the drag still
                // starts.
                if (auto* trader = dynamic_cast<CTraderUnit*>(FindElementByID(m_Payload.m_Element)))
                    number = StrPrintfW(u"%i", int32_t(trader->GetCellAmount(slot)));
            }
        }
        else if (timer)
        {
            // The element pointer is used only inside this scope; just the icon rectangle leaves
            // it.
            CTickLockScope tick(*timer, tlhNone);
            if (CEngineElement* element = FindElementByID(m_Payload.m_Element))
                icon = resources.GetElementIconRect(element->GetType(), element->GetSubType());
        }
        else
            icon = resources.GetElementIconRect(0, 0);
        // Comes before the base press, which may already report a click to the owner.
        controller->StartButtonDrag(m_Payload, x, y, icon, number);
    }
    return DButton::OnLButtonDown(keys, x, y);
}

bool DDragButton::OnLButtonUp(uint32_t keys, int32_t x, int32_t y)
{
    if (!m_Draggable)
        return true;
    return DButton::OnLButtonUp(keys, x, y);
}
