/*
 * Carries messages within one process, with no socket involved. Send frames a message with
 * CFrameCodec, keeps the result as a header image when capturing, hands the payload to the sink
 * when reflecting, and then frees the message. The Inject calls go the other way: they build or
 * take payloads and give them to the sink, which Start must have set first. The captured list and
 * the frame buffer share one lock, while the sink pointer and the switches are atomics.
 */
#include "wirebus/transport/CLoopbackTransport.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CInboundQueue.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CFrameCodec.h"

namespace
{
// Reads 2, 4 or, for another width, 8 bytes at an offset counted from header byte 0. An image the
// reader cannot seek into gives 0.
uint64_t ReadAt(const std::vector<uint8_t>& image, size_t at, size_t width)
{
    CByteReader reader(image.data(), image.size());
    uint64_t value = 0;
    if (!reader.Seek(at))
        return 0;
    if (width == 2)
    {
        uint16_t v = 0;
        reader.ReadU16(v);
        value = v;
    }
    else if (width == 4)
    {
        uint32_t v = 0;
        reader.ReadU32(v);
        value = v;
    }
    else
        reader.ReadU64(value);
    return value;
}
}  // namespace

uint16_t TCapturedMsg::GetType() const
{
    return static_cast<uint16_t>(ReadAt(m_Image, CMsg::c_OffTypeWord, 2) & CMsg::c_TypeMask);
}

uint32_t TCapturedMsg::GetSerial() const
{
    return static_cast<uint32_t>(ReadAt(m_Image, CMsg::c_OffSerial, 4));
}

uint16_t TCapturedMsg::GetDataLen() const
{
    return static_cast<uint16_t>(ReadAt(m_Image, CMsg::c_OffDataLen, 2));
}

uint64_t TCapturedMsg::GetElementID() const
{
    return ReadAt(m_Image, CMsg::c_OffElementID, 8);
}

std::vector<uint8_t> TCapturedMsg::GetBody() const
{
    // An image of 46 bytes gives the 5 body bytes after the 41 of the header; one of 41 or fewer
    // gives none.
    if (m_Image.size() <= CMsg::c_HeaderSize)
        return {};
    return std::vector<uint8_t>(m_Image.begin() + CMsg::c_HeaderSize, m_Image.end());
}

bool CLoopbackTransport::Start(CTransportSink* sink)
{
    if (!sink)
        return false;
    m_Sink.store(sink);
    return true;
}

void CLoopbackTransport::Stop()
{
    m_Sink.store(nullptr);
}

bool CLoopbackTransport::Send(CMsg* msg, uint32_t word)
{
    if (!msg)
        return false;
    // Counted before framing, so a message that Encode refuses counts too.
    m_Sent.fetch_add(1, std::memory_order_relaxed);
    const bool capture = m_Capture.load();
    const bool reflect = m_Reflect.load();
    if (capture || reflect)
    {
        CCriticalSectionLock lock(m_Lock);
        m_Frame.clear();
        const bool encoded = CFrameCodec::Encode(*msg, m_Frame);
        if (encoded && capture)
        {
            TCapturedMsg captured;
            captured.m_Word = word;
            // The frame starts at header byte 4, so four zeros in front make the CMsg offsets fit
            // the image.
            captured.m_Image.assign(CFrameCodec::c_LengthBytes, 0);  // bytes 0-3 of the image
            captured.m_Image.insert(captured.m_Image.end(), m_Frame.begin() + CFrameCodec::c_LengthBytes,
                                    m_Frame.end());
            m_Captured.push_back(std::move(captured));
        }
        // The sink is called under the lock because the payload lies in m_Frame, which the next
        // Send overwrites.
        CTransportSink* sink = m_Sink.load();
        if (encoded && reflect && sink)
            sink->OnFrame(m_Frame.data() + CFrameCodec::c_LengthBytes, m_Frame.size() - CFrameCodec::c_LengthBytes);
    }
    CMsg_delete(msg);
    return true;
}

std::vector<uint8_t> CLoopbackTransport::MakePayload(uint32_t serial, uint64_t source, uint64_t target, uint16_t id,
                                                     const uint8_t* body, size_t size, uint32_t seq)
{
    std::vector<uint8_t> payload(CFrameCodec::c_MinPayload + size, 0);
    CByteWriter writer(payload.data(), payload.size());
    writer.WriteU32(serial);                       // 4-7
    // A size above 65535 wraps here, as 65536 becomes 0, but the payload is then 65573 bytes and
    // Decode answers fvTooLong before it compares lengths.
    writer.WriteU16(static_cast<uint16_t>(size));  // 8-9
    writer.WriteZeros(7);                          // 10-16
    writer.WriteU16(id);                           // 17-18
    writer.WriteU16(static_cast<uint16_t>(size));  // 19-20
    writer.WriteU32(seq);                          // 21-24
    writer.WriteU64(source);                       // 25-32
    writer.WriteU64(target);                       // 33-40
    if (size > 0)
        writer.WriteBytes(body, size);
    return payload;
}

bool CLoopbackTransport::Inject(uint32_t serial, uint64_t source, uint64_t target, uint16_t id, const uint8_t* body,
                                size_t size, uint32_t seq)
{
    const std::vector<uint8_t> payload = MakePayload(serial, source, target, id, body, size, seq);
    return InjectPayload(payload.data(), payload.size());
}

bool CLoopbackTransport::InjectPayload(const uint8_t* payload, size_t size)
{
    CTransportSink* sink = m_Sink.load();
    if (!sink)
        return false;
    return sink->OnFrame(payload, size);
}

bool CLoopbackTransport::InjectRead(const std::vector<std::vector<uint8_t>>& payloads)
{
    CTransportSink* sink = m_Sink.load();
    if (!sink)
        return false;
    TInboundChain read;
    bool accepted = true;
    // Uses &= and not &&, so the payloads after a dropped one are still handed on.
    for (const std::vector<uint8_t>& payload : payloads)
        accepted &= sink->OnFrameOfRead(payload.data(), payload.size(), read);
    sink->OnReadDone(read);
    return accepted;
}

void CLoopbackTransport::LoseConnection()
{
    CTransportSink* sink = m_Sink.load();
    // The sink is tested first, so a call before Start does not use up the single report.
    if (sink && !m_Lost.exchange(true))
        sink->OnConnectionLost();
}

std::vector<TCapturedMsg> CLoopbackTransport::Captured() const
{
    CCriticalSectionLock lock(m_Lock);
    return m_Captured;
}

void CLoopbackTransport::ClearCaptured()
{
    CCriticalSectionLock lock(m_Lock);
    m_Captured.clear();
}
