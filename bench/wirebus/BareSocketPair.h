#pragma once
// The bare socket pair that the receive path is measured against: frames built into a 64 KiB
// buffer, a writer thread sending it over and over on a TCP connection on 127.0.0.1, and a
// reader that parses every frame and checks every byte. Shared by the wirebus benchmark and
// the end-to-end benchmark, so both compare with the same baseline.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>
#include "platform/net/CTcpSocket.h"

namespace qvbench
{
constexpr uint16_t c_Id = 20;
constexpr size_t c_BufferBytes = 64 * 1024;
constexpr uint32_t c_HeaderOnWire = 37;
constexpr uint32_t c_IoMs = 10000;

uint8_t BodyByte(uint32_t frame, uint32_t at)
{
    return static_cast<uint8_t>(frame * 7 + at);
}

// As many frames of `frameBytes` as fit into 64 KiB, numbered from 0 in their seq field.
struct TFrames
{
    explicit TFrames(uint32_t frameBytes) : m_FrameBytes(frameBytes), m_BodyBytes(frameBytes - 4 - c_HeaderOnWire)
    {
        m_Count = static_cast<uint32_t>(c_BufferBytes / frameBytes);
        m_Bytes.assign(size_t(m_Count) * frameBytes, 0);
        for (uint32_t f = 0; f < m_Count; ++f)
        {
            uint8_t* p = m_Bytes.data() + size_t(f) * frameBytes;
            Put(p, 0, frameBytes - 4, 4);
            Put(p, 4 + 13, c_Id, 2);         // type word
            Put(p, 4 + 15, m_BodyBytes, 2);  // data length
            Put(p, 4 + 17, f, 4);            // seq
            Put(p, 4 + 29, 0x2000 + f, 4);   // target element
            for (uint32_t i = 0; i < m_BodyBytes; ++i)
                p[4 + c_HeaderOnWire + i] = BodyByte(f, i);
        }
    }
    static void Put(uint8_t* p, size_t at, uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            p[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    // Against the frame's own bytes, as the bare reader checks its frames.
    bool CheckBody(uint32_t frame, const uint8_t* body, uint32_t size) const
    {
        const uint8_t* expected = m_Bytes.data() + size_t(frame) * m_FrameBytes + 4 + c_HeaderOnWire;
        return size == m_BodyBytes && std::memcmp(body, expected, size) == 0;
    }

    uint32_t m_FrameBytes;
    uint32_t m_BodyBytes;
    uint32_t m_Count = 0;
    std::vector<uint8_t> m_Bytes;
};

// A connected pair of sockets on 127.0.0.1 and a writer thread that sends the frames'
// buffer whenever it is asked for more.
struct TWriter
{
    bool Open(CTcpSocket& listener, CTcpSocket& peer)
    {
        std::atomic<bool> connected{false};
        std::thread connect([&] { connected = m_Socket.Connect("127.0.0.1", listener.GetLocalPort(), 5000); });
        const bool accepted = listener.Accept(peer, 5000) == nrOk;
        connect.join();
        return accepted && connected;
    }
    void Start(const TFrames& frames)
    {
        m_Thread = std::thread([this, &frames] {
            for (;;)
            {
                const int64_t buffers = m_Requested.exchange(0);
                if (buffers < 0)
                    return;
                for (int64_t i = 0; i < buffers; ++i)
                    if (m_Socket.SendAll(frames.m_Bytes.data(), frames.m_Bytes.size(), c_IoMs) != nrOk)
                        return;
                if (buffers == 0)
                    m_Requested.wait(0);
            }
        });
    }
    void Request(int64_t buffers)
    {
        m_Requested.fetch_add(buffers);
        m_Requested.notify_one();
    }
    void Finish()
    {
        m_Requested.store(-1);
        m_Requested.notify_one();
        if (m_Thread.joinable())
            m_Thread.join();
        m_Socket.Shutdown();
        m_Socket.Close();
    }

    CTcpSocket m_Socket;
    std::thread m_Thread;
    std::atomic<int64_t> m_Requested{0};
};

// Reads `frames` frames, checking each against the buffer's; `next` and `filled` carry the
// position from one call to the next. False when reading failed; `good` turns false on a
// changed byte.
inline bool ReadFramesChecked(CTcpSocket& reader, const TFrames& frames, uint64_t count, std::vector<uint8_t>& buffer,
                              size_t& filled, uint32_t& next, bool& good)
{
    while (count > 0)
    {
        size_t got = 0;
        if (reader.ReceiveSome(buffer.data() + filled, buffer.size() - filled, got, c_IoMs) != nrOk)
            return false;
        filled += got;
        size_t at = 0;
        while (filled - at >= 4)
        {
            const uint8_t* frame = buffer.data() + at;
            const uint32_t length = uint32_t(frame[0]) | (uint32_t(frame[1]) << 8) | (uint32_t(frame[2]) << 16) |
                                    (uint32_t(frame[3]) << 24);
            if (filled - at - 4 < length)
                break;
            const uint8_t* expected = frames.m_Bytes.data() + size_t(next) * frames.m_FrameBytes;
            good &= std::memcmp(frame, expected, frames.m_FrameBytes) == 0;
            next = next + 1 == frames.m_Count ? 0 : next + 1;
            at += 4 + length;
            --count;
        }
        std::copy(buffer.begin() + at, buffer.begin() + filled, buffer.begin());
        filled -= at;
    }
    return true;
}

// A bare socket pair in one go: frames per second over `buffers` buffers, or 0 on failure.
inline double BareSocketPairRate(uint32_t frameBytes, uint32_t buffers)
{
    const TFrames frames(frameBytes);
    CTcpSocket listener, reader;
    TWriter writer;
    if (!listener.Listen("127.0.0.1", 0) || !writer.Open(listener, reader))
        return 0;
    writer.Start(frames);
    std::vector<uint8_t> buffer(256 * 1024 + frames.m_FrameBytes);
    size_t filled = 0;
    uint32_t next = 0;
    bool good = true;
    const auto start = std::chrono::steady_clock::now();
    writer.Request(buffers);
    const bool read = ReadFramesChecked(reader, frames, uint64_t(buffers) * frames.m_Count, buffer, filled, next, good);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    writer.Finish();
    return read && good ? double(buffers) * frames.m_Count / seconds : 0;
}
}  // namespace qvbench
