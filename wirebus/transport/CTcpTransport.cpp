/*
 * Moves messages over one TCP connection, dialled or accepted, with a thread for each direction.
 * Send links a message into a list under m_OutLock and wakes SendBody, which takes the whole list,
 * encodes it into batches, writes them and frees the messages. SendControl queues ready frames
 * beside the list, tagged with the message count so the order survives. ReceiveBody cuts the
 * stream into frames for the sink and stops reading while the sink has no room. SetServer and
 * ListenOn must come before Start; EndConnection joins both threads before it closes the socket.
 */
#include "wirebus/transport/CTcpTransport.h"
#include <cstring>
#include <vector>
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/files/Profile.h"
#include "wirebus/CInboundQueue.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CControlFrame.h"
#include "wirebus/transport/CFrameCodec.h"

namespace
{
constexpr const char* c_ConnectionIni = "../DataFiles/Connection.ini";
constexpr const char* c_ConnectionSection = "connection";
// How long the reader and the acceptor wait before looking at the stop flag again.
constexpr uint32_t c_StopCheckMs = 100;
// How long Stop waits for the peer to end its stream after ours has ended.
constexpr uint32_t c_LingerMs = 2000;
// One read takes up to this many bytes, many frames at a time.
constexpr size_t c_ReceiveBytes = 256 * 1024;
// Frames are gathered into one write up to this size.
constexpr size_t c_BatchBytes = 256 * 1024;
}  // namespace

// m_Drained starts signalled because nothing is queued yet, so a Flush right after Start need not
// wait.
CTcpTransport::CTcpTransport()
    : m_ReceiveThread("CommReceiveThread"), m_SendThread("CommSendThread"), m_OutEvent(false, false), m_Drained(true, true), m_ReceiveEnded(true, false)
{
}

CTcpTransport::~CTcpTransport()
{
    Stop();
    // Stop returns early on a transport that never started, so messages queued before Start are
    // freed here.
    FreeQueued();
}

bool CTcpTransport::SetServer(const char* address, uint16_t port)
{
    if (m_Started.load() || !CTcpSocket::IsAcceptableAddress(address) || port == 0)
    {
        GLog(lmComm, lsSevere, "SetServer refused \"%s\" port %u: numeric address or localhost, before start\n",
             address ? address : "", port);
        return false;
    }
    m_Address = address;
    m_Port = port;
    m_ServerSet = true;
    return true;
}

bool CTcpTransport::ListenOn(const char* address, uint16_t port)
{
    // Listen comes last in the condition, so a refused second call leaves the open listener as it
    // is.
    if (m_Started.load() || m_Listening || !m_Listener.Listen(address, port))
    {
        GLog(lmComm, lsSevere, "Cannot listen on \"%s\" port %u\n", address ? address : "", port);
        return false;
    }
    m_Listening = true;
    return true;
}

uint16_t CTcpTransport::GetListenPort() const
{
    return m_Listening ? m_Listener.GetLocalPort() : 0;
}

// The values hold when the transport listens or SetServer was used; otherwise Start replaces them
// with the positive ones ReadSettings gets.
void CTcpTransport::SetTimeouts(uint32_t connectMs, uint32_t ioMs)
{
    m_ConnectTimeoutMs = connectMs;
    m_IoTimeoutMs = ioMs;
}

std::string CTcpTransport::GetPeerName() const
{
    return m_Address + ":" + std::to_string(m_Port);
}

// Settles the address, the port and the timeouts for a dialled connection. After SetServer the
// settings are not read at all.
bool CTcpTransport::ReadSettings()
{
    if (m_ServerSet)
        return true;
    const std::string address =
        GetPrivateProfileStdString(c_ConnectionSection, "ServerAddr", "127.0.0.1", c_ConnectionIni);
    const int32_t port = GetPrivateProfileInt(c_ConnectionSection, "ServerPort", c_DefaultPort, c_ConnectionIni);
    const int32_t connectMs = GetPrivateProfileInt(c_ConnectionSection, "ConnectTimeout", 5000, c_ConnectionIni);
    const int32_t ioMs = GetPrivateProfileInt(c_ConnectionSection, "IoTimeout", 10000, c_ConnectionIni);
    if (!CTcpSocket::IsAcceptableAddress(address.c_str()) || port <= 0 || port > 65535)
    {
        // Kept for the user's message: the settings name what could not be reached.
        m_Address = address;
        // A port of 70000 does not fit m_Port and leaves it as it was.
        if (port > 0 && port <= 65535)
            m_Port = static_cast<uint16_t>(port);
        GLog(lmComm, lsSevere, "Connection settings refused: ServerAddr \"%s\" ServerPort %d (numeric address or "
                               "localhost, port 1 to 65535)\n",
             address, port);
        return false;
    }
    m_Address = address;
    m_Port = static_cast<uint16_t>(port);
    // Zero or a negative timeout leaves the current value in place.
    if (connectMs > 0)
        m_ConnectTimeoutMs = static_cast<uint32_t>(connectMs);
    if (ioMs > 0)
        m_IoTimeoutMs = static_cast<uint32_t>(ioMs);
    return true;
}

bool CTcpTransport::Start(CTransportSink* sink)
{
    if (m_Started.load() || !sink)
        return false;
    // Stop and Abort close the listener and ListenOn works only once, so a listening transport can
    // start again only after EndPeer.
    if (m_Listening && !m_Listener.IsOpen())
    {
        GLog(lmComm, lsSevere, "TCP transport cannot start again: its listener is closed\n");
        return false;
    }
    // What a previous connection left behind.
    m_Stopping.store(false);
    m_StopReading.store(false);
    m_Failed.store(false);
    m_LostReported.store(false);
    m_Connected.store(false);
    // Still set by the last ReceiveBody; left so, the linger wait in EndConnection would end at
    // once.
    m_ReceiveEnded.Reset();
    m_Sink = sink;
    if (!m_Listening)
    {
        if (!ReadSettings())
        {
            m_Failed.store(true);
            return false;
        }
        if (!m_Socket.Connect(m_Address.c_str(), m_Port, m_ConnectTimeoutMs))
        {
            GLog(lmComm, lsSevere, "Cannot connect to %s port %u\n", m_Address, m_Port);
            m_Failed.store(true);
            return false;
        }
        m_Connected.store(true);
        GLog(lmComm, lsMinor, "Connected to %s port %u\n", m_Address, m_Port);
    }
    // Set before the threads run, so the Stop below gets past its m_Started test and cleans up
    // when one of them does not start.
    m_Started.store(true);
    const auto receive = [this] {
        const uint32_t code = ReceiveBody();
        // Tells a lingering EndConnection that the reader is done, which it is once the peer has
        // ended its stream.
        m_ReceiveEnded.Set();
        return code;
    };
    if (!m_ReceiveThread.Start(receive) || !m_SendThread.Start([this] { return SendBody(); }))
    {
        GLog(lmComm, lsSevere, "Cannot start the communication threads\n");
        // Marked as failed first, so Stop skips the linger: a reader that never started would let
        // the wait run its full 2000 ms.
        m_Failed.store(true);
        Stop();
        return false;
    }
    return true;
}

void CTcpTransport::Stop()
{
    EndConnection(true, true);
}

void CTcpTransport::Abort()
{
    EndConnection(false, true);
}

void CTcpTransport::EndPeer()
{
    // A listening transport keeps its listener open, so the next Start can accept another peer.
    EndConnection(true, !m_Listening);
}

// Takes the connection down in a fixed order: sender, our end of the stream, reader, socket,
// queues. Messages still queued are freed and not written, so a caller who wants them delivered
// calls Flush first.
void CTcpTransport::EndConnection(bool linger, bool closeListener)
{
    // The exchange lets one caller through; a second one returns at once, without waiting for the
    // first to finish.
    if (!m_Started.load() || m_Stopping.exchange(true))
        return;
    // SendBody waits without a timeout and sees m_Stopping only when woken.
    m_OutEvent.Set();
    m_SendThread.Join();
    // Closing with unread bytes resets the connection, and a reset may throw away what the
    // peer has not read yet: end our stream and read until the peer ends its own.
    if (linger && m_Connected.load() && !m_Failed.load())
    {
        m_Socket.ShutdownWrite();
        (void)m_ReceiveEnded.Wait(c_LingerMs);
    }
    // Up to here the reader has gone on handing frames to the sink. The flag and the shutdown now
    // end it, whether or not the peer has finished.
    m_StopReading.store(true);
    m_Socket.Shutdown();
    if (closeListener)
        m_Listener.Shutdown();
    m_ReceiveThread.Join();
    m_Connected.store(false);
    m_Socket.Close();
    if (closeListener)
        m_Listener.Close();
    // The sender uses this list without a lock, so it may be cleared only after the join.
    m_ControlTaken.clear();
    FreeQueued();
    // Comes last, so Start, SetServer and ListenOn refuse until everything is down.
    m_Started.store(false);
}

// Detaches the list under the lock and frees it outside, so other threads are not held up by the
// deletes.
void CTcpTransport::FreeQueued()
{
    TChunkRecord* record = nullptr;
    {
        CCriticalSectionLock lock(m_OutLock);
        record = m_OutHead;
        m_OutHead = m_OutTail = nullptr;
        m_OutCount = 0;
        m_ControlOut.clear();
        // Keeps message numbers in step with control frame tags. With 5 queued and 3 taken, the 2
        // left are dropped and the next message is number 5, just as m_Queued says.
        m_Taken = m_Queued;
        m_Drained.Set();
    }
    while (record)
    {
        TChunkRecord* next = record->m_Next;
        record->m_Next = nullptr;
        CMsg_delete(CMsg::FromRecord(record));
        record = next;
    }
}

// Takes over the message in every case: it is either queued or freed. Before Start it is queued
// and waits for the connection.
bool CTcpTransport::Send(CMsg* msg, uint32_t word)
{
    (void)word;  // every message goes out in order, as soon as the sender gets to it
    if (!msg)
        return false;
    if (m_Stopping.load() || m_Failed.load())
    {
        GLog(lmComm, lsDebug9, "TCP transport dropped a message of type %u: %s\n", msg->GetType(),
             m_Stopping.load() ? "stopped" : "connection lost");
        CMsg_delete(msg);
        return false;
    }
    // The record's own link forms the list, so queuing allocates nothing and a record can be in
    // one list only.
    TChunkRecord* record = msg->GetRecord();
    QV_ASSERT(record && !record->m_Next, lmComm);
    {
        CCriticalSectionLock lock(m_OutLock);
        if (m_OutHead)
            m_OutTail->m_Next = record;
        else
            m_OutHead = record;
        m_OutTail = record;
        ++m_OutCount;
        ++m_Queued;
        // Reset under the lock SendBody holds when it sets the event, so a drained signal cannot
        // outlast the queuing of this message.
        m_Drained.Reset();
    }
    m_OutEvent.Set();
    return true;
}

bool CTcpTransport::SendControl(std::vector<uint8_t> frame)
{
    const uint32_t word = frame.size() >= CFrameCodec::c_LengthBytes
                              ? uint32_t(frame[0]) | (uint32_t(frame[1]) << 8) | (uint32_t(frame[2]) << 16) |
                                    (uint32_t(frame[3]) << 24)
                              : 0;
    // A frame with 2 payload bytes begins 02 00 00 80, read as 0x80000002; without the flag that
    // leaves 2, and 4 + 2 matches its 6 bytes. A frame under four bytes gives word 0 and fails the
    // flag test.
    const uint32_t length = word & ~CControlFrame::c_ControlFlag;
    if (!CControlFrame::IsControlWord(word) || length < CControlFrame::c_MinPayload ||
        length > CControlFrame::c_MaxPayload || frame.size() != CFrameCodec::c_LengthBytes + length)
    {
        GLog(lmComm, lsSevere, "TCP transport refused a control frame of %u bytes: not framed as one\n",
             static_cast<uint32_t>(frame.size()));
        return false;
    }
    if (m_Stopping.load() || m_Failed.load())
    {
        GLog(lmComm, lsDebug9, "TCP transport dropped a control frame: %s\n",
             m_Stopping.load() ? "stopped" : "connection lost");
        return false;
    }
    {
        CCriticalSectionLock lock(m_OutLock);
        // The tag is the number of messages queued so far: the frame goes out after those and
        // before the next one.
        m_ControlOut.push_back({m_Queued, std::move(frame)});
        m_Drained.Reset();
    }
    m_OutEvent.Set();
    return true;
}

bool CTcpTransport::Flush(uint32_t timeoutMs)
{
    if (m_Failed.load())
    {
        // Nothing can be written after a loss, so what is left is freed and not waited for.
        FreeQueued();
        return false;
    }
    if (!m_Started.load())
        return GetBacklog() == 0;
    // m_Drained is also set when messages were thrown away, so m_Failed is looked at once more
    // after the wait.
    return m_Drained.Wait(timeoutMs) == wrSignalled && !m_Failed.load();
}

uint32_t CTcpTransport::GetBacklog() const
{
    CCriticalSectionLock lock(m_OutLock);
    // m_InFlight covers what SendBody has taken but not finished; without it the backlog could
    // read 0 in the middle of a write.
    return m_OutCount + static_cast<uint32_t>(m_ControlOut.size()) + m_InFlight;
}

// Either thread may call this, and only the first call per connection has an effect. m_Failed is
// set before the wake-up, so SendBody gets past its connection test and frees what is queued.
void CTcpTransport::LoseConnection(const char* why)
{
    if (m_LostReported.exchange(true))
        return;
    m_Failed.store(true);
    m_Connected.store(false);
    m_Socket.Shutdown();
    m_OutEvent.Set();
    // While stopping, the end of the stream is expected, so it is neither logged nor reported to
    // the sink.
    if (m_Stopping.load())
        return;
    GLog(lmComm, lsSevere, "TCP connection lost: %s\n", why);
    m_Sink->OnConnectionLost();
}

uint32_t CTcpTransport::ReceiveBody()
{
    if (m_Listening)
    {
        for (;;)
        {
            if (m_StopReading.load())
                return 0;
            const TNetResult accepted = m_Listener.Accept(m_Socket, c_StopCheckMs);
            if (accepted == nrOk)
                break;
            if (accepted != nrTimeout)
            {
                if (!m_StopReading.load())
                    LoseConnection("accepting a peer failed");
                return 1;
            }
        }
        m_Connected.store(true);
        // SendBody may have used up earlier wake-ups while there was no peer, so messages queued
        // then need a new one.
        m_OutEvent.Set();
    }
    // Many frames arrive per read; a frame cut by the buffer's end waits for the next read.
    // The buffer always has room for a read of c_ReceiveBytes after the longest frame's start.
    std::vector<uint8_t> buffer(c_ReceiveBytes + CFrameCodec::c_LengthBytes + CFrameCodec::c_MaxPayload);
    size_t filled = 0;
    uint32_t stalledMs = 0;  // how long a started frame has waited for its rest
    TInboundChain read;      // the messages of one read, handed on together
    while (!m_StopReading.load())
    {
        size_t at = 0;
        while (filled - at >= CFrameCodec::c_LengthBytes)
        {
            const uint8_t* frame = buffer.data() + at;
            const uint32_t word = uint32_t(frame[0]) | (uint32_t(frame[1]) << 8) | (uint32_t(frame[2]) << 16) |
                                  (uint32_t(frame[3]) << 24);
            if (CControlFrame::IsControlWord(word))
            {
                const uint32_t size = word & ~CControlFrame::c_ControlFlag;
                if (size < CControlFrame::c_MinPayload || size > CControlFrame::c_MaxPayload)
                {
                    LogRecoverable(lmComm, "Control frame length %u outside %u to %u; closing the connection\n", size,
                                   CControlFrame::c_MinPayload, CControlFrame::c_MaxPayload);
                    // The messages framed before the bad length are handed on before the loss is
                    // reported.
                    m_Sink->OnReadDone(read);
                    LoseConnection("frame length cannot be trusted");
                    return 1;
                }
                // The loop condition guarantees at least the four length bytes, so this
                // subtraction cannot wrap.
                if (filled - at - CFrameCodec::c_LengthBytes < size)
                    break;
                // The messages before it are handed on first, so the order holds.
                m_Sink->OnReadDone(read);
                m_Sink->OnControlFrame(frame + CFrameCodec::c_LengthBytes, size);
                at += CFrameCodec::c_LengthBytes + size;
                continue;
            }
            const uint32_t length = word;
            if (length > CFrameCodec::c_MaxPayload)
            {
                // Nothing after an untrustworthy length can be framed again: give up the stream.
                LogRecoverable(lmComm, "Frame length %u above %u; closing the connection\n", length,
                               CFrameCodec::c_MaxPayload);
                m_Sink->OnReadDone(read);
                LoseConnection("frame length cannot be trusted");
                return 1;
            }
            if (filled - at - CFrameCodec::c_LengthBytes < length)
                break;
            // Too short, unknown or misfitting frames are dropped there; the stream stays framed.
            m_Sink->OnFrameOfRead(frame + CFrameCodec::c_LengthBytes, length, read);
            at += CFrameCodec::c_LengthBytes + length;
        }
        m_Sink->OnReadDone(read);
        if (at > 0)
        {
            // Moves the cut frame to the front. It is at most 65575 bytes, one short of the
            // longest frame, which leaves 262145 of the buffer's 327720 bytes free.
            std::memmove(buffer.data(), buffer.data() + at, filled - at);
            filled -= at;
            stalledMs = 0;
        }
        // While the inbound queue is full the socket is not read: TCP holds the peer back.
        if (!m_Sink->WaitForRoom(c_StopCheckMs))
            continue;
        // No wait before the read: with data waiting it reads at once, else it waits at most
        // c_StopCheckMs, so the stop flag is looked at.
        size_t received = 0;
        const TNetResult result =
            m_Socket.ReceiveSome(buffer.data() + filled, buffer.size() - filled, received, c_StopCheckMs);
        if (result == nrTimeout)
        {
            // Adds up the 100 ms waits in which nothing came; with a limit of 10000 the hundredth
            // ends the connection. With no frame started nothing is counted, so an idle connection
            // stays open, and waits for room in the queue do not count either.
            if (filled > 0 && (stalledMs += c_StopCheckMs) >= m_IoTimeoutMs)
            {
                LogRecoverable(lmComm, "Truncated frame: no more bytes came for a frame after %u bytes\n",
                               static_cast<uint32_t>(filled));
                LoseConnection("truncated frame");
                return 1;
            }
            continue;
        }
        if (result != nrOk)
        {
            if (filled > 0)
            {
                LogRecoverable(lmComm, "Truncated frame: the stream ended inside a frame after %u bytes\n",
                               static_cast<uint32_t>(filled));
                LoseConnection("truncated frame");
            }
            else
                LoseConnection(result == nrClosed ? "closed by the peer" : "reading failed");
            return 1;
        }
        filled += received;
    }
    return 0;
}

// Appends the control frames due before message number `before`. With messages 0 and 1 queued,
// then a control frame, then message 2, the tag is 2: calls with 0 and 1 leave the frame, and the
// call with 2 puts it ahead of message 2.
void CTcpTransport::TakeControlFrames(uint64_t before, std::vector<uint8_t>& buffer)
{
    size_t used = 0;
    while (used < m_ControlTaken.size() && m_ControlTaken[used].m_Before <= before)
    {
        const std::vector<uint8_t>& bytes = m_ControlTaken[used].m_Bytes;
        buffer.insert(buffer.end(), bytes.begin(), bytes.end());
        ++used;
    }
    m_ControlTaken.erase(m_ControlTaken.begin(), m_ControlTaken.begin() + static_cast<std::ptrdiff_t>(used));
}

uint32_t CTcpTransport::SendBody()
{
    std::vector<uint8_t> buffer;
    // A batch is written once it reaches 262144 bytes, so a message can start at 262143 and add
    // 65576 more, which still fits the reserve.
    buffer.reserve(c_BatchBytes + CFrameCodec::c_LengthBytes + CFrameCodec::c_MaxPayload);
    while (!m_Stopping.load())
    {
        m_OutEvent.Wait(c_InfiniteWait);
        if (m_Stopping.load())
            break;
        if (!m_Connected.load() && !m_Failed.load())
            continue;  // a listener still waiting for its peer
        TChunkRecord* record = nullptr;
        uint64_t number = 0;  // of the first message taken
        {
            CCriticalSectionLock lock(m_OutLock);
            // Takes the whole list at once, so one wake-up serves many Sends and the lock is not
            // held while encoding or writing.
            record = m_OutHead;
            number = m_Taken;
            m_Taken += m_OutCount;
            m_InFlight = m_OutCount + static_cast<uint32_t>(m_ControlOut.size());
            m_OutHead = m_OutTail = nullptr;
            m_OutCount = 0;
            for (TControlOut& control : m_ControlOut)
                m_ControlTaken.push_back(std::move(control));
            m_ControlOut.clear();
        }
        // After a loss the round still runs, only to free the messages.
        bool writing = !m_Failed.load();
        const auto write = [&] {
            // One failed write ends writing for the rest of the round; the buffer is emptied
            // either way.
            if (writing && !buffer.empty() && m_Socket.SendAll(buffer.data(), buffer.size(), m_IoTimeoutMs) != nrOk)
            {
                LoseConnection("writing failed");
                writing = false;
            }
            buffer.clear();
        };
        for (;;)
        {
            // Reached once more after the last message, so control frames queued behind it go out
            // too.
            if (writing)
                TakeControlFrames(number, buffer);
            if (!record)
                break;
            TChunkRecord* next = record->m_Next;
            record->m_Next = nullptr;
            CMsg* msg = CMsg::FromRecord(record);
            if (writing && !CFrameCodec::Encode(*msg, buffer))
                GLog(lmComm, lsSevere, "TCP transport dropped a message of type %u: data length %u beyond its chunk\n",
                     msg->GetType(), msg->GetDataLen());
            CMsg_delete(msg);
            record = next;
            // A message Encode refused is counted as well, because the tags count queued messages,
            // not written ones.
            ++number;
            if (buffer.size() >= c_BatchBytes)
                write();
        }
        write();
        m_ControlTaken.clear();
        CCriticalSectionLock lock(m_OutLock);
        m_InFlight = 0;
        // More may have been queued during the write. Then m_Drained stays unset, and the wake-up
        // from that Send brings another round.
        if (m_OutCount == 0 && m_ControlOut.empty())
            m_Drained.Set();
    }
    return 0;
}
