// Messages per second through the whole path: CMsg_new, send, frame, receive validation,
// inbound queue, CMsg_delete; over the in-process loopback and over TCP on 127.0.0.1.
#include <benchmark/benchmark.h>
#include <memory>
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CLoopbackTransport.h"
#include "wirebus/transport/CTcpTransport.h"

namespace
{
constexpr uint16_t c_Id = 20;

// Both ends of a connection need the same registration, so it is called on a CComm before its
// Start.
void Register(CMsgRegistry& registry)
{
    (void)registry.RegisterMsg(c_Id, 1024, 1, 1, false, true, 2, 0, 0, "Update Instance");
}

// Tries the queue before waiting, so a message already there is taken at once, and tries again
// after a signal, which alone does not prove that a message is left. Null means the wait ended
// without a signal. The caller deletes the message.
CMsg* WaitPop(CComm& comm)
{
    for (;;)
    {
        if (CMsg* msg = comm.GetInboundQueue().Pop())
            return msg;
        if (comm.GetInboundQueue().GetEvent().Wait(5000) != wrSignalled)
            return nullptr;
    }
}

void BM_LoopbackRoundTrip(benchmark::State& state)
{
    const uint16_t body = static_cast<uint16_t>(state.range(0));
    CComm* raw = nullptr;
    if (!CommCreate(nullptr, &raw))
        return state.SkipWithError("no comm");
    // Takes ownership only after CommCreate succeeded; from here on an early return frees the
    // object.
    std::unique_ptr<CComm> comm(raw);
    Register(comm->GetRegistry());
    auto loopback = std::make_unique<CLoopbackTransport>();
    loopback->SetCapture(false);
    loopback->SetReflect(true);
    if (!comm->SetTransport(std::move(loopback)) || !comm->Start())
        return state.SkipWithError("no start");
    for (auto _ : state)
    {
        // Room for 1024 body bytes in all cases, so the cases differ only in the data length set
        // below.
        CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 1024, c_Id, 1);
        msg->SetElementID(0x100000002ull);
        msg->SetDataLen(body);
        CMsg_Send(msg, 0);
        // Popped without waiting: the benchmark relies on the reflected message being queued by
        // the time CMsg_Send returns.
        CMsg* back = comm->GetInboundQueue().Pop();
        benchmark::DoNotOptimize(back);
        CMsg_delete(back);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopbackRoundTrip)->Arg(12)->Arg(113)->Arg(1024);

// Client sends a batch, the listening side receives every message of it.
void BM_TcpLoopback(benchmark::State& state)
{
    const int batch = static_cast<int>(state.range(0));
    // CMsg_Send names no CComm. This end is constructed directly and only receives; the sending
    // end comes from CommCreate.
    auto server = std::make_unique<CComm>(nullptr);
    Register(server->GetRegistry());
    auto listener = std::make_unique<CTcpTransport>();
    if (!listener->ListenOn("127.0.0.1", 0))
        return state.SkipWithError("no listen");
    // Port 0 let the system choose, so the real port is read here, before the listener is moved
    // into the server.
    const uint16_t port = listener->GetListenPort();
    if (!server->SetTransport(std::move(listener)) || !server->Start())
        return state.SkipWithError("no server");
    CComm* raw = nullptr;
    if (!CommCreate(nullptr, &raw))
        return state.SkipWithError("no comm");
    std::unique_ptr<CComm> client(raw);
    Register(client->GetRegistry());
    auto connection = std::make_unique<CTcpTransport>();
    if (!connection->SetServer("127.0.0.1", port) || !client->SetTransport(std::move(connection)) || !client->Start())
        return state.SkipWithError("no client");
    for (auto _ : state)
    {
        for (int i = 0; i < batch; ++i)
        {
            CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 1024, c_Id, 1);
            msg->SetDataLen(113);
            CMsg_Send(msg, 0);
        }
        // Takes exactly as many messages as were sent, so none is left over for the next
        // iteration.
        for (int i = 0; i < batch; ++i)
        {
            CMsg* msg = WaitPop(*server);
            if (!msg)
                return state.SkipWithError("lost messages");
            CMsg_delete(msg);
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
    // The sending side goes first, while the server it is connected to still exists.
    client->Stop();
    client.reset();
    server.reset();
}
// Real time, because much of the work is done on other threads while this one waits, which its CPU
// time would not show.
BENCHMARK(BM_TcpLoopback)->Arg(1)->Arg(64)->Arg(1024)->UseRealTime();
}  // namespace
BENCHMARK_MAIN();
