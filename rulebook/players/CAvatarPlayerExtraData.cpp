/*
 * Keeps an avatar's bank accounts as a count and five fixed cells, and carries that record through
 * create messages and element copies. RecordAt finds the record behind the base part of a message
 * and checks that it fits; AcceptsInstanceMsg and InitInstance both rest on it, and
 * BuildCreateInstanceMsg appends the same 104 bytes. FindAccount is the shared lookup: it gives a
 * county's cell or, for NullElementID, a free one. An account must be opened with AddBankAccount
 * before AddToAccount can change its balance.
 */
#include "rulebook/players/CAvatarPlayerExtraData.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CMsg.h"

bool CAvatarPlayerExtraData::TAccountRecord::Read(CByteReader& reader)
{
    // The field order must match Write: 4 bytes of count plus 5 * 20 bytes of cells make 104, and
    // free cells are sent too.
    reader.ReadI32(m_Count);
    for (TAccount& cell : m_Cells)
    {
        ReadUniqueID(reader, cell.m_County);
        reader.ReadI32(cell.m_First);
        reader.ReadI32(cell.m_Second);
        reader.ReadI32(cell.m_Balance);
    }
    return !reader.Failed();
}

bool CAvatarPlayerExtraData::TAccountRecord::Write(CByteWriter& writer) const
{
    writer.WriteI32(m_Count);
    for (const TAccount& cell : m_Cells)
    {
        WriteUniqueID(writer, cell.m_County);
        writer.WriteI32(cell.m_First);
        writer.WriteI32(cell.m_Second);
        writer.WriteI32(cell.m_Balance);
    }
    return !writer.Failed();
}

bool CAvatarPlayerExtraData::TAccountRecord::operator==(const TAccountRecord& other) const
{
    if (m_Count != other.m_Count)
        return false;
    for (int32_t i = 0; i < c_AccountCells; ++i)
    {
        const TAccount& a = m_Cells[i];
        const TAccount& b = other.m_Cells[i];
        if (a.m_County != b.m_County || a.m_First != b.m_First || a.m_Second != b.m_Second ||
            a.m_Balance != b.m_Balance)
            return false;
    }
    return true;
}

CAvatarPlayerExtraData::CAvatarPlayerExtraData(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CAvatarPlayerExtraData::CAvatarPlayerExtraData(TElementSnapshot& kept) : CBaseElement(kept)
{
    SetType(c_ElementType);
}

CAvatarPlayerExtraData::~CAvatarPlayerExtraData() = default;

int32_t CAvatarPlayerExtraData::FindAccount(const TUniqueID& county) const
{
    for (int32_t i = 0; i < c_AccountCells; ++i)
        if (m_Accounts.m_Cells[i].m_County.GetLowPart() == county.GetLowPart() &&
            m_Accounts.m_Cells[i].m_County.GetHighWord() == county.GetHighWord())
            return i;
    return -1;
}

bool CAvatarPlayerExtraData::AddBankAccount(const TUniqueID& county, int32_t first, int32_t second)
{
    // While a cell is free, NullElementID counts as having an account, so none can be opened for
    // it. A count of 3 lets a fourth account in; a count of 4 is refused although there are five
    // cells.
    if (HasAccount(county) || m_Accounts.m_Count + 1 > c_MaxAccounts)
        return false;
    const int32_t cell = FindAccount(NullElementID);
    if (cell < 0)
    {
        GLog(lmContent, lsMinor, "Accounts of %I64X count %d but hold no free cell; no account for county %I64X\n",
             GetUniqueID(), m_Accounts.m_Count, county);
        return false;
    }
    // The balance starts at 0; HandleBankAccount deposits the opening amount afterwards through
    // AddToAccount.
    m_Accounts.m_Cells[cell] = TAccount{county, first, second, 0};
    ++m_Accounts.m_Count;
    const CBTreeElement* parent = GetParent();
    const auto* avatar = dynamic_cast<const CEngineElement*>(parent);
    GLog(lmContent, lsDebug, "Adding Bank account on player %I64Xfor county %I64X\n",
         avatar ? avatar->GetUniqueID() : NullElementID, county);
    return true;
}

int32_t CAvatarPlayerExtraData::AddToAccount(const TUniqueID& county, int32_t amount)
{
    const int32_t i = FindAccount(county);
    QV_ASSERT_TEXT(i >= 0, "i>=0", lmContent);
    TAccount& cell = m_Accounts.m_Cells[i];
    // The sum is taken unsigned because signed overflow is undefined: INT32_MAX plus 1 becomes
    // INT32_MIN.
    cell.m_Balance = static_cast<int32_t>(static_cast<uint32_t>(cell.m_Balance) + static_cast<uint32_t>(amount));
    return cell.m_Balance;
}

size_t CAvatarPlayerExtraData::RecordAt(CMsg& msg)
{
    TCreateInstanceBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return 0;
    const size_t at = part.GetElementSpecificData();
    if (at + c_AccountRecordBytes <= msg.GetDataLen())
        return at;
    LogRecoverable(lmContent, "Create Instance of avatar extra data %I64X ends inside its accounts (%d of %d bytes); dropped\n",
                   part.m_ID, msg.GetDataLen(), static_cast<int32_t>(at + c_AccountRecordBytes));
    return 0;
}

bool CAvatarPlayerExtraData::AcceptsInstanceMsg(CMsg& msg) { return RecordAt(msg) != 0; }

bool CAvatarPlayerExtraData::InitInstance(CMsg& msg)
{
    const size_t at = RecordAt(msg);
    TAccountRecord record;
    CByteReader reader(msg.GetBody() + at, c_AccountRecordBytes);
    // The offset is tested first, so the reader is not used when RecordAt failed. The record is
    // read into a local before the base class takes the message, so a refused message leaves
    // m_Accounts as it was.
    if (at == 0 || !record.Read(reader) || !CBaseElement::InitInstance(msg))
        return false;
    m_Accounts = record;
    return true;
}

CMsg* CAvatarPlayerExtraData::BuildCreateInstanceMsg()
{
    CMsg* msg = CBaseElement::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    const size_t at = msg->GetDataLen();
    // The room is 0 when the base part already fills the message; a plain subtraction of unsigned
    // sizes would wrap to a huge length.
    CByteWriter writer(msg->GetBody() + at, msg->GetMaxDataLen() > at ? msg->GetMaxDataLen() - at : 0);
    return FinishElementMsg(msg, m_Accounts.Write(writer), at + c_AccountRecordBytes);
}

void CAvatarPlayerExtraData::CopyAccountsFrom(CMapLocatedElement& other, bool instance)
{
    other.Lock();
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    auto* extra = dynamic_cast<CAvatarPlayerExtraData*>(&other);
    // An element of another type is not copied at all, not even its base part.
    if (extra && types && types->IsElementOfType(other.GetType(), c_ElementType))
    {
        if (instance)
            CBaseElement::CopyInstanceFrom(other);
        else
            CBaseElement::CopyStateFrom(other);
        // The unit slot cache is not copied; it belongs to this element's own avatar and tick.
        m_Accounts = extra->m_Accounts;
    }
    other.Unlock();
}

void CAvatarPlayerExtraData::CopyStateFrom(CMapLocatedElement& other) { CopyAccountsFrom(other, false); }

void CAvatarPlayerExtraData::CopyInstanceFrom(CMapLocatedElement& other) { CopyAccountsFrom(other, true); }
