#pragma once
#include <cstdint>
#include <string>
#include "bedrock/elements/CBaseElement.h"

// One editor row appended to a class's GetMetaData table while the caller's limit leaves room.
// As the other classes fill it: m_Key holds the label, m_Label the file key.
struct TMetaDataRow
{
    std::string m_Label;
    const char* m_Key = "";
    int32_t m_Kind = 0;
    int32_t m_Minimum = 0;
    int32_t m_Maximum = 0;
    int32_t m_Storage = 0;
    int32_t m_Index = 0;
};

inline void AppendMetaDataRow(CBaseElement::TMetaData* table, int32_t& count, int32_t capacity, const char* section,
                              const TMetaDataRow& row)
{
    if (count >= capacity)
        return;
    CBaseElement::TMetaData& out = table[count++];
    out = CBaseElement::TMetaData();
    out.m_Key = row.m_Label;
    out.m_Section = section;
    out.m_Label = row.m_Key;
    out.m_Kind = row.m_Kind;
    out.m_Minimum = row.m_Minimum;
    out.m_Maximum = row.m_Maximum;
    out.m_AttributeStorage = row.m_Storage;
    out.m_AttributeIndex = row.m_Index;
}
