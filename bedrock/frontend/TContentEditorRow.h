#pragma once
#include <cstdint>
#include <functional>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/CBaseElement.h"

class CDiplomacy;

// One row of the content editor: the element's meta-data row and whether the element lets the
// editor change it.
struct TContentEditorRow
{
    CBaseElement::TMetaData m_Row;
    bool m_ReadOnly = false;
};

// The element's admin read-only queries by attribute kind (the attribute layer answers them).
struct TAdminReadOnlyQueries
{
    std::function<bool(int32_t index)> m_IsCharAttributeReadOnly;
    std::function<bool(int32_t index)> m_IsShortAttributeReadOnly;
    std::function<bool(int32_t index)> m_IsLongAttributeReadOnly;
};

// What the content editor does when it opens on an element: the element's meta-data rows, each
// with the read-only answer of the query its attribute storage selects (1, 3, 4 char; 2, 5, 6
// short; 7, 8 long; any other short). Logs the editor's line. The caller holds the element's
// lock; at most `capacity` rows.
BEDROCK_API std::vector<TContentEditorRow> BuildContentEditorRows(CBaseElement& element,
                                                                  const TAdminReadOnlyQueries& queries,
                                                                  int32_t capacity);

// The hostility the element dialogs show between the client player and `other`: 0 for the
// same player, the neutral 96 towards the World element, else the diplomacy table's value.
// The dialogs only read the table.
BEDROCK_API int32_t GetDialogHostility(CDiplomacy& diplomacy, CMapLocatedElement& client, CMapLocatedElement& other);
