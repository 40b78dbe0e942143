/*
 * Turns calls into text lines that can be read back afterwards. An overridden operation formats
 * its name and arguments, hands the line to Record, and then returns either a fixed answer or one
 * stored earlier through a setter. The setters, the answers and GetCalls share m_Lock with Record,
 * but the setters and GetCalls leave no line themselves. The mutex is not recursive, so an
 * operation has to finish Record before it takes the lock for its answer.
 */
#include "bedrock/economy/CRecordingCityEconomy.h"
#include "bedrock/elements/CEngineElement.h"
#include "platform/text/SNPrintf.h"

// Const because GetCommodityName, a const operation, records too; that is why m_Lock and m_Calls
// are mutable.
void CRecordingCityEconomy::Record(std::string call) const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Calls.push_back(std::move(call));
}

CEngineElement* CRecordingCityEconomy::CreateDefaultElement(uint8_t type)
{
    Record(StrPrintf("CreateDefaultElement %d", type));
    return nullptr;
}

// Neither the memory nor the snapshot is touched, and the recorded line carries the type alone.
CEngineElement* CRecordingCityEconomy::CreateElementInPlace(uint8_t type, void*, TElementSnapshot&)
{
    Record(StrPrintf("CreateElementInPlace %d", type));
    return nullptr;
}

int CRecordingCityEconomy::RecountMilitia(CEngineElement& bastilium)
{
    // Identifiers are written in hexadecimal, so id 0x2000 gives "RecountMilitia 2000". Record
    // releases the lock before the next line takes it again; a count set by another thread in
    // between is the one returned.
    Record(StrPrintf("RecountMilitia %I64X", bastilium.GetUniqueID()));
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_MilitiaCount;
}

bool CRecordingCityEconomy::CreateMarketSystem()
{
    Record("CreateMarketSystem");
    std::lock_guard<std::mutex> guard(m_Lock);
    // CreateEquipmentSystem answers from the same flag, so the two systems cannot be made to
    // differ.
    return m_SystemsReadable;
}

void CRecordingCityEconomy::RebuildMarketDescriptions() { Record("RebuildMarketDescriptions"); }
void CRecordingCityEconomy::ReadMarketConstants() { Record("ReadMarketConstants"); }
void CRecordingCityEconomy::RegisterMarketMessages() { Record("RegisterMarketMessages"); }

std::u16string CRecordingCityEconomy::GetCommodityName(int index) const
{
    Record(StrPrintf("GetCommodityName %d", index));
    std::lock_guard<std::mutex> guard(m_Lock);
    // Negative values are ruled out before the cast to size_t. With three names, -1 and 3 both
    // give an empty string, yet the call is still recorded.
    if (index < 0 || static_cast<size_t>(index) >= m_CommodityNames.size())
        return std::u16string();
    return m_CommodityNames[static_cast<size_t>(index)];
}

void CRecordingCityEconomy::DeleteMarketSystem() { Record("DeleteMarketSystem"); }

bool CRecordingCityEconomy::CreateEquipmentSystem()
{
    Record("CreateEquipmentSystem");
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_SystemsReadable;
}

void CRecordingCityEconomy::RegisterEquipmentMMIResources() { Record("RegisterEquipmentMMIResources"); }
void CRecordingCityEconomy::DeleteEquipmentSystem() { Record("DeleteEquipmentSystem"); }

void CRecordingCityEconomy::ItemTakenBy(CEngineElement& item, CEngineElement& holder)
{
    Record(StrPrintf("ItemTakenBy %I64X %I64X", item.GetUniqueID(), holder.GetUniqueID()));
}

void CRecordingCityEconomy::ItemDroppedTo(CEngineElement& item)
{
    Record(StrPrintf("ItemDroppedTo %I64X", item.GetUniqueID()));
}

void CRecordingCityEconomy::FuzzifyResource(CEngineElement& resourceItem, int strength)
{
    Record(StrPrintf("FuzzifyResource %I64X %d", resourceItem.GetUniqueID(), strength));
}

bool CRecordingCityEconomy::GetModifiedTerrain(CEngineElement& tower, const CMapLocation&, uint32_t&)
{
    Record(StrPrintf("GetModifiedTerrain %I64X", tower.GetUniqueID()));
    // The terrain output is left as the caller set it.
    return false;
}

void CRecordingCityEconomy::ApplyTerrainModification(CEngineElement& tower)
{
    Record(StrPrintf("ApplyTerrainModification %I64X", tower.GetUniqueID()));
}

void CRecordingCityEconomy::RemoveTerrainModification(CEngineElement& tower)
{
    Record(StrPrintf("RemoveTerrainModification %I64X", tower.GetUniqueID()));
}

std::vector<std::string> CRecordingCityEconomy::GetCalls() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // recording.
    return m_Calls;
}

void CRecordingCityEconomy::SetMilitiaCount(int count)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_MilitiaCount = count;
}

void CRecordingCityEconomy::SetSystemsReadable(bool readable)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_SystemsReadable = readable;
}

void CRecordingCityEconomy::SetCommodityNames(const std::vector<std::u16string>& names)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_CommodityNames = names;
}
