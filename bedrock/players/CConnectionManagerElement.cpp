/*
 * Runs the client's end of the server connection: it steps through the connection stages, resumes
 * the timer on request, logs round-trip times, compares the server's signatures with local state,
 * and creates players and prototypes. HandleMessage dispatches by message type, runs the three
 * consistency checks only at the playing stage, and passes what it does not take to the player
 * class. Element mismatches are counted and reported when a message with a null id arrives, while
 * square and diplomacy mismatches are reported at once. FlowControlTick clears the counted
 * mismatches each time it runs.
 */
#include "bedrock/players/CConnectionManagerElement.h"
#include <algorithm>
#include <vector>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/elements/TElementSnapshot.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/map/CRevPosHTSquare.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/checksum/Checksum.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/clock/CClock.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint16_t c_ConnectionStageMsg = 1;
constexpr uint16_t c_RoundTripMsg = 2;
constexpr uint16_t c_DisconnectionMsg = 3;
constexpr uint16_t c_TickDoneMsg = 16;
constexpr uint16_t c_RequestMsg = 30;
constexpr uint16_t c_FlowControlMsg = 57;
constexpr uint16_t c_RevPosConsistencyMsg = 36;
constexpr uint16_t c_ConsistencySignaturesMsg = 37;
constexpr uint16_t c_DiplomaticSignaturesMsg = 38;
constexpr uint16_t c_ConsistencyFailedMsg = 56;
constexpr uint32_t c_ConsistencySignaturesBody = 16;
// Body sizes are the sums of the fields read or written. Here an 8-byte map id, x, y and a
// signature of 4 bytes each, and six 4-byte counts make 8 + 12 + 24 = 44.
constexpr uint32_t c_RevPosConsistencyBody = 44;
constexpr uint32_t c_DiplomaticSignaturesBody = 36;
constexpr uint32_t c_ConsistencyFailedBody = 24;
constexpr uint32_t c_ConnectionStageBody = 9;
constexpr uint32_t c_FlowControlBody = 12;
constexpr uint32_t c_RequestBody = 24;
constexpr uint16_t c_TransferAIControlMsg = 32;
constexpr uint32_t c_TransferAIControlBody = 25;
constexpr uint8_t c_PlayerElementType = 2;
constexpr uint32_t c_MaxRetryCount = 5;
constexpr uint8_t c_DisconnectedByServer = 3;

CHighLevelTimer* Timer()
{
    // Null when there are no core globals, so callers test the result or fall back to tick 0.
    return CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
}

// The client player: the element the host made the main spatial hash's controller at login.
CMapLocatedElement* ClientPlayer()
{
    CRevPosHTQueries* level = CoreGlobals ? CoreGlobals->GetRevPosHT() : nullptr;
    return level ? level->m_HTController : nullptr;
}

// Asserted before every handshake step: the host logs in before the first stage message.
CMapLocatedElement& RequireClientPlayer()
{
    CMapLocatedElement* player = ClientPlayer();
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // Until the player class is registered, any element the host logged in with counts.
    const bool isPlayer = player && (!classes || !classes->IsRegistered(c_PlayerElementType) ||
                                     classes->IsElementOfType(player->GetType(), c_PlayerElementType));
    QV_ASSERT_TEXT(isPlayer, "Player && Player->IsElementOfType(eetPlayer)", lmCore);
    return *player;
}

// The client player element, when the host built one at login.
CPlayerElement* ClientPlayerElement()
{
    return CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
}

// Sums of server-given tick differences wrap instead of overflowing.
int32_t AddWrapping(int32_t sum, int32_t value)
{
    // Signed overflow is undefined in C++, so the addition is done unsigned: 2147483647 + 1 comes
    // out as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(value));
}

// Takes over the message: when it cannot grow, it is deleted and null comes back, so a caller must
// go on with the result and not with the pointer it passed in. Only the length changes; the added
// bytes are not written here.
CMsg* ExtendMsg(CMsg* msg, size_t bytes)
{
    if (!msg)
        return nullptr;
    if (!msg->IsVariableSize() || msg->GetDataLen() + bytes > msg->GetMaxDataLen())
    {
        GLog(lmCore, lsSevere, "Element message %d has no room for %d more bytes\n", msg->GetType(),
             static_cast<int32_t>(bytes));
        CMsg_delete(msg);
        return nullptr;
    }
    msg->SetDataLen(static_cast<uint16_t>(msg->GetDataLen() + bytes));
    return msg;
}

// A Create Instance whose element type is a registered player type.
bool IsPlayerCreation(const CMsg& msg)
{
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    TCreateInstanceBase part;
    // The type number comes from the message, so its range is tested before it is used to ask the
    // registry. A message that cannot be loaded counts as no player creation and takes the
    // ordinary path.
    return types && LoadElementMsg(msg, part) && part.m_Type < MaxElementType && types->IsRegistered(part.m_Type) &&
           types->IsElementOfType(part.m_Type, c_PlayerElementType);
}

// A prototype is a template outside every tree. What hangs below it goes back to the World
// tree (under its old parent while that is in the tree), where the tear-down finds it; only
// what its class has just made (a death object, a town hall's city data) stays with it.
void DetachPrototype(CBTreeElement& prototype, CBTreeElement& world, const std::vector<const CBTreeElement*>& made)
{
    CBTreeElement* home = prototype.GetParent();
    const CBTreeElement* root = home;
    while (root && root->GetParent())
        root = root->GetParent();
    // A prototype without a parent leaves root null, which differs from the World as well, so its
    // children also go to the World root.
    if (root != &world)
        home = &world;
    for (CBTreeElement* child = prototype.GetFirstChild(); child;)
    {
        // Fetched before the child is moved, because ChangeParent relinks it among the new
        // parent's children.
        CBTreeElement* next = child->GetNextSibling();
        if (std::find(made.begin(), made.end(), child) == made.end())
            child->ChangeParent(*home);
        child = next;
    }
    // Comes after the loop, so that only the children listed in made leave the tree with the
    // prototype.
    if (prototype.GetParent())
        prototype.RemoveSubTree();
}

uint32_t ReadBodyU32(const CMsg& msg, size_t at)
{
    // The results of the seek and the read are not looked at, so a caller has to check the body
    // length first, as the handlers below do.
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    uint32_t value = 0;
    (void)reader.Seek(at);
    (void)reader.ReadU32(value);
    return value;
}
}  // namespace

CConnectionManagerElement::CConnectionManagerElement(TUniqueID id, bool aiMirror) : CPlayerElement(id, aiMirror)
{
    SetType(c_ElementType);
    SetSubType(0);
    // The root is its own controller, and so the controller of what hangs below it.
    SetSubTreeController(this);
    SetElementName(u"System");
}

CConnectionManagerElement::CConnectionManagerElement(TElementSnapshot& kept) : CPlayerElement(kept) {}

CConnectionManagerElement::~CConnectionManagerElement() = default;

CMsg* CConnectionManagerElement::ExtendElementMsg(CMsg* msg, size_t bytes) { return ExtendMsg(msg, bytes); }

CMsg* CConnectionManagerElement::BuildCreatePrototypeMsg()
{
    return ExtendElementMsg(CPlayerElement::BuildCreatePrototypeMsg(), 1);
}

CMsg* CConnectionManagerElement::BuildAdditionalDataMsg()
{
    return ExtendElementMsg(CPlayerElement::BuildAdditionalDataMsg(), 1);
}

CMsg* CConnectionManagerElement::BuildCreateInstanceMsg()
{
    // Create Instance grows by the reserved bytes, the other three messages by a single byte.
    return ExtendElementMsg(CPlayerElement::BuildCreateInstanceMsg(), c_ReservedInstanceBytes);
}

CMsg* CConnectionManagerElement::BuildUpdateInstanceMsg()
{
    return ExtendElementMsg(CPlayerElement::BuildUpdateInstanceMsg(), 1);
}

bool CConnectionManagerElement::HandleMessage(CMsg* msg)
{
    QV_ASSERT_TEXT(msg, "newMsg", lmCore);
    switch (msg->GetType())
    {
    // Taken as handled without any effect, so the player class does not get these types.
    case 0:
    case 4:
    case 23:
        return true;
    case c_ConnectionStageMsg:
        HandleConnectionStage(*msg);
        return true;
    // Both types share one handler, which tells them apart by the message type.
    case c_RoundTripMsg:
    case c_FlowControlMsg:
        AccountRoundTrip(*msg);
        return true;
    case c_DisconnectionMsg:
        RequireClientPlayer();
        // Only reason byte 3 tells the host of a disconnection; an empty body or another reason is
        // accepted without effect.
        if (msg->GetDataLen() >= 1 && msg->GetBody()[0] == c_DisconnectedByServer)
            CoreGlobals->OnDisconnected(CoreGlobals->GetClientPlayerElement());
        return true;
    case c_TickDoneMsg:
        QV_ASSERT_TEXT(false, "Got tick message to connection element (should be caught in register message)",
                       lmCore);
        return true;
    case c_RequestMsg:
        HandleRequest(*msg);
        return true;
    case c_TransferAIControlMsg:
        TransferAIControl(*msg);
        return true;
    case c_ConsistencySignaturesMsg:
        // Before the playing stage the message is dropped but still counts as handled. The two
        // checks below follow the same rule.
        if (CoreGlobals->GetConnectionStage() == ecsPlaying)
            CheckElementSignatures(*msg);
        return true;
    case c_RevPosConsistencyMsg:
        if (CoreGlobals->GetConnectionStage() == ecsPlaying)
            CheckRevPosConsistency(*msg);
        return true;
    case c_DiplomaticSignaturesMsg:
        if (CoreGlobals->GetConnectionStage() == ecsPlaying)
            CheckDiplomaticSignatures(*msg);
        return true;
    case emCreatePrototype:
        CreatePrototypeFromMessage(*msg);
        return true;
    case emCreateInstance:
        // The element of a new player may not exist yet, so CreatePlayerFromMessage makes it
        // before the creation is applied. Creations of other types take the base path.
        if (IsPlayerCreation(*msg))
        {
            CreatePlayerFromMessage(*msg);
            return true;
        }
        return CPlayerElement::HandleMessage(msg);
    default:
        return CPlayerElement::HandleMessage(msg);
    }
}

bool CConnectionManagerElement::ProcessTick()
{
    return RunTickStep(&CConnectionManagerElement::FlowControlTick, nullptr);
}

// Checks the stage the server names against the current one, then performs that step and answers
// it. A message that is too short or out of order is logged and changes nothing.
void CConnectionManagerElement::HandleConnectionStage(CMsg& msg)
{
    RequireClientPlayer();
    if (msg.GetDataLen() < c_ConnectionStageBody)
    {
        LogRecoverable(lmCore, "Connection stage message with %d body bytes dropped\n", msg.GetDataLen());
        return;
    }
    const uint8_t stage = msg.GetBody()[0];
    // The body holds the stage at byte 0, a 4-byte field at 1 that is not read here, and the retry
    // count at 5, which makes the 9 bytes checked above. SendConnectionStage writes the same
    // layout.
    const uint32_t retryCount = ReadBodyU32(msg, 5);
    // A non-zero serial marks an acknowledgement. Besides the log line, only the before-core step
    // looks at it, and then does nothing more.
    const bool echo = msg.GetSerial() != 0;
    const uint8_t current = GetClientConnectionStage();
    GLog(lmCore, lsMinor, "----------CONNECTION STAGE %d(current %d) (ack=%s)-------------\n", stage, current,
         echo ? "TRUE" : "FALSE");
    // The stages move forward only: 3 opens, 4 repeats, 5 follows 4, 6 follows 5.
    const bool inOrder = (stage == ecsNetwork && current == ecsNone) ||
                         (stage == ecsBeforeCore && (current == ecsNetwork || current == ecsBeforeCore)) ||
                         (stage == ecsCore && current == ecsBeforeCore) ||
                         (stage == ecsPlaying && (current == ecsCore || current == ecsPlaying)) || stage > ecsPlaying ||
                         stage < ecsNetwork;
    // Numbers outside the four known stages pass as in order and end in the default branch without
    // effect. A repeated network or core stage is refused, while before-core and playing may
    // repeat.
    if (!inOrder)
    {
        LogRecoverable(lmCore, "Connection stage %d refused at stage %d\n", stage, current);
        return;
    }
    CPlayerElement* player = ClientPlayerElement();
    switch (stage)
    {
    case ecsNetwork:
        // Set before the answer goes out, because SendBeforeCore asserts that the stage is already
        // network or before-core.
        SetClientConnectionStage(ecsNetwork);
        CoreGlobals->OnConnectionStage3(player);
        SendBeforeCore(0);
        break;
    case ecsBeforeCore:
    {
        // Without this, an acknowledgement would process another tick and send another answer.
        if (echo)
            break;
        if (CHighLevelTimer* timer = Timer())
        {
            // The tick lock comes before any element's (the tick and the AI loops take it
            // first): this root's lock, held once by whoever handed the message in, is let
            // go while the tick lock is taken.
            const bool heldHere = IsLockedByThisThread();
            // Only a lock this thread really holds is let go; the same flag decides whether it is
            // taken back.
            if (heldHere)
                Unlock();
            timer->EnterTickLock(tlhServerTick);
            // Taken back before the tick runs, so the caller finds its lock held again on return.
            if (heldHere)
                Lock();
            timer->ProcessTick();
            timer->LeaveTickLock();
        }
        SetClientConnectionStage(ecsBeforeCore);
        CoreGlobals->OnConnectionStage4(player, static_cast<int>(retryCount));
        // While dummy elements remain, the count starts over at 1. Without any, a received count
        // of 0 is answered with 1 and a count of 4 with 5; a count of 5 or more asks the server
        // for the core stage instead.
        if (GetDummyElements() != 0)
            SendBeforeCore(1);
        else if (retryCount < c_MaxRetryCount)
            SendBeforeCore(retryCount + 1);
        else
        {
            GLog(lmCore, lsMinor, "Sending ok to start core to server\n");
            QV_ASSERT_TEXT(GetClientConnectionStage() == ecsBeforeCore,
                           "CoreGlobals->GetClientPlayerElement().GetCurrentConnectionStage()==ecsBeforeCore", lmCore);
            (void)SendConnectionStage(ecsCore, 0);
        }
        break;
    }
    case ecsCore:
        SetClientConnectionStage(ecsCore);
        CoreGlobals->OnConnectionStage5(player);
        (void)GetDummyElements();
        break;
    case ecsPlaying:
        // Serves both the first playing message and its repeat; StartPlaying tells them apart by
        // the current stage.
        StartPlaying();
        break;
    default:
        break;
    }
}

void CConnectionManagerElement::SendBeforeCore(uint32_t retryCount)
{
    // Asserted because a before-core message makes sense only while the core stage has not been
    // reached.
    const uint8_t stage = GetClientConnectionStage();
    QV_ASSERT_TEXT(stage == ecsNetwork || stage == ecsBeforeCore,
                   "(CoreGlobals->GetClientPlayerElement().GetCurrentConnectionStage()==ecsNetwork) || "
                   "(CoreGlobals->GetClientPlayerElement().GetCurrentConnectionStage()==ecsBeforeCore)",
                   lmCore);
    GLog(lmCore, lsMinor, "Sending before core %d to server\n", retryCount);
    (void)SendConnectionStage(ecsBeforeCore, retryCount);
}

void CConnectionManagerElement::StartPlaying()
{
    // The first message arrives at the core stage, moves the client to playing and is answered. A
    // second one finds it playing already and is only logged, so the two sides do not keep
    // answering each other.
    const uint8_t stage = GetClientConnectionStage();
    if (stage == ecsCore)
    {
        SetClientConnectionStage(ecsPlaying);
        CoreGlobals->OnConnectionStage6(ClientPlayerElement());
        GLog(lmCore, lsMinor, "Sending ok to start playing\n");
        (void)SendConnectionStage(ecsPlaying, 0);
    }
    else if (stage == ecsPlaying)
        GLog(lmCore, lsMinor, "Recived ack for start playing\n");
    else
        GLog(lmCore, lsMinor, "Have connection stage of %d\n", stage);
}

uint8_t CConnectionManagerElement::GetClientConnectionStage() const
{
    const CPlayerElement* player = ClientPlayerElement();
    // The client player's own stage counts when there is such an element; the member stands in
    // until then.
    return player ? player->GetCurrentConnectionStage() : m_ClientConnectionStage;
}

void CConnectionManagerElement::SetClientConnectionStage(uint8_t stage)
{
    // Written even when a player element exists, so the fallback in GetClientConnectionStage holds
    // the last stage set here.
    m_ClientConnectionStage = stage;
    if (CPlayerElement* player = ClientPlayerElement())
        player->SetCurrentConnectionStage(stage);
}

uint32_t CConnectionManagerElement::GetDummyElements()
{
    const CPlayerElement* player = ClientPlayerElement();
    const int32_t count = player ? player->GetDummyElements() : 0;
    // A negative count reads as none. Cast directly, -1 would become 4294967295 and the
    // before-core exchange would keep starting over.
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

// Kind 1 resumes the timer at its own tick and period; kind 2 takes the tick from byte 8 and the
// period from byte 12. Other kinds are ignored.
void CConnectionManagerElement::HandleRequest(CMsg& msg)
{
    if (msg.GetDataLen() < c_RequestBody)
    {
        LogRecoverable(lmCore, "Request message with %d body bytes dropped\n", msg.GetDataLen());
        return;
    }
    const uint32_t kind = ReadBodyU32(msg, 0);
    if (kind == 1)
        ResumeTimer();
    else if (kind == 2)
    {
        const uint32_t tick = ReadBodyU32(msg, 8);
        const uint32_t period = ReadBodyU32(msg, 12);
        // Refused before the timer is touched, so its tick and period stay as they were.
        if (period == 0)
        {
            LogRecoverable(lmCore, "Timer resume with a tick period of 0 ms dropped\n");
            return;
        }
        if (CHighLevelTimer* timer = Timer())
        {
            GLog(lmCore, lsSevere, "Timer Resume\n");
            timer->Resume(tick, period);
        }
    }
}

// Sets the thinking states below the new controller when the transfer reaches its last stage, 5.
// The old controller and the transfer player are read for the log alone.
void CConnectionManagerElement::TransferAIControl(CMsg& msg)
{
    if (msg.GetDataLen() < c_TransferAIControlBody)
    {
        LogRecoverable(lmCore, "Transfer AI control with %d body bytes dropped\n", msg.GetDataLen());
        return;
    }
    // Three 8-byte ids and the stage byte at 24 make the 25 bytes checked above.
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    uint64_t oldController = 0, newController = 0, transferPlayer = 0;
    uint8_t stage = 0;
    (void)reader.ReadId(oldController);
    (void)reader.ReadId(newController);
    (void)reader.ReadId(transferPlayer);
    (void)reader.ReadU8(stage);
    GLog(lmCoreAI, lsDebug8,
         "Processing transfer AI message: stage %d old cont:%I64X new cont: %I64X transfer player %I64X\n", stage,
         oldController, newController, transferPlayer);
    // Stages 3 and 4 hand the AI knowledge to the new controller, which keeps none here.
    if (stage != 5)
        return;
    const TUniqueID controllerID = TUniqueID::From64(newController);
    CIDToPointerConverter* table = GetIDTable();
    // A dynamic_cast of null gives null, so a missing table, an unknown id and an element of
    // another class all end in the same refusal.
    auto* controller = dynamic_cast<CHighLevelElement*>(table ? table->FindElement(controllerID) : nullptr);
    if (!controller)
    {
        LogRecoverable(lmCore, "Transfer AI control to unknown element %I64X dropped\n", controllerID);
        return;
    }
    const CPlayerElement* client = ClientPlayerElement();
    // Held until the function returns, so the subtree's state and the controller's own change
    // under one lock.
    CElementLock held(*controller);
    if (client && controllerID.SamePartsAs(client->GetUniqueID()))
    {
        controller->SetSubTreeThinkingState(eaitsClientElement);
        // Set after the subtree's state, so the controller itself ends as guided by the user
        // whatever the call above gave it.
        controller->SetThinkingState(eaitsGuidedByUser);
    }
    else
        controller->SetSubTreeThinkingState(eaitsNotThinking);
}

void CConnectionManagerElement::ResumeTimer()
{
    GLog(lmCore, lsSevere, "Timer Resume\n");
    // Passes the timer's own values back to it, so resuming changes neither its tick nor its
    // period.
    if (CHighLevelTimer* timer = Timer())
        timer->Resume(timer->GetCurrentTimeTick(), timer->GetTickPeriod());
}

// Adds the age of a returned tick stamp to running sums and logs the averages. Both message types
// carry the stamp at byte 4.
void CConnectionManagerElement::AccountRoundTrip(CMsg& msg)
{
    if (msg.GetDataLen() < c_FlowControlBody)
    {
        LogRecoverable(lmCore, "Round trip message %d with %d body bytes dropped\n", msg.GetType(), msg.GetDataLen());
        return;
    }
    CHighLevelTimer* timer = Timer();
    // A stamp of 4294967290 read at tick 5 gives 11 ticks, although the counter has passed zero in
    // between. Without a timer the current tick counts as 0.
    const uint32_t now = timer ? timer->GetCurrentTimeTick() : 0;
    // Ticks wrap: the difference is taken unsigned and read as a signed count.
    const int32_t ticks = static_cast<int32_t>(now - ReadBodyU32(msg, 4));
    // A first field of 1 is what FlowControlTick writes into its own messages. Only those also
    // count as a communication round trip, and only their millisecond stamp at byte 8 is read.
    if (msg.GetType() == c_FlowControlMsg && ReadBodyU32(msg, 0) == 1)
    {
        ++m_CommRoundTripCount;
        m_CommRoundTripSum = AddWrapping(m_CommRoundTripSum, ticks);
        // Also taken unsigned, so it stays right when the platform's millisecond counter wraps.
        const uint32_t ms = GetPlatformClock().GetTickCount() - ReadBodyU32(msg, 8);
        GLog(lmCore, lsSevere, "Communication Round Trip ticks-%f milisecs: %d\n",
             static_cast<double>(m_CommRoundTripSum) / m_CommRoundTripCount, static_cast<int32_t>(ms));
    }
    // Counts every accepted message, including those already counted above. The increment comes
    // before the average, so the first message divides by 1.
    ++m_FullRoundTripCount;
    m_FullRoundTripSum = AddWrapping(m_FullRoundTripSum, ticks);
    GLog(lmCore, lsSevere, "Full (comm&server timer) Round Trip %f\n",
         static_cast<double>(m_FullRoundTripSum) / m_FullRoundTripCount);
}

namespace
{
// Signature of an element message as the server computes it: the three ids that differ
// between the two sides are cleared first. 0 when the layer builds no message.
uint32_t MessageSignature(CMsg* msg, bool clearIds)
{
    if (!msg)
        return 0;
    uint8_t* body = msg->GetBody();
    const uint32_t length = msg->GetDataLen();
    // Clears bytes 0 to 15 and 24 to 31, while 16 to 23 stay in the signature. The test against
    // length keeps a short message within its body: with 28 bytes, only 24 to 27 of the last id
    // are cleared.
    if (clearIds)
        for (uint32_t at : {0u, 8u, 24u})
            for (uint32_t i = at; i < at + 8 && i < length; ++i)
                body[i] = 0;
    const uint32_t signature = DSCalc(body, length);
    // The function owns the message, so callers can pass a freshly built one straight in.
    CMsg_delete(msg);
    return signature;
}

// Ids compare by the high byte first, then the low part unsigned.
bool IdLess(TUniqueID left, TUniqueID right)
{
    if (left.GetHighPart() != right.GetHighPart())
        return left.GetHighPart() < right.GetHighPart();
    return left.GetLowPart() < right.GetLowPart();
}
}  // namespace

// Rebuilds the element's own messages and compares their signatures with the server's. A mismatch
// is only counted here; the report waits for a message with a null id.
void CConnectionManagerElement::CheckElementSignatures(CMsg& msg)
{
    if (msg.GetDataLen() < c_ConsistencySignaturesBody)
    {
        LogRecoverable(lmCore, "Consistency signatures with %d body bytes dropped\n", msg.GetDataLen());
        return;
    }
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    uint64_t rawId = 0;
    uint32_t createSignature = 0, updateSignature = 0;
    (void)reader.ReadId(rawId);
    (void)reader.ReadU32(createSignature);
    (void)reader.ReadU32(updateSignature);
    const TUniqueID id = TUniqueID::From64(rawId);
    CHighLevelTimer* timer = Timer();
    // A null id names no element: it asks for the result of the checks counted so far. With no
    // failures counted, nothing is sent.
    if (id == NullElementID)
    {
        if (m_FailedChecks > 0)
        {
            GLog(lmCore, lsSevere, "Faild Consistancy checks num %d first %I64X tick %ld\n", m_FailedChecks,
                 m_ReportedFailureID, static_cast<int32_t>(timer ? timer->GetCurrentTimeTick() : 0));
            ReportConsistencyFailure(m_ReportedFailureID);
        }
        return;
    }
    CIDToPointerConverter* table = CoreGlobals->GetIDToPointerConverter();
    auto* element = dynamic_cast<CBaseElement*>(table ? table->FindElement(id) : nullptr);
    // An element the client does not have is a failed check, not a message to drop.
    if (!element)
    {
        GLog(lmCore, lsStrongDebug, "Consistency Signature failed - client does not know element %I64X\n", id);
        CountFailure(id);
        return;
    }
    bool failed = false;
    // Held over both builds, so the two signatures describe the same state of the element.
    CElementLock held(*element);
    if (MessageSignature(element->BuildCreateInstanceMsg(), true) != createSignature)
    {
        GLog(lmCore, lsStrongDebug, "CI Signature failed\n");
        // The check goes on after a first mismatch, so the log shows whether the update signature
        // fails as well. The element still counts as one failure.
        failed = true;
    }
    // The update signature matters only for an element in one of the client's soldier squares, or
    // one its player controls whose state is above esGarbage. For others a difference in it is
    // passed over.
    const bool controlledByMe = element->GetController() == ClientPlayer() && element->GetElementState() > esGarbage;
    if ((element->IsInMySoldierSquare() || controlledByMe) &&
        MessageSignature(element->BuildUpdateInstanceMsg(), false) != updateSignature)
    {
        GLog(lmCore, lsStrongDebug, "Update Signature failed\n");
        failed = true;
    }
    if (failed)
        element->LogElement(controlledByMe, lsStrongDebug);
    // CountFailure works on this object's own counters, so the checked element's lock is not
    // needed any longer.
    held.Unlock();
    if (failed)
        CountFailure(id);
}

// Counts a failed check and keeps one id to report out of all that fail before the counters are
// cleared.
void CConnectionManagerElement::CountFailure(TUniqueID id)
{
    CHighLevelTimer* timer = Timer();
    // Bit 0x40 changes every 64 ticks: at ticks 0 to 63 the largest failing id is kept, at 64 to
    // 127 the smallest, at 128 to 191 the largest again.
    const bool preferSmaller = timer && (timer->GetCurrentTimeTick() & 0x40) != 0;
    // The count is compared before it is raised, so the first failure sets the id without being
    // compared with the old one.
    if (m_FailedChecks++ == 0 || (preferSmaller ? IdLess(id, m_ReportedFailureID) : IdLess(m_ReportedFailureID, id)))
        m_ReportedFailureID = id;
}

// Sends the server a report of what failed and leaves a flag and a waiting time for the host. It
// returns normally, so callers can still log after it.
void CConnectionManagerElement::ReportConsistencyFailure(TUniqueID id, TUniqueID mapID, int32_t x, int32_t y,
                                                         uint32_t waitMs)
{
    // Writes out the lines logged about the mismatch before the report is sent.
    if (CLogger* logger = CoreGlobals->GetLogger())
        logger->Flush(0, 0);
    // Two 8-byte ids and two 4-byte coordinates make the 24-byte body. When no message can be had,
    // the steps below still mark the session as failed.
    CMsg* report = CMsg_new(CMsg::c_HeaderSize + c_ConsistencyFailedBody, c_ConsistencyFailedMsg, 1);
    if (report)
    {
        CByteWriter writer(report->GetBody(), report->GetDataLen());
        (void)writer.WriteU64(id.Get64());
        (void)writer.WriteU64(mapID.Get64());
        (void)writer.WriteI32(x);
        (void)writer.WriteI32(y);
        // Without a client player the message keeps the element id it was made with.
        if (CMapLocatedElement* player = ClientPlayer())
            report->SetElementID(player->GetUniqueID().Get64());
        (void)CMsg_Send(report, 1);
    }
    // The host ends the session once the report had time to leave (its shutdown flushes).
    GLog(lmCore, lsSevere, "Consistency failed: the client ends its session\n");
    // Keeps the longest wait asked for: a later report with a shorter one does not lower it.
    if (waitMs > m_ConsistencyReportWaitMs.load())
        m_ConsistencyReportWaitMs.store(waitMs);
    // Set after the waiting time, so a thread that sees the flag also finds the wait that belongs
    // to it.
    m_ConsistencyFailed.store(true);
}

namespace
{
// Indexed by the number of the square's list, so the names must stay in the order of the corporeal
// states.
const char* const c_CorporealNames[_CORPOREAL_STATES_] = {"NonCorporeal", "SmallCorporeal",
                                                          "StationaryCorporeal", "BigCorporeal",
                                                          "FlyingCorporeal", "2x2Corporeal"};

// Gives the null id for a null pointer and for a tree element that is no engine element, so the
// log below can print a missing parent, controller or owner.
TUniqueID IdOf(const CBTreeElement* element)
{
    const CEngineElement* engine = dynamic_cast<const CEngineElement*>(element);
    return engine ? engine->GetUniqueID() : NullElementID;
}

// The subtype by its prototype's name, or the type's name when the type has none.
std::string SubTypeName(EngineElementTypeMngr* types, const CEngineElement& element)
{
    if (!types)
        return std::string();
    if (element.GetSubType() < types->GetNumOfPrototypes(element.GetType()))
        if (const auto* entry = types->GetPrototypeEntry(element.GetType(), element.GetSubType()))
            return entry->m_Name;
    return types->GetTypeName(element.GetType());
}

// The square's 64-byte ground field as the server sums it: sixteen little-endian rows.
uint32_t GroundOccupiedSignature(const CRevPosHTSquare& square)
{
    uint8_t image[CRevPosHTSquare::c_GroundRows * 4];
    CByteWriter writer(image, sizeof(image));
    // Written through the byte writer rather than copied from memory, so the byte order of the
    // machine does not enter the signature.
    for (uint32_t row = 0; row < CRevPosHTSquare::c_GroundRows; ++row)
        (void)writer.WriteU32(square.GetGroundOccupiedRow(row));
    return DSCalc(image, sizeof(image));
}

void LogCorporealCount(CRevPosHTSquare& square, uint32_t state, uint32_t expected)
{
    GLog(lmCore, lsSevere, "corp %s Msg:%d revpos %d my soldiers %d ,%x\n", c_CorporealNames[state], expected,
         static_cast<uint32_t>(square.GetList(state).Size()), square.GetMySoldierNum(), square.GetNearSquares());
}
}  // namespace

// Compares one map square with the server's view of it: the signature of its ground rows and the
// number of elements in each corporeal list. On a mismatch the contents are logged before the
// report goes out.
void CConnectionManagerElement::CheckRevPosConsistency(CMsg& msg)
{
    if (msg.GetDataLen() < c_RevPosConsistencyBody)
    {
        LogRecoverable(lmCore, "RevPos consistency with %d body bytes dropped\n", msg.GetDataLen());
        return;
    }
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    TUniqueID mapID;
    int32_t x = 0, y = 0;
    uint32_t signature = 0;
    uint32_t counts[_CORPOREAL_STATES_] = {};
    ReadUniqueID(reader, mapID);
    (void)reader.ReadI32(x);
    (void)reader.ReadI32(y);
    (void)reader.ReadU32(signature);
    // The counts arrive in the order of the corporeal states, so counts[state] belongs to
    // GetList(state) below.
    for (uint32_t& count : counts)
        (void)reader.ReadU32(count);

    CIDToPointerConverter* table = GetIDTable();
    // A null id skips the lookup and, like an unknown one, leaves map null, which ends as a square
    // not found.
    auto* map = dynamic_cast<CMapLocatedElement*>(table && mapID != NullElementID ? table->FindElement(mapID) : nullptr);
    CRevPosHT* level = GetRevPos();
    // Only a placed square is compared: the check never places one.
    CRevPosHTSquare* square = map && level ? level->FindSquare(CMapLocation(map, x, y)) : nullptr;
    // A square the client does not have is itself a failure, reported with the coordinates from
    // the message because there is no square to ask.
    if (!square)
    {
        GLog(lmCore, lsSevere, "Square not found x:%ld y:%ld map:%I64X\n", x, y, mapID);
        ReportConsistencyFailure(NullElementID, mapID, x, y, c_RevPosReportWaitMs);
        return;
    }
    bool failed = false;
    {
        // One lock covers the ground rows and the counts, so both are compared on the same state
        // of the square.
        CSquareLock lock(*square, slcConsistencyCheck);
        if (GroundOccupiedSignature(*square) != signature)
        {
            failed = true;
            GLog(lmCore, lsSevere, "Occupied bit failed on square x:%ld y:%ld map:%I64X\n", x, y, mapID);
            for (int32_t row = CRevPosHTSquare::c_GroundRows - 1; row >= 0; --row)
                GLog(lmCore, lsSevere, "Occupied %d: 0x%x\n", row, square->GetGroundOccupiedRow(row));
        }
        // Goes through all the lists without stopping at the first difference, so each wrong count
        // gets its own log line.
        for (int32_t state = _CORPOREAL_STATES_ - 1; state >= 0; --state)
            if (square->GetList(state).Size() != counts[state])
            {
                failed = true;
                GLog(lmCore, lsSevere, "ElementCount failed on square x:%ld y:%ld map:%I64X\n", x, y, mapID);
                LogCorporealCount(*square, state, counts[state]);
            }
    }
    if (!failed)
        return;
    EngineElementTypeMngr* types = CoreGlobals->GetEngineElementTypeMngr();
    {
        // The lock was let go after the comparison and is taken anew for the listing. The square
        // may have changed in between, so the elements listed need not add up to the counts logged
        // above.
        CSquareLock lock(*square, slcConsistencyCheck);
        for (int32_t state = _CORPOREAL_STATES_ - 1; state >= 0; --state)
        {
            GLog(lmCore, lsSevere, "ElementCount on square x:%ld y:%ld map:%I64X\n", x, y, mapID);
            // Logged for each state, also for those whose count agreed, as a heading for the
            // elements that follow.
            LogCorporealCount(*square, state, counts[state]);
            TSquareElementList& list = square->GetList(state);
            for (TSquareElementList::iterator it = list.Begin(); it != list.End(); it.Next())
            {
                const CMapLocatedElement* element = *it;
                const std::string typeName = types ? types->GetTypeName(element->GetType()) : std::string();
                GLog(lmCore, lsSevere,
                     "Element ID%I64X type %s(%d) subtype %s(%d) parent%I64X Controller %I64X Owner %I64X\n",
                     element->GetUniqueID(), typeName.c_str(), element->GetType(),
                     SubTypeName(types, *element).c_str(), element->GetSubType(), IdOf(element->GetParent()),
                     IdOf(element->GetController()), IdOf(element->GetOwnerPtr()));
            }
        }
    }
    // The report names the square's own location, not the x and y of the message, which may lie
    // elsewhere within the square.
    const CMapLocation first = square->GetSquareLocation();
    ReportConsistencyFailure(NullElementID, mapID, first.x, first.y, c_RevPosReportWaitMs);
}

// Compares the signature of one player's diplomatic nodes with the server's. The message also
// brings the server's count and latest node, which serve the log when the two differ.
void CConnectionManagerElement::CheckDiplomaticSignatures(CMsg& msg)
{
    if (msg.GetDataLen() < c_DiplomaticSignaturesBody)
    {
        LogRecoverable(lmCore, "Diplomatic signatures with %d body bytes dropped\n", msg.GetDataLen());
        return;
    }
    // Two 8-byte ids and five 4-byte values make the 36 bytes checked above.
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    TUniqueID player, latestPartner;
    uint32_t latestTime = 0, count = 0, signature = 0;
    int32_t latestState = 0, latestProposal = 0;
    ReadUniqueID(reader, player);
    ReadUniqueID(reader, latestPartner);
    (void)reader.ReadU32(latestTime);
    (void)reader.ReadI32(latestState);
    (void)reader.ReadI32(latestProposal);
    (void)reader.ReadU32(count);
    (void)reader.ReadU32(signature);
    CDiplomacy* diplomacy = CoreGlobals->GetDiplomacy();
    // Without a diplomacy table there is nothing to compare, and this does not count as a failure.
    if (!diplomacy)
        return;
    uint32_t localCount = 0;
    TDiplomaticNode newest;
    // The signature alone decides: equal signatures end the check even if the count in the message
    // differs. The call also fills the local count and newest node for the lines below.
    if (diplomacy->ComputeSignature(player, &localCount, &newest) == signature)
        return;
    GLog(lmCore, lsSevere,
         "Diplomacy signature corrupt for player:%I64X(Current number of nodes:%d. message number of nodes:%d \n",
         player, localCount, count);
    GLog(lmCore, lsSevere, "Latest diplomatic Node (message):%I64X, time:%d, state:%d, proposal:%d\n",
         latestPartner, latestTime, latestState, latestProposal);
    // With no local nodes, newest holds nothing worth printing.
    if (localCount == 0)
        GLog(lmCore, lsSevere, "No diplomatic nodes here\n");
    else
        GLog(lmCore, lsSevere, "latest Diplomatic node (here): ID2:%I64X,time:%d., state:%d, proposal%d\n",
             newest.ID2, newest.time, newest.hostility, newest.proposal);
    ReportConsistencyFailure(player);
    // The report above only sends and sets flags, so the table can still be written to the log
    // afterwards.
    diplomacy->DumpTable(player);
}

// Sends a time-stamped message once every c_FlowControlPeriod calls and clears the failed checks
// on each call. AccountRoundTrip measures the answer.
bool CConnectionManagerElement::FlowControlTick(CLowLevelElement& element)
{
    auto& self = static_cast<CConnectionManagerElement&>(element);
    // Lowered before the test: set to a period of N, it reaches 0 on the Nth call, and that call
    // sends.
    if (--self.m_FlowControlCountdown < 1)
    {
        CMsg* msg = CMsg_new(CMsg::c_HeaderSize + c_FlowControlBody, c_FlowControlMsg, 1);
        if (msg)
        {
            CHighLevelTimer* timer = Timer();
            // The fields are the mark 1 at byte 0, the tick at 4 and the milliseconds at 8, where
            // AccountRoundTrip looks for them.
            CByteWriter writer(msg->GetBody(), msg->GetDataLen());
            (void)writer.WriteU32(1);
            (void)writer.WriteU32(timer ? timer->GetCurrentTimeTick() : 0);
            (void)writer.WriteU32(GetPlatformClock().GetTickCount());
            msg->SetElementID(WorldElementID.Get64());
            (void)CMsg_Send(msg, 1);
        }
        // Restarted even when no message could be made, so the next attempt waits a full period.
        self.m_FlowControlCountdown = c_FlowControlPeriod;
    }
    // Outside the countdown, so it happens on each call: a null-id message reports only the
    // failures counted since the last one.
    self.m_FailedChecks = 0;
    self.m_ReportedFailureID = NullElementID;
    return true;
}

// Returns false when no message can be made, otherwise what the send returns. The stage callers
// here ignore it, so a failed send does not undo a stage already set.
bool SendConnectionStage(uint8_t stage, uint32_t retryCount)
{
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + c_ConnectionStageBody, c_ConnectionStageMsg, 1);
    if (!msg)
        return false;
    CByteWriter writer(msg->GetBody(), msg->GetDataLen());
    (void)writer.WriteU8(stage);
    (void)writer.WriteU32(0);
    (void)writer.WriteU32(retryCount);
    msg->SetElementID(WorldElementID.Get64());
    return CMsg_Send(msg, 1);
}

// Finds the named element or makes a new player, then lets CreateElementFromMessage apply the
// message under the element's lock. A player made here that does not get into the tree is deleted
// again.
void CConnectionManagerElement::CreatePlayerFromMessage(CMsg& msg)
{
    TCreateInstanceBase part;
    if (!ParseElementMsg(msg, part, NullElementID))
        return;
    // Without the identifier flag there is no id to find or make a player by, so the message ends
    // here.
    if ((part.m_Flags & TCreateInstanceBase::c_FlagIdentifier) == 0)
        return;
    CIDToPointerConverter* table = GetIDTable();
    CEngineElement* found = table ? table->FindElement(part.m_ID) : nullptr;
    if (const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
        types && types->HoldsElement(found))
    {
        LogRecoverable(lmCore, "Create Instance of player %I64X names a prototype; dropped\n", part.m_ID);
        return;
    }
    CPlayerElement* made = nullptr;
    // A new player takes the element standing where its death object belongs; a refused
    // creation must give it back, not free it with the player.
    CBaseElement* adopted = nullptr;
    CBTreeElement* adoptedFrom = nullptr;
    // A null id makes no player. It falls through to the branch below that handles a missing
    // element.
    if (!found && !part.m_ID.SamePartsAs(NullElementID))
    {
        // Looked up before the player is made, because making it may already move this element
        // below it. The parent noted next is the one it had before that.
        adopted = table ? dynamic_cast<CBaseElement*>(table->FindElement(GetDeathObjectID(part.m_ID))) : nullptr;
        adoptedFrom = adopted ? adopted->GetParent() : nullptr;
        CAllocator* allocator = CoreGlobals ? CoreGlobals->GetElementsAllocator() : nullptr;
        made = allocator ? CreateElementInChunk<CPlayerElement>(*allocator, part.m_ID, IsAIWorldElement()) : nullptr;
        if (!made)
        {
            GLog(lmCore, lsSevere, "No element chunk for player %I64X\n", part.m_ID);
            return;
        }
        found = made;
    }
    CBaseElement* client = dynamic_cast<CBaseElement*>(found);
    if (!client)
    {
        // A null id: the creation refuses it with its own line.
        CreateElementFromMessage(msg);
        return;
    }
    // Locked from here through the creation, so the class and state tested below still hold when
    // the message is applied.
    client->Lock();
    GLog(lmCore, lsDebug5, "Client %I64X(p=%I64X)(o=%I64X)(c=%I64X) of type %d(%d) state %d\n", part.m_ID,
         part.m_Parent, part.m_Owner, part.m_Controller, part.m_Type, part.m_SubType, part.m_State);
    // Only a dummy may become a player: other code holds a present element by its class.
    if (!dynamic_cast<CPlayerElement*>(client) && client->GetElementState() > esDummy)
    {
        LogRecoverable(lmCore, "Create Instance would turn element %I64X of type %d into player type %d; dropped\n",
                       part.m_ID, client->GetType(), part.m_Type);
        client->Unlock();
        return;
    }
    CreateElementFromMessage(msg);
    client->Unlock();
    // A refused creation leaves the new player outside the tree, where nothing would free it.
    if (made && !made->GetParent())
    {
        // The old parent must be a map-located element to take the adopted one back; otherwise
        // back is null and nothing is moved.
        auto* back = dynamic_cast<CMapLocatedElement*>(adoptedFrom);
        // Moves the element back only if it is still the new player's death object and its child,
        // so one that was not adopted is left where it is.
        if (adopted && made->GetDeathObject() == adopted && adopted->GetParent() == made && back)
            adopted->ChangeParent(*back, true);
        // Comes last: the element is unlocked and has given back what it adopted.
        delete made;
    }
}

// Turns an existing or new element into the template for a type and subtype, takes it out of the
// tree and registers it. The prototype it replaces is marked destroyed and then handed on.
void CConnectionManagerElement::CreatePrototypeFromMessage(CMsg& msg)
{
    // Prototypes belong to the World root; the server may aim one at another element of this class.
    if (GetUniqueID() != WorldElementID)
    {
        LogRecoverable(lmCore, "Create Prototype aimed at %I64X, not at the World root; dropped\n", GetUniqueID());
        return;
    }
    // Set before the body is looked at, so a message that is empty or starts with 0 has this as
    // its only effect.
    CoreGlobals->m_PrototypeChecksum = static_cast<uint32_t>(CoreGlobals->GetProcessRole());
    if (msg.GetDataLen() < 1 || msg.GetBody()[0] == 0)
        return;
    TCreatePrototypeBase part;
    EngineElementTypeMngr* types = CoreGlobals->GetEngineElementTypeMngr();
    // The type and subtype come from the message, so they are checked before they select a class
    // or a registry entry.
    if (!types || !ParseElementMsg(msg, part, NullElementID) ||
        !types->CheckMessageTypes(part.m_Type, part.m_SubType, "Create Prototype"))
        return;
    CIDToPointerConverter* table = GetIDTable();
    CEngineElement* found = table ? table->FindElement(part.m_ID) : nullptr;
    CBaseElement* element = dynamic_cast<CBaseElement*>(found);
    CPlayerElement* client = ClientPlayerElement();
    const bool isPlayerType = types->IsElementOfType(part.m_Type, c_PlayerElementType);
    // The roots, the client player and what holds it stay where they are; a player stays a player.
    if ((found && !element) || element == this || part.m_ID.SamePartsAs(NullElementID) ||
        (element && client && (element == client || element->IsAncestorOf(*client))) ||
        (element && dynamic_cast<CPlayerElement*>(element) && !isPlayerType))
    {
        LogRecoverable(lmCore, "Create Prototype of type %d would re-type element %I64X; dropped\n", part.m_Type,
                       part.m_ID);
        return;
    }
    // A missing element starts as a plain base element and gets its real class from
    // CreateElementInstance below, on the same path as an existing one.
    if (!element)
    {
        CAllocator* allocator = CoreGlobals->GetElementsAllocator();
        element = allocator ? CreateElementInChunk<CBaseElement>(*allocator, part.m_ID, IsAIWorldElement()) : nullptr;
        if (!element)
        {
            GLog(lmCore, lsSevere, "No element chunk for prototype %I64X\n", part.m_ID);
            return;
        }
    }
    // Fetched now, because RegisterPrototype puts the new element in this entry.
    CBaseElement* old = dynamic_cast<CBaseElement*>(types->GetPrototype(part.m_Type, part.m_SubType));

    // A death object that the new class makes itself is the prototype's; one the server made
    // before stays in the World tree.
    const bool deathExisted = table && table->FindElement(GetDeathObjectID(part.m_ID));
    element->Lock();
    element->CleanBeforeRecycling(false);
    // Taken after the cleaning and before the change of class, so whatever appears later was made
    // by the new class. With A and B before and A, B and C after, only C counts as made.
    std::vector<const CBTreeElement*> before;
    for (const CBTreeElement* child = element->GetFirstChild(); child; child = child->GetNextSibling())
        before.push_back(child);
    // When the call gives no base element, the work goes on with the element as it was.
    if (CBaseElement* retyped = dynamic_cast<CBaseElement*>(types->CreateElementInstance(element, part.m_Type)))
        element = retyped;
    auto* player = dynamic_cast<CPlayerElement*>(element);
    // Set only for a player whose death object was there beforehand; the loop below then leaves it
    // out of made, so DetachPrototype sends it back to the World tree.
    const CBTreeElement* serverDeath = player && deathExisted ? player->GetDeathObject() : nullptr;
    std::vector<const CBTreeElement*> made;
    for (const CBTreeElement* child = element->GetFirstChild(); child; child = child->GetNextSibling())
        if (child != serverDeath && std::find(before.begin(), before.end(), child) == before.end())
            made.push_back(child);
    DetachPrototype(*element, *this, made);
    // A prototype is a template, held by the class registry alone: an element the server made
    // present before must not stay on a tick list the timer takes down first.
    if (CTickingElementList* ticking = CLowLevelElement::GetTickingList())
        ticking->RemoveFromTickList(*element);
    types->RegisterPrototype(part.m_Type, part.m_SubType, element, part.m_Name);
    (void)element->ApplyCreatePrototypeMsg(msg);
    GLog(lmCore, lsSevere, "Created prototype %I64X for type:%s subtype:%s\n", part.m_ID,
         types->GetTypeName(part.m_Type).c_str(), LogSafeText(part.m_Name));
    // The prototype now stands outside the tree, so the World root is set as its owner and
    // controller explicitly.
    element->SetOwner(this);
    element->SetSubTreeController(this);
    uint8_t graphicType = 0, graphicSubtype = 0;
    // The graphic type is worked out for the type's default state, since a template has no state
    // of its own to show.
    element->DecideGraphicType(part.m_Type, part.m_SubType, types->GetDefaultState(part.m_Type), graphicType,
                               graphicSubtype);
    element->SetGraphicType(graphicType, graphicSubtype, 0);
    element->Unlock();

    // A replaced prototype that still stands in another entry stays the registry's alone.
    if (old && old != element && !types->HoldsElement(old))
    {
        GLog(lmCore, lsSevere, "Found Old prototype %I64X for type:%s subtype:%s\n", old->GetUniqueID(),
             types->GetTypeName(part.m_Type).c_str(), LogSafeText(part.m_Name));
        // Covers the change of state only; it is let go before the old prototype is moved or
        // retired.
        CElementLock held(*old);
        old->SetElementState(esDestroyed);
        held.Unlock();
        // This is the World root's own death object, not that of the old prototype.
        CBaseElement* death = GetDeathObject();
        // The old prototype goes below the death object unless it is a player, is that object, or
        // stands above it, which would close a loop in the tree. Otherwise it is retired if it has
        // no parent, and left in place if it has one.
        if (!dynamic_cast<CPlayerElement*>(old) && death && death != old && !old->IsAncestorOf(*death))
            death->InsertChild(*old, true);
        else if (!old->GetParent())
            types->RetireElement(old);  // elements made meanwhile may still name it
    }
}
