/*
 * Keeps the state of a walking element: its movement points, move type, walk data and AI path,
 * from construction through file loading and copying to recycling. Points and move type live in
 * the attribute store, so the same indexes serve the accessors, the admin names and the metadata
 * rows. The AI path is a counted reference that has to be released wherever it is dropped. Most
 * overrides run the CBaseMap version first and then add this layer; recycling and thinking-state
 * changes clean up here before they call it.
 */
#include "bedrock/elements/CMovingElement.h"
#include <cstdio>
#include <cstring>
#include <strings.h>
#include "bedrock/ai/CVariant.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CPath.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

int32_t CMovingElement::LOG_MOVE_PARALLEL_SPEED_FACTOR = 0;

namespace
{
constexpr const char* c_MovementSection = "MOVEMENT CLASS PARAMETERS";
constexpr const char* c_ConstantsSection = "MOVING CLASS CONSTANTS";
// The order is the attribute index: base points 0, current points 1, desired points 2. Parsing and
// naming both rely on it.
constexpr const char* c_CharAttributeNames[] = {"MovingElementBaseMovmentPoints", "MovingElementCurrentMovmentPoints",
                                                "MovingElementDesiredMovmentPoints"};
constexpr int32_t c_NamedCharAttributes = 3;
constexpr const char* c_MoveTypeName = "MovingElementMoveType";

// "%d" of a prototype or constants key; a missing or unparsable value stops the process.
int32_t ReadRequiredInt(CBaseElement& element, const char* section, const char* key, const char* fileName)
{
    char text[64] = {};
    (void)element.GetElementString(section, key, "", text, sizeof(text), fileName, false);
    QV_ASSERT_TEXT(std::strcmp(text, "") != 0, "strcmp(buf,\"\")", lmContent);
    int value = 0;
    const int rc = std::sscanf(text, "%d", &value);
    QV_ASSERT_TEXT(rc == 1, "rc == 1", lmContent);
    return value;
}

// Whether `other` may hand its moving layer to `self`: the class registry lets the other's
// type stand for this one.
CMovingElement* CopySource(const CMovingElement& self, CMapLocatedElement& other)
{
    // Without the globals there is no registry to ask, so the copy methods then transfer just the
    // CBaseMap layer.
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    CMovingElement* moving = ElementCast<CMovingElement>(&other);
    if (!moving || !types || !types->IsElementOfType(other.GetType(), self.GetType()))
        return nullptr;
    return moving;
}
}  // namespace

CMovingElement::CMovingElement(TUniqueID id, bool aiWorld) : CBaseMap(id, aiWorld)
{
    SetType(c_ElementType);
    InitWalkState();
}

// The walk starts afresh here too; this layer restores nothing from the snapshot.
CMovingElement::CMovingElement(TElementSnapshot& kept) : CBaseMap(kept) { InitWalkState(); }

CMovingElement::~CMovingElement()
{
    if (mAI_Path)
        ReleaseAIPath();
}

// Overwrites mAI_Path without releasing it, so it may run only while no path is held, as in the
// constructors.
void CMovingElement::InitWalkState()
{
    m_WalkLoopData = TWalkLoopData();
    m_WantsToMove = false;
    mAI_Path = nullptr;
    mAI_PathIndex = 0;
    mAI_LastAchievedPathIndex = 0;
    m_NextPathTick = 0;
    m_AITargetLocation = NULLPOINT;
    ClearTickStartInMySoldierSquare();
}

void CMovingElement::SetAIPath(CPath* path)
{
    // The old reference is dropped before the new one is stored. Passing the path already held
    // therefore needs a second reference from the caller. Both path indexes stay as they are and
    // must be set to suit the new path.
    if (mAI_Path)
        CPath::Release(mAI_Path);
    mAI_Path = path;
}

void CMovingElement::ReleaseAIPath()
{
    CPath::Release(mAI_Path);
    mAI_Path = nullptr;
}

void CMovingElement::CleanBeforeRecycling(bool keep)
{
    // With keep set, the path and its indexes survive; otherwise the reference is given back
    // before the base class cleans up.
    if (!keep)
    {
        if (mAI_Path)
            ReleaseAIPath();
        mAI_PathIndex = 0;
        mAI_LastAchievedPathIndex = 0;
    }
    CBaseMap::CleanBeforeRecycling(keep);
}

void CMovingElement::SetThinkingState(int32_t state)
{
    if (state < eaitsGuidedByUser)
    {
        // This reads the old state, so it must come before the base call that replaces it. An
        // element leaving a state above 1 gets AI variable 0 aimed at itself with the hold verb,
        // which replaces the former target.
        if (GetThinkingState() > 1)
        {
            TAIVariable& variable = GetAIVariable(0);
            variable.m_Value = CVariant(this);
            variable.m_Value.SetAuxData(0, 0);
            variable.m_Verb = AI_VERB_HOLD_POSITION;
        }
        if (mAI_Path)
            ReleaseAIPath();
        mAI_PathIndex = 0;
        mAI_LastAchievedPathIndex = 0;
    }
    CBaseMap::SetThinkingState(state);
}

bool CMovingElement::ProcessTick()
{
    // The independent action earns the points; the dependent one walks in the client's squares.
    const TTickAction independent = [](CLowLevelElement& element) {
        // The cast is unchecked and relies on RunTickStep passing this element back. The call is
        // virtual, so a derived class can change how points are earned.
        return static_cast<CMovingElement&>(element).UpdateMovementPoints();
    };
    const TTickAction dependent = [](CLowLevelElement& element) {
        static_cast<CMovingElement&>(element).MakeDependentTickAction();
        return true;
    };
    return RunTickStep(independent, dependent);
}

bool CMovingElement::ReadFromFile(const char* fileName)
{
    if (!CBaseMap::ReadFromFile(fileName))
        return false;
    char text[64] = {};
    (void)GetElementString(c_MovementSection, "Move Type", "", text, sizeof(text), fileName, false);
    QV_ASSERT_TEXT(std::strcmp(text, "") != 0, "strcmp(buf,\"\")", lmContent);
    unsigned int moveType = 0;
    // The value is hexadecimal with or without its prefix: "0x10" matches the first format, "10"
    // fails it and is read by the second, and both give 16. The result is then narrowed to 16
    // bits.
    int rc = std::sscanf(text, "0x%x", &moveType);
    if (rc != 1)
        rc = std::sscanf(text, "%x", &moveType);
    QV_ASSERT_TEXT(rc == 1, "rc == 1", lmContent);
    SetMoveType(static_cast<uint16_t>(moveType));
    // Base points are unsigned and current points signed, both in eight bits, so a base from 0 to
    // 127 reads the same in either.
    const uint8_t base = static_cast<uint8_t>(ReadRequiredInt(*this, c_MovementSection, "Move Point Base", fileName));
    SetBaseMovementPoints(base);
    SetCurrentMovementPoints(static_cast<int8_t>(base));
    SetDesiredMovementPoints(c_DefaultDesiredPoints);
    return true;
}

bool CMovingElement::ReadConstantsFromFile(const char* fileName)
{
    if (!CBaseMap::ReadConstantsFromFile(fileName))
        return false;
    // The factor is static, so one read changes it for every moving element.
    LOG_MOVE_PARALLEL_SPEED_FACTOR = ReadRequiredInt(*this, c_ConstantsSection, "Move Parallel Speed Factor", fileName);
    return true;
}

void CMovingElement::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    CBaseMap::GetMetaData(table, count, capacity);
    static const struct
    {
        const char* m_Name;
        const char* m_FileKey;
        int32_t m_Kind;
        int32_t m_Storage;
        // Matches the index used by the accessors, not the row order: desired points are 2 and
        // current points 1, although desired comes first in the table.
        int32_t m_Index;
    } rows[] = {{"Move Type", "Move Type", 6, 2, 0},
                {"Move Point Base", "Move Point Base", 2, 1, 0},
                {"Move Point Desired", "", 2, 1, 2},
                {"Current Point", "", 2, 4, 1}};
    for (const auto& row : rows)
    {
        // The base class has already advanced count, so these rows are appended behind its own. A
        // full table cuts the list short without an error.
        if (count >= capacity)
            return;
        TMetaData& out = table[count++];
        out = TMetaData();
        out.m_Key = row.m_Name;
        out.m_Section = c_MovementSection;
        out.m_Label = row.m_FileKey;
        out.m_Kind = row.m_Kind;
        out.m_AttributeStorage = row.m_Storage;
        out.m_AttributeIndex = row.m_Index;
    }
}

// Move type, at index 0, is the one short attribute open to admin edits.
bool CMovingElement::AdminIsShortAttributeReadOnly(int32_t index) { return index != 0; }

bool CMovingElement::AdminIsCharAttributeReadOnly(int32_t index) { return index < 0 || index >= c_NamedCharAttributes; }

int32_t CMovingElement::ParseCharAttributeName(const char* name)
{
    // A null name skips the loop and is left to the base class. Case is ignored, and the position
    // found is the attribute index itself.
    for (int32_t i = 0; name && i < c_NamedCharAttributes; ++i)
        if (strcasecmp(name, c_CharAttributeNames[i]) == 0)
            return i;
    return CBaseMap::ParseCharAttributeName(name);
}

int32_t CMovingElement::ParseShortAttributeName(const char* name)
{
    if (name && strcasecmp(name, c_MoveTypeName) == 0)
        return 0;
    return CBaseMap::ParseShortAttributeName(name);
}

const char* CMovingElement::GetCharAttributeName(int32_t place)
{
    if (place >= 0 && place < c_NamedCharAttributes)
        return c_CharAttributeNames[place];
    return CBaseMap::GetCharAttributeName(place);
}

const char* CMovingElement::GetShortAttributeName(int32_t place)
{
    return place == 0 ? c_MoveTypeName : CBaseMap::GetShortAttributeName(place);
}

void CMovingElement::LogElement(bool controlledByMe, int32_t severity)
{
    CBaseMap::LogElement(controlledByMe, severity);
    // Walk details are logged just for elements that the client walks itself or that the caller
    // marks as its own.
    if (!IsInMySoldierSquare() && !controlledByMe)
        return;
    GLog(lmCore, severity, "Element  - MP:%d,last Recv:%d\n", static_cast<int32_t>(GetCurrentMovementPoints()),
         static_cast<int32_t>(GetLastRecv()));
    const CEngineElement* chased = m_WalkLoopData.m_DestElement;
    GLog(lmCore, severity, "Element  - WantsToMove:%d DestElement: %I64X DestX:%ld,DestY:%ld DestRange:%d ClockWise:%d\n",
         m_WantsToMove ? 1 : 0, chased ? chased->GetUniqueID() : NullElementID, m_WalkLoopData.m_Destination.x,
         m_WalkLoopData.m_Destination.y, static_cast<int32_t>(m_WalkLoopData.m_DestRange),
         static_cast<int32_t>(m_WalkLoopData.ClockWise));
}

void CMovingElement::CopyStateFrom(CMapLocatedElement& other)
{
    // The source stays locked through both layers, so its values cannot change between them; no
    // return may be added before Unlock.
    other.Lock();
    CBaseMap::CopyStateFrom(other);
    if (CMovingElement* moving = CopySource(*this, other))
    {
        SetBaseMovementPoints(moving->GetBaseMovementPoints());
        SetDesiredMovementPoints(moving->GetDesiredMovementPoints());
        SetMoveType(moving->GetMoveType());
        // A state copy takes over the speed settings but no walk in progress: points start at zero
        // and the walk loop is reset.
        SetCurrentMovementPoints(0);
        ResetWalkLoop();
    }
    other.Unlock();
}

void CMovingElement::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    CBaseMap::CopyInstanceFrom(other);
    if (CMovingElement* moving = CopySource(*this, other))
    {
        SetBaseMovementPoints(moving->GetBaseMovementPoints());
        SetDesiredMovementPoints(moving->GetDesiredMovementPoints());
        SetCurrentMovementPoints(moving->GetCurrentMovementPoints());
        SetMoveType(moving->GetMoveType());
        // An instance copy continues the source's walk, including the pointer to the chased
        // element. The AI path is not copied, because its pointer stands for one reference held by
        // the source.
        m_WalkLoopData = moving->m_WalkLoopData;
        m_WantsToMove = moving->m_WantsToMove;
    }
    other.Unlock();
}
