#include "rulebook/place/CStoreStock.h"
#include <cstring>
#include "bedrock/messages/ElementMessages.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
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

int16_t CStoreStock::ReadCellShort(int32_t cell, size_t at) const
{
    if (!ValidCell(cell))
        return 0;
    CByteReader reader(m_Stock + c_CellBytes * static_cast<size_t>(cell) + at, 2);
    int16_t value = 0;
    (void)reader.ReadI16(value);
    return value;
}

void CStoreStock::WriteCellShort(int32_t cell, size_t at, int16_t value)
{
    if (!ValidCell(cell))
        return;
    CByteWriter writer(m_Stock + c_CellBytes * static_cast<size_t>(cell) + at, 2);
    writer.WriteI16(value);
}

bool CStoreStock::ReadFromFile(const char* fileName)
{
    std::memset(m_Stock, 0, c_StockBytes);
    return CBaseElement::ReadFromFile(fileName);
}
