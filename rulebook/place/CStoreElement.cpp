#include "rulebook/place/CStoreElement.h"
#include "bedrock/messages/ElementMessages.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "wirebus/CMsg.h"

using namespace ContentMsgLayout;

CStoreElement::CStoreElement(TUniqueID id, bool aiWorld) : CPlaceElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CStoreElement::CStoreElement(TElementSnapshot& kept) : CPlaceElement(kept)
{
    SetType(c_ElementType);
}

CStoreElement::~CStoreElement() = default;

CMsg* CStoreElement::BuildCreateInstanceMsg()
{
    CMsg* msg = CPlaceElement::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    uint8_t* part = GetContentInstanceRoom(*msg, c_StoreInstanceOffset, c_StoreInstanceSize, "store", GetUniqueID());
    if (!part)
        return FinishElementMsg(msg, false, 0);
    CByteWriter writer(part, c_StoreInstanceSize);
    writer.WriteI16(GetStoreMaxCapacity());
    writer.WriteU32(m_MFU);
    writer.WriteU32(m_UpdateTick);
    return FinishElementMsg(msg, !writer.Failed(), static_cast<size_t>(part - msg->GetBody()) + c_StoreInstanceSize);
}

bool CStoreElement::InitInstance(CMsg& msg)
{
    const uint8_t* part =
        GetContentInstancePart(msg, c_StoreInstanceOffset, c_StoreInstanceSize, "store", GetUniqueID());
    if (!part || !CPlaceElement::InitInstance(msg))
        return false;
    CByteReader reader(part, c_StoreInstanceSize);
    int16_t capacity = 0;
    (void)reader.ReadI16(capacity);
    (void)reader.ReadU32(m_MFU);
    (void)reader.ReadU32(m_UpdateTick);
    SetStoreMaxCapacity(capacity);
    return true;
}

CMsg* CStoreElement::BuildCreatePrototypeMsg()
{
    return BuildPrototypeMsgOfLength(c_PrototypeBodyAfterBase);
}

void CStoreElement::CopyStoreFields(CStoreElement& other)
{
    SetStoreMaxTypes(other.GetStoreMaxTypes());
    SetStoreMaxCapacity(other.GetStoreMaxCapacity());
    m_MFU = other.m_MFU;
    m_UpdateTick = other.m_UpdateTick;
}

void CStoreElement::CopyStateFields(CStoreElement& other)
{
    CPlaceElement::CopyStateFields(other);
    CopyStoreFields(other);
}

void CStoreElement::CopyInstanceFields(CStoreElement& other)
{
    CPlaceElement::CopyInstanceFields(other);
    CopyStoreFields(other);
}

void CStoreElement::CopyStateFrom(CMapLocatedElement& other)
{
    other.Lock();
    if (CStoreElement* store = ContentCopySource<CStoreElement>(*this, other))
        CopyStateFields(*store);
    else
        CPlaceElement::CopyStateFrom(other);
    other.Unlock();
}

void CStoreElement::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    if (CStoreElement* store = ContentCopySource<CStoreElement>(*this, other))
        CopyInstanceFields(*store);
    else
        CPlaceElement::CopyInstanceFrom(other);
    other.Unlock();
}

bool CStoreElement::HandleMessage(CMsg* msg)
{
    return HandleStoreMessage(msg);
}

bool CStoreElement::HandleStoreMessage(CMsg* msg)
{
    return CFightingElement::HandleMessage(msg);
}
