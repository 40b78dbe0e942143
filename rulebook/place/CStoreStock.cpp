#include "rulebook/place/CStoreStock.h"
#include <cstring>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "wirebus/CMsg.h"

using namespace ContentMsgLayout;

CStoreStock::CStoreStock(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CStoreStock::CStoreStock(TElementSnapshot& kept) : CBaseElement(kept)
{
    SetType(c_ElementType);
}

CStoreStock::~CStoreStock() = default;

bool CStoreStock::InitInstance(CMsg& msg)
{
    const uint8_t* part = GetContentInstancePart(msg, c_StockInstanceOffset, c_StockBytes, "stock", GetUniqueID());
    if (!part || !CBaseElement::InitInstance(msg))
        return false;
    std::memcpy(m_Stock, part, c_StockBytes);
    return true;
}

CMsg* CStoreStock::BuildCreateInstanceMsg()
{
    CMsg* msg = CBaseElement::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    uint8_t* part = GetContentInstanceRoom(*msg, c_StockInstanceOffset, c_StockBytes, "stock", GetUniqueID());
    if (!part)
        return FinishElementMsg(msg, false, 0);
    std::memcpy(part, m_Stock, c_StockBytes);
    return FinishElementMsg(msg, true, static_cast<size_t>(part - msg->GetBody()) + c_StockBytes);
}

void CStoreStock::CopyStateFrom(CMapLocatedElement& other)
{
    other.Lock();
    CStoreStock* stock = ElementCast<CStoreStock>(&other);
    if (stock && other.IsElementOfType(GetType()))
    {
        CBaseElement::CopyStateFrom(other);
        std::memcpy(m_Stock, stock->m_Stock, c_StockBytes);
    }
    other.Unlock();
}

void CStoreStock::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    CStoreStock* stock = ElementCast<CStoreStock>(&other);
    if (stock && other.IsElementOfType(GetType()))
    {
        CBaseElement::CopyInstanceFrom(other);
        std::memcpy(m_Stock, stock->m_Stock, c_StockBytes);
    }
    other.Unlock();
}
