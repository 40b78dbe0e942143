#include "bedrock/map/CMapTableRepository.h"

CMapTableRepository::CMapTableRepository() = default;
CMapTableRepository::~CMapTableRepository() = default;

bool CMapTableRepository::ReadTables()
{
    m_TablesRead = true;
    return true;
}
