// Posted messages per second from N threads to the window thread, which takes each one
// off its queue and dispatches it to the window procedure. The baseline is a plain mutex
// and condition-variable queue carrying the same records to the same handler.
// BM_PostedMessageRoundTrip alternates its rounds with baseline rounds and reports the
// time ratio to them ("ratio", the window queue's time over the plain queue's), so the
// ratio comes from the same run; BM_PlainQueueRoundTrip times the baseline alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock/CClock.h"
#include "platform/window/CWindowSystem.h"

namespace
{
// A round is over when the receiving side has counted this many from each poster: 4 posters make
// 2048 messages.
constexpr uint32_t c_PerThread = 512;  // messages each poster sends per round

using TPost = std::function<bool(uint32_t poster, uint32_t sequence)>;

// Posting threads that send one batch each time a round starts.
class CPosterPool
{
public:
    // The threads start only once the other members are built, and wait at once: m_Round and their
    // own seen count are both 0 until StartRound.
    explicit CPosterPool(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            m_Threads.emplace_back([this, i] { Run(i); });
    }
    // A thread looks at m_Stop only between batches, so the join waits for any batch still being
    // posted. Setting the flag under the mutex keeps a thread from missing it between its test and
    // its sleep.
    ~CPosterPool()
    {
        {
            std::lock_guard lock(m_Mutex);
            m_Stop = true;
        }
        m_Start.notify_all();
        for (std::thread& thread : m_Threads)
            thread.join();
    }
    // Call it again only when the round before has been received in full. A thread compares round
    // numbers rather than counting wake-ups, so one still returning from its last post finds the
    // new round without the notification, but two quick starts could merge into one.
    void StartRound(TPost post)
    {
        {
            std::lock_guard lock(m_Mutex);
            m_Post = std::move(post);
            ++m_Round;
        }
        m_Start.notify_all();
    }
    uint32_t GetCount() const { return uint32_t(m_Threads.size()); }

private:
    void Run(uint32_t index)
    {
        uint64_t seen = 0;
        for (;;)
        {
            // Each thread calls its own copy outside the lock, so posters contend in the queue
            // being measured and not on the pool's mutex.
            TPost post;
            {
                std::unique_lock lock(m_Mutex);
                m_Start.wait(lock, [&] { return m_Stop || m_Round != seen; });
                if (m_Stop)
                    return;
                seen = m_Round;
                post = m_Post;
            }
            // A refused post is tried again with the same sequence number, so the receiver still
            // sees 0 to 511 without gaps.
            for (uint32_t i = 0; i < c_PerThread;)
                if (post(index, i))
                    ++i;
                else
                    std::this_thread::yield();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Start;
    TPost m_Post;
    uint64_t m_Round = 0;
    bool m_Stop = false;
    std::vector<std::thread> m_Threads;
};

// What both queues carry.
struct TRecord
{
    void* m_Window;
    uint32_t m_Message;
    uintptr_t m_WParam;
    intptr_t m_LParam;
    uint32_t m_Time;
};

class CPlainQueue
{
public:
    void Push(const TRecord& record)
    {
        {
            std::lock_guard lock(m_Mutex);
            m_Records.push_back(record);
        }
        // One waiter is enough to wake, since a single thread pops; notifying after the unlock
        // spares it from waking into a held mutex.
        m_Ready.notify_one();
    }
    TRecord Pop()
    {
        std::unique_lock lock(m_Mutex);
        m_Ready.wait(lock, [this] { return !m_Records.empty(); });
        const TRecord record = m_Records.front();
        m_Records.pop_front();
        return record;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Ready;
    std::deque<TRecord> m_Records;
};

// The window procedure's work: each poster's messages in order.
struct TOrderCheck
{
    // The sequence number expected next from each poster.
    std::vector<uint32_t> m_Next;
    uint64_t m_Received = 0;
    // Reset leaves this alone, so a fault in any round is still seen after the last one.
    bool m_InOrder = true;

    void Reset(uint32_t posters)
    {
        m_Next.assign(posters, 0);
        m_Received = 0;
    }
    // The message number carries the poster: WM_USER + 2 with sequence 7 needs m_Next[2] to be 7
    // and leaves it at 8. A number below WM_USER wraps to a huge index and fails the range test.
    // Every message counts as received, even a wrong one.
    void Handle(uint32_t message, uintptr_t sequence)
    {
        const uint32_t poster = message - WM_USER;
        m_InOrder &= poster < m_Next.size() && m_Next[poster] == sequence;
        if (poster < m_Next.size())
            m_Next[poster] = uint32_t(sequence) + 1;
        ++m_Received;
    }
};

struct TWindowQueueRound
{
    // Declared before m_System and so destroyed after it, as the system is handed this clock's
    // address.
    CSystemClock m_Clock;
    std::unique_ptr<CWindowSystem> m_System;
    CWindow* m_Window = nullptr;
    TOrderCheck m_Check;

    bool Start()
    {
        TWindowSystemOptions options;
        options.m_Clock = &m_Clock;
        m_System = CWindowSystem::Create(options);
        if (!m_System)
            return false;
        // The procedure captures this, so the object must stay where it is once started.
        m_Window = m_System->CreateMainWindow(
            {"Bench", "Bench", 64, 64, [this](CWindow*, uint32_t message, TWParam wParam, TLParam) -> TLResult {
                 m_Check.Handle(message, wParam);
                 return 0;
             }});
        // Anything dispatched that no poster sent would be counted and clear m_InOrder, so the
        // window is validated before the first round.
        if (m_Window)
            m_System->GetQueue().ValidateWindow(m_Window);
        return m_Window != nullptr;
    }
    // Needs a successful Start. The time runs from before the posters are woken until the last
    // message is handled, as in the plain round.
    double Run(CPosterPool& pool)
    {
        CWindowQueue& queue = m_System->GetQueue();
        CWindow* window = m_Window;
        m_Check.Reset(pool.GetCount());
        const uint64_t total = uint64_t(pool.GetCount()) * c_PerThread;
        const auto start = std::chrono::steady_clock::now();
        pool.StartRound([&queue, window](uint32_t poster, uint32_t sequence) {
            return queue.PostMessage(window, WM_USER + poster, sequence, 0);
        });
        TWindowMsg msg;
        // The count is tested first, so no further message is asked for once the round is
        // complete.
        while (m_Check.m_Received < total && queue.GetMessage(msg))
            queue.DispatchMessage(msg);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

struct TPlainQueueRound
{
    CSystemClock m_Clock;
    CPlainQueue m_Queue;
    TOrderCheck m_Check;
    std::function<void(const TRecord&)> m_Handler = [this](const TRecord& record) {
        m_Check.Handle(record.m_Message, record.m_WParam);
    };

    double Run(CPosterPool& pool)
    {
        m_Check.Reset(pool.GetCount());
        const uint64_t total = uint64_t(pool.GetCount()) * c_PerThread;
        const auto start = std::chrono::steady_clock::now();
        pool.StartRound([this](uint32_t poster, uint32_t sequence) {
            // The record is stamped with a clock reading on every push; the push can't be refused,
            // so the poster never retries.
            m_Queue.Push(TRecord{this, WM_USER + poster, sequence, 0, m_Clock.GetTickCount()});
            return true;
        });
        while (m_Check.m_Received < total)
            m_Handler(m_Queue.Pop());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void Report(benchmark::State& state, uint32_t posters, double seconds)
{
    const double messages = double(state.iterations()) * posters * c_PerThread;
    state.SetItemsProcessed(int64_t(messages));
    state.counters["msgs/s"] = seconds > 0 ? messages / seconds : 0;
}

void BM_PostedMessageRoundTrip(benchmark::State& state)
{
    const uint32_t posters = uint32_t(state.range(0));
    TWindowQueueRound ours;
    if (!ours.Start())
        return state.SkipWithError("no window system");
    TPlainQueueRound plain;
    // Declared after both rounds, so its threads are joined before the queues they post to are
    // destroyed.
    CPosterPool pool(posters);
    double oursSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state)
    {
        const double seconds = ours.Run(pool);
        // Only the window queue's round is reported as the iteration's time; the plain round that
        // follows goes into the counters alone.
        state.SetIterationTime(seconds);
        oursSeconds += seconds;
        plainSeconds += plain.Run(pool);
    }
    if (!ours.m_Check.m_InOrder || !plain.m_Check.m_InOrder)
        state.SkipWithError("a poster's messages came out of order");
    Report(state, posters, oursSeconds);
    const double messages = double(state.iterations()) * posters * c_PerThread;
    state.counters["plain_msgs/s"] = plainSeconds > 0 ? messages / plainSeconds : 0;
    // 3 ms against 2 ms gives 1.5; above 1 the window queue is the slower.
    state.counters["ratio"] = plainSeconds > 0 ? oursSeconds / plainSeconds : 0;
}

void BM_PlainQueueRoundTrip(benchmark::State& state)
{
    const uint32_t posters = uint32_t(state.range(0));
    TPlainQueueRound plain;
    CPosterPool pool(posters);
    double seconds = 0;
    for (auto _ : state)
    {
        const double round = plain.Run(pool);
        state.SetIterationTime(round);
        seconds += round;
    }
    if (!plain.m_Check.m_InOrder)
        state.SkipWithError("a poster's messages came out of order");
    Report(state, posters, seconds);
}
}  // namespace

BENCHMARK(BM_PostedMessageRoundTrip)->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainQueueRoundTrip)->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMicrosecond);
