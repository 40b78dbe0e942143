/*
 * Keeps the display data of element classes in a map keyed by type and subtype, and turns icon
 * numbers into texture rectangles using the icon sheet layouts. Construction makes the (0, 0)
 * record and parses the sheets; after that Store checks incoming data and passes it to the
 * setters. Each getter or setter takes the record lock itself, shared for reading and exclusive
 * for writing, so none may be called with the lock already held. The sheets are read without a
 * lock.
 */
#include "faceplate/mmi/ResManager.h"
#include <algorithm>
#include <limits>
#include <mutex>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"

namespace
{
constexpr const char* c_MMIFile = "MMI/MMI.dat";
constexpr uint8_t c_FightingElementType = 32;
constexpr uint8_t c_ItemType = 71;

// The kind numbers Store accepts. The link classes take consecutive numbers from 12 on, so the
// kind minus 12 is the link class index.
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

// Asks the type manager, so derived types match too. Without a manager, or for a type that is out
// of range or not registered, only the identical type number matches.
bool IsOfType(uint8_t type, uint8_t queried)
{
    EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    if (!types || type >= MaxElementType || !types->IsRegistered(type))
        return type == queried;
    return types->IsElementOfType(type, queried);
}

// Reads "<name>=<decimal>" at `at` (spaces before it skipped, as a scanf format's space
// does); false at the first item that does not match, `at` then unchanged.
bool ReadItem(std::u16string_view text, size_t& at, std::u16string_view name, int32_t& value)
{
    // Parsing works on a copy of the position, and `at` and `value` are written only at the very
    // end, so a failed item leaves both as they were.
    size_t i = at;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    if (text.substr(i, name.size()) != name)
        return false;
    i += name.size();
    // %d skips white space too.
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // Marks where the digits begin; if the position has not moved after the loop, there was no
    // number, as in "Width=-".
    const size_t digits = i;
    int64_t number = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
    {
        // The limit is checked after each digit, so the 64-bit sum cannot overflow however long
        // the digit run is.
        number = number * 10 + (text[i++] - u'0');
        // A number beyond 32 bits is no number.
        if (number > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return false;
    }
    if (i == digits)
        return false;
    number = negative ? -number : number;
    // The loop lets 2147483648 through because its negative is the smallest 32-bit value; without
    // the minus sign it is refused here.
    if (number > std::numeric_limits<int32_t>::max())
        return false;
    value = int32_t(number);
    at = i;
    return true;
}

int32_t Clamp32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
}  // namespace

ResManager::ResManager()
{
    // Find falls back on this record for a class without its own, so it has to exist before the
    // first lookup.
    m_Records.emplace(Key(0, 0), TRecord());
    for (int32_t k = 0; k < c_SheetCount; ++k)
    {
        std::u16string text;
        if (CoreGlobals)
            text = CoreGlobals->GetStringFromStringTable("MMI", StrPrintf("IconType%d", k).c_str(), u"", c_MMIFile);
        // An empty text matches no item, so without a core or an entry the sheet keeps its
        // defaults: cells of size 0 and one icon per row.
        m_Sheets[size_t(k)] = ParseIconSheet(text);
    }
}

ResManager::TIconSheet ResManager::ParseIconSheet(std::u16string_view text)
{
    TIconSheet sheet;
    int32_t* const fields[] = {&sheet.m_CellWidth, &sheet.m_CellHeight, &sheet.m_StartRow,
                               &sheet.m_IconsPerRow, &sheet.m_DisplayWidth, &sheet.m_DisplayHeight};
    const std::u16string_view names[] = {u"bmpWidth=", u"bmpHeight=", u"bmpStartHeight=",
                                         u"bmpIconsPerRow=", u"Width=", u"Height="};
    // Items are matched by position, not searched for. "bmpWidth=32 bmpHeight=32 Width=16" stops
    // at the missing bmpStartHeight, so Width is not read and the display width becomes the cell's
    // 32.
    size_t at = 0;
    for (size_t i = 0; i < std::size(fields); ++i)
        if (!ReadItem(text, at, names[i], *fields[i]))
            break;
    if (sheet.m_DisplayWidth == 0)
        sheet.m_DisplayWidth = sheet.m_CellWidth;
    if (sheet.m_DisplayHeight == 0)
        sheet.m_DisplayHeight = sheet.m_CellHeight;
    // The cell's column and row divide by it.
    if (sheet.m_IconsPerRow < 1)
        sheet.m_IconsPerRow = 1;
    return sheet;
}

void ResManager::SetSheet(int32_t sheet, const TIconSheet& layout)
{
    if (!IsSheet(sheet))
        return;
    TIconSheet kept = layout;
    // Same lower bound as in ParseIconSheet, so a stored sheet has at least one icon per row. The
    // display size is kept as given, even when it is 0.
    kept.m_IconsPerRow = std::max(kept.m_IconsPerRow, 1);
    m_Sheets[size_t(sheet)] = kept;
}

bool ResManager::IsSheet(int32_t sheet) const
{
    if (sheet >= 0 && sheet < c_SheetCount)
        return true;
    GLog(lmMMI, lsSevere, "ResManager: no icon sheet %d\n", sheet);
    return false;
}

const ResManager::TIconSheet& ResManager::GetSheet(int32_t sheet) const
{
    // The result is a reference, so a bad sheet number needs an object that outlives the call.
    static const TIconSheet c_Empty{};
    return IsSheet(sheet) ? m_Sheets[size_t(sheet)] : c_Empty;
}

size_t ResManager::GetRecordCount() const
{
    std::shared_lock<std::shared_mutex> hold(m_Lock);
    return m_Records.size();
}

bool ResManager::HasRecord(uint8_t type, uint8_t subType) const
{
    std::shared_lock<std::shared_mutex> hold(m_Lock);
    return m_Records.count(Key(type, subType)) != 0;
}

// The reference points into the map, and a setter may change the record once the lock is released.
// Callers therefore copy the field they need while still holding the lock.
const ResManager::TRecord& ResManager::Find(uint8_t type, uint8_t subType) const
{
    auto it = m_Records.find(Key(type, subType));
    if (it != m_Records.end())
        return it->second;
    it = m_Records.find(Key(0, 0));
    QV_ASSERT_TEXT(it != m_Records.end(), "it!=GetMap(m_dataMap)->end()", lmMMI);
    return it->second;
}

ResManager::TRecord& ResManager::FindOrMake(uint8_t type, uint8_t subType)
{
    // An existing record is left as it is. A new one starts from TRecord's defaults, not from a
    // copy of (0, 0): a class that has only had its icon set then answers "UNKNOWN" for its names,
    // even if (0, 0) has others.
    return m_Records.try_emplace(Key(type, subType)).first->second;
}

// Getters.

std::u16string ResManager::GetName(uint8_t type, uint8_t subType, uint32_t index)
{
    QV_ASSERT_TEXT(index < uint32_t(c_NameCount), "NameIndex<MAX_NAME_INDEX", lmMMI);
    std::shared_lock<std::shared_mutex> hold(m_Lock);
    // The string is copied into the return value before the lock is released, so the caller's text
    // is independent of later setters.
    return Find(type, subType).m_Names[index];
}

std::u16string ResManager::GetNamePrefix(uint8_t type, uint8_t subType)
{
    std::shared_lock<std::shared_mutex> hold(m_Lock);
    return Find(type, subType).m_Prefix;
}

std::u16string ResManager::GetNameSuffix(uint8_t type, uint8_t subType)
{
    std::shared_lock<std::shared_mutex> hold(m_Lock);
    return Find(type, subType).m_Suffix;
}

std::string ResManager::GetObjectDefinitionLine(uint8_t type, uint8_t subType)
{
    std::shared_lock<std::shared_mutex> hold(m_Lock);
    return Find(type, subType).m_ModelDescription;
}

int32_t ResManager::GetLinkClassSubtype(uint8_t type, uint8_t subType, uint32_t index)
{
    QV_ASSERT_TEXT(index < uint32_t(c_LinkClassCount), "((Index>=0) && (Index<MAX_LINK_CLASS))", lmMMI);
    std::shared_lock<std::shared_mutex> hold(m_Lock);
    // -1 until a link class has been set, in the class's own record or in the (0, 0) one that
    // stands in for it.
    return Find(type, subType).m_LinkClasses[index];
}

int32_t ResManager::GetIconIndex(uint8_t type, uint8_t subType) const
{
    std::shared_lock<std::shared_mutex> hold(m_Lock);
    return Find(type, subType).m_IconIndex;
}

int32_t ResManager::GetPictureIndex(uint8_t type, uint8_t subType) const
{
    std::shared_lock<std::shared_mutex> hold(m_Lock);
    return Find(type, subType).m_PictureIndex;
}

// Rectangles.

TGfxRect ResManager::CellRect(const TIconSheet& sheet, int32_t icon)
{
    // 64-bit: an icon number from the data must not overflow the sums.
    const int64_t perRow = std::max(sheet.m_IconsPerRow, 1);
    const int64_t column = icon % perRow;
    const int64_t row = icon / perRow;
    // The gap lies between cells and is not part of the rectangle. With 32 by 32 cells, gaps of 1,
    // start row 100 and 8 per row, icon 10 is column 2, row 1: left 66, top 133, right 98, bottom
    // 165.
    const int64_t left = column * (int64_t(sheet.m_CellWidth) + sheet.m_GapX);
    const int64_t top = sheet.m_StartRow + row * (int64_t(sheet.m_CellHeight) + sheet.m_GapY);
    return TGfxRect{Clamp32(left), Clamp32(top), Clamp32(left + sheet.m_CellWidth),
                    Clamp32(top + sheet.m_CellHeight)};
}

TGfxRect ResManager::GetIconRect(int32_t icon, int32_t sheet) const
{
    if (!IsSheet(sheet))
        return TGfxRect{};
    return CellRect(m_Sheets[size_t(sheet)], icon);
}

std::pair<int32_t, int32_t> ResManager::GetIconSize(int32_t sheet) const
{
    if (!IsSheet(sheet))
        return {0, 0};
    return {m_Sheets[size_t(sheet)].m_CellWidth, m_Sheets[size_t(sheet)].m_CellHeight};
}

TGfxRect ResManager::GetPictureRect(uint8_t type, uint8_t subType) const
{
    // The index getter takes and releases the lock before the rectangle is worked out, which needs
    // only the sheet layout.
    return GetIconRect(GetPictureIndex(type, subType), c_PictureSheet);
}

TGfxRect ResManager::GetTypeIconRect(uint8_t type, uint8_t subType, int32_t sheet) const
{
    // Checked before the array is indexed; a bad sheet also returns without touching the records
    // or the lock.
    if (!IsSheet(sheet))
        return TGfxRect{};
    return CellRect(m_Sheets[size_t(sheet)], GetIconIndex(type, subType));
}

TGfxRect ResManager::GetElementIconRect(uint8_t type, uint8_t subType) const
{
    // The order decides: a type that counts as both a fighting element and an item gets its icon
    // from the fighting sheet.
    if (IsOfType(type, c_FightingElementType))
        return GetTypeIconRect(type, subType, c_ElementIconSheet);
    if (IsOfType(type, c_ItemType))
        return GetTypeIconRect(type, subType, c_ItemIconSheet);
    return GetTypeIconRect(0, 0, c_ElementIconSheet);
}

// Setters.

void ResManager::SetPictureIndex(uint8_t type, uint8_t subType, int32_t value)
{
    std::unique_lock<std::shared_mutex> hold(m_Lock);
    // Writing creates the record when the class has none, and from then on HasRecord is true and
    // the (0, 0) fallback no longer applies to any of its fields.
    FindOrMake(type, subType).m_PictureIndex = value;
}

void ResManager::SetIconIndex(uint8_t type, uint8_t subType, int32_t value)
{
    std::unique_lock<std::shared_mutex> hold(m_Lock);
    FindOrMake(type, subType).m_IconIndex = value;
}

bool ResManager::SetName(uint8_t type, uint8_t subType, int index, std::u16string_view value)
{
    // Prototype data: a bad index is refused, not a stop.
    if (index < 0 || index >= c_NameCount)
    {
        LogRecoverable(lmMMI, "Name index %d of type %d subtype %d outside 0 to 4\n", index, type, subType);
        return false;
    }
    // Taken only after the index check, so a refused name neither waits for readers nor creates a
    // record.
    std::unique_lock<std::shared_mutex> hold(m_Lock);
    FindOrMake(type, subType).m_Names[size_t(index)] = value;
    return true;
}

void ResManager::SetNamePrefix(uint8_t type, uint8_t subType, std::u16string_view value)
{
    // Exclusive, because assigning the string may free the buffer that a reader would be copying.
    std::unique_lock<std::shared_mutex> hold(m_Lock);
    FindOrMake(type, subType).m_Prefix = value;
}

void ResManager::SetNameSuffix(uint8_t type, uint8_t subType, std::u16string_view value)
{
    std::unique_lock<std::shared_mutex> hold(m_Lock);
    FindOrMake(type, subType).m_Suffix = value;
}

void ResManager::SetModelDescription(uint8_t type, uint8_t subType, std::string_view value)
{
    std::unique_lock<std::shared_mutex> hold(m_Lock);
    FindOrMake(type, subType).m_ModelDescription = value;
}

bool ResManager::SetLinkClass(uint8_t type, uint8_t subType, int index, int32_t value)
{
    // Store passes only indices within range, so this check matters to direct callers.
    if (index < 0 || index >= c_LinkClassCount)
    {
        LogRecoverable(lmMMI, "Link class index %d of type %d subtype %d outside 0 to 4\n", index, type, subType);
        return false;
    }
    std::unique_lock<std::shared_mutex> hold(m_Lock);
    FindOrMake(type, subType).m_LinkClasses[size_t(index)] = value;
    return true;
}

bool ResManager::Store(int kind, uint8_t type, uint8_t subType, const void* data, int index)
{
    // Covers kinds 12 to 16, one for each link class.
    const bool linkClass = kind >= rkFirstLinkClass && kind < rkFirstLinkClass + c_LinkClassCount;
    const bool known = kind == rkPicture || kind == rkIcon || kind == rkName || kind == rkPrefix ||
                       kind == rkSuffix || kind == rkModel || linkClass;
    if (!known)
        return false;
    // Tested after the kind, so an unknown kind returns false without a log line, with or without
    // data.
    if (!data)
    {
        LogRecoverable(lmMMI, "Resource kind %d of type %d subtype %d without data\n", kind, type, subType);
        return false;
    }
    // The kind alone decides how `data` is read: an int32_t for picture, icon and link classes,
    // zero-terminated char16_t text for name, prefix and suffix, and zero-terminated char text for
    // the model line. The caller has to pass the matching type. No lock is held here, as each
    // setter takes its own.
    switch (kind)
    {
    case rkPicture: SetPictureIndex(type, subType, *static_cast<const int32_t*>(data)); return true;
    case rkIcon: SetIconIndex(type, subType, *static_cast<const int32_t*>(data)); return true;
    case rkName: return SetName(type, subType, index, static_cast<const char16_t*>(data));
    case rkPrefix: SetNamePrefix(type, subType, static_cast<const char16_t*>(data)); return true;
    case rkSuffix: SetNameSuffix(type, subType, static_cast<const char16_t*>(data)); return true;
    case rkModel: SetModelDescription(type, subType, static_cast<const char*>(data)); return true;
    // Only link class kinds get this far: kind 14 sets link class 2. `index` is used for names
    // alone.
    default: return SetLinkClass(type, subType, kind - rkFirstLinkClass, *static_cast<const int32_t*>(data));
    }
}
