// Two communication objects in one process talk over loopback TCP: a listening "server"
// and a client that connects to it. Prints one line per message sent and received and
// exits 0 when everything arrived, including the server's disconnection message once the
// client hangs up.
#include <cstdio>
#include <memory>
#include <string>
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CTcpTransport.h"

namespace
{
constexpr uint16_t c_PingId = 200;  // fixed 8-byte body
constexpr uint16_t c_TextId = 201;  // variable, up to 32 bytes
constexpr uint32_t c_WaitMs = 5000;

// Called for the server and the client alike, so that both tables give the two ids the same sizes,
// flag and handler type.
void Register(CMsgRegistry& registry)
{
    (void)registry.RegisterMsg(c_PingId, 8, 1, 1, false, false, 2, 0, 0, "SmokePing");
    (void)registry.RegisterMsg(c_TextId, 32, 1, 1, false, true, 2, 0, 0, "SmokeText");
}

std::string Hex(const uint8_t* data, size_t size)
{
    std::string text;
    // Room for a space, two hex digits and the terminating null.
    char byte[4];
    for (size_t i = 0; i < size; ++i)
    {
        // The first byte goes without the leading space: 01 and AB print as "01 ab".
        snprintf(byte, sizeof(byte), i ? " %02x" : "%02x", data[i]);
        text += byte;
    }
    return text;
}

void Print(const char* what, const CMsg& msg)
{
    printf("%s id %u (%s) serial %u target %llx body [%s]\n", what, msg.GetType(), msg.GetName(), msg.GetSerial(),
           static_cast<unsigned long long>(msg.GetElementID()), Hex(msg.GetData(), msg.GetDataLen()).c_str());
}

// Puts the value into the first four body bytes, low byte first, whatever the machine's own order:
// 0xBEEF becomes ef be 00 00. Gives null when no message can be allocated, which main checks
// before sending.
CMsg* MakePing(uint64_t target, uint32_t value)
{
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 8, c_PingId, 1);
    if (!msg)
        return nullptr;
    msg->SetElementID(target);
    for (int i = 0; i < 4; ++i)
        msg->GetData()[i] = static_cast<uint8_t>(value >> (8 * i));
    return msg;
}

// Allocates the full 32 bytes and then sets the length really used, so "hello server" travels with
// a body of 12. Longer text is cut at 32, the largest size registered for this id.
CMsg* MakeText(uint64_t target, const char* text)
{
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + 32, c_TextId, 1);
    if (!msg)
        return nullptr;
    msg->SetElementID(target);
    const std::string body(text);
    const uint16_t length = static_cast<uint16_t>(body.size() < 32 ? body.size() : 32);
    for (uint16_t i = 0; i < length; ++i)
        msg->GetData()[i] = static_cast<uint8_t>(body[i]);
    msg->SetDataLen(length);
    return msg;
}

// Pops, prints and deletes messages until the expected number is reached, and returns how many
// came. The caller compares that number with what it wanted, since a timeout ends the loop early.
int Receive(CComm& comm, const char* what, int expected)
{
    int received = 0;
    while (received < expected)
    {
        CMsg* msg = comm.GetInboundQueue().Pop();
        if (!msg)
        {
            // The queue is looked at first and the event waited on just when it is empty; a signal
            // leads back to Pop. The timeout applies to each wait, not to the whole call.
            if (comm.GetInboundQueue().GetEvent().Wait(c_WaitMs) != wrSignalled)
                break;
            continue;
        }
        Print(what, *msg);
        CMsg_delete(msg);
        ++received;
    }
    return received;
}
}  // namespace

int main()
{
    std::unique_ptr<CComm> server = std::make_unique<CComm>(nullptr);
    Register(server->GetRegistry());
    auto listener = std::make_unique<CTcpTransport>();
    // Port 0 lets the system choose a free port, which the client is told below.
    if (!listener->ListenOn("127.0.0.1", 0))
        return 1;
    // Read before the listener is moved into the server, after which this pointer is empty.
    const uint16_t port = listener->GetListenPort();
    if (!server->SetTransport(std::move(listener)) || !server->Start())
        return 1;
    printf("server listening on 127.0.0.1 port %u\n", port);

    CComm* clientRaw = nullptr;
    if (!CommCreate(nullptr, &clientRaw))
        return 1;
    // Takes ownership of the raw pointer at once, so the early returns below release the client
    // too.
    std::unique_ptr<CComm> client(clientRaw);
    Register(client->GetRegistry());
    auto connection = std::make_unique<CTcpTransport>();
    if (!connection->SetServer("127.0.0.1", port) || !client->SetTransport(std::move(connection)) ||
        !client->Start())
        return 1;

    struct TOutgoing
    {
        bool m_FromClient;
        CMsg* m_Msg;
    };
    TOutgoing outgoing[] = {
        {true, MakePing(0x100000001ull, 1)},
        {true, MakeText(0x100000002ull, "hello server")},
        {true, MakePing(0x100000003ull, 3)},
        {false, MakePing(0x200000001ull, 0xBEEF)},
        {false, MakeText(0x200000002ull, "hello client")},
    };
    // These counters serve twice: they number the serials, 1000 to 1002 from the client and 2000
    // to 2001 from the server, and they end as the counts to wait for, 3 and 2.
    int toServer = 0;
    int toClient = 0;
    for (TOutgoing& entry : outgoing)
    {
        if (!entry.m_Msg)
            return 1;
        CComm& via = entry.m_FromClient ? *client : *server;
        // Send would stamp a serial of its own, but it takes the message: give one to print.
        entry.m_Msg->SetSerial(entry.m_FromClient ? 1000u + toServer : 2000u + toClient);
        // Printed before Send, because the message belongs to the communication object afterwards.
        Print(entry.m_FromClient ? "client sent    " : "server sent    ", *entry.m_Msg);
        if (!via.Send(entry.m_Msg, 1))
            return 1;
        (entry.m_FromClient ? toServer : toClient) += 1;
    }
    const int atServer = Receive(*server, "server received", toServer);
    const int atClient = Receive(*client, "client received", toClient);
    // Flushing comes before Stop to let queued messages leave. A timeout is printed but does not
    // change the exit code.
    if (!client->FlushOutbound())
        printf("client flush timed out\n");
    client->Stop();
    // The server's side of the connection ends now: it queues the disconnection message.
    const int disconnection = Receive(*server, "server received", 1);
    client.reset();
    server.reset();
    const bool complete = atServer == toServer && atClient == toClient && disconnection == 1;
    printf("%s: server got %d of %d, client got %d of %d, disconnection %s\n", complete ? "complete" : "INCOMPLETE",
           atServer, toServer, atClient, toClient, disconnection == 1 ? "seen" : "missing");
    return complete ? 0 : 1;
}
