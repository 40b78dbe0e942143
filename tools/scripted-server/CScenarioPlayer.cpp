/*
 * Plays a parsed scenario against one TCP client and collects what that client sends. The
 * transport's callbacks decode frames and append them to m_Queue under m_Lock; the playing thread
 * takes them off again and judges them. Play waits for the client, walks the commands through
 * RunBlock, drains the rest and closes the connection. Drain runs between commands and leaves a
 * message nobody answers at the head of the queue, where Expect or Login picks it up; both routes
 * end in Handle. A failure is noted once in m_Result and travels up as false. Listen has to
 * succeed before Play.
 */
#include "tools/scripted-server/CScenarioPlayer.h"

#include <algorithm>
#include <set>
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/CLogger.h"
#include "platform/clock/CClock.h"
#include "platform/text/SNPrintf.h"
#include "tools/scripted-server/PrintableText.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CFrameCodec.h"
#include "wirebus/transport/CTcpTransport.h"

namespace
{
constexpr uint32_t c_PollMs = 10;  // connection poll and the longest pause between two drains
// Bounds the flushes at the end of a run, after a refused login and before the next connection.
// The backlog flush in SendBytes uses m_DefaultTimeoutMs instead.
constexpr uint32_t c_FlushMs = 5000;
// Sending waits for the transport once this many messages are queued, so a scenario that
// sends faster than the client reads neither piles up memory nor loses its tail at close.
constexpr uint32_t c_MaxBacklog = 16384;
// The backlog is looked at on every 256th sent message, so it can overshoot the limit: 16383
// queued at one check passes and may have grown to 16639 by the next.
constexpr uint32_t c_BacklogCheckEvery = 256;

// Writes the high half of a byte first, so 0x4F becomes "4f" and a 9-byte body gives 18 digits. An
// empty body gives an empty string.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char c_Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes)
    {
        text += c_Digits[b >> 4];
        text += c_Digits[b & 15];
    }
    return text;
}

// Copies the body bytes too, because Handle and RecordLeftOver delete the message while the copy
// lives on in m_Received.
TReceivedMsg Copy(const CMsg& msg)
{
    TReceivedMsg copy;
    copy.m_Id = msg.GetType();
    copy.m_Serial = msg.GetSerial();
    copy.m_Seq = msg.GetSeq();
    copy.m_Target = msg.GetElementID();
    copy.m_Source = msg.GetSourceServer();
    copy.m_Body.assign(msg.GetData(), msg.GetData() + msg.GetDataLen());
    return copy;
}
}  // namespace

// The variables are a private copy of the scenario's initial values. Loops overwrite their slots
// in that copy, so the shared scenario stays unchanged.
CScenarioPlayer::CScenarioPlayer(const TScenario& scenario, CClock& clock)
    : m_Scenario(scenario), m_Clock(clock), m_Transport(std::make_unique<CTcpTransport>()), m_Vars(scenario.m_InitialValues)
{
}

// The transport goes first, so that no callback can append to m_Queue while it is being emptied.
CScenarioPlayer::~CScenarioPlayer()
{
    m_Transport->Stop();
    m_Transport.reset();
    std::lock_guard lock(m_Lock);
    // The queue entries hold raw pointers, so clearing the deque alone would leak the messages.
    // They are deleted here while m_Registry, which they came from, still exists.
    for (TInbound& inbound : m_Queue)
        CMsg_delete(inbound.m_Msg);
    m_Queue.clear();
}

bool CScenarioPlayer::Listen(uint16_t port)
{
    // A scenario declares one id once per element class it creates (their bodies differ in
    // size); the registry keeps the first, so the later ones are not offered again.
    std::set<uint16_t> registered;
    for (const TScenarioRegistration& r : m_Scenario.m_Registrations)
        if (registered.insert(r.m_Id).second && !m_Registry.RegisterMsg(r.m_Id, r.m_BodySize, 1, 1, false, r.m_VariableSize, 0, 0, 0,
                                                                        r.m_Name.empty() ? nullptr : r.m_Name.c_str()))
            return false;
    if (!m_Transport->ListenOn("127.0.0.1", port))
        return false;
    // The ids are registered by now, before the receive thread can hand OnFrame something to
    // decode against the registry.
    if (!m_Transport->Start(this))
    {
        GLog(lmComm, lsSevere, "Scripted server cannot start its transport\n");
        return false;
    }
    m_Started = true;
    return true;
}

// After Listen(0) this is how the caller learns which port was picked.
uint16_t CScenarioPlayer::GetPort() const
{
    return m_Transport->GetListenPort();
}

bool CScenarioPlayer::IsClientConnected() const
{
    return m_Transport->IsConnected();
}

// Runs on the transport's receive thread. A refused frame is queued like a good one, so the
// playing thread reports it in arrival order and with the scenario line it had reached. The queue
// entry owns the decoded message until Handle, RecordLeftOver or the destructor deletes it.
bool CScenarioPlayer::OnFrame(const uint8_t* payload, size_t size)
{
    TInbound inbound;
    TFrameVerdict verdict = fvAccepted;
    // Stands for "no id known" until Decode fills it in; Handle prints it as -1.
    uint16_t typeId = 0xFFFF;
    inbound.m_Msg = CFrameCodec::Decode(payload, size, m_Registry, verdict, typeId);
    if (!inbound.m_Msg)
    {
        inbound.m_BadId = typeId;
        inbound.m_BadSize = static_cast<uint32_t>(size);
        inbound.m_BadReason = CFrameCodec::DescribeVerdict(verdict);
    }
    {
        std::lock_guard lock(m_Lock);
        m_Queue.push_back(std::move(inbound));
    }
    // Notified after the lock is released, so a woken Expect does not run straight into a held
    // m_Lock.
    m_Arrived.notify_all();
    return verdict == fvAccepted;
}

// The login request is the one control frame decoded here. For a refused frame m_BadId keeps its
// 0xFFFF, and the reason carries the frame's kind instead.
bool CScenarioPlayer::OnControlFrame(const uint8_t* payload, size_t size)
{
    TInbound inbound;
    inbound.m_Control = true;
    TControlVerdict verdict = cvAccepted;
    inbound.m_ControlOk = CControlFrame::DecodeLoginRequest(payload, size, inbound.m_Login, verdict);
    if (!inbound.m_ControlOk)
    {
        inbound.m_BadSize = static_cast<uint32_t>(size);
        inbound.m_BadReason = StrPrintf("a control frame of kind %u (%s)", CControlFrame::GetKind(payload, size),
                                        CControlFrame::DescribeVerdict(verdict));
    }
    {
        std::lock_guard lock(m_Lock);
        m_Queue.push_back(std::move(inbound));
    }
    m_Arrived.notify_all();
    return verdict == cvAccepted;
}

// Raises a flag and leaves the queue alone, so frames that arrived earlier can still be judged.
// The flag stays up until Accept clears it.
void CScenarioPlayer::OnConnectionLost()
{
    {
        std::lock_guard lock(m_Lock);
        m_Lost = true;
    }
    m_Arrived.notify_all();
}

std::string CScenarioPlayer::DescribeMessage(const TReceivedMsg& msg)
{
    return StrPrintf("id=%u serial=%u target=0x%I64X source=0x%I64X seq=%u len=%u body=%s", msg.m_Id, msg.m_Serial,
                     msg.m_Target, msg.m_Source, msg.m_Seq, static_cast<uint32_t>(msg.m_Body.size()),
                     Hex(msg.m_Body));
}

std::string CScenarioPlayer::DescribeLogin(const TLoginRequest& request)
{
    return StrPrintf("login name=%s password=*** compatibility=%u checksum=%u host=%s", PrintableText(request.m_Name),
                     request.m_Compatibility, request.m_Checksum, PrintableText(request.m_Host));
}

bool CScenarioPlayer::Fail(int line, const std::string& message)
{
    if (m_Result.m_Failure.empty())
        m_Result.m_Failure = line > 0 ? StrPrintf("%s: %s", m_Scenario.Where(line), message)
                                      : StrPrintf("%s: %s", m_Scenario.m_File, message);
    return false;
}

// Called on the playing thread, from Handle and RecordLeftOver, which is why the counts and
// m_Received need no lock.
void CScenarioPlayer::Record(const TReceivedMsg& msg)
{
    ++m_Result.m_ReceivedById[msg.m_Id];
    RecordLine(DescribeMessage(msg));
    m_Received.push_back(msg);
}

void CScenarioPlayer::RecordLine(const std::string& line)
{
    if (!m_RecordFile)
        return;
    // One call per line: another thread (the HTTP responder) may write the same file.
    std::fprintf(m_RecordFile, "%s\n", line.c_str());
    // Flushed per line, so the file can be followed during a run and keeps its lines if the
    // process dies.
    std::fflush(m_RecordFile);
}

// Counts and writes a frame without comparing it to the scenario, so nothing that passes through
// here can fail the run. It also releases the message.
void CScenarioPlayer::RecordLeftOver(TInbound& inbound)
{
    if (inbound.m_Msg)
        Record(Copy(*inbound.m_Msg));
    else if (inbound.m_Control && inbound.m_ControlOk)
    {
        ++m_Result.m_LoginRequests;
        RecordLine(DescribeLogin(inbound.m_Login));
    }
    CMsg_delete(inbound.m_Msg);
    inbound.m_Msg = nullptr;
}

// Once a client is connected, each path ends in Finish, whether the commands succeeded or not.
// m_Result is returned by value, so the caller's copy is independent of the player.
TPlayResult CScenarioPlayer::Play(uint32_t connectTimeoutMs)
{
    m_Result = TPlayResult();
    m_ConnectTimeoutMs = connectTimeoutMs;
    if (!m_Started)
    {
        Fail(0, "the server is not listening");
        return m_Result;
    }
    if (!WaitForClient(connectTimeoutMs, 0))
    {
        (void)Finish();
        return m_Result;
    }
    // The line blamed for trouble after the last command: that of the last top-level command, or 0
    // for an empty scenario.
    const int lastLine = m_Scenario.m_Commands.empty() ? 0 : m_Scenario.m_Commands.back().m_Line;
    // The closing Drain judges whatever is still queued. If the last expect has matched but the
    // client sent one more message that is neither answered nor ignored, the run fails here.
    m_Result.m_Completed = RunBlock(m_Scenario.m_Commands) && Drain(lastLine, true);
    // Finish stands first in the condition because it must run after a failed scenario too. Its
    // result matters just when everything else went well, so it cannot hide an earlier failure.
    if (!Finish() && m_Result.m_Completed)
    {
        // The end of the scenario never reached a client that is still there.
        m_Result.m_Completed = false;
        Fail(lastLine, StrPrintf("the client did not take the last messages within %u ms", c_FlushMs));
    }
    return m_Result;
}

// Polls, because none of the callbacks here announces a new connection. m_Lost while nobody is
// connected means the accept itself ended, so waiting out the timeout would be pointless. A
// timeout of 0 fails at once unless the client is already there.
bool CScenarioPlayer::WaitForClient(uint32_t timeoutMs, int line)
{
    const uint32_t start = m_Clock.GetTickCount();
    while (!m_Transport->IsConnected())
    {
        {
            std::lock_guard lock(m_Lock);
            if (m_Lost)
                return Fail(line, "accepting the client failed");
        }
        if (TickElapsed(start, m_Clock.GetTickCount()) >= timeoutMs)
            return Fail(line, StrPrintf("no client connected within %u ms", timeoutMs));
        m_Clock.Sleep(c_PollMs);
    }
    ++m_Result.m_Connections;
    return true;
}

bool CScenarioPlayer::Finish()
{
    // What was sent leaves before the connection closes; what the client still sent is
    // recorded but no longer judged.
    const bool flushed = m_Transport->Flush(c_FlushMs) || !m_Transport->IsConnected();
    // Stopped before the queue is taken, so no late frame can land in m_Queue after the swap.
    m_Transport->Stop();
    std::deque<TInbound> rest;
    {
        std::lock_guard lock(m_Lock);
        rest.swap(m_Queue);
    }
    for (TInbound& inbound : rest)
        RecordLeftOver(inbound);
    // Also true when the client had already left, since then nobody remains to take the messages.
    return flushed;
}

// Plays the commands in order and calls itself for loop bodies. The first false ends the enclosing
// blocks as well.
bool CScenarioPlayer::RunBlock(const std::vector<TCommand>& commands)
{
    for (const TCommand& command : commands)
    {
        switch (command.m_Kind)
        {
        case cmSend:
            // A scripted send has no incoming message to draw values from, hence the empty
            // TInboundBody. The Drain after it lets reactions answer between two sends and notices
            // a lost client early.
            if (!Send(command.m_Send, TInboundBody(), command.m_Line) || !Drain(command.m_Line))
                return false;
            break;
        case cmExpect:
            if (!Expect(command))
                return false;
            break;
        case cmLoop:
            for (uint32_t i = 0; i < command.m_Count; ++i)
            {
                // A negative slot means the loop has no variable. Otherwise the variable counts
                // from zero: a count of 3 gives 0, 1, 2.
                if (command.m_Slot >= 0)
                    m_Vars[command.m_Slot] = i;
                if (!RunBlock(command.m_Body))
                    return false;
            }
            break;
        case cmTick:
        {
            const uint32_t start = m_Clock.GetTickCount();
            for (uint32_t k = 0; k < command.m_Count; ++k)
            {
                const uint32_t tick = command.m_FirstTick + k;
                // The tick number travels as four bytes, lowest first: 0x01020304 is sent as 04 03
                // 02 01.
                const std::vector<uint8_t> body = {static_cast<uint8_t>(tick), static_cast<uint8_t>(tick >> 8),
                                                   static_cast<uint8_t>(tick >> 16), static_cast<uint8_t>(tick >> 24)};
                if (!SendBytes(command.m_Id, 1, 0, 0, nullptr, body, command.m_Line))
                    return false;
                ++m_Result.m_Ticks;
                // Paced from the start, so handling messages in between does not stretch the period.
                const uint32_t due = start + (k + 1) * command.m_PeriodMs;
                const uint32_t now = m_Clock.GetTickCount();
                // With a period of 50 ms and 12 ms already spent, this pauses for 38 ms. When the
                // due time has passed there is no pause, and the following ticks go out back to
                // back until the schedule is caught up.
                if (TickIsBefore(now, due) && !Pause(due - now, command.m_Line))
                    return false;
                // Needed for the late case, in which Pause and the draining inside it were
                // skipped.
                if (!Drain(command.m_Line))
                    return false;
            }
            break;
        }
        case cmSleep:
            if (!Pause(command.m_SleepMs, command.m_Line))
                return false;
            break;
        case cmClose:
            // Leaves this block with its remaining commands unplayed. The connection itself is
            // closed later, by Finish.
            return Drain(command.m_Line, true);
        case cmLogin:
            if (!Login(command))
                return false;
            break;
        case cmAccept:
            if (!Accept(command))
                return false;
            break;
        }
    }
    return true;
}

// Evaluates every value before SendBytes takes a message chunk, so a bad expression sends nothing.
// `in` is the body being answered when a reaction sends, and empty for a scripted send.
bool CScenarioPlayer::Send(const TSendSpec& spec, const TInboundBody& in, int line)
{
    std::string error;
    int64_t target = 0, source = 0, serial = 0, seq = 0;
    std::vector<uint8_t> body;
    if (!CBodyEncoder::Evaluate(spec.m_Target, m_Vars, in, 8, target, error) ||
        !CBodyEncoder::Evaluate(spec.m_Source, m_Vars, in, 8, source, error) ||
        !CBodyEncoder::Evaluate(spec.m_Serial, m_Vars, in, 4, serial, error) ||
        (spec.m_HasSeq && !CBodyEncoder::Evaluate(spec.m_Seq, m_Vars, in, 4, seq, error)) ||
        !CBodyEncoder::Encode(spec.m_Body, m_Vars, in, body, error))
        return Fail(line, StrPrintf("send %u: %s", spec.m_Id, error));
    // Passed by address because a null pointer tells SendBytes to use its running number.
    const uint32_t seqWord = static_cast<uint32_t>(seq);
    return SendBytes(spec.m_Id, static_cast<uint64_t>(target), static_cast<uint64_t>(source),
                     static_cast<uint32_t>(serial), spec.m_HasSeq ? &seqWord : nullptr, body, line);
}

bool CScenarioPlayer::SendBytes(uint16_t id, uint64_t target, uint64_t source, uint32_t serial, const uint32_t* seq,
                                const std::vector<uint8_t>& body, int line)
{
    const CMsgRegistry::TTypeInfo info = m_Registry.GetTypeInfo(id);
    const uint32_t total = CMsg::c_HeaderSize + static_cast<uint32_t>(body.size());
    uint32_t capacity = 0;
    TChunkRecord* record = m_Registry.GetOutboundAllocator().Take(MsgChunkBytes(total), capacity);
    if (!record)
        return Fail(line, StrPrintf("send %u: no message chunk free", id));
    const uint16_t typeWord = static_cast<uint16_t>(id | (info.m_VariableSize ? CMsg::c_VariableSizeFlag : 0));
    CMsg* msg = CMsg::Construct(record, capacity, typeWord, static_cast<uint16_t>(body.size()), info.m_HandlerType,
                                info.m_Name, 1);
    std::copy(body.begin(), body.end(), msg->GetData());
    msg->SetSerial(serial);
    msg->SetSeq(seq ? *seq : m_NextSeq);
    // Advances even when the scenario named a sequence number, so numbering follows the position:
    // messages sent with none, 50 and none carry 1, 50 and 3.
    ++m_NextSeq;
    msg->SetSourceServer(source);
    msg->SetElementID(target);
    // Straight to the transport: the communication object would stamp a serial on it, and
    // serial 0 is what marks a message as the server's own.
    if (!m_Transport->Send(msg, 1))
        return Fail(line, StrPrintf("send %u: the client is gone", id));
    ++m_Result.m_Sent;
    // Blocks the playing thread until the client catches up. Frames arriving meanwhile gather in
    // m_Queue for the next Drain or Expect.
    if (m_Result.m_Sent % c_BacklogCheckEvery == 0 && m_Transport->GetBacklog() >= c_MaxBacklog &&
        !m_Transport->Flush(m_DefaultTimeoutMs))
        return Fail(line, StrPrintf("send %u: the client did not take what was queued within %u ms", id,
                                    m_DefaultTimeoutMs));
    return true;
}

// Tests the checks in order and explains the first that fails; an expect without checks accepts
// any body. Wanted values are evaluated now, so a loop variable has its current value, but they
// cannot refer to the message being checked.
bool CScenarioPlayer::Matches(const TCommand& expect, const TReceivedMsg& msg, std::string& why) const
{
    for (const TFieldCheck& check : expect.m_Checks)
    {
        int64_t wanted = 0;
        std::string error;
        if (!CBodyEncoder::Evaluate(check.m_Value, m_Vars, TInboundBody(), 8, wanted, error))
        {
            why = StrPrintf("%s: %s", check.m_Text, error);
            return false;
        }
        int64_t got = 0;
        switch (check.m_Field)
        {
        // Ids are compared as signed 64-bit values. One with its top bit set shows as negative in
        // decimal, which is why the failure text prints the hex form as well.
        case cfTarget: got = static_cast<int64_t>(msg.m_Target); break;
        case cfSource: got = static_cast<int64_t>(msg.m_Source); break;
        case cfLength: got = static_cast<int64_t>(msg.m_Body.size()); break;
        case cfBody:
            // Fails when the field does not fit the body that came: a 4-byte field at offset 6
            // needs 10 bytes, so a 9-byte body is too short.
            if (!CBodyEncoder::ReadField(msg.m_Body.data(), msg.m_Body.size(), check.m_Type, check.m_Offset, got))
            {
                why = StrPrintf("%s: the body has only %u bytes", check.m_Text, static_cast<uint32_t>(msg.m_Body.size()));
                return false;
            }
            break;
        }
        if (got != wanted)
        {
            why = StrPrintf("%s: wanted %lld (0x%llX), got %lld (0x%llX)", check.m_Text, static_cast<long long>(wanted),
                            static_cast<unsigned long long>(wanted), static_cast<long long>(got),
                            static_cast<unsigned long long>(got));
            return false;
        }
    }
    return true;
}

// Tries the possible takers in a fixed order: login request, refused frame, the waiting expect,
// reactions, the ignore list, and finally failure. True with `matched` still false means the frame
// was dealt with and the caller should go on waiting.
bool CScenarioPlayer::Handle(TInbound& inbound, const TCommand* expect, int line, bool& matched)
{
    matched = false;
    const bool waitsForLogin = expect && expect->m_Kind == cmLogin;
    if (inbound.m_Control && inbound.m_ControlOk)
    {
        ++m_Result.m_LoginRequests;
        RecordLine(DescribeLogin(inbound.m_Login));
        // Kept for Login, which checks the name after Expect has returned.
        if (waitsForLogin)
        {
            m_LastLogin = inbound.m_Login;
            matched = true;
            return true;
        }
        if (expect)
            return Fail(line, StrPrintf("expect %u: the client sent a login request instead", expect->m_Id));
        return Fail(line, "the client sent a login request the scenario does not expect");
    }
    if (!inbound.m_Msg)
    {
        RecordLine(StrPrintf("# dropped a frame of %u bytes (id %d): %s", inbound.m_BadSize,
                             inbound.m_BadId == 0xFFFF ? -1 : int(inbound.m_BadId), inbound.m_BadReason));
        return Fail(line, StrPrintf("the client sent a frame of %u bytes (id %d) that the scenario refuses: %s",
                                    inbound.m_BadSize, inbound.m_BadId == 0xFFFF ? -1 : int(inbound.m_BadId),
                                    inbound.m_BadReason));
    }
    const TReceivedMsg msg = Copy(*inbound.m_Msg);
    // Released before any answer is sent; from here on the copy is what gets checked, echoed and
    // described.
    CMsg_delete(inbound.m_Msg);
    inbound.m_Msg = nullptr;
    Record(msg);
    // The expect comes before the reactions, so an id that has both is not answered while it is
    // expected. A matching id with a wrong field fails at once instead of waiting for a better
    // message.
    if (expect && !waitsForLogin && msg.m_Id == expect->m_Id)
    {
        std::string why;
        if (!Matches(*expect, msg, why))
            return Fail(line, StrPrintf("expect %u: %s (%s)", expect->m_Id, why, DescribeMessage(msg)));
        matched = true;
        return true;
    }
    // The first reaction for the id wins. Failures while answering are reported at the reaction's
    // own line, not at the command that happened to be running.
    for (const TReaction& reaction : m_Scenario.m_Reactions)
    {
        if (reaction.m_Id != msg.m_Id)
            continue;
        // An echo keeps id, target, serial and body, sets the source to 0 and takes the next
        // running sequence number.
        if (reaction.m_Echo)
            return SendBytes(msg.m_Id, msg.m_Target, 0, msg.m_Serial, nullptr, msg.m_Body, reaction.m_Line);
        // The body is passed as a pointer into `msg`, which outlives the call.
        return Send(reaction.m_Send, TInboundBody{msg.m_Body.data(), msg.m_Body.size()}, reaction.m_Line);
    }
    if (m_Scenario.m_Ignored[msg.m_Id])
        return true;
    if (waitsForLogin)
        return Fail(line, StrPrintf("login: the client sent id %u before its login request (%s)", msg.m_Id,
                                    DescribeMessage(msg)));
    if (expect)
        return Fail(line, StrPrintf("expect %u: the client sent id %u instead (%s)", expect->m_Id, msg.m_Id,
                                    DescribeMessage(msg)));
    return Fail(line, StrPrintf("unexpected message from the client (%s)", DescribeMessage(msg)));
}

// Has to agree with the reaction and ignore tests in Handle. If it said yes to an id Handle does
// not cover, Drain would take a message meant for an expect and fail the run.
bool CScenarioPlayer::IsAnsweredOrIgnored(uint16_t id) const
{
    if (m_Scenario.m_Ignored[id])
        return true;
    for (const TReaction& reaction : m_Scenario.m_Reactions)
        if (reaction.m_Id == id)
            return true;
    return false;
}

bool CScenarioPlayer::Drain(int line, bool atEnd)
{
    for (;;)
    {
        TInbound inbound;
        {
            std::lock_guard lock(m_Lock);
            if (m_Queue.empty())
            {
                // Looked at once the queue is empty, so frames from before the loss are handled
                // first. At the end of the scenario the client is free to have left.
                if (m_Lost && !atEnd)
                    return Fail(line, "the client is gone");
                return true;
            }
            // A message nobody answers or ignores waits at the head for the next expect
            // line; at the end it is one the scenario did not expect.
            TInbound& head = m_Queue.front();
            // A well-formed login request waits for a login line. A frame that could not be
            // decoded does not wait, so it fails the run right away.
            const bool waits = head.m_Control ? head.m_ControlOk
                                              : head.m_Msg && !IsAnsweredOrIgnored(head.m_Msg->GetType());
            // Stops at the head even if messages behind it could be answered, which keeps handling
            // in arrival order: a reaction to the second message runs after an expect has taken
            // the first.
            if (!atEnd && waits)
                return true;
            inbound = std::move(head);
            m_Queue.pop_front();
        }
        bool matched = false;
        // Called without m_Lock, because answering may block in a flush and the receive thread
        // must still be able to queue frames.
        if (!Handle(inbound, nullptr, line, matched))
            return false;
    }
}

bool CScenarioPlayer::Pause(uint32_t ms, int line)
{
    const uint32_t start = m_Clock.GetTickCount();
    for (;;)
    {
        // Drains before looking at the time, so even a pause of 0 ms handles what is queued.
        if (!Drain(line))
            return false;
        const uint32_t elapsed = TickElapsed(start, m_Clock.GetTickCount());
        if (elapsed >= ms)
            return true;
        // Sleeps in short steps to stay responsive: if handling takes no time, 25 ms is slept as
        // 10, 10 and 5.
        m_Clock.Sleep(std::min(ms - elapsed, c_PollMs));
    }
}

// Unlike Drain, takes the head of the queue whatever it is and lets Handle decide. Answered and
// ignored messages keep the loop going; anything else unexpected fails.
bool CScenarioPlayer::Expect(const TCommand& expect)
{
    const uint32_t timeout = expect.m_TimeoutMs ? expect.m_TimeoutMs : m_DefaultTimeoutMs;
    const std::string what =
        expect.m_Kind == cmLogin ? std::string("login") : StrPrintf("expect %u", expect.m_Id);
    // Taken once, so the timeout covers the whole command and messages handled on the way do not
    // extend it.
    const uint32_t start = m_Clock.GetTickCount();
    for (;;)
    {
        TInbound inbound;
        {
            std::unique_lock lock(m_Lock);
            if (m_Queue.empty() && !m_Lost)
            {
                // Time is checked just when the queue is empty, so a frame that is already there
                // gets handled even past the deadline. With a timeout of 10000 ms and 4000 gone,
                // the wait below lasts at most 6000.
                const uint32_t elapsed = TickElapsed(start, m_Clock.GetTickCount());
                if (elapsed >= timeout)
                    return Fail(expect.m_Line, StrPrintf("%s: nothing came within %u ms", what, timeout));
                m_Clock.WaitFor(lock, m_Arrived, timeout - elapsed, [this] { return !m_Queue.empty() || m_Lost; });
            }
            // Frames that came before the loss are still handled.
            if (m_Queue.empty())
            {
                if (m_Lost)
                    return Fail(expect.m_Line, StrPrintf("%s: the client is gone", what));
                // The wait ended with nothing new; the next round sees the elapsed time and
                // reports the timeout.
                continue;
            }
            inbound = std::move(m_Queue.front());
            m_Queue.pop_front();
        }
        bool matched = false;
        if (!Handle(inbound, &expect, expect.m_Line, matched))
            return false;
        if (matched)
            return true;
    }
}

// Expect leaves the request in m_LastLogin, so it has to come first. The name check and the player
// expression follow before any answer is built, so a failure in either sends the client nothing.
bool CScenarioPlayer::Login(const TCommand& login)
{
    if (!Expect(login))
        return false;
    const TLoginSpec& spec = login.m_Login;
    if (spec.m_CheckName && m_LastLogin.m_Name != spec.m_ExpectedName)
        return Fail(login.m_Line, StrPrintf("login: the client logged in as \"%s\", not \"%s\"",
                                            PrintableText(m_LastLogin.m_Name), PrintableText(spec.m_ExpectedName)));
    int64_t player = 0;
    std::string error;
    if (!CBodyEncoder::Evaluate(spec.m_Player, m_Vars, TInboundBody(), 8, player, error))
        return Fail(login.m_Line, StrPrintf("login: player=%s", error));
    TLoginAnswer answer;
    answer.m_Code = spec.m_Code;
    answer.m_PlayerId = static_cast<uint64_t>(player);
    answer.m_Value = spec.m_Value;
    answer.m_Text = spec.m_Text;
    answer.m_SuggestedName = spec.m_Name;
    std::vector<uint8_t> frame;
    if (!CControlFrame::EncodeLoginAnswer(answer, frame) || !m_Transport->SendControl(std::move(frame)))
        return Fail(login.m_Line, "login: the client is gone");
    // A refused client closes once it has the answer: it leaves now, before anything else.
    if (spec.m_Code != 0 && !m_Transport->Flush(c_FlushMs) && m_Transport->IsConnected())
        return Fail(login.m_Line, StrPrintf("login: the client did not take the answer within %u ms", c_FlushMs));
    return true;
}

// Ends the current connection and waits for the next one. Variables, received messages, counters
// and the running sequence number carry over.
bool CScenarioPlayer::Accept(const TCommand& accept)
{
    // What the refused connection still sent is recorded, no longer judged.
    (void)m_Transport->Flush(c_FlushMs);
    m_Transport->EndPeer();
    std::deque<TInbound> rest;
    {
        std::lock_guard lock(m_Lock);
        rest.swap(m_Queue);
        // Cleared after the old peer has ended and before the new Start. Left set, it would make
        // WaitForClient report a failed accept; cleared later, it could wipe out a loss of the new
        // connection.
        m_Lost = false;
    }
    for (TInbound& inbound : rest)
        RecordLeftOver(inbound);
    // Starts again without another ListenOn, so the client comes back to the same port.
    if (!m_Transport->Start(this))
        return Fail(accept.m_Line, "accept: the server cannot take another connection");
    // An accept line without its own timeout falls back to the one given to Play.
    if (!WaitForClient(accept.m_TimeoutMs ? accept.m_TimeoutMs : m_ConnectTimeoutMs, accept.m_Line))
        return false;
    // WaitForClient has already counted the new connection, so the first accept of a run writes "#
    // connection 2".
    RecordLine(StrPrintf("# connection %u", m_Result.m_Connections));
    return true;
}
