#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "bedrock/core/CBaseGlobal.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/distributor/CDistributor.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/messages/fuzz/TSessionFuzzInput.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/clock/CClock.h"
#include "wirebus/CComm.h"
#include "wirebus/CInboundQueue.h"
#include "wirebus/CMsgRegistry.h"
#include "wirebus/transport/CLoopbackTransport.h"

// Every line is formatted (so the formatter sees every argument); "Recoverable error."
// lines are counted and the last lines kept, for tests, and the element chunks the tear-down
// found still in use go to `m_ChunksLeft`, which outlives the logger. QV_FUZZ_LOG=1 echoes
// the lines to stderr.
class CSessionLogger final : public CLogger
{
public:
    void SetLogFileName(const char*) override {}
    void WriteLine(int, int, const char* text) override
    {
        if (std::strncmp(text, "Recoverable error.", 18) == 0)
            ++m_Recoverable;
        static constexpr char c_Left[] = " element chunks still in use at tear-down";
        if (m_ChunksLeft && std::strstr(text, c_Left))
            *m_ChunksLeft += static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
        if (m_Echo)
            std::fputs(text, stderr);
        if (m_Keep)
            m_Lines.emplace_back(text);
    }
    void WriteRecord(int, int, uint32_t, uint32_t, const uint64_t*) override {}
    bool Start() override { return true; }
    bool Poll() override { return true; }
    void Flush(int, int) override {}
    int GetThreshold(int) const override { return lsDebug; }

    uint32_t m_Recoverable = 0;
    bool m_Echo = false;
    bool m_Keep = false;
    uint32_t* m_ChunksLeft = nullptr;
    std::vector<std::string> m_Lines;
};

// The host's relays of the core object: the connection stages go on to the engine's globals
// object and to the library started beside it, and the AI machine table is that library's,
// as the host's core object passes them.
class CSessionCoreGlobals final : public CCoreGlobals
{
public:
    void OnConnectionStage4(CPlayerElement* player, int count) override
    {
        for (CBaseGlobal* globals : Globals())
            globals->OnConnectionStage4(player, count);
    }
    void OnConnectionStage5(CPlayerElement* player) override
    {
        for (CBaseGlobal* globals : Globals())
            globals->OnConnectionStage5(player);
    }
    void OnConnectionStage6(CPlayerElement* player) override
    {
        for (CBaseGlobal* globals : Globals())
            globals->OnConnectionStage6(player);
    }
    int GetAIMachineClass(const char* name, bool& found) override
    {
        if (!m_Library)
            return CCoreGlobals::GetAIMachineClass(name, found);
        return m_Library->GetAIMachineIndex(name, found);
    }

    CBaseGlobal* m_Library = nullptr;  // not owned

private:
    std::vector<CBaseGlobal*> Globals() const
    {
        std::vector<CBaseGlobal*> all;
        if (m_EngineGlobals)
            all.push_back(m_EngineGlobals);
        if (m_Library)
            all.push_back(m_Library);
        return all;
    }
};

// One client session against an in-process server: the engine in the client role over the
// loopback transport, logged in as c_PlayerId, through the scripted server's handshake
// (server element, client player, stages 3 to 6, timer resumed at tick 0). Frames and ticks
// then go through the real distributor and timer on the caller's thread, one at a time (no
// distributor thread, no AI threads, a virtual clock), and Stop shuts the engine down and
// deletes it. The working directory must be a run folder beside a DataFiles install.
//
// A library above the engine (the content library) comes in through TLibraries: started
// after the engine and before the transport, as the host does, and shut down and deleted
// after it; the handshake then makes the client player with the given Create Instance body.
class TFuzzSession
{
public:
    static constexpr uint64_t c_PlayerId = 0x6000;
    static constexpr uint64_t c_ServerId = 0x7000;
    static constexpr uint16_t c_TickMsgType = 16;
    static constexpr uint32_t c_TickPeriodMs = 100;

    struct TLibraries
    {
        std::function<void(CCoreGlobals&)> m_BeforeEngine;
        // Returns the library's globals object (null when it did not start).
        std::function<CBaseGlobal*(CCoreGlobals&)> m_Start;
        std::function<void(CCoreGlobals&)> m_Shutdown;  // after the engine's
        std::function<void(CCoreGlobals&)> m_Delete;    // before the engine is deleted
        std::vector<uint8_t> m_ClientPlayerBody;        // empty: an engine player
        // Creations name an element type itself when it is registered (else the type at
        // that index of the registered ones): the content classes are many, and a mutator
        // that builds a contained unit must be able to say which class.
        bool m_RawTypes = false;
    };

    TFuzzSession() { SetPlatformClock(&m_Clock); }
    explicit TFuzzSession(TLibraries libraries) : m_Libraries(std::move(libraries)) { SetPlatformClock(&m_Clock); }
    ~TFuzzSession()
    {
        Stop();
        SetPlatformClock(nullptr);
    }
    TFuzzSession(const TFuzzSession&) = delete;
    TFuzzSession& operator=(const TFuzzSession&) = delete;

    // False when the engine did not start or the login failed.
    bool Start(bool keepLines = false)
    {
        m_Core.m_ProcessRole = prClient;
        if (m_Libraries.m_BeforeEngine)
            m_Libraries.m_BeforeEngine(m_Core);
        m_Engine = CoreGlobalsCreate(&m_Core, nullptr);
        if (!m_Engine)
            return false;
        m_Core.m_EngineGlobals = m_Engine;
        // Set at start-up so the AI level's tick runs; cleared so the timer starts no AI threads.
        m_Core.m_AIActive = false;
        auto logger = std::make_unique<CSessionLogger>();
        logger->m_Echo = std::getenv("QV_FUZZ_LOG") != nullptr;
        logger->m_Keep = keepLines;
        logger->m_ChunksLeft = &m_ChunksLeft;
        m_Logger = logger.get();
        delete m_Core.m_Logger;
        m_Core.m_Logger = logger.release();
        GLogger = m_Core.m_Logger;
        if (m_Libraries.m_Start)
        {
            m_Core.m_Library = m_Libraries.m_Start(m_Core);
            if (!m_Core.m_Library)
                return false;
            m_LibrariesStarted = true;
        }
        auto loopback = std::make_unique<CLoopbackTransport>();
        m_Loopback = loopback.get();
        m_Loopback->SetCapture(false);
        if (!m_Core.GetComm()->SetTransport(std::move(loopback)) || !m_Core.GetComm()->Start())
            return false;
        for (uint16_t id = 0; id <= CMsgRegistry::c_MaxId; ++id)
            if (m_Core.GetComm()->GetRegistry().IsRegistered(id))
                m_Ids.push_back(id);
        if (const EngineElementTypeMngr* types = m_Core.GetEngineElementTypeMngr())
            for (uint32_t type = 0; type < MaxElementType; ++type)
                if (types->IsRegistered(static_cast<uint8_t>(type)))
                    m_Types.push_back(static_cast<uint8_t>(type));
        m_Seen = {WorldElementID.Get64(), c_PlayerId, c_PlayerId + 1, c_ServerId, c_ServerId + 1, 0};
        if (!Login())
            return false;
        // Started and stopped before anything arrives: the services stay resolved, and the
        // messages are then handed on here, one at a time.
        if (!m_Core.GetDistributor()->Start())
            return false;
        m_Core.GetDistributor()->Stop();
        Handshake();
        return true;
    }

    // One message from the server, handed on with whatever it caused.
    void Frame(uint16_t id, uint64_t target, uint32_t serial, const uint8_t* body, size_t size)
    {
        if (!m_Engine || m_Ids.empty())
            return;
        CMsgRegistry& registry = m_Core.GetComm()->GetRegistry();
        id = static_cast<uint16_t>(id % (CMsgRegistry::c_MaxId + 1));
        if (!registry.IsRegistered(id))
            id = m_Ids[id % m_Ids.size()];
        std::vector<uint8_t> bytes(body, body + size);
        const CMsgRegistry::TTypeInfo info = registry.GetTypeInfo(id);
        if (!info.m_VariableSize)
            bytes.resize(info.m_FirstBodySize, 0);
        else if (bytes.size() > registry.GetLargestBodySize(id))
            bytes.resize(registry.GetLargestBodySize(id));
        Learn(id, bytes);
        if (m_Logger && m_Logger->m_Echo)
        {
            std::fprintf(stderr, "== frame %u target %llX serial %u body", id, static_cast<unsigned long long>(target),
                         serial);
            for (uint8_t byte : bytes)
                std::fprintf(stderr, " %02X", byte);
            std::fprintf(stderr, "\n");
        }
        (void)m_Loopback->Inject(serial, 0, target, id, bytes.data(), bytes.size(), ++m_Seq);
        Drain();
    }

    void Frame(uint16_t id, uint64_t target, const std::vector<uint8_t>& body, uint32_t serial = 0)
    {
        Frame(id, target, serial, body.data(), body.size());
    }

    // The server's tick message; the virtual clock moves on by one period.
    void Tick()
    {
        if (!m_Engine)
            return;
        if (m_Logger && m_Logger->m_Echo)
            std::fprintf(stderr, "== tick\n");
        m_Clock.Advance(c_TickPeriodMs);
        const uint8_t body[4] = {};
        (void)m_Loopback->Inject(0, 0, WorldElementID.Get64(), c_TickMsgType, body, sizeof body, ++m_Seq);
        Drain();
    }

    // Plays an input of the session fuzzer.
    void Play(const uint8_t* data, size_t size)
    {
        SessionFuzzInput::Decode(
            data, size, [this] { Tick(); }, [this](const SessionFuzzInput::TFrame& frame) { Frame(frame); },
            [this](const SessionFuzzInput::TCreation& creation) { Create(creation); });
    }

    void Frame(const SessionFuzzInput::TFrame& frame)
    {
        const uint64_t target = frame.m_TargetPick < 0 ? frame.m_Target : Pick(static_cast<uint8_t>(frame.m_TargetPick));
        if (frame.m_BodyIdPick < 0)
        {
            Frame(frame.m_Id, target, frame.m_Serial, frame.m_Body, frame.m_Size);
            return;
        }
        std::vector<uint8_t> body(frame.m_Body, frame.m_Body + frame.m_Size);
        if (body.size() < 8)
            body.resize(8, 0);
        const uint64_t id = Pick(static_cast<uint8_t>(frame.m_BodyIdPick));
        for (int i = 0; i < 8; ++i)
            body[i] = static_cast<uint8_t>(id >> (8 * i));
        Frame(frame.m_Id, target, frame.m_Serial, body.data(), body.size());
    }

    // A Create Instance or Create Prototype at the World root, built from picks.
    void Create(const SessionFuzzInput::TCreation& creation)
    {
        if (m_Types.empty())
            return;
        const bool raw = m_Libraries.m_RawTypes && std::find(m_Types.begin(), m_Types.end(), creation.m_Type) !=
                                                       m_Types.end();
        const uint8_t type = raw ? creation.m_Type : m_Types[creation.m_Type % m_Types.size()];
        const uint64_t id = Pick(creation.m_Id);
        if (creation.m_Prototype)
        {
            Frame(18, WorldElementID.Get64(), PrototypeBody(id, type));
            return;
        }
        // Tails of the usual layers: none, low-level, player, the server element's.
        static constexpr size_t c_Tails[] = {0, 2, 13, 20, 68, 4, 8, 30};
        const size_t tail = creation.m_Tail < SessionFuzzInput::c_RawTail ? c_Tails[creation.m_Tail % 8]
                                                                          : creation.m_Tail - SessionFuzzInput::c_RawTail;
        uint32_t state = 0;
        static constexpr uint32_t c_States[] = {0, 8, 16, 24, 32, 0x02000000, 1};
        if (creation.m_State % 8 == 7)
            state = m_Core.GetEngineElementTypeMngr() ? m_Core.GetEngineElementTypeMngr()->GetDefaultState(type) : 0;
        else
            state = c_States[creation.m_State % 8];
        const uint64_t controller = Pick(creation.m_Controller);
        const uint64_t parent = Pick(creation.m_Parent);
        const uint64_t owner = Pick(creation.m_Owner);
        Frame(19, WorldElementID.Get64(), InstanceBody(id, type, state, controller, parent, owner, tail, creation.m_Flags));
    }

    // The host's end of a session: timer stopped, engine shut down and deleted.
    void Stop()
    {
        if (!m_Engine)
            return;
        m_Engine->StopAI();
        m_Engine->Shutdown();
        if (m_LibrariesStarted && m_Libraries.m_Shutdown)
            m_Libraries.m_Shutdown(m_Core);
        if (m_LibrariesStarted && m_Libraries.m_Delete)
            m_Libraries.m_Delete(m_Core);
        m_LibrariesStarted = false;
        m_Core.m_Library = nullptr;
        delete m_Engine;
        m_Engine = nullptr;
        m_Logger = nullptr;
        m_Loopback = nullptr;
    }

    CCoreGlobals& GetCore() { return m_Core; }
    CEngineCoreGlobals* GetEngine() { return m_Engine; }
    CSessionLogger* GetLogger() { return m_Logger; }
    // Owned by the communication object; null once stopped.
    CLoopbackTransport* GetLoopback() { return m_Loopback; }
    // Element chunks still in use once the tear-down had freed every tree: elements that
    // something left outside all of them.
    uint32_t GetChunksLeft() const { return m_ChunksLeft; }
    const std::vector<uint16_t>& GetRegisteredIds() const { return m_Ids; }

    // A Create Instance body: the base part (no name, no position) and `tail` zero bytes of
    // the layers above it.
    static std::vector<uint8_t> InstanceBody(uint64_t id, uint8_t type, uint32_t state, uint64_t controller,
                                             uint64_t parent, uint64_t owner, size_t tail, uint16_t flags = 0x01E1)
    {
        std::vector<uint8_t> body;
        CByteWriter out(body);
        for (uint64_t field : {WorldElementID.Get64(), controller, uint64_t(0), parent, owner, id})
            (void)out.WriteId(field);
        (void)out.WriteU8(type);
        (void)out.WriteU8(0);
        (void)out.WriteU32(state);
        (void)out.WriteU16(flags);
        (void)out.WriteZeros(tail);
        return body;
    }

    // As the scripted server's handshake sends them.
    static std::vector<uint8_t> ServerElementBody(uint64_t id)
    {
        std::vector<uint8_t> body = InstanceBody(id, 8, 32, id, WorldElementID.Get64(), id, 2 + 8 + 2 + 8);
        CByteWriter out(body);
        (void)out.Seek(body.size());
        for (int32_t x : {0, 0x7FFFFFF})
        {
            (void)out.WriteId(0);
            (void)out.WriteI32(x);
            (void)out.WriteI32(0);
        }
        (void)out.WriteZeros(16);
        return body;
    }

    // A Create Prototype body without name, bits or AI machines.
    static std::vector<uint8_t> PrototypeBody(uint64_t id, uint8_t type, uint8_t subType = 0)
    {
        std::vector<uint8_t> body;
        CByteWriter out(body);
        (void)out.WriteU8(1);
        (void)out.WriteId(id);
        (void)out.WriteU8(type);
        (void)out.WriteU8(subType);
        (void)out.WriteZeros(24 + 12);
        return body;
    }

    static std::vector<uint8_t> PlayerBody(uint64_t id, uint8_t type, uint32_t state)
    {
        return InstanceBody(id, type, state, id, WorldElementID.Get64(), id, 2 + 8 + 2 + 1);
    }

    static std::vector<uint8_t> StageBody(uint8_t stage, uint32_t count)
    {
        std::vector<uint8_t> body;
        CByteWriter out(body);
        (void)out.WriteU8(stage);
        (void)out.WriteU32(0);
        (void)out.WriteU32(count);
        return body;
    }

    // Request 30, kind 2: the timer resumes at `tick` with the given period.
    static std::vector<uint8_t> ResumeBody(uint32_t tick, uint32_t periodMs)
    {
        std::vector<uint8_t> body;
        CByteWriter out(body);
        (void)out.WriteU32(2);
        (void)out.WriteU32(tick);
        (void)out.WriteU32(0);
        (void)out.WriteU32(periodMs);
        (void)out.WriteZeros(8);
        return body;
    }

private:
    // As the host's login does it.
    bool Login()
    {
        CConnectionManagerElement* world = m_Core.GetGlobalRoot();
        if (!world || !m_Core.GetElementsAllocator() || !m_Core.GetRevPosHT())
            return false;
        CPlayerElement* player =
            CreateElementInChunk<CPlayerElement>(*m_Core.GetElementsAllocator(), TUniqueID::From64(c_PlayerId), false);
        if (!player)
            return false;
        player->SetSubTreeController(player);
        world->InsertChild(*player, true);
        m_Core.GetRevPosHT()->m_HTController = player;
        m_Core.m_ClientPlayerElement = player;
        m_Engine->OnClientPlayerSet(player);
        return true;
    }

    void Handshake()
    {
        const uint64_t world = WorldElementID.Get64();
        Frame(19, world, ServerElementBody(c_ServerId));
        Frame(19, world, m_Libraries.m_ClientPlayerBody.empty() ? PlayerBody(c_PlayerId, 4, 24) : m_Libraries.m_ClientPlayerBody);
        Frame(1, world, StageBody(3, 0));
        for (uint32_t count = 0; count <= 5; ++count)
            Frame(1, world, StageBody(4, count));
        Frame(1, world, StageBody(5, 0));
        Frame(1, world, StageBody(6, 0));
        Frame(30, world, ResumeBody(0, c_TickPeriodMs));
    }

    static constexpr size_t c_MaxSeen = 256;

    // An id seen so far (by index, or counted back from the latest), or a new one of the
    // client's or the server's range; a new id's death object id follows it, so it is seen too.
    uint64_t Pick(uint8_t pick)
    {
        if (pick < SessionFuzzInput::c_RecentPick)
            return m_Seen[pick % m_Seen.size()];
        if (pick < SessionFuzzInput::c_FreshPick)
            return m_Seen[m_Seen.size() - 1 - (pick - SessionFuzzInput::c_RecentPick) % m_Seen.size()];
        const uint64_t id = ((pick & 1) ? c_ServerId : c_PlayerId) + 2 * (++m_Fresh);
        See(id);
        See(id + 1);
        return id;
    }

    void See(uint64_t id)
    {
        if (m_Seen.size() >= c_MaxSeen)
            return;
        for (uint64_t seen : m_Seen)
            if (seen == id)
                return;
        m_Seen.push_back(id);
    }

    // The element ids that creations name become targets and picks of later records.
    void Learn(uint16_t id, const std::vector<uint8_t>& body)
    {
        auto idAt = [&](size_t at) {
            uint64_t value = 0;
            for (size_t i = 0; i < 8; ++i)
                value |= uint64_t(body[at + i]) << (8 * i);
            return value;
        };
        if (id == 19 && body.size() >= 48)
            See(idAt(40));
        else if (id == 18 && body.size() >= 9)
            See(idAt(1));
    }

    void Drain()
    {
        CInboundQueue& inbound = m_Core.GetComm()->GetInboundQueue();
        CDistributor* distributor = m_Core.GetDistributor();
        while (CMsg* msg = inbound.Pop())
            distributor->Dispatch(msg);
    }

    TLibraries m_Libraries;
    bool m_LibrariesStarted = false;
    CVirtualClock m_Clock{1000};
    CSessionCoreGlobals m_Core;
    CEngineCoreGlobals* m_Engine = nullptr;
    CSessionLogger* m_Logger = nullptr;        // the engine's logger while it runs
    CLoopbackTransport* m_Loopback = nullptr;  // owned by the communication object
    std::vector<uint16_t> m_Ids;
    std::vector<uint8_t> m_Types;  // the registered element types
    std::vector<uint64_t> m_Seen;  // ids the picks of the input choose from
    uint64_t m_Fresh = 0;
    uint32_t m_Seq = 0;
    uint32_t m_ChunksLeft = 0;
};
