// Frames per second from a TCP socket into the hands of a consumer thread. The baseline is a
// bare socket pair: a writer thread sends a 64 KiB buffer of frames over and over, the
// reader parses them and checks every byte. The transport's variant receives the very same
// bytes through CTcpTransport into the inbound queue, and a consumer takes them off the
// queue as the distributor does, checks every byte and frees them. Frames of 53, 101 and
// 341 bytes (a 4-byte length, the 37 header bytes, a body of 12, 60 or 300 bytes). The
// transport's "ratio" is its frame rate over the bare pair's, measured in the same case just
// before and after it (the better of the two), so a loaded machine moves both alike.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <memory>
#include "bench/wirebus/BareSocketPair.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CTcpTransport.h"

namespace
{
using namespace qvbench;
constexpr uint32_t c_BuffersPerIteration = 32;

void BM_BareSocketPair(benchmark::State& state)
{
    const TFrames frames(static_cast<uint32_t>(state.range(0)));
    CTcpSocket listener, reader;
    TWriter writer;
    if (!listener.Listen("127.0.0.1", 0) || !writer.Open(listener, reader))
        return state.SkipWithError("no socket pair");
    writer.Start(frames);
    std::vector<uint8_t> buffer(256 * 1024 + frames.m_FrameBytes);
    size_t filled = 0;
    uint32_t next = 0;  // the frame expected next, within the buffer
    bool good = true;
    for (auto _ : state)
    {
        writer.Request(c_BuffersPerIteration);
        if (!ReadFramesChecked(reader, frames, uint64_t(c_BuffersPerIteration) * frames.m_Count, buffer, filled, next,
                               good))
            return state.SkipWithError("reading failed");
    }
    writer.Finish();
    if (!good)
        state.SkipWithError("a byte arrived changed");
    state.SetItemsProcessed(state.iterations() * c_BuffersPerIteration * frames.m_Count);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * c_BuffersPerIteration * frames.m_Count,
                                                    benchmark::Counter::kIsRate);
}

// The same frames through the transport's reader, its validation and the inbound queue.
void BM_TransportReceive(benchmark::State& state)
{
    const TFrames frames(static_cast<uint32_t>(state.range(0)));
    CComm* raw = nullptr;
    if (!CommCreate(nullptr, &raw))
        return state.SkipWithError("no comm");
    std::unique_ptr<CComm> comm(raw);
    (void)comm->GetRegistry().RegisterMsg(c_Id, 512, 0, 0, false, true, 2, 0, 0, "Update Instance");
    auto transport = std::make_unique<CTcpTransport>();
    CTcpTransport* tcp = transport.get();
    if (!tcp->ListenOn("127.0.0.1", 0))
        return state.SkipWithError("no listener");
    const uint16_t port = tcp->GetListenPort();
    if (!comm->SetTransport(std::move(transport)) || !comm->Start())
        return state.SkipWithError("no start");
    TWriter writer;
    if (!writer.m_Socket.Connect("127.0.0.1", port, 5000))
        return state.SkipWithError("no connection");
    writer.Start(frames);
    CInboundQueue& inbound = comm->GetInboundQueue();
    const double bareBefore = BareSocketPairRate(frames.m_FrameBytes, 256);
    const auto start = std::chrono::steady_clock::now();
    uint32_t next = 0;
    bool good = true;
    const auto consume = [&](CMsg* msg) {
        good &= msg->GetSeq() == next && frames.CheckBody(next, msg->GetData(), msg->GetDataLen());
        next = next + 1 == frames.m_Count ? 0 : next + 1;
        CMsg_delete(msg);
    };
    for (auto _ : state)
    {
        writer.Request(c_BuffersPerIteration);
        uint64_t left = uint64_t(c_BuffersPerIteration) * frames.m_Count;
        while (left > 0)
        {
            if (inbound.GetEvent().Wait(c_IoMs) != wrSignalled)
                return state.SkipWithError("frames lost");
            TInboundChain taken = inbound.TakeAll();
            while (CMsg* msg = taken.PopFront())
            {
                consume(msg);
                inbound.NoteDispatched();
                --left;
            }
        }
    }
    const auto end = std::chrono::steady_clock::now();
    writer.Finish();
    comm->Stop();
    if (!good)
        state.SkipWithError("a byte arrived changed");
    const double received = double(state.iterations()) * c_BuffersPerIteration * frames.m_Count;
    state.SetItemsProcessed(int64_t(received));
    state.counters["frames/s"] = benchmark::Counter(received, benchmark::Counter::kIsRate);
    const double seconds = std::chrono::duration<double>(end - start).count();
    const double bare = std::max(bareBefore, BareSocketPairRate(frames.m_FrameBytes, 256));
    state.counters["ratio"] = seconds > 0 && bare > 0 ? received / seconds / bare : 0;
}
}  // namespace

BENCHMARK(BM_BareSocketPair)->Arg(53)->Arg(101)->Arg(341)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransportReceive)->Arg(53)->Arg(101)->Arg(341)->UseRealTime()->Unit(benchmark::kMillisecond);
