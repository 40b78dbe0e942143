/*
 * Loads two terrain cost tables through the configuration, hands out pointers into them, and keeps
 * a hash of terrain modification records. A table is first reset to its defaults and then
 * overwritten by whatever parses, so a bad file or line leaves terrain closed instead of cheap.
 * The path runs from the file name in Map.ini, through the path and version checks, to the terrain
 * lines and the constants; the upper terrain numbers are derived last from the lower ones. The
 * modification records have their own mutex, which does not cover the tables.
 */
#include "bedrock/map/CMapTableRepository.h"
#include <string>
#include <string_view>
#include "bedrock/core/CCoreGlobals.h"
#include "groundwork/config/CConfiguration.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"

namespace
{
constexpr uint32_t c_FileNameSize = 100;  // at most 99 characters
constexpr uint32_t c_ValueSize = 256;
constexpr const char* c_ConstantsSection = "Constants Costs";
constexpr const char* c_CostSection = "Movement Cost Table";
// What the constructor fills the cost rows with before the files are read.
constexpr uint16_t c_UnreadCost = 0x0202;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns -1 for anything else, including the 0 that ScanNumber passes when the text ends after
// "0x".
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A scanf-style conversion over `text` from `at`: blanks, an optional sign, then digits of
// `base` (hexadecimal may carry "0x"). Refuses values beyond 32 bits instead of wrapping.
bool ScanNumber(std::string_view text, size_t& at, int base, int64_t& value)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    // The prefix is skipped only when a hex digit follows it. Otherwise "0x," scans as the number
    // 0 and stops at the x.
    if (base == 16 && at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        HexDigit(at + 2 < text.size() ? text[at + 2] : 0) >= 0)
        at += 2;
    int64_t magnitude = 0;
    size_t digits = 0;
    // Testing the digit against the base ends a decimal number at a letter. The limit is checked
    // after each digit, so the magnitude stays below 2^36 and cannot overflow 64 bits.
    for (int digit = 0; at < text.size() && (digit = HexDigit(text[at])) >= 0 && digit < base; ++at, ++digits)
    {
        magnitude = magnitude * base + digit;
        if (magnitude > 0xFFFFFFFFLL)
            return false;
    }
    if (digits == 0)
        return false;
    value = negative ? -magnitude : magnitude;
    // Hexadecimal may use all 32 bits, so 0xFFFFFFFF passes while decimal 4294967295 is refused.
    // Callers narrow the range further.
    return base == 16 || (value >= INT32_MIN && value <= INT32_MAX);
}

// Skips no blanks, so a comma must directly follow a number: "4 ,8" fails where "4,8" passes.
bool ScanLiteral(std::string_view text, size_t& at, char literal)
{
    if (at >= text.size() || text[at] != literal)
        return false;
    ++at;
    return true;
}

// One terrain line, "%s ,%d,%d,%x,%x,%d": name, cost, alternative cost, alternative-cost mask,
// entry-forbidding mask, equivalence class. What follows the last field is ignored.
struct TTerrainLine
{
    int64_t m_Cost = 0;
    int64_t m_AlternativeCost = 0;
    int64_t m_AlternativeMask = 0;
    int64_t m_ForbiddingMask = 0;
    int64_t m_Class = 0;
};

bool ScanTerrainLine(std::string_view text, TTerrainLine& line)
{
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    const size_t nameStart = at;
    // The name ends at a blank, not at a comma. "Grass ,4,8,0x1,0,2" gives cost 4, alternative 8,
    // masks 1 and 0 and class 2, while "Grass,4,8,0x1,0,2" is swallowed whole as a name and
    // refused.
    while (at < text.size() && !IsBlank(text[at]))
        ++at;
    if (at == nameStart)
        return false;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    // The chain stops at the first field that fails, leaving earlier fields already filled in, so
    // the line must be discarded on false.
    return ScanLiteral(text, at, ',') && ScanNumber(text, at, 10, line.m_Cost) && ScanLiteral(text, at, ',') &&
           ScanNumber(text, at, 10, line.m_AlternativeCost) && ScanLiteral(text, at, ',') &&
           ScanNumber(text, at, 16, line.m_AlternativeMask) && ScanLiteral(text, at, ',') &&
           ScanNumber(text, at, 16, line.m_ForbiddingMask) && ScanLiteral(text, at, ',') &&
           ScanNumber(text, at, 10, line.m_Class);
}

// A cost from a file: negative and anything at or above the impassable value read as
// impassable, so no large value can wrap into a cheap step.
uint16_t FileCost(int64_t cost)
{
    return (cost < 0 || cost >= c_ImpassableCost) ? c_ImpassableCost : static_cast<uint16_t>(cost);
}

// A table file name from Map.ini must stay inside the data folder: leading ".." only on the
// way to "DataFiles", no ".." after it, nothing absolute.
bool IsSafeTableFileName(std::string_view name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string_view::npos)
        return false;
    // Stays true until the first part that is a real name. In "../DataFiles/a.ini" the ".." sets
    // climbed, "DataFiles" then passes the comparison and ends the leading stretch, and "a.ini" is
    // accepted. "a/../b" is refused because its ".." comes after a real name.
    bool leading = true;
    bool climbed = false;
    size_t start = 0;
    // The <= admits one last, empty part when the name ends in a separator; start then moves past
    // the size and the loop ends.
    while (start <= name.size())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part == "..")
        {
            if (!leading)
                return false;
            climbed = true;
        }
        else if (!part.empty() && part != ".")
        {
            // The folder name is checked only after a climb, so "maps/a.ini" may start with any
            // folder.
            if (leading && climbed)
            {
                std::string lower(part);
                for (char& c : lower)
                    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                if (lower != "datafiles")
                    return false;
            }
            leading = false;
        }
        start = end + 1;
    }
    // A name made only of dots and separators, such as "../..", names no file and is refused.
    return !leading;
}

// The value of a key through the core object's configuration; false when it is missing or
// longer than the buffer allows.
bool ReadValue(const char* file, const char* section, const char* key, char* out, uint32_t size)
{
    // CoreGlobals is used without a test; ReadTable checks it before the first value is read.
    const uint32_t length = CoreGlobals->GetConfigString(section, key, "", out, size, file);
    return length > 0 && length < size;
}

bool ReadInteger(const char* file, const char* section, const char* key, int64_t& value)
{
    char text[c_ValueSize];
    if (!ReadValue(file, section, key, text, c_ValueSize))
        return false;
    const std::string_view view(text);
    size_t at = 0;
    // Only a leading "0x" selects hexadecimal. "010" therefore reads as ten, and "-0x10" is
    // refused because the decimal scan stops at the x.
    const bool hex = view.size() >= 2 && view[0] == '0' && (view[1] == 'x' || view[1] == 'X');
    // The extra limit on hexadecimal keeps results of both bases within 32 signed bits, which
    // later casts to int32_t rely on.
    if (!ScanNumber(view, at, hex ? 16 : 10, value) || (hex && value > INT32_MAX))
        return false;
    // Trailing blanks are allowed but other text is not, so "12abc" fails here, unlike the tail of
    // a terrain line.
    while (at < view.size() && IsBlank(view[at]))
        ++at;
    return at == view.size();
}
}  // namespace

CMapTableRepository::CMapTableRepository() : m_ModificationBuckets(c_NumOfModificationBuckets)
{
    // Until ReadTables runs, the rows hold this filler, a cost of 514, and not the impassable
    // defaults of SetDefaultTable.
    for (int32_t t = 0; t < c_NumOfTables; ++t)
    {
        for (TMovementCostEntry& entry : m_CostTables[t])
            entry = {c_UnreadCost, c_UnreadCost, c_UnreadCost, c_UnreadCost, 0};
        m_EquivalenceTables[t].fill(TTerrainEquivalenceEntry{});
    }
}

CMapTableRepository::~CMapTableRepository() = default;

bool CMapTableRepository::IsValidTable(int32_t table) { return table >= 0 && table < c_NumOfTables; }

bool CMapTableRepository::ReadTables()
{
    // Both results are stored before they are combined; joining the calls with && would skip table
    // 0 whenever table 1 failed.
    const bool second = ReadTable(1);
    const bool first = ReadTable(0);
    // Set even when a read failed: it records that reading was attempted, not that it succeeded.
    m_TablesRead = true;
    return first && second;
}

bool CMapTableRepository::ReadTable(int32_t table)
{
    // Must come before the early returns, so that each failure below leaves a complete default
    // table and nothing from an earlier read.
    SetDefaultTable(table);
    if (!CoreGlobals || !CoreGlobals->GetConfiguration())
    {
        GLog(lmMap, lsSevere, "Map table %d: no configuration to read %s from; every terrain is impassable\n", table,
             c_MapIni);
        return false;
    }
    char key[16];
    (void)SNPrintf(key, sizeof(key), "%d", table);
    char fileName[c_FileNameSize];
    if (!ReadValue(c_MapIni, "Tables", key, fileName, c_FileNameSize))
    {
        LogRecoverable(lmMap, "%s names no table file (at most %d characters) for table %d; every terrain is "
                              "impassable\n",
                       c_MapIni, c_FileNameSize - 1, table);
        return false;
    }
    // The name check runs first, so a name it refuses is never passed to the configuration.
    if (!IsSafeTableFileName(fileName) || !CoreGlobals->GetConfiguration()->GetConfigurationFile(fileName))
    {
        LogRecoverable(lmMap, "Map table %d: table file \"%s\" is unknown or lies outside the data folder; every "
                              "terrain is impassable\n",
                       table, fileName);
        return false;
    }
    return ReadTableFile(table, fileName);
}

bool CMapTableRepository::ReadTableFile(int32_t table, const char* fileName)
{
    int64_t version = 0;
    // Checked before anything is stored, so a file of another version leaves the defaults
    // untouched.
    if (!ReadInteger(fileName, c_ConstantsSection, "Map Version", version) || version != MAP_TABLE_VERSION)
    {
        LogRecoverable(lmMap, "Map table file %s is not of version %d; every terrain is impassable\n", fileName,
                       MAP_TABLE_VERSION);
        return false;
    }
    // Kept in separate variables so that a faulty terrain list does not stop the constants from
    // being read.
    const bool entries = ReadTerrainEntries(table, fileName);
    const bool constants = ReadConstants(table, fileName);
    return entries && constants;
}

bool CMapTableRepository::ReadTerrainEntries(int32_t table, const char* fileName)
{
    int64_t count = 0;
    if (!ReadInteger(fileName, c_CostSection, "Number of Terrain", count) || count < 0)
    {
        LogRecoverable(lmMap, "Map table file %s has no valid \"Number of Terrain\"; every terrain is impassable\n",
                       fileName);
        return false;
    }
    bool clean = true;
    // Capping the count keeps the index i inside the rows that a file may set. The remaining types
    // still load, but the result reports failure.
    if (count > c_NumOfOwnTerrainTypes)
    {
        LogRecoverable(lmMap, "Map table file %s lists %d terrain types; types from %d on are ignored\n", fileName,
                       static_cast<int32_t>(count), c_NumOfOwnTerrainTypes);
        count = c_NumOfOwnTerrainTypes;
        clean = false;
    }
    TMovementCostTable& costs = m_CostTables[table];
    TTerrainEquivalenceTable& classes = m_EquivalenceTables[table];
    for (int32_t i = 0; i < count; ++i)
    {
        char key[16];
        (void)SNPrintf(key, sizeof(key), "%d", i);
        char text[c_ValueSize];
        TTerrainLine line;
        const bool read = ReadValue(fileName, c_CostSection, key, text, c_ValueSize) && ScanTerrainLine(text, line);
        // The masks must fit their 16-bit fields, and the class is used below as an array index,
        // so both are checked before anything is stored.
        if (!read || line.m_AlternativeMask < 0 || line.m_AlternativeMask > 0xFFFF || line.m_ForbiddingMask < 0 ||
            line.m_ForbiddingMask > 0xFFFF || line.m_Class < 0 || line.m_Class >= _MAX_TERRAIN_TYPE_FAMILY_)
        {
            LogRecoverable(lmMap, "Map table file %s: terrain %d is malformed; it is impassable\n", fileName, i);
            clean = false;
            // The row keeps its default entry and joins no class, but its number stays used: later
            // terrains are not moved up.
            continue;
        }
        TMovementCostEntry& entry = costs[i];
        entry.m_Cost = FileCost(line.m_Cost);
        entry.m_AlternativeCost = FileCost(line.m_AlternativeCost);
        entry.m_AlternativeCostMask = static_cast<uint16_t>(line.m_AlternativeMask);
        entry.m_EntryForbiddingMask = static_cast<uint16_t>(line.m_ForbiddingMask);
        entry.m_TerrainEquivalenceClass = static_cast<int32_t>(line.m_Class);
        // Since i only rises, the first terrain seen is the lowest of its class. If terrains 0, 1
        // and 2 have classes 4, 4 and 7, class 4 records 0 and class 7 records 2.
        TTerrainEquivalenceEntry& type = classes[line.m_Class];
        type.TerrainEquivalenceClass = static_cast<int32_t>(line.m_Class);
        if (type.FirstTerrainType == c_NoTerrainType)
            type.FirstTerrainType = i;
    }
    // The last class slot carries the terrain count, one past the last listed type: 40 terrains
    // store 40. It is written after the loop because a line may name this class and would
    // otherwise leave its own number there.
    classes[_MAX_TERRAIN_TYPE_FAMILY_ - 1] = {_MAX_TERRAIN_TYPE_FAMILY_ - 1, static_cast<int32_t>(count)};
    // Has to follow the loop, as it copies from the rows just filled.
    DeriveUpperBlocks(table);
    return clean;
}

bool CMapTableRepository::ReadConstants(int32_t table, const char* fileName)
{
    bool clean = true;
    int64_t fly = 0;
    // A readable negative value is no failure: FileCost turns it into the impassable cost. When
    // the read fails, the impassable default remains.
    if (ReadInteger(fileName, c_ConstantsSection, "Fly Cost", fly))
        m_FlyCost[table] = FileCost(fly);
    else
    {
        LogRecoverable(lmMap, "Map table file %s has no valid \"Fly Cost\"; flying is impassable\n", fileName);
        clean = false;
    }
    int64_t climb = 0;
    // Unlike the fly cost, an out-of-range value is refused and not clamped: 70000 leaves the
    // default 0 and makes the result false.
    if (ReadInteger(fileName, c_ConstantsSection, "Changing height cost", climb) && climb >= 0 && climb <= 0xFFFF)
        m_ChangingHeightCost[table] = static_cast<int32_t>(climb);
    else
    {
        LogRecoverable(lmMap, "Map table file %s has no valid \"Changing height cost\" (0 to 65535); climbing costs "
                              "nothing extra\n",
                       fileName);
        clean = false;
    }
    return clean;
}

// Returns a table to the state in which nothing has been read, upper rows included, so callers
// that give up early need not call DeriveUpperBlocks.
void CMapTableRepository::SetDefaultTable(int32_t table)
{
    m_CostTables[table].fill(TMovementCostEntry{});
    m_EquivalenceTables[table].fill(TTerrainEquivalenceEntry{});
    m_EquivalenceTables[table][_MAX_TERRAIN_TYPE_FAMILY_ - 1] = {_MAX_TERRAIN_TYPE_FAMILY_ - 1, 0};
    m_FlyCost[table] = c_ImpassableCost;
    m_ChangingHeightCost[table] = 0;
}

void CMapTableRepository::DeriveUpperBlocks(int32_t table)
{
    TMovementCostTable& costs = m_CostTables[table];
    for (int32_t t = c_NumOfOwnTerrainTypes; t < c_NumOfTerrainTypes; ++t)
    {
        // The mask works as a remainder, which requires the number of own types to be a power of
        // two. With 64 of them, terrain 130 would take row 2.
        const TMovementCostEntry& own = costs[t & (c_NumOfOwnTerrainTypes - 1)];
        // Terrains 128 to 191 copy the whole own row. The other upper ones cannot be entered, yet
        // keep the equivalence class of their own row.
        if (t >= 128 && t < 192)
            costs[t] = own;
        else
            costs[t] = {c_ImpassableCost, c_ImpassableCost, 0, 0, own.m_TerrainEquivalenceClass};
    }
}

// The pointer leads into the repository's own array: it lives as long as the repository, and a
// later ReadTables changes the rows beneath it. Callers must handle null for a bad table number.
const TMovementCostTable* CMapTableRepository::GetCostTable(int32_t table) const
{
    if (IsValidTable(table))
        return &m_CostTables[table];
    GLog(lmMap, lsSevere, "Refused map table %d: there are tables 0 and 1\n", table);
    return nullptr;
}

const TTerrainEquivalenceTable* CMapTableRepository::GetEquivalenceTable(int32_t table) const
{
    if (IsValidTable(table))
        return &m_EquivalenceTables[table];
    GLog(lmMap, lsSevere, "Refused map table %d: there are tables 0 and 1\n", table);
    return nullptr;
}

// A refused table gives 0, which a file may also give, so the result alone does not reveal a bad
// table number.
int32_t CMapTableRepository::GetFlyCost(int32_t table) const
{
    if (IsValidTable(table))
        return m_FlyCost[table];
    GLog(lmMap, lsSevere, "Refused map table %d: there are tables 0 and 1\n", table);
    return 0;
}

int32_t CMapTableRepository::GetChangingHeightCost(int32_t table) const
{
    if (IsValidTable(table))
        return m_ChangingHeightCost[table];
    GLog(lmMap, lsSevere, "Refused map table %d: there are tables 0 and 1\n", table);
    return 0;
}

// The key is an ordered pair, so (a, b) and (b, a) are different records. The lock covers only the
// search; the caller uses the returned record after it has been released.
TTerrainModificationRecord* CMapTableRepository::FindTerrainModification(uint32_t a, uint32_t b)
{
    std::lock_guard<std::mutex> hold(m_ModificationLock);
    for (const auto& record : m_ModificationBuckets[BucketOf(a, b)])
        if (record->m_A == a && record->m_B == b)
            return record.get();
    return nullptr;
}

TTerrainModificationRecord* CMapTableRepository::GetTerrainModification(uint32_t a, uint32_t b)
{
    // Search and insertion share one hold of the lock; otherwise two threads asking for the same
    // new pair could each add a record.
    std::lock_guard<std::mutex> hold(m_ModificationLock);
    auto& bucket = m_ModificationBuckets[BucketOf(a, b)];
    for (const auto& record : bucket)
        if (record->m_A == a && record->m_B == b)
            return record.get();
    auto record = std::make_unique<TTerrainModificationRecord>();
    record->m_A = a;
    record->m_B = b;
    bucket.push_back(std::move(record));
    // The pointer is taken from the bucket because record is empty after the move. It stays valid
    // when the bucket grows, since only the owning pointers are moved, not the records.
    return bucket.back().get();
}
