/*
 * Runs one client connection: the login, the outgoing messages and the incoming frames, between
 * the program's threads and a transport that calls back on its own. Login connects when needed,
 * sends a control frame and sleeps until OnControlFrame or OnConnectionLost wakes it. Send stamps
 * messages and hands them to the transport. Received frames are decoded, gathered per read and
 * pushed on the inbound queue, which holds the reader back while it is full. A loss outside a
 * login reaches the consumer as a message in that same queue.
 */
#include "wirebus/CComm.h"
#include <algorithm>
#include <cstring>
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"
#include "platform/files/Profile.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CFrameCodec.h"
#include "wirebus/transport/CTcpTransport.h"

namespace
{
std::atomic<CComm*> s_CurrentComm{nullptr};

constexpr const char* c_DebugIni = "../DataFiles/Debug.ini";
constexpr const char* c_CommSection = "Communication";
constexpr const char* c_ConnectionIni = "../DataFiles/Connection.ini";
constexpr const char* c_ConnectionSection = "connection";
// A tick's worth of updates of 100,000 elements fits with room to spare; at that many 512-byte
// chunks the byte bound holds it near 64 MiB.
constexpr int32_t c_DefaultMaxQueuedMessages = 131072;
// Start turns this into bytes, 64 * 1024 * 1024 = 67108864, which still fits an int32_t; the
// setting itself is given in bytes.
constexpr int32_t c_DefaultMaxQueuedMiB = 64;
constexpr uint32_t c_PauseLineEveryMs = 1000;

// At most `limit` bytes of a text that may be null.
std::string Cut(const char* text, size_t limit)
{
    if (!text)
        return std::string();
    // strnlen looks at no more than `limit` bytes, so a longer text is cut without searching for
    // its end.
    return std::string(text, strnlen(text, limit));
}

// Copies what fits and always terminates. `size` counts characters, not bytes: with size 4,
// "abcdef" becomes "abc" and a terminator. An empty `from` just clears the target, which is how
// Login resets its outputs.
template <class TChar, class TText>
void CopyOut(const TText& from, TChar* to, size_t size)
{
    // With size 0 the `size - 1` below would wrap to a huge count.
    if (!to || size == 0)
        return;
    const size_t count = std::min(from.size(), size - 1);
    std::copy(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(count), to);
    to[count] = TChar(0);
}

// Each bound belongs to the level above it: 63 gives 0, 64 gives 1, 256 gives 2, 1024 gives 3.
int LoadLevelOf(uint32_t count)
{
    if (count < 64)
        return 0;
    if (count < 256)
        return 1;
    if (count < 1024)
        return 2;
    return 3;
}
}  // namespace

CComm::CComm(CLogger* logger)
    : m_Logger(logger),
      m_InboundHistogram(CMsgFlowHistogram::c_Inbound, &m_Registry),
      m_OutboundHistogram(CMsgFlowHistogram::c_Outbound, &m_Registry),
      m_Transport(std::make_unique<CTcpTransport>())
{
}

CComm::~CComm()
{
    // The order matters. The transport calls back into this object, so it goes before the queue is
    // emptied; the queued messages go while m_Registry, whose allocator supplied their chunks,
    // still exists.
    Stop();
    m_Transport.reset();
    m_Inbound.Clear();
    // Clears the current object only if it is still this one, so a newer object stays installed.
    // The copy is needed because a failed exchange overwrites its first argument.
    CComm* self = this;
    s_CurrentComm.compare_exchange_strong(self, nullptr);
}

CComm* CComm::GetCurrent()
{
    return s_CurrentComm.load();
}

void CComm::SetCurrent(CComm* comm)
{
    s_CurrentComm.store(comm);
}

int CComm::Poll()
{
    // Nothing started has nothing that failed, and a login in progress decides for itself:
    // either way the next login connects.
    if (!m_Started.load() || m_LoginInProgress.load())
        return 1;
    return m_Transport && m_Transport->Poll() ? 1 : 0;
}

bool CComm::Start()
{
    // A repeated start succeeds without reading the settings again.
    if (m_Started.load())
        return true;
    if (!m_Transport)
    {
        GLog(lmComm, lsSevere, "Communication start refused: no transport\n");
        return false;
    }
    m_InboundHistogram.SetEnabled(GetPrivateProfileInt(c_CommSection, "InboundMsgFlowHistogram", 0, c_DebugIni) != 0);
    m_OutboundHistogram.SetEnabled(GetPrivateProfileInt(c_CommSection, "OutboundMsgFlowHistogram", 0, c_DebugIni) != 0);
    const int32_t maxMessages = GetPrivateProfileInt(c_ConnectionSection, "MaxQueuedMessages",
                                                     c_DefaultMaxQueuedMessages, c_ConnectionIni);
    const int32_t maxBytes = GetPrivateProfileInt(c_ConnectionSection, "MaxQueuedBytes",
                                                  c_DefaultMaxQueuedMiB * 1024 * 1024, c_ConnectionIni);
    // 0 or less: no bound of that kind.
    m_Inbound.SetBounds(maxMessages > 0 ? uint32_t(maxMessages) : 0, maxBytes > 0 ? uint64_t(maxBytes) : 0);
    // Switches and bounds are in place before the transport can deliver a frame. m_Started is set
    // only after success, so a failed start can be tried again.
    if (!m_Transport->Start(this))
        return false;
    m_Started.store(true);
    GLog(lmComm, lsMinor, "Communication started over %s\n", m_Transport->GetName());
    return true;
}

void CComm::Stop()
{
    // The exchange lets one caller through per start: a second Stop, or the destructor after a
    // Stop, does nothing.
    if (!m_Started.exchange(false))
        return;
    if (m_Transport)
        m_Transport->Stop();
}

// Blocks the calling thread until an answer, a loss or the timeout. Once the login state is armed,
// each failure leaves through `fail`, which closes the connection and disarms the state again.
int CComm::Login(const char* name, const char* password, uint32_t compatibility, uint32_t checksum, const char* host,
                 uint16_t* value, char* text, size_t textSize, char16_t* suggestedName, size_t nameSize)
{
    if (value)
        *value = 0;
    CopyOut(std::string(), text, textSize);
    CopyOut(std::u16string(), suggestedName, nameSize);
    // The name and the password are the user's: neither is logged.
    TLoginRequest request;
    request.m_Name = Cut(name, CControlFrame::c_MaxAccountChars);
    request.m_Password = Cut(password, CControlFrame::c_MaxAccountChars);
    request.m_Compatibility = compatibility;
    request.m_Checksum = checksum;
    request.m_Host = Cut(host, CControlFrame::c_MaxHostChars);
    const std::string& where = request.m_Host;
    // m_LoggedIn alone is not enough, as Stop leaves it set. This return comes before anything is
    // armed, so the running session is left as it is.
    if (m_LoggedIn.load() && m_Started.load() && m_Transport && m_Transport->Poll())
    {
        GLog(lmComm, lsSevere, "Login at \"%s\" refused: this connection is logged in already\n", where);
        return c_LoginAlreadyConnected;
    }
    // From here Poll answers 1, even while a dead connection is being replaced.
    m_LoginInProgress.store(true);
    {
        // Armed before connecting and sending: an answer that arrives right after the send must
        // find m_LoginWaiting set, or OnControlFrame would drop it.
        std::lock_guard lock(m_LoginLock);
        m_LoginWaiting = true;
        m_LoginAnswered = false;
        m_LoginAnswerBad = false;
        m_LoginLost = false;
        m_LoginAnswer = TLoginAnswer();
    }
    // Closes while m_LoginWaiting is still set, so a loss reported during the closing is only
    // noted and queues no disconnection message. The lock is not held meanwhile, because
    // OnConnectionLost takes it too.
    const auto fail = [this](int code) {
        CloseAfterFailedLogin();
        {
            std::lock_guard lock(m_LoginLock);
            m_LoginWaiting = false;
        }
        m_LoginInProgress.store(false);
        return code;
    };
    std::vector<uint8_t> frame;
    // Evaluated left to right: without a connection nothing is encoded or sent. A failure of any
    // of the three steps gives the same code.
    if (!ConnectForLogin() || !CControlFrame::EncodeLoginRequest(request, frame) ||
        !m_Transport->SendControl(std::move(frame)))
    {
        GLog(lmComm, lsSevere, "Login at \"%s\": no server\n", where);
        return fail(c_LoginNoServer);
    }
    int32_t timeoutMs = GetPrivateProfileInt(c_ConnectionSection, "IoTimeout", int32_t(c_DefaultLoginTimeoutMs),
                                             c_ConnectionIni);
    // Also keeps the unsigned cast below in range: -1 would become a wait of 4294967295 ms.
    if (timeoutMs <= 0)
        timeoutMs = int32_t(c_DefaultLoginTimeoutMs);
    CClock& clock = m_LoginClock ? *m_LoginClock : GetPlatformClock();
    bool answered = false, bad = false, lost = false;
    TLoginAnswer answer;
    {
        std::unique_lock lock(m_LoginLock);
        // The condition tests the flags rather than the notification, so an answer that came
        // before the wait began is not missed.
        clock.WaitFor(lock, m_LoginChanged, static_cast<uint32_t>(timeoutMs),
                      [this] { return m_LoginAnswered || m_LoginLost; });
        // Copied under the lock, so that judging and logging the answer can go on without it.
        answered = m_LoginAnswered;
        bad = m_LoginAnswerBad;
        lost = m_LoginLost;
        answer = m_LoginAnswer;
    }
    // An answer counts even if the connection was lost right after it: a server that refuses and
    // hangs up still gets its code reported.
    if (!answered)
    {
        if (lost)
            GLog(lmComm, lsSevere, "Login at \"%s\": the connection was lost before the answer\n", where);
        else
            GLog(lmComm, lsSevere, "Login at \"%s\": no answer within %d ms\n", where, timeoutMs);
        return fail(c_LoginNoServer);
    }
    if (bad)
    {
        GLog(lmComm, lsSevere, "Login at \"%s\" failed: the answer could not be read\n", where);
        return fail(c_LoginBadAnswer);
    }
    // A player's id: not null, its high part within 8 bits.
    if (answer.m_Code == 0 && (answer.m_PlayerId == 0 || (answer.m_PlayerId >> 40) != 0))
    {
        // The shift by 40 drops the low 32 bits and 8 bits of the high part: 0xFF00000001 passes,
        // 0x10000000000 does not.
        LogRecoverable(lmComm, "Login answer names player %I64X, which no player can be\n", answer.m_PlayerId);
        return fail(c_LoginBadAnswer);
    }
    // Filled before the code is looked at, so a refused caller also gets the server's text and
    // suggested name.
    if (value)
        *value = answer.m_Value;
    CopyOut(answer.m_Text, text, textSize);
    CopyOut(answer.m_SuggestedName, suggestedName, nameSize);
    if (answer.m_Code != 0)
    {
        GLog(lmComm, lsSevere, "Login at \"%s\" refused by the server: code %d\n", where, answer.m_Code);
        return fail(answer.m_Code);
    }
    bool lostSince = false;
    {
        // Settles who reports a loss. One that came earlier shows in m_LoginLost and is queued
        // below; one that comes later finds m_LoginWaiting false and is queued by
        // OnConnectionLost. Either way there is one message.
        std::lock_guard lock(m_LoginLock);
        m_LoginWaiting = false;
        lostSince = m_LoginLost;
        m_PlayerId.store(answer.m_PlayerId);
        m_LoggedIn.store(!lostSince);
    }
    GLog(lmComm, lsMinor, "Logged in at \"%s\" as player %I64X\n", where, answer.m_PlayerId);
    // A loss during the login was held back: the session that just began has ended.
    if (lostSince)
        QueueDisconnection();
    // Cleared last, so Poll looks at the transport again only when the outcome is fully recorded.
    m_LoginInProgress.store(false);
    return 0;
}

bool CComm::ConnectForLogin()
{
    if (!m_Transport)
        return false;
    if (m_Started.load())
    {
        if (m_Transport->Poll())
            return true;
        // Must be reset, or Start below would return true at once without connecting.
        m_Started.store(false);
        m_Transport->Abort();
    }
    // What a lost connection left (its disconnection message too) belongs to no session.
    DropInbound("left by an earlier connection");
    return Start();
}

void CComm::CloseAfterFailedLogin()
{
    m_LoggedIn.store(false);
    // When connecting itself failed, m_Started is false and there is nothing to abort. The queue
    // is emptied after the abort, so messages of this connection do not reach the next session.
    if (m_Started.exchange(false) && m_Transport)
        m_Transport->Abort();
    DropInbound("of the refused connection");
}

void CComm::DropInbound(const char* why)
{
    const uint32_t count = m_Inbound.GetCount();
    if (count == 0)
        return;
    m_Inbound.Clear();
    GLog(lmComm, lsMinor, "Dropped %u inbound messages %s\n", count, why);
}

bool CComm::OnControlFrame(const uint8_t* payload, size_t size)
{
    TLoginAnswer answer;
    TControlVerdict verdict = cvAccepted;
    const bool decoded = CControlFrame::DecodeLoginAnswer(payload, size, answer, verdict);
    bool waited = false;
    {
        // Only the first answer to a waiting login is taken; a second one goes the way of an
        // unexpected frame. One that cannot be decoded still ends the wait, so Login returns
        // c_LoginBadAnswer instead of running into its timeout.
        std::lock_guard lock(m_LoginLock);
        if (m_LoginWaiting && !m_LoginAnswered)
        {
            waited = true;
            m_LoginAnswered = true;
            m_LoginAnswerBad = !decoded;
            if (decoded)
                m_LoginAnswer = std::move(answer);
            m_LoginChanged.notify_all();
        }
    }
    if (!waited)
    {
        LogRecoverable(lmComm, "Dropped a control frame of %u bytes (kind %u): no login waits for an answer\n",
                       static_cast<uint32_t>(size), CControlFrame::GetKind(payload, size));
        return false;
    }
    if (!decoded)
    {
        LogRecoverable(lmComm, "Dropped a login answer of %u bytes: %s\n", static_cast<uint32_t>(size),
                       CControlFrame::DescribeVerdict(verdict));
        return false;
    }
    return true;
}

bool CComm::SetTransport(std::unique_ptr<CTransport> transport)
{
    if (m_Started.load())
    {
        GLog(lmComm, lsSevere, "SetTransport refused: communication already started\n");
        return false;
    }
    // The previous transport is destroyed here. Null is accepted too, and Start then refuses.
    m_Transport = std::move(transport);
    return true;
}

bool CComm::FlushOutbound()
{
    // Without a transport nothing can be waiting, which counts as flushed.
    return !m_Transport || m_Transport->Flush(m_FlushTimeoutMs);
}

int CComm::GetLoadLevel()
{
    const uint32_t backlog = m_Transport ? m_Transport->GetBacklog() : 0;
    // The larger level, not a sum: a backlog of 300 and 10 inbound messages give max(2, 0) = 2.
    return std::max(LoadLevelOf(backlog), LoadLevelOf(m_Inbound.GetCount()));
}

uint64_t CComm::GetPlayerId()
{
    return m_PlayerId.load();
}

CMsgRegistry& CComm::GetRegistry()
{
    return m_Registry;
}

CMsgFlowHistogram* CComm::GetInboundHistogram()
{
    return &m_InboundHistogram;
}

CMsgFlowHistogram* CComm::GetOutboundHistogram()
{
    return &m_OutboundHistogram;
}

// The message is no longer the caller's after this call, whatever the result: a refused one is
// deleted here, the others go to the transport.
bool CComm::Send(CMsg* msg, uint32_t word)
{
    if (!msg)
        return false;
    if (msg->GetType() == 0 || msg->GetDataLen() > msg->GetCapacity())
    {
        GLog(lmComm, lsSevere, "Send dropped a message of type %u with data length %u\n", msg->GetType(),
             msg->GetDataLen());
        CMsg_delete(msg);
        return false;
    }
    if (!m_Transport)
    {
        GLog(lmComm, lsSevere, "Send dropped a message of type %u: no transport\n", msg->GetType());
        CMsg_delete(msg);
        return false;
    }
    // The serial tells a returned message from one the server originated, so never 0.
    if (msg->GetSerial() == 0)
    {
        // fetch_add returns the value before the addition. After 4294967295 the counter wraps and
        // yields 0 once; the second call then gives 1.
        uint32_t serial = m_NextSerial.fetch_add(1);
        if (serial == 0)
            serial = m_NextSerial.fetch_add(1);
        msg->SetSerial(serial);
    }
    // Counted before the hand-over, because the message belongs to the transport afterwards and
    // may be gone.
    m_OutboundHistogram.Count(msg->GetType(), msg->GetDataLen());
    return m_Transport->Send(msg, word);
}

bool CComm::OnFrame(const uint8_t* payload, size_t size)
{
    // A frame delivered alone is treated as a read of its own, with a chain of at most one
    // message.
    TInboundChain read;
    const bool accepted = OnFrameOfRead(payload, size, read);
    OnReadDone(read);
    return accepted;
}

void CComm::OnReadDone(TInboundChain& read)
{
    // One atomic add per read rather than per frame.
    if (read.m_Count)
        m_InboundHistogram.CountTotal(read.m_Count);
    m_Inbound.PushChain(read);
}

// False means still full after `timeoutMs`. The pause is kept in members across calls, so however
// often the reader asks again, it remains one pause with one start time.
bool CComm::WaitForRoom(uint32_t timeoutMs)
{
    if (!m_Inbound.IsFull())
    {
        NoteReadingResumed();
        return true;
    }
    if (!m_ReadingPaused)
    {
        m_ReadingPaused = true;
        const uint32_t now = PlatformGetTickCount();
        m_PauseStartMs = now;
        // The unsigned difference stays right when the tick counter wraps: from 4294967000 to 704
        // is 1000 ms. m_EverLogged lets the first pause be logged whatever the tick count is.
        m_PauseLogged = !m_EverLogged || now - m_LastPauseLineMs >= c_PauseLineEveryMs;
        // A pause 400 ms after the last line is only counted; the count is reported with the next
        // pause that gets a line.
        if (!m_PauseLogged)
            ++m_UnloggedPauses;
        else
        {
            GLog(lmComm, lsMinor, "Inbound queue full (%u messages, %I64d bytes): reading paused\n",
                 m_Inbound.GetCount(), int64_t(m_Inbound.GetBytes()));
            if (m_UnloggedPauses)
                GLog(lmComm, lsMinor, "Reading paused %u more times since the last such line\n", m_UnloggedPauses);
            m_EverLogged = true;
            m_LastPauseLineMs = now;
            m_UnloggedPauses = 0;
        }
    }
    if (!m_Inbound.WaitForRoom(timeoutMs))
        return false;
    NoteReadingResumed();
    return true;
}

void CComm::NoteReadingResumed()
{
    if (!m_ReadingPaused)
        return;
    m_ReadingPaused = false;
    // Written only if the pause had its own line, so the two lines come in pairs.
    if (m_PauseLogged)
        GLog(lmComm, lsMinor, "Inbound queue has room again: reading resumed after %u ms\n",
             PlatformGetTickCount() - m_PauseStartMs);
}

// Adds the message to the chain of the current read; it reaches the queue in OnReadDone. A frame
// that cannot be decoded is logged and skipped, and the chain stays as it was.
bool CComm::OnFrameOfRead(const uint8_t* payload, size_t size, TInboundChain& read)
{
    TFrameVerdict verdict = fvAccepted;
    // Stands for "no type known" and is logged as -1.
    uint16_t typeId = 0xFFFF;
    CMsg* msg = CFrameCodec::Decode(payload, size, m_Registry, verdict, typeId);
    if (!msg)
    {
        LogRecoverable(lmComm, "Dropped an inbound frame of %u bytes (type %d): %s\n", static_cast<uint32_t>(size),
                       typeId == 0xFFFF ? -1 : int(typeId), CFrameCodec::DescribeVerdict(verdict));
        return false;
    }
    // Only the figures per type are counted here; the total is added once per read in OnReadDone.
    if (m_InboundHistogram.IsEnabled())
        m_InboundHistogram.CountType(msg->GetType(), msg->GetDataLen());
    read.Append(msg);
    return true;
}

void CComm::OnConnectionLost()
{
    {
        std::lock_guard lock(m_LoginLock);
        m_LoggedIn.store(false);
        // The login in progress decides: a failed one closes anyway, a successful one queues
        // the disconnection then.
        if (m_LoginWaiting)
        {
            m_LoginLost = true;
            m_LoginChanged.notify_all();
            return;
        }
    }
    // Outside the block above, so the lock is not held while the message is made and queued.
    QueueDisconnection();
}

void CComm::QueueDisconnection()
{
    // Made here rather than received, so id 3 need not be registered for it.
    const CMsgRegistry::TTypeInfo info = m_Registry.GetTypeInfo(c_DisconnectionType);
    // At least one byte, for the reason written into the body below: a registered size of 0
    // becomes 1, a larger one is kept.
    const uint16_t bodySize = std::max<uint16_t>(1, info.m_FirstBodySize);
    uint32_t capacity = 0;
    TChunkRecord* record =
        m_Registry.GetInboundAllocator().Take(MsgChunkBytes(CMsg::c_HeaderSize + bodySize), capacity);
    // The loss then leaves no message in the queue, only this line.
    if (!record)
    {
        GLog(lmComm, lsSevere, "Connection lost, and no chunk free for the disconnection message\n");
        return;
    }
    // The type word carries the variable-size flag if the type is registered that way, so it
    // agrees with the registry.
    const uint16_t typeWord =
        static_cast<uint16_t>(c_DisconnectionType | (info.m_VariableSize ? CMsg::c_VariableSizeFlag : 0));
    CMsg* msg = CMsg::Construct(record, capacity, typeWord, bodySize, info.m_HandlerType,
                                info.m_Name ? info.m_Name : "Disconnection", 1);
    msg->GetData()[0] = c_DisconnectionLost;
    GLog(lmComm, lsSevere, "Connection lost: disconnection message queued\n");
    m_Inbound.Push(msg);
}

bool CommCreate(CLogger* logger, CComm** out)
{
    // Tested before the object is made, so a refused call leaves nothing behind and the current
    // object unchanged.
    if (!out)
        return false;
    CComm* comm = new CComm(logger);
    // Replaces an earlier current object without deleting it. The new one is the caller's to
    // delete, and its destructor withdraws it from here.
    CComm::SetCurrent(comm);
    *out = comm;
    return true;
}
