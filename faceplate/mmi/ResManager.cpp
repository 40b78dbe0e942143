#include "faceplate/mmi/ResManager.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

namespace
{
enum : int
{
    rkPicture = 0,
    rkIcon = 4,
    rkName = 6,
    rkPrefix = 7,
    rkSuffix = 8,
    rkModel = 11,
    rkFirstLinkClass = 12,
};
}  // namespace

const ResManager::TRecord* ResManager::Find(uint8_t type, uint8_t subType) const
{
    auto it = m_Records.find(Key(type, subType));
    return it == m_Records.end() ? nullptr : &it->second;
}

std::u16string ResManager::GetName(uint8_t type, uint8_t subType, uint32_t index)
{
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        const TRecord* record = Find(type, subType);
        if (record && index < c_NameCount && record->m_HasName[index])
            return record->m_Names[index];
    }
    // A prototype without its name is a data slip, not a reason to stop.
    LogRecoverable(lmMMI, "No interface name for type %d subtype %d index %d\n", type, subType, index);
    return c_MissingResourceName;
}

std::u16string ResManager::GetNamePrefix(uint8_t type, uint8_t subType)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    const TRecord* record = Find(type, subType);
    return record ? record->m_Prefix : std::u16string();
}

std::u16string ResManager::GetNameSuffix(uint8_t type, uint8_t subType)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    const TRecord* record = Find(type, subType);
    return record ? record->m_Suffix : std::u16string();
}

std::string ResManager::GetObjectDefinitionLine(uint8_t type, uint8_t subType)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    const TRecord* record = Find(type, subType);
    return record ? record->m_ModelDescription : std::string();
}

int32_t ResManager::GetLinkClassSubtype(uint8_t type, uint8_t subType, uint32_t index)
{
    QV_ASSERT_TEXT(index < c_LinkClassCount, "inIndex < MAX_LINK_CLASS", lmMMI);
    std::lock_guard<std::mutex> hold(m_Lock);
    const TRecord* record = Find(type, subType);
    return record ? record->m_LinkClasses[index] : -1;
}

int32_t ResManager::GetIconIndex(uint8_t type, uint8_t subType)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    const TRecord* record = Find(type, subType);
    return record ? record->m_IconIndex : 0;
}

int32_t ResManager::GetPictureIndex(uint8_t type, uint8_t subType)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    const TRecord* record = Find(type, subType);
    return record ? record->m_PictureIndex : 0;
}

bool ResManager::Store(int kind, uint8_t type, uint8_t subType, const void* data, int index)
{
    const bool linkClass = kind >= rkFirstLinkClass && kind < rkFirstLinkClass + int(c_LinkClassCount);
    const bool known = kind == rkPicture || kind == rkIcon || kind == rkName || kind == rkPrefix ||
                       kind == rkSuffix || kind == rkModel || linkClass;
    if (!known || !data || (kind == rkName && (index < 0 || index >= int(c_NameCount))))
        return false;
    std::lock_guard<std::mutex> hold(m_Lock);
    TRecord& record = m_Records[Key(type, subType)];
    switch (kind)
    {
    case rkPicture: record.m_PictureIndex = *static_cast<const int32_t*>(data); break;
    case rkIcon: record.m_IconIndex = *static_cast<const int32_t*>(data); break;
    case rkName:
        record.m_Names[size_t(index)] = static_cast<const char16_t*>(data);
        record.m_HasName[size_t(index)] = true;
        break;
    case rkPrefix: record.m_Prefix = static_cast<const char16_t*>(data); break;
    case rkSuffix: record.m_Suffix = static_cast<const char16_t*>(data); break;
    case rkModel: record.m_ModelDescription = static_cast<const char*>(data); break;
    default: record.m_LinkClasses[size_t(kind - rkFirstLinkClass)] = *static_cast<const int32_t*>(data); break;
    }
    return true;
}
