/*
 * Prepares what the front end's content editor and element dialogs show. The element fills a table
 * with its meta-data, and the storage kind of each row picks the query that sets its read-only
 * flag. The dialog hostility is passed through from CPlayerElement.
 */
#include "bedrock/frontend/TContentEditorRow.h"
#include "bedrock/ai/CALSentence.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/players/CPlayerElement.h"
#include "groundwork/logger/CLogger.h"

std::vector<TContentEditorRow> BuildContentEditorRows(CBaseElement& element, const TAdminReadOnlyQueries& queries,
                                                      int32_t capacity)
{
    GLog(lmMMI, lsDebug, "DContentEditor::Init on Element %I64X\n", element.GetUniqueID());
    // A negative capacity gives an empty table; cast to size_t it would ask for a huge one.
    std::vector<CBaseElement::TMetaData> table(capacity > 0 ? static_cast<size_t>(capacity) : 0);
    int32_t count = 0;
    element.GetMetaData(table.data(), count, capacity);
    std::vector<TContentEditorRow> rows;
    // Capacity bounds the loop too, so a count of 12 with room for 10 gives 10 rows.
    for (int32_t i = 0; i < count && i < capacity; ++i)
    {
        TContentEditorRow row{table[i], false};
        const int32_t index = row.m_Row.m_AttributeIndex;
        const std::function<bool(int32_t)>* query = &queries.m_IsShortAttributeReadOnly;
        switch (row.m_Row.m_AttributeStorage)
        {
        case 1:
        case 3:
        case 4:
            query = &queries.m_IsCharAttributeReadOnly;
            break;
        case 7:
        case 8:
            query = &queries.m_IsLongAttributeReadOnly;
            break;
        default:
            break;
        }
        // Calling an empty std::function throws, so a query left unset makes the row editable.
        row.m_ReadOnly = *query ? (*query)(index) : false;
        rows.push_back(row);
    }
    return rows;
}

int32_t GetDialogHostility(CDiplomacy& diplomacy, CMapLocatedElement& client, CMapLocatedElement& other)
{
    return CPlayerElement::HostilityBetween(diplomacy, client, other);
}
