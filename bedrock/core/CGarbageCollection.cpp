/*
 * Ages the AI tree a slice per timer tick, and frees single elements that a message names by id.
 * The message handler only copies requests into a queue; the tick then runs ageing, the queued
 * requests and the pending square deactivations, in that order. Ageing lowers an element step by
 * step from live to dead to garbage to freed, and remembers by id where it stopped, so that the
 * next tick goes on from there. Start() must run before either path works, and the destructor
 * undoes its registrations and frees the requests still queued.
 */
#include "bedrock/core/CGarbageCollection.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/distributor/CDistributor.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/messages/MsgHelpers.h"
#include "bedrock/timer/CLowLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/files/Profile.h"
#include "wirebus/CMsg.h"

// The message handler is static and gets only the message, so it finds its collector here. Null
// until Start(), and the destructor clears it only if it still names that instance.
std::atomic<CGarbageCollection*> CGarbageCollection::s_Registered{nullptr};

namespace
{
constexpr const char* c_ClientIni = "../DataFiles/Client.ini";
constexpr uint32_t c_PackedIDBytes = 5;

CEngineElement* AsEngineElement(CBTreeElement* element) { return static_cast<CEngineElement*>(element); }

// Ticks from `since` to `now`, wrap-safe: a stamp from the future counts as fresh.
int64_t TicksSince(uint32_t now, uint32_t since) { return static_cast<int32_t>(now - since); }

// Elements the core object points at; deleting one would leave it dangling.
bool IsHeldByCoreObject(const CEngineElement* element)
{
    if (!CoreGlobals)
        return false;
    // Any of these may be null, hence the null test in the loop.
    const CEngineElement* held[] = {CoreGlobals->GetGlobalRoot(), CoreGlobals->GetAIGlobalRoot(),
                                    CoreGlobals->GetClientPlayerElement(), CoreGlobals->GetDefaultUnitElement()};
    for (const CEngineElement* each : held)
        if (each && each == element)
            return true;
    // Prototypes stay in the ID table, but the class registry frees them.
    const EngineElementTypeMngr* types = CoreGlobals->GetEngineElementTypeMngr();
    return types && types->HoldsElement(element);
}
// Elements that a collected player still controlled or owned would keep a freed pointer:
// the World root takes them over. The player has left the tree already.
void HandOver(const CEngineElement& gone)
{
    CConnectionManagerElement* world = CoreGlobals ? CoreGlobals->GetGlobalRoot() : nullptr;
    // Walks the whole World tree, since controller and owner links can point at the player from
    // anywhere in it. Without a World root the loop does not run.
    for (CBTreeElement* at = world; at; at = at->GetNextTreeElementDFS())
    {
        CMapLocatedElement* located = ElementCast<CMapLocatedElement>(at);
        if (!located)
            continue;
        if (located->GetController() == &gone)
            located->SetSubTreeController(world);
        if (located->GetOwnerPtr() == &gone)
            located->SetOwner(world);
    }
}
}  // namespace

TGarbageSettings CGarbageCollection::ReadSettings()
{
    TGarbageSettings settings;
    const int32_t perTick = GetPrivateProfileInt("Garbage", "ElementsPerTick", 100, c_ClientIni);
    const int32_t period = GetPrivateProfileInt("Garbage", "DualElementsTicksPerGarbageTime", 4, c_ClientIni);
    if (perTick < 0)
        GLog(lmCore, lsSevere, "Garbage: ElementsPerTick %d is negative; no ageing\n", perTick);
    if (period < 0)
        GLog(lmCore, lsSevere, "Garbage: DualElementsTicksPerGarbageTime %d is negative; 4 taken\n", period);
    // Zero elements per tick switches ageing off in AgeAITree, while queued requests are still
    // served. A period of 0 is kept as it is: every element older than 0 ticks is then due.
    settings.m_ElementsPerTick = perTick < 0 ? 0 : static_cast<uint32_t>(perTick);
    settings.m_TicksPerGarbageTime = period < 0 ? 4 : period;
    return settings;
}

CGarbageCollection::CGarbageCollection(CLowLevelTimer* timer, CDistributor* distributor)
    : CGarbageCollection(timer, distributor, ReadSettings())
{
}

CGarbageCollection::CGarbageCollection(CLowLevelTimer* timer, CDistributor* distributor,
                                       const TGarbageSettings& settings)
    : m_Settings(settings), m_Timer(timer), m_Distributor(distributor)
{
}

CGarbageCollection::~CGarbageCollection()
{
    // The timer holds a raw pointer to this object, so the callback must go before the members do.
    if (m_Started && m_Timer)
        (void)m_Timer->UnregisterTickCallback(&CGarbageCollection::TickCallback, this);
    // A failed exchange overwrites its first argument, so it gets a local copy of the pointer. If
    // another collector has registered since, the exchange fails and the message handler stays in
    // place for it.
    CGarbageCollection* self = this;
    if (s_Registered.compare_exchange_strong(self, nullptr) && m_Distributor &&
        m_Distributor->GetHandler(c_GarbageCollectMsgType) == &CGarbageCollection::OnGarbageCollectMsg)
        (void)m_Distributor->RegisterHandler(c_GarbageCollectMsgType, nullptr);
    // Requests that came after the last tick (shutdown between a message and its tick).
    if (const uint32_t dropped = DeleteQueuedMessages(m_GarbageQueue))
        GLog(lmCore, lsDebug, "Garbage: %u requests not served before tear-down freed\n", dropped);
    m_GarbageQueue.CheckEmpty();
}

void CGarbageCollection::Start()
{
    if (m_Started)
        return;
    // No cursor means that the first ageing pass begins at the root.
    m_CursorID = NullElementID;
    if (m_Timer)
        m_Timer->RegisterTickCallback(&CGarbageCollection::TickCallback, this);
    // Stored before the handler is registered, so that the first message already finds a
    // collector.
    s_Registered.store(this);
    if (m_Distributor)
        (void)m_Distributor->RegisterHandler(c_GarbageCollectMsgType, &CGarbageCollection::OnGarbageCollectMsg);
    m_Started = true;
}

CEngineElement* CGarbageCollection::GetAIRoot() const
{
    // A root set on this object takes precedence over the core object's AI root.
    if (m_AIRoot)
        return m_AIRoot;
    return CoreGlobals ? CoreGlobals->GetAIGlobalRoot() : nullptr;
}

bool CGarbageCollection::OnGarbageCollectMsg(CMsg* msg)
{
    CGarbageCollection* collector = s_Registered.load();
    if (msg && collector)
        (void)collector->QueueRequest(*msg);
    // The result is true even when the request was dropped or no collector is registered.
    return true;
}

bool CGarbageCollection::QueueRequest(const CMsg& msg)
{
    GLog(lmCore, lsDebug, "Received Garbage Msg\n");
    const uint32_t length = msg.GetDataLen();
    // The lower limit is the shortest body accepted for a packed id: 4 bytes are dropped, 5 pass.
    // The upper limit keeps the copy from reading beyond the message's own buffer.
    if (length < c_PackedIDBytes || length > msg.GetCapacity())
    {
        LogRecoverable(lmCore, "GarbageCollect message has a body of %u bytes (at least %u needed); dropped\n",
                       length, c_PackedIDBytes);
        return false;
    }
    // The queue owns this copy until ServeRequests or the destructor deletes it. It has room for
    // the header and the body actually used, not for the full capacity of the original.
    CMsg* copy = CMsg_new(CMsg::c_HeaderSize + length, msg.GetType(), 1);
    if (!copy)
        return false;
    m_GarbageQueue.Push(CopyFrom(copy, &msg));
    return true;
}

void CGarbageCollection::TickCallback(void* collector, uint32_t tick)
{
    static_cast<CGarbageCollection*>(collector)->Tick(tick);
}

void CGarbageCollection::Tick(uint32_t tick)
{
    GLog(lmCore, lsDebug9, "Garbage collection received time tick\n");
    AgeAITree(tick);
    ServeRequests();
    // Runs on every tick, even when ageing is switched off or there is no AI root.
    if (CRevPosHT* revPos = CoreGlobals ? CoreGlobals->GetRevPosHT() : nullptr)
        revPos->ProcessSquareDeactivations();
    GLog(lmCore, lsDebug9, "Garbage collection and got out safely\n");
}

void CGarbageCollection::AgeAITree(uint32_t tick)
{
    CEngineElement* root = GetAIRoot();
    if (!root || m_Settings.m_ElementsPerTick == 0)
        return;
    CEngineElement* at = ResumeCursor(*root);
    // A null position means the walk passed the last element, so it wraps to the root. The count
    // is of visits, not of distinct elements: with 100 visits, an unchanged tree of 30 is walked
    // three times and ten elements further.
    for (uint32_t visit = 0; visit < m_Settings.m_ElementsPerTick; ++visit)
        at = AgeingStep(at ? *at : *root, *root, tick);
    // The next tick finds its place again by id; an element that the id does not find (none
    // of its own, or shadowed by a newer holder) is visited now rather than lost as the
    // cursor, which would send every later tick back to the root.
    while (at && !CanResumeAt(*at, *root))
        at = AgeingStep(*at, *root, tick);
    // Kept as an id, not a pointer, because the element may be freed between two ticks. The root
    // and the end of the walk are both stored as no cursor.
    m_CursorID = at && at != root ? at->GetUniqueID() : NullElementID;
}

CEngineElement* CGarbageCollection::ResumeCursor(CEngineElement& root) const
{
    if (m_CursorID == NullElementID)
        return &root;
    const CIDToPointerConverter* table = root.GetIDTable();
    CEngineElement* found = table ? table->GetPointer(m_CursorID) : nullptr;
    // Finding the id is not enough: an element that has moved out of this tree would lead the walk
    // elsewhere.
    if (found && root.IsAncestorOf(*found))
        return found;
    GLog(lmCore, lsDebug, "Garbage: element %I64X where ageing stopped is gone; starting again at the root\n",
         m_CursorID);
    return &root;
}

bool CGarbageCollection::CanResumeAt(const CEngineElement& element, const CEngineElement& root) const
{
    if (&element == &root)
        return true;
    // Makes the same lookup as ResumeCursor will on the next tick, and demands that it lead back
    // to this very element.
    const CIDToPointerConverter* table = root.GetIDTable();
    return element.GetUniqueID() != NullElementID && table && table->GetPointer(element.GetUniqueID()) == &element;
}

CEngineElement* CGarbageCollection::AgeingStep(CEngineElement& element, CEngineElement& root, uint32_t tick)
{
    // A destroyed element is passed over together with everything below it.
    if (element.GetElementState() == esDestroyed)
        return AsEngineElement(element.GetNextTreeElementDFSAfterSubTree());
    // Taken before any change, because the element may be deleted below and could not be asked for
    // its successor then.
    CEngineElement* next = AsEngineElement(element.GetNextTreeElementDFS());
    if (&element == &root)
        return next;
    RetireMainTwin(element, tick);

    CBaseElement* base = ElementCast<CBaseElement>(&element);
    if (!base)
        return next;
    // Held in 64 bits so that the multiple of 20 below cannot overflow. With a period of 4, a live
    // element turns dead at age 5, garbage 80 ticks after that, and is freed after 80 more,
    // provided its order tick is not renewed meanwhile.
    const int64_t period = m_Settings.m_TicksPerGarbageTime;
    const int64_t age = TicksSince(tick, static_cast<uint32_t>(base->GetLastOrderTick()));
    if (age <= period)
        return next;
    const TElementState state = base->GetElementState();
    // Each visit makes one change at most; a demotion restarts the element's age.
    if (state > esDead)
    {
        CElementLock held(*base);
        base->SetElementState(esDead);
        base->SetLastOrderTick(static_cast<int32_t>(tick));
        return next;
    }
    if (age < 20 * period)
        return next;
    if (state > esGarbage)
    {
        CElementLock held(*base);
        base->SetElementState(esGarbage);
        base->SetLastOrderTick(static_cast<int32_t>(tick));
        base->DeleteThinkingMachines();
        return next;
    }
    CElementLock held(*base);
    // Map links and position are cleared while the element is still whole and locked, ahead of its
    // deletion.
    base->TakeElementsOffOwnMap();
    base->SetPosition(NULLPOINT);
    base->SetElementState(esDestroyed);
    // Released by hand because the guard outlives the delete below and would otherwise unlock a
    // freed element.
    held.Unlock();
    // Its children move up to its parent and stay where the walk goes next.
    delete static_cast<CEngineElement*>(base);
    return next;
}

void CGarbageCollection::RetireMainTwin(const CEngineElement& element, uint32_t tick)
{
    const CIDToPointerConverter* table = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    CEngineElement* found = table ? table->FindElement(element.GetUniqueID()) : nullptr;
    // The twin is a different object with the same id in the core object's table. When the lookup
    // returns the visited element itself, there is nothing to retire.
    CBaseElement* twin = found && found != &element ? ElementCast<CBaseElement>(found) : nullptr;
    if (!twin || twin->IsInActiveSquare())
        return;
    CElementLock held(*twin);
    const CRevPosHTSquare* square = twin->GetOccupiedSquare();
    // With a period of 4, the square's tick must be more than 20 ticks old. A twin without a
    // square is left alone.
    if (square && TicksSince(tick, square->GetTick()) > 5 * static_cast<int64_t>(m_Settings.m_TicksPerGarbageTime))
    {
        GLog(lmCore, lsSevere, "Removing Old Element %I64X\n", twin->GetUniqueID());
        // The twin is only marked dead and taken off its position; it is not deleted here.
        twin->SetElementState(esDead);
        twin->SetPosition(NULLPOINT);
    }
}

void CGarbageCollection::ServeRequests()
{
    while (CMsg* msg = m_GarbageQueue.Pop())
    {
        CollectRequested(*msg);
        CMsg_delete(msg);
    }
}

void CGarbageCollection::CollectRequested(const CMsg& msg)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    TUniqueID id;
    if (!ReadPackedUniqueID(reader, id))
    {
        LogRecoverable(lmCore, "GarbageCollect message has a body of %u bytes; dropped\n",
                       static_cast<uint32_t>(msg.GetDataLen()));
        return;
    }
    const CIDToPointerConverter* table = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    // Requests are looked up in the core object's table, not in the AI root's table that the
    // ageing cursor uses.
    CEngineElement* found = table && id != NullElementID ? table->FindElement(id) : nullptr;
    CBaseElement* element = ElementCast<CBaseElement>(found);
    if (!element)
    {
        LogRecoverable(lmCore, "GarbageCollect for %s element %I64X; dropped\n", found ? "a non-base" : "unknown",
                       id);
        return;
    }
    // Tested before the lock and before the element's messages are deleted, so a refused request
    // leaves the element untouched.
    if (IsHeldByCoreObject(element))
    {
        LogRecoverable(lmCore, "GarbageCollect for element %I64X, which the engine keeps; dropped\n", id);
        return;
    }
    element->Lock();
    (void)element->DeleteQueuedMessages();
    // CollectElement decides: on true the element is deleted here, on false it lives on and is
    // unlocked below, though its queued messages are gone either way.
    if (element->CollectElement())
    {
        // Must come before the delete, since HandOver finds the links by comparing them with this
        // address.
        if (ElementCast<CPlayerElement>(element))
            HandOver(*element);
        // The lock goes with the element.
        delete static_cast<CEngineElement*>(element);
        return;
    }
    element->Unlock();
}
