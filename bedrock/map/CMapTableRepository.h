#pragma once
#include "bedrock/BedrockExport.h"

// The terrain tables maps price movement with (member 21). Start-up creates it and lets it
// read its tables; the table contents arrive with the map work. Read-only afterwards.
class BEDROCK_API CMapTableRepository
{
public:
    CMapTableRepository();
    virtual ~CMapTableRepository();
    CMapTableRepository(const CMapTableRepository&) = delete;
    CMapTableRepository& operator=(const CMapTableRepository&) = delete;

    [[nodiscard]] bool ReadTables();
    bool HasReadTables() const { return m_TablesRead; }

private:
    bool m_TablesRead = false;
};
