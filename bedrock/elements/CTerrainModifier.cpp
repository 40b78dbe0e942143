/*
 * Lays a square pattern of terrain types and height limits over the cells of the main position
 * hash, and takes it off again. The pattern is read from configuration into the map table
 * repository, keyed by type and subtype, so elements that share both share one pattern; the height
 * limits belong to the element. SetPosition drives the work: it removes the overlay at the old
 * place, moves the element, then applies the overlay at the new one. An overlay cannot be
 * subtracted from a cell, so removal refills the touched squares and asks the other modifiers
 * there, through GetModifiedTerrain, to lay theirs again.
 */
#include "bedrock/elements/CTerrainModifier.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/elements/ClassLayerByte.h"
#include "bedrock/map/CMapTableRepository.h"
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/config/CConfiguration.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/text/SNPrintf.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint8_t c_TypeMask = 63;
constexpr uint32_t c_CellCount = _SIZE_OF_SQUARE_ * _SIZE_OF_SQUARE_;
// Holder codes of a square's lock while a modifier rewrites its cells or rebuilds it.
constexpr int32_t c_TerrainApplyLockCode = 16;
constexpr int32_t c_TerrainRebuildLockCode = 17;

EngineElementTypeMngr* Types() { return CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr; }

// Whether the configuration has the file, reading it from disk on first use.
bool KnowsFile(const char* name)
{
    // An empty or null name counts as unknown, which sends ReadFromFile to the default file of the
    // type.
    CConfiguration* configuration = CoreGlobals ? CoreGlobals->GetConfiguration() : nullptr;
    if (!configuration || !name || !*name)
        return false;
    return configuration->GetConfigurationFile(name) || configuration->AddIniFile(name);
}

bool CanCopyFrom(const CMapLocatedElement& self, const CMapLocatedElement& other)
{
    const EngineElementTypeMngr* types = Types();
    return types && types->IsElementOfType(other.GetType(), self.GetType());
}

// A field of the parameters section as a byte; false when it is outside 0 to 255.
bool ReadByteField(CBaseElement& element, const char* fileName, const char* key, int32_t defaultValue, uint8_t& out)
{
    // Read as a full integer and checked before narrowing; a direct cast would turn 256 into 0
    // unnoticed. On refusal the output keeps its earlier value.
    const int32_t value = element.GetElementInt(CTerrainModifier::c_ParametersSection, key, defaultValue, fileName, false);
    if (value < 0 || value > 255)
    {
        GLog(lmCore, lsSevere, "Terrain modifier file %s: %s %d is outside 0 to 255; refused\n", fileName, key, value);
        return false;
    }
    out = static_cast<uint8_t>(value);
    return true;
}
}  // namespace

CTerrainModifier::CTerrainModifier(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
    SetSubType(0);
    SetCorporealState(_NON_CORPOREAL_);
}

// Only the type is set again here; subtype and corporeal state stay as the base constructor left
// them.
CTerrainModifier::CTerrainModifier(TElementSnapshot& kept) : CBaseElement(kept) { SetType(c_ElementType); }

CTerrainModifier::~CTerrainModifier() = default;

bool CTerrainModifier::UnnamedQuery84() { return false; }
bool CTerrainModifier::ModifiesTerrain() { return true; }

// Merges one pattern byte into a cell word, whose low byte is the height and whose next byte is
// the type. Returns whether the word changed, which lets callers skip the write and the
// notification.
bool CTerrainModifier::OverlayCell(TTerrain& terrain, uint8_t pattern, uint8_t minHeight, uint8_t maxHeight)
{
    bool changed = false;
    const uint8_t type = TerrainType(terrain);
    // The greater type wins, compared by its low six bits first and by the whole byte on a tie.
    // Pattern 2 replaces type 65, whose low bits are 1; pattern 66 replaces type 2, but pattern 2
    // leaves type 66 alone. The type part of overlapping patterns therefore comes out the same in
    // whatever order they are laid.
    if ((type & c_TypeMask) < (pattern & c_TypeMask) || ((type & c_TypeMask) == (pattern & c_TypeMask) && type < pattern))
    {
        terrain = (terrain & ~TTerrain(0xFF00)) | (TTerrain(pattern) << 8);
        changed = true;
    }
    // A pattern whose low six bits are zero, such as 0 or 64, leaves the height alone. Otherwise,
    // with limits 10 and 50, height 5 becomes 10, 70 becomes 50 and 30 stays.
    if ((pattern & c_TypeMask) != 0)
    {
        const uint8_t height = TerrainHeight(terrain);
        const uint8_t clamped = height < minHeight ? minHeight : height > maxHeight ? maxHeight
                                                                                    : height;
        if (clamped != height)
        {
            terrain = (terrain & ~TTerrain(0xFF)) | clamped;
            changed = true;
        }
    }
    return changed;
}

bool CTerrainModifier::IsModifyingHash() const
{
    // Modifiers in another hash, or with a state not above esReadyForGarbage, must not touch
    // cells. Both applying and answering for a cell go through this test.
    return CoreGlobals && GetRevPos() && GetRevPos() == CoreGlobals->GetRevPosHT() &&
           GetElementState() > esReadyForGarbage;
}

uint8_t CTerrainModifier::PatternAt(int32_t px, int32_t py) const
{
    QV_ASSERT_TEXT(px >= 0 && px < _SIZE_OF_SQUARE_ && py >= 0 && py < _SIZE_OF_SQUARE_,
                   "( (nx>=0) && (nx<_SIZE_OF_SQUARE_) && (ny>=0) && (ny<_SIZE_OF_SQUARE_))", lmCore);
    CMapTableRepository* repository = CoreGlobals ? CoreGlobals->GetMapTableRepository() : nullptr;
    const TTerrainModificationRecord* record =
        repository ? repository->FindTerrainModification(GetType(), GetSubType()) : nullptr;
    // Stored with x as the major index, matching the way RegisterTerrainChanger fills it. Without
    // a repository or record the answer is 0, which OverlayCell treats as no change to either type
    // or height.
    return record ? record->m_Data[px * _SIZE_OF_SQUARE_ + py] : 0;
}

bool CTerrainModifier::RegisterTerrainChanger(const char* fileName)
{
    CMapTableRepository* repository = CoreGlobals ? CoreGlobals->GetMapTableRepository() : nullptr;
    const char* name = fileName ? fileName : "";
    if (!repository)
    {
        GLog(lmCore, lsSevere, "Terrain changer %s (type,subtype:%d,%d) has no map table repository; not registered\n",
             name, GetType(), GetSubType());
        return false;
    }
    // The pattern's section is named by the last path component, so "a/b/hill.dat" looks up
    // section "hill.dat" in the pattern file.
    const char* slash = std::strrchr(name, '/');
    const std::string section = slash ? slash + 1 : name;
    const int32_t width = GetElementInt(section.c_str(), "Width", -1, c_PatternFile, false);
    // The default of -1 makes a missing Width fail the same test as a negative one. The upper
    // bound keeps the pattern inside the record, and keeps a placed modifier from reaching across
    // more than two squares on either axis.
    if (width < 0 || width > _SIZE_OF_SQUARE_)
    {
        GLog(lmCore, lsSevere, "Terrain changer %s (type,subtype:%d,%d): Width %d of %s is missing or outside 0 to %d; "
                               "not registered\n",
             section, GetType(), GetSubType(), width, c_PatternFile, _SIZE_OF_SQUARE_);
        return false;
    }
    // The offset is the distance from the first to the last cell, so width 3 gives 2 and both 0
    // and 1 give 0.
    const int32_t offset = width > 0 ? width - 1 : 0;
    QV_ASSERT_TEXT(!IsInRevPos() || GetPositionoffsets() == offset, "(!IsInRevPos()) || (m_Positionoffsets == Width)",
                   lmCore);
    // Widths 0 and 1 read no rows; their pattern stays as already registered, or all zero if there
    // is none.
    const int32_t radius = width >= 2 ? width : 0;
    GLog(lmContent, lsDebug9, "SERVER Registering map for Terrain Changer (type,subtype:%d,%d). Radius:%d\n", GetType(),
         GetSubType(), radius);

    // Built aside, so a malformed row leaves the registered pattern as it was.
    uint8_t pattern[c_CellCount] = {};
    // Starting from the registered pattern keeps the cells beyond the new width at their earlier
    // values.
    if (const TTerrainModificationRecord* old = repository->FindTerrainModification(GetType(), GetSubType()))
        std::copy(std::begin(old->m_Data), std::end(old->m_Data), pattern);
    for (int32_t r = 0; r < radius; ++r)
    {
        char text[256];
        (void)GetElementString(section.c_str(), StrPrintf("%d", r).c_str(), "", text, sizeof(text), c_PatternFile,
                               false);
        // Values sit at fixed steps of four characters, and the last one needs no separator. Width
        // 3 thus needs 3 * 4 - 1 = 11 characters, as in "010,020,030", where column 2 is read from
        // character 8 and gives 30. A shorter row, including a missing one, is not an error: its
        // whole width takes c_ShortRowPattern.
        const bool shortRow = std::strlen(text) < static_cast<size_t>(radius * 4 - 1);
        for (int32_t c = 0; c < radius; ++c)
        {
            int32_t value = c_ShortRowPattern;
            if (!shortRow && (std::sscanf(text + c * 4, "%d", &value) != 1 || value < 0 || value > 255))
            {
                GLog(lmCore, lsSevere, "Terrain changer %s: row %d of %s has no value 0 to 255 at column %d; "
                                       "not registered\n",
                     section, r, c_PatternFile, c);
                return false;
            }
            // Rows of the file run along y and columns along x, hence the swapped index.
            pattern[c * _SIZE_OF_SQUARE_ + r] = static_cast<uint8_t>(value);
        }
    }
    // Reached only when the rows that were read are valid, so a refusal above changes neither the
    // shared pattern nor this element's offsets.
    TTerrainModificationRecord* record = repository->GetTerrainModification(GetType(), GetSubType());
    std::copy(std::begin(pattern), std::end(pattern), record->m_Data);
    SetPositionoffsets(static_cast<uint8_t>(offset), static_cast<uint8_t>(offset));
    return true;
}

bool CTerrainModifier::ReadFromFile(const char* fileName)
{
    std::string read = fileName ? fileName : "";
    if (!KnowsFile(read.c_str()))
    {
        EngineElementTypeMngr* types = Types();
        const std::string directory = types ? types->GetDataDirectory(GetType()) : std::string();
        if (directory.empty())
        {
            GLog(lmCore, lsSevere, "Terrain modifier prototype file %s wasn't found and type %d has no data directory\n",
                 read, GetType());
            return false;
        }
        // The default file replaces only the source of the base fields. The pattern below is still
        // looked up under the name that was passed in, so a modifier with no file of its own can
        // have its own pattern.
        read = directory + "default.dat";
    }
    if (!CBaseElement::ReadFromFile(read.c_str()))
        return false;
    SetCorporealState(_NON_CORPOREAL_);
    if (!RegisterTerrainChanger(fileName))
        return false;
    uint8_t minHeight = 0;
    uint8_t minHeightTerrain = 0;
    uint8_t maxHeight = 255;
    if (!ReadByteField(*this, fileName, "MinHeight", 0, minHeight) ||
        !ReadByteField(*this, fileName, "MinHeightTerrain", 0, minHeightTerrain) ||
        !ReadByteField(*this, fileName, "MaxHeight", 255, maxHeight))
        return false;
    // The limits are set together after the three reads succeed, so one bad field leaves the
    // previous limits whole.
    SetHeightLimits(minHeight, minHeightTerrain, maxHeight);
    return true;
}

bool CTerrainModifier::CreatePrototypeMessage(CMsg& msg)
{
    TCreatePrototypeBase part;
    // The base writes its part first; loading it back gives its size, which is where this class's
    // fields begin. InitPrototype must read the same order: two bytes, the first reserved block,
    // the maximum, the second reserved block.
    if (!CBaseElement::CreatePrototypeMessage(msg) || !LoadElementMsg(msg, part))
        return false;
    CByteWriter writer = BodyWriter(msg);
    return writer.Seek(part.GetSize()) && writer.WriteU8(m_MinHeight) && writer.WriteU8(m_MinHeightTerrain) &&
           writer.WriteZeros(sizeof(m_Reserved1)) && writer.WriteU8(m_MaxHeight) &&
           writer.WriteZeros(sizeof(m_Reserved2));
}

bool CTerrainModifier::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t end = part.GetSize() + c_PrototypePartSize;
    // Checked before the base takes anything from the message, so a truncated one is dropped
    // without a half-initialised prototype. The check also covers the trailing reserved block,
    // which is not read below.
    if (msg.GetDataLen() < end)
    {
        LogRecoverable(lmCore, "Create Prototype for terrain modifier %I64X lacks its part (%d of %d bytes); dropped\n",
                       GetUniqueID(), msg.GetDataLen(), static_cast<int32_t>(end));
        return false;
    }
    if (!CBaseElement::InitPrototype(msg))
        return false;
    // The pattern is local data; without it the prototype still takes the server's fields.
    (void)RegisterTerrainChanger(GetContentFileName().c_str());
    CByteReader reader = BodyReader(msg);
    uint8_t minHeight = 0;
    uint8_t minHeightTerrain = 0;
    uint8_t maxHeight = 0;
    if (!reader.Seek(part.GetSize()) || !reader.ReadU8(minHeight) || !reader.ReadU8(minHeightTerrain) ||
        !reader.Skip(sizeof(m_Reserved1)) || !reader.ReadU8(maxHeight))
        return false;
    SetHeightLimits(minHeight, minHeightTerrain, maxHeight);
    return true;
}

CMsg* CTerrainModifier::BuildCreatePrototypeMsg()
{
    // Only the length of this class's part is given here; CreatePrototypeMessage writes its
    // contents.
    return BuildPrototypeMsgOfLength(c_PrototypePartSize);
}

CMsg* CTerrainModifier::BuildAdditionalDataMsg() { return AddClassLayerByte(CBaseElement::BuildAdditionalDataMsg()); }
CMsg* CTerrainModifier::BuildCreateInstanceMsg() { return AddClassLayerByte(CBaseElement::BuildCreateInstanceMsg()); }
CMsg* CTerrainModifier::BuildUpdateInstanceMsg() { return AddClassLayerByte(CBaseElement::BuildUpdateInstanceMsg()); }

void CTerrainModifier::CopyFields(const CMapLocatedElement& other)
{
    // An element of another class has no height limits to give, so the current ones stay.
    if (const CTerrainModifier* modifier = dynamic_cast<const CTerrainModifier*>(&other))
        SetHeightLimits(modifier->m_MinHeight, modifier->m_MinHeightTerrain, modifier->m_MaxHeight);
}

void CTerrainModifier::CopyStateFrom(CMapLocatedElement& other)
{
    // The source stays locked over both the base copy and the height limits, so they are taken
    // under one lock. The limits are copied even when the type check skips the base copy.
    other.Lock();
    if (CanCopyFrom(*this, other))
        CBaseElement::CopyStateFrom(other);
    CopyFields(other);
    other.Unlock();
}

void CTerrainModifier::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    if (CanCopyFrom(*this, other))
        CBaseElement::CopyInstanceFrom(other);
    CopyFields(other);
    other.Unlock();
}

void CTerrainModifier::TellTerrainChanged()
{
    // Roles without a graphics core draw no terrain.
    CGraphicCore* graphics = CoreGlobals ? CoreGlobals->GetGraphicCore() : nullptr;
    if (!graphics)
        return;
    // Corners are enough to reach the touched squares, since a modifier is at most one square
    // wide. Within a single square its position alone will do.
    if (OccupiesSingleSquare())
    {
        graphics->TerrainChanged(GetPosition());
        return;
    }
    for (int corner = 0; corner < 4; ++corner)
        graphics->TerrainChanged(GetCorner(corner));
}

bool CTerrainModifier::GetModifiedTerrain(const CMapLocation& where, uint32_t& terrain)
{
    // Called on the other modifiers while a square is being rebuilt. It works on a copy and writes
    // the caller's word only on success, so a false return leaves that word untouched.
    if (!IsModifyingHash())
        return false;
    const CMapLocation first = GetCorner(0);
    const CMapLocation last = GetCorner(3);
    // Corners 0 and 3 serve as the lowest and highest cell, both inclusive. The test also keeps px
    // and py within the range PatternAt asserts.
    if (where.x < first.x || where.x > last.x || where.y < first.y || where.y > last.y)
        return false;
    const int32_t px = where.x - first.x;
    const int32_t py = where.y - first.y;
    const uint8_t pattern = PatternAt(px, py);
    TTerrain value = terrain;
    if (!OverlayCell(value, pattern, m_MinHeight, m_MaxHeight))
    {
        GLog(lmContent, lsDebug2, "Got non-changed terrain terrain at %d %d to %x (current:%x:).\n", px, py,
             static_cast<uint32_t>(pattern), terrain);
        return false;
    }
    GLog(lmContent, lsDebug2, "got chanaged terrain at %d %d to %x\n", px, py, value);
    terrain = (value & ~TTerrain(0xFF00)) | (TTerrain(pattern) << 8);
    return true;
}

void CTerrainModifier::ApplyTerrainModification()
{
    QV_ASSERT_TEXT(!IsContained(), "!IsContained()", lmCore);
    if (!IsModifyingHash())
        return;
    const CMapLocation first = GetCorner(0);
    if (!first.Map)
        return;
    CRevPosHT* hash = GetRevPos();
    const uint32_t tick = hash->m_CurrentTick.load(std::memory_order_relaxed);
    const int32_t w = GetPositionoffsets();
    bool changed = false;
    // The bound is inclusive because w is an offset: width 3 gives w = 2 and nine cells.
    for (int32_t px = 0; px <= w; ++px)
        for (int32_t py = 0; py <= w; ++py)
        {
            const CMapLocation cell = first.Offset(px, py);
            // Looked up for each cell, because the pattern may cross into neighbouring squares.
            // Cells without a cached square are skipped.
            CRevPosHTCachedSquare* square = dynamic_cast<CRevPosHTCachedSquare*>(hash->GetSquare(cell, false));
            if (!square)
                continue;
            // Taken only around the rewrite: GetSquare takes the hash lock.
            CSquareLock lock(*square, c_TerrainApplyLockCode);
            TTerrain value = square->GetCellWord(cell);
            if (!OverlayCell(value, PatternAt(px, py), m_MinHeight, m_MaxHeight))
                continue;
            square->SetCellWord(cell, value & 0x00FFFFFFu);
            square->MarkModified(tick);
            changed = true;
        }
    if (changed)
        TellTerrainChanged();
}

void CTerrainModifier::RemoveTerrainModification()
{
    // Only an element of the main hash ever changed it.
    if (GetElementState() < esGraphicInitial || !CoreGlobals || !GetRevPos() || GetRevPos() != CoreGlobals->GetRevPosHT())
        return;
    CRevPosHT* hash = GetRevPos();
    const CHighLevelTimer* timer = CoreGlobals->GetTimer();
    // The timer's tick is preferred; the hash's own stands in when there is no timer.
    const uint32_t tick = timer ? timer->GetCurrentTimeTick() : hash->m_CurrentTick.load(std::memory_order_relaxed);
    const bool single = OccupiesSingleSquare();
    CMapLocation done[4];
    int32_t doneCount = 0;
    for (int corner = 0; corner < 4; ++corner)
    {
        const CMapLocation where = GetCorner(corner);
        if (!where.Map)
            return;
        // Corners often share a square. Rebuilding it once is enough, so a modifier across two
        // squares rebuilds two, not four.
        if (std::any_of(done, done + doneCount, [&](const CMapLocation& d) { return d.InSameSquare(where); }))
            continue;
        done[doneCount++] = where;
        CRevPosHTCachedSquare* square = dynamic_cast<CRevPosHTCachedSquare*>(hash->FindSquare(where));
        if (square && square->IsActive())
        {
            // One lock spans the refill and the re-laying, so no other holder of it can come in
            // between and find the square without its remaining modifiers.
            CSquareLock lock(*square, c_TerrainRebuildLockCode);
            // Refilling discards the overlays of all modifiers, not just this one, so the others
            // have to be laid again below.
            square->Fill();
            const CMapLocation origin = square->GetSquareLocation();
            bool changed = false;
            for (uint32_t state = 0; state < _CORPOREAL_STATES_; ++state)
                for (CMapLocatedElement* other : square->GetList(state))
                {
                    // Skipping this element is what removes it: it is still in the square's list
                    // at this point.
                    if (!other || other == this || !other->ModifiesTerrain())
                        continue;
                    for (int32_t dx = 0; dx < _SIZE_OF_SQUARE_; ++dx)
                        for (int32_t dy = 0; dy < _SIZE_OF_SQUARE_; ++dy)
                        {
                            const CMapLocation cell = origin.Offset(dx, dy);
                            // Read afresh for each modifier, so each one builds on the result of
                            // those before it.
                            TTerrain value = square->GetCellWord(cell);
                            if (other->GetModifiedTerrain(cell, value))
                            {
                                square->SetCellWord(cell, value);
                                changed = true;
                            }
                        }
                }
            if (changed)
                square->MarkModified(tick);
        }
        if (single)
            break;
    }
    TellTerrainChanged();
}

void CTerrainModifier::SetPosition(const CMapLocation& where)
{
    const CRevPosHTQueries* level = dynamic_cast<const CRevPosHTQueries*>(GetRevPos());
    // Outside the full-detail level of the hash, or with a state not above esReadyForGarbage, the
    // move changes no terrain.
    if (!level || level->GetZoomStep() != 0 || GetElementState() <= esReadyForGarbage)
    {
        CBaseElement::SetPosition(where);
        return;
    }
    if (where.Map)
    {
        // A placed modifier that the server moves leaves its old cells first.
        if (IsInRevPos())
            RemoveTerrainModification();
        // The order matters: removal finds the old squares through the current corners, while
        // applying needs the new ones.
        CBaseElement::SetPosition(where);
        ApplyTerrainModification();
        return;
    }
    QV_ASSERT_TEXT(where == NULLPOINT, "where == NULLPOINT", lmCore);
    // Leaving the map also removes first, because a position without a map has no squares to
    // rebuild.
    RemoveTerrainModification();
    CBaseElement::SetPosition(where);
}

void CTerrainModifier::KillSelf()
{
    // Comes before the state change, because removal checks the element state and returns early
    // when it is too low.
    RemoveTerrainModification();
    SetElementState(esReadyForGarbage);
    SetThinkingState(eaitsNotThinking);
}
