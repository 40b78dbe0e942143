/*
 * Shows live debugging text about the mouse cell and the selected element, and keeps a bounded log
 * of lines and frame statistics. Invalidate drives the display: it has BuildText compose the text
 * and hands it to the label if it changed. BuildText writes the header, adds the cell under the
 * mouse on page 0, then appends the page for the single selected element. That page is written
 * under the element's lock by one of three page writers, which print extra lines for moving and
 * fighting elements.
 */
#include "faceplate/mmi/DTestWnd.h"
#include <algorithm>
#include "bedrock/ai/CBaseAIMachine.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/elements/CPath.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/map/TMapTables.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/GetCellData.h"
#include "faceplate/mmi/GetVariantLocation.h"
#include "platform/clock/CClock.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/CUnitElement.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsgRegistry.h"

namespace
{
constexpr uint32_t c_LabelFlags = 98;
}  // namespace

DTestWnd::DTestWnd()
{
    // Modules start at the same threshold, so severities below lsMinor are dropped until
    // SetLogThreshold lowers it.
    m_LogThresholds.fill(uint8_t(lsMinor));
    ResetStats();
}

DTestWnd::~DTestWnd() = default;

bool DTestWnd::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    if (!DWnd::Create(name, flags, rect, parent, id))
        return false;
    const TGfxRect own = GetRect();
    const TGfxRect whole{0, 0, own.m_Right - own.m_Left, own.m_Bottom - own.m_Top};
    auto* label = new DWnd();
    if (!label->Create(u"test label", c_LabelFlags, &whole, this, 0))
    {
        delete label;
        // The window counts as made even without its label: m_Label stays null and Invalidate then
        // builds no text.
        return true;
    }
    label->SetTextFormat(0);
    m_Label = label;
    return true;
}

bool DTestWnd::OnChar(uint32_t, uint32_t)
{
    return true;
}

void DTestWnd::OnFrame()
{
    m_Stats.OnFrame(PlatformGetTickCount());
}

// A severity equal to the module's threshold is kept, a lower one dropped. A module number beyond
// the table is dropped too, before it can be used as an index.
void DTestWnd::AddLogLine(uint8_t module, int32_t severity, std::u16string_view text)
{
    if (module >= m_LogThresholds.size() || severity < int32_t(m_LogThresholds[module]))
        return;
    // The oldest line makes room first, so the log does not grow beyond c_MaxLogLines.
    if (m_LogLines.size() >= c_MaxLogLines)
        m_LogLines.pop_front();
    m_LogLines.emplace_back(text);
}

void DTestWnd::SetLogThreshold(uint8_t module, uint8_t threshold)
{
    if (module < m_LogThresholds.size())
        m_LogThresholds[module] = threshold;
}

namespace
{
// Casts of the printed fields to the widths the formats name.
uint32_t U32(int32_t v)
{
    return uint32_t(v);
}

// Gives an empty name while the globals or the comm object do not exist, so the page can still
// print the number beside it.
std::string MessageName(uint16_t type)
{
    CComm* comm = CoreGlobals ? CoreGlobals->GetComm() : nullptr;
    return comm ? comm->GetRegistry().GetName(type) : std::string();
}

std::string TypeName(uint8_t type)
{
    EngineElementTypeMngr* registry = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    return registry && registry->IsRegistered(type) ? registry->GetTypeName(type) : std::string();
}

std::string SubtypeName(uint8_t type, uint8_t subtype)
{
    EngineElementTypeMngr* registry = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // The subtype is checked against the number of prototypes before the entry is asked for; an
    // unknown type or subtype gives an empty name.
    if (!registry || !registry->IsRegistered(type) || subtype >= registry->GetNumOfPrototypes(type))
        return std::string();
    const TPrototypeEntry* entry = registry->GetPrototypeEntry(type, subtype);
    return entry ? std::string(entry->m_Name) : std::string();
}

// Gives 0 when the tree element is not an engine element, so a printed 0 stands for none.
uint64_t IdOf(const CBTreeElement* element)
{
    const auto* engine = ElementCast<const CEngineElement>(element);
    return engine ? engine->GetUniqueID().Get64() : 0;
}

std::u16string TranslateLine(CBaseElement& element)
{
    return StrPrintfW(u"Translate time %lu expires %lu\n", U32(element.GetLastOrderTick()),
                      U32(element.GetAIWaitTick()));
}

std::u16string PathLine(CMovingElement& moving)
{
    const CPath* path = moving.GetAIPath();
    // An element without a path prints a null pointer and length 0, while the tick and the two
    // indices still come from the element itself.
    return StrPrintfW(u"Path(%p) next %ld - l:%d i:%d a:%d\n", static_cast<const void*>(path),
                      moving.GetNextPathTick(), int32_t(path ? path->GetLength() : 0),
                      int32_t(moving.GetAIPathIndex()), int32_t(moving.GetAILastAchievedPathIndex()));
}

// Writes identity, state, IDs and position for whatever element is selected. The movement and the
// life lines depend on the casts further down, so a plain element gets a shorter page.
void AppendPage0(std::u16string& text, CBaseElement& element)
{
    text += StrPrintfW(u"State: %d last msg:%S(%d)\n", int32_t(element.GetElementState()),
                       MessageName(element.GetLastRecv()), int32_t(element.GetLastRecv()));
    text += u"Element is:";
    text += element.IsInRevPos() ? u"InRevPos" : u"NOT INREVPOS!!!";
    text += StrPrintfW(u"(k:%d i:%d s:%d)", int32_t(element.GetCorporealState()),
                       element.GetNumberOfOccupiedSquares(), element.OccupiesSingleSquare() ? 1 : 0);
    text += u"\nname:" + element.GetName() + u"\n";
    const uint8_t type = element.GetType(), subtype = element.GetSubType();
    text += StrPrintfW(u"Type:%S(%d) Subtype:%S(%d)\n", TypeName(type), int32_t(type), SubtypeName(type, subtype),
                       int32_t(subtype));
    const CEngineElement* owner = element.GetOwnerPtr();
    // The owner is tested for null and printed as 0; the parent goes through IdOf, as it need not
    // be an engine element.
    text += StrPrintfW(u"ElemID:%I64X ParentID:%I64X\nContID:%I64X OwnerID:%I64X\n", element.GetUniqueID().Get64(),
                       IdOf(element.GetParent()), element.GetTopContainerId().Get64(),
                       owner ? owner->GetUniqueID().Get64() : uint64_t(0));
    const CMapLocation at = element.GetPosition();
    text += StrPrintfW(u"Position %lu,%lu\n", U32(at.x), U32(at.y));
    if (auto* moving = ElementCast<CMovingElement>(&element))
    {
        const TWalkLoopData& walk = moving->GetWalkLoopData();
        text += StrPrintfW(u"MoveType %04x MP:%d(%d,%d)\nDest pos:%lu,%lu element:%I64X\n",
                           uint32_t(moving->GetMoveType()), int32_t(moving->GetCurrentMovementPoints()),
                           int32_t(moving->GetBaseMovementPoints()), int32_t(moving->GetDesiredMovementPoints()),
                           U32(walk.m_Destination.x), U32(walk.m_Destination.y), IdOf(walk.m_DestElement));
    }
    if (auto* fighting = ElementCast<CFightingElement>(&element))
    {
        // Skill points are the units' sun power; other fighters have none.
        auto* unit = ElementCast<CUnitElement>(&element);
        text += StrPrintfW(u"AP:%d(%d) Life:%d(%d) SP:%d(%d)\n", int32_t(fighting->GetCurrentActionPoints()),
                           int32_t(fighting->GetMaxActionPoints()), int32_t(fighting->GetLife()),
                           int32_t(fighting->GetMaxLife()), int32_t(unit ? unit->GetSunpower() : 0),
                           int32_t(unit ? unit->GetMaxSunpower() : 0));
    }
}

// Writes the order times, the path, the AI machines and the first four AI variables. The variables
// come last and are reached only if the element has at least one machine.
void AppendPage1(std::u16string& text, CBaseElement& element)
{
    text += TranslateLine(element);
    if (auto* moving = ElementCast<CMovingElement>(&element))
        text += PathLine(*moving);
    // Capped at _NUMBER_OF_AI_MACHINES_, so a larger count reported by the element does not lead
    // the loop past that number.
    const int32_t machines = std::min(element.GetAIMachinesNum(), _NUMBER_OF_AI_MACHINES_);
    if (machines <= 0)
        return;
    CAIMachineSource* source = GetAIMachineSource();
    for (int32_t i = 0; i < machines; ++i)
    {
        const CBaseAIMachine* machine = element.GetAIMachine(i);
        // An empty slot is either null or the shared NullAIMachine. Both print the placeholder
        // name with type and action 0, and the null pointer is not followed.
        const bool empty = !machine || machine == &NullAIMachine;
        const char* name = empty ? "_NULL_AI_MACHINE_"
                                 : (source ? source->GetMachineClassName(machine->m_AIMachineType) : "");
        // The source may give no name, so a null is replaced by an empty string before it reaches
        // the format.
        text += StrPrintfW(u"Name:%S(%d) - %d\n", name ? name : "", empty ? 0 : machine->m_AIMachineType,
                           empty ? 0 : machine->m_TargetAction);
    }
    for (int32_t v = 0; v < 4; ++v)
    {
        const TAIVariable& variable = element.GetAIVariable(v);
        // The verb indexes a name table, so its range is checked first; one outside it prints an
        // empty style.
        const bool known = variable.m_Verb >= 0 && variable.m_Verb < c_ALVerbCount;
        const char* verb = known ? c_ALVerbNames[variable.m_Verb] : "";
        const CMapLocation where = GetVariantLocation(variable.m_Value);
        // Value types above alvtPosition are reported as elements, the rest as positions, whatever
        // place GetVariantLocation found.
        text += StrPrintfW(u"Style:%S\nDest:%ld,%ld(type:%S)\n", verb, where.x, where.y,
                           variable.m_Value.Type > alvtPosition ? "Element" : "Position");
    }
}

void AppendPage2(std::u16string& text, CBaseElement& element)
{
    text += TranslateLine(element);
    if (auto* moving = ElementCast<CMovingElement>(&element))
    {
        const CMapLocation target = moving->GetAITargetLocation();
        text += StrPrintfW(u"True Target : %lu,%lu\n", U32(target.x), U32(target.y));
        text += PathLine(*moving);
        CPath* path = moving->GetAIPath();
        const CMapLocation real = moving->GetPosition();
        const TWalkLoopData& walk = moving->GetWalkLoopData();
        // The point of the path the walk is at; none past the path's end.
        const uint16_t index = moving->GetAIPathIndex();
        // The index must be below both the path's length and its maximum size before the point is
        // read. With a length of 10, index 9 gives a point and index 10 gives NULLPOINT.
        const CMapLocation indexed = path && index < path->GetLength() && index < path->GetMaxPathSize()
                                         ? path->GetPoint(index)
                                         : NULLPOINT;
        text += StrPrintfW(u"Real Pos: %lu,%lu\nWant to be at: %lu %lu  - %d\nIndex Pos %lu,%lu\n", U32(real.x),
                           U32(real.y), U32(walk.m_Destination.x), U32(walk.m_Destination.y),
                           int32_t(walk.m_DestRange), U32(indexed.x), U32(indexed.y));
    }
    if (auto* fighting = ElementCast<CFightingElement>(&element))
    {
        const uint32_t word = fighting->GetFormationWord();
        // The radius is the third byte of the formation word: 0x00050000 prints 5.
        text += StrPrintfW(u"\nFormation: %d\n Radius:%d\n Duty:%d\n", int32_t(fighting->GetFormation()),
                           int32_t((word >> 16) & 0xFF), int32_t(fighting->GetGroupDuty()));
    }
}
}  // namespace

// Holds the element's lock while the whole page is written, so the page writers rely on it and
// take no lock themselves. A page number other than 0 to 2 gives an empty text.
std::u16string DTestWnd::ElementText(int32_t page, CBaseElement& element)
{
    std::u16string text;
    CElementLock hold(element);
    switch (page)
    {
    case 0: AppendPage0(text, element); break;
    case 1: AppendPage1(text, element); break;
    case 2: AppendPage2(text, element); break;
    default: break;
    }
    return text;
}

std::u16string DTestWnd::CellText(const CMapLocation& where)
{
    if (!where.Map)
        return std::u16string();
    // The result of the cell read is ignored; the word starts at 0, so it is defined even if the
    // read does not fill it in.
    uint32_t word = 0;
    (void)GetCellData(where, word);
    const uint8_t terrain = TerrainType(word);
    int32_t family = 0;
    uint32_t reduce = 0, impassable = 0;
    const auto* map = ElementCast<const CBaseMap>(where.Map);
    // Without a map or a cost table the family and both masks stay 0 and the line is printed all
    // the same.
    if (const TMovementCostTable* table = map ? map->GetMovementCostTable() : nullptr)
    {
        const TMovementCostEntry& entry = (*table)[terrain];
        family = entry.m_TerrainEquivalenceClass;
        reduce = entry.m_AlternativeCostMask;
        impassable = entry.m_EntryForbiddingMask;
    }
    CRevPosHTQueries* hash = CoreGlobals ? CoreGlobals->GetRevPosHT() : nullptr;
    // Ground and flying occupancy are asked for separately, and both read 0 when there is no
    // position table.
    const bool ground = hash && hash->IsOccupied(where, _SMALL_CORPOREAL_);
    const bool flying = hash && hash->IsOccupied(where, _FLYING_CORPOREAL_);
    return StrPrintfW(u"Mouse: x=%ld,y=%ld. Ter=%i(%i) h=%i\nReducefCostMask=%X UnPassMask=%X\n"
                      u"G-Occup:%d F-Occup:%d\n",
                      where.x, where.y, int32_t(terrain), family, int32_t(TerrainHeight(word)), reduce,
                      impassable, ground ? 1 : 0, flying ? 1 : 0);
}

std::u16string DTestWnd::BuildText()
{
    const uint32_t tick = CoreGlobals && CoreGlobals->GetTimer() ? CoreGlobals->GetTimer()->GetCurrentTimeTick() : 0;
    std::u16string text = StrPrintfW(u"Page %d Current Tick-%d\n", m_Page, int32_t(tick));
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // Taken anew for each text and null without a controller; the end of this method reads the
    // same member to decide whether an element page follows.
    m_Selected = controller ? controller->GetSingleSelected() : nullptr;
    if (m_Page == 0 && controller)
    {
        const auto [x, y] = controller->GetMousePosition();
        const auto [width, height] = controller->GetScreenSize();
        C3DGraphics* view = controller->GetView();
        // The view's frame takes the tick lock inside its render lock, which the pick takes.
        CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
        const bool ticking = timer && timer->GetTickLock().IsLockedByThisThread();
        // Off the screen the view has no cell to name.
        // A frame in progress keeps the last cell line: the frame may wait for the interface's
        // lock, which an invalidation can hold.
        CMapLocation where = NULLPOINT;
        // The signs are tested before the casts, because -1 as unsigned would be a huge number and
        // not a place left of the screen. If this test fails, including when this thread holds the
        // tick lock, the cell line is cleared.
        if (view && !ticking && x >= 0 && y >= 0 && uint32_t(x) < width && uint32_t(y) < height)
        {
            // A failed try leaves m_CellText as it was, so the line from the last successful pick
            // is shown again.
            if (view->TryScreenToLocation(x, y, where))
                m_CellText = CellText(where);
        }
        else
            m_CellText.clear();
        text += m_CellText;
        const DWnd* hint = controller->GetHintWindow();
        text += u"HL: " + (hint ? hint->GetText() : std::u16string()) + u"\n";
    }
    if (m_Selected)
        text += ElementText(m_Page, *m_Selected);
    return text;
}

void DTestWnd::Invalidate()
{
    if (m_Label)
    {
        const std::u16string text = BuildText();
        // The label is set only when the text differs. The header contains the current tick, so in
        // practice it differs whenever the tick has moved on.
        if (text != m_Label->GetText())
            m_Label->SetText(text);
    }
    DWnd::Invalidate();
}
