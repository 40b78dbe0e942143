#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>
#include "bedrock/messages/fuzz/TSessionFuzzInput.h"

// The session fuzzer's own mutations, on whole records (TSessionFuzzInput.h): the faults of a
// session need several creations in one order, parents and children chained through the ids
// just made, then a kill or a tick, which byte mutations seldom build. Byte mutations still
// come in through `mutateBytes` for what lies inside one record.
namespace SessionFuzzMutator
{
using namespace SessionFuzzInput;
using TRecords = std::vector<std::vector<uint8_t>>;

inline TRecords Split(const uint8_t* data, size_t size)
{
    const std::vector<size_t> starts = RecordStarts(data, size);
    TRecords records;
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        records.emplace_back(data + starts[i], data + starts[i + 1]);
    return records;
}

class CGenerator
{
public:
    explicit CGenerator(unsigned seed) : m_Random(seed) {}

    unsigned Below(unsigned count) { return count ? static_cast<unsigned>(m_Random() % count) : 0; }
    bool Chance(unsigned percent) { return Below(100) < percent; }

    // An id pick: a new id, one of the latest, or one of the first seen (the roots, the
    // players and their death objects, the first new ids).
    uint8_t Pick()
    {
        const unsigned roll = Below(10);
        if (roll < 3)
            return static_cast<uint8_t>(c_FreshPick + Below(2));
        if (roll < 6)
            return static_cast<uint8_t>(c_RecentPick + Below(4));
        return static_cast<uint8_t>(Below(12));
    }

    std::vector<uint8_t> Instance(uint8_t id, uint8_t parent)
    {
        static constexpr uint16_t c_Flags[] = {0x01E1, 0x0013, 0x00E9, 0x11E1};
        const uint16_t flags = Chance(80) ? c_Flags[Below(4)] : static_cast<uint16_t>(m_Random());
        const uint8_t tail = static_cast<uint8_t>(Chance(70) ? 1 + Below(7) : c_RawTail + Below(72));
        return {static_cast<uint8_t>(c_BuiltKind),
                static_cast<uint8_t>(Below(256)),
                id,
                static_cast<uint8_t>(Chance(60) ? 1 : Pick()),
                parent,
                static_cast<uint8_t>(Chance(60) ? 1 : Pick()),
                static_cast<uint8_t>(Below(8)),
                static_cast<uint8_t>(flags),
                static_cast<uint8_t>(flags >> 8),
                tail};
    }

    std::vector<uint8_t> Prototype()
    {
        return {static_cast<uint8_t>(c_BuiltKind | c_PrototypeBit), static_cast<uint8_t>(Below(256)), Pick()};
    }

    // Kill Element most often, else Kill Effect or a garbage request, aimed at the World
    // root, whose body names a seen id (the World root itself or the client player a good
    // part of the time).
    std::vector<uint8_t> Kill()
    {
        const unsigned roll = Below(10);
        return KillOf(roll < 3 ? 0 : roll < 5 ? 1
                                              : Pick());
    }

    std::vector<uint8_t> KillOf(uint8_t pick)
    {
        static constexpr uint8_t c_Ids[] = {21, 21, 22, 33};
        return {c_FrameKind, c_Ids[Below(4)], 0, c_SeenBodyId, pick, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    }

    // A creation of an element of a given class (a raw type, which a session of the content
    // library takes as it stands) with a tail that fills that class's Create Instance.
    struct TClass
    {
        uint8_t m_Type;
        uint8_t m_Tail;  // body size - 56
    };

    std::vector<uint8_t> InstanceOf(const TClass& type, uint8_t id, uint8_t parent, uint16_t flags)
    {
        return {static_cast<uint8_t>(c_BuiltKind), type.m_Type, id, 1, parent, 1, static_cast<uint8_t>(3 + Below(2)),
                static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8),
                static_cast<uint8_t>(c_RawTail + type.m_Tail)};
    }

    // Something made inside something else, then the container, the client player or the
    // World root killed: a new container (a unit, a place, a transport) or the client
    // player, then a fighting element, a unit or an item held inside it.
    TRecords Contain()
    {
        static constexpr TClass c_Containers[] = {{33, 91}, {34, 101}, {45, 93}, {48, 77}, {50, 87}, {66, 78}};
        static constexpr TClass c_Held[] = {{32, 76}, {33, 91}, {34, 101}, {35, 127}, {71, 68}, {76, 71}, {81, 72}};
        constexpr uint16_t c_ContainedFlags[] = {0x01E3, 0x0013, 0x0003};
        TRecords records;
        const bool inPlayer = Chance(40);
        if (!inPlayer)
            records.push_back(InstanceOf(c_Containers[Below(std::size(c_Containers))], c_FreshPick,
                                         static_cast<uint8_t>(Chance(70) ? 1 : Pick()), 0x01E1));
        // The container just made is the id before its death object's; the client player is
        // seen id 1.
        records.push_back(InstanceOf(c_Held[Below(std::size(c_Held))], c_FreshPick,
                                     static_cast<uint8_t>(inPlayer ? 1 : c_RecentPick + 1),
                                     c_ContainedFlags[Below(std::size(c_ContainedFlags))]));
        if (Chance(60))
            records.push_back({c_TickKind});
        const unsigned roll = Below(10);
        records.push_back(KillOf(roll < 3 ? 0 : roll < 6 || inPlayer ? 1
                                                                     : static_cast<uint8_t>(c_RecentPick + 3)));
        records.push_back({c_TickKind});
        return records;
    }

    // The client player made again as some player class (the client's own, a county, a
    // basic player...), then the connection stages run again, as after a server's restart.
    // While the timer runs the root takes its messages in the tick: a tick follows each.
    TRecords Rejoin()
    {
        static constexpr TClass c_Players[] = {{4, 13}, {2, 13}, {5, 28}, {30, 122}, {28, 31}, {23, 30}, {9, 13}};
        TRecords records;
        records.push_back(InstanceOf(c_Players[Below(std::size(c_Players))], 1, 0, 0x01E1));
        records.push_back({c_TickKind});
        auto stage = [&records](uint8_t number, uint8_t count) {
            records.push_back({c_FrameKind, 1, 0, 0, 9, 0, number, 0, 0, 0, 0, count, 0, 0, 0});
            records.push_back({c_TickKind});
        };
        stage(3, 0);
        for (uint8_t count = 0; count <= 5; ++count)
            stage(4, count);
        stage(5, 0);
        stage(6, 0);
        records.push_back({c_TickKind});
        return records;
    }

    // An id where a death object is likely: the client player's or the server element's,
    // or the one that follows the latest new id or the one before it.
    uint8_t DeathPick()
    {
        static constexpr uint8_t c_Deaths[] = {2, 4, c_RecentPick, c_RecentPick + 2};
        return c_Deaths[Below(4)];
    }

    // A few records that move one thing: an element (often a death object) under a new
    // parent, then that parent made again under another new one, and so on.
    TRecords Chain()
    {
        TRecords records;
        records.push_back(Instance(Chance(50) ? DeathPick() : Pick(), static_cast<uint8_t>(c_FreshPick + Below(2))));
        for (unsigned links = 1 + Below(2); links > 0; --links)
            records.push_back(Instance(static_cast<uint8_t>(c_RecentPick + 1),
                                       static_cast<uint8_t>(Chance(70) ? c_FreshPick + Below(2) : Pick())));
        if (Chance(50))
            records.push_back({c_TickKind});
        // What was moved is often killed next, with all that hangs around it.
        if (Chance(30))
            records.push_back(Kill());
        return records;
    }

    TRecords Fresh()
    {
        switch (Below(11))
        {
        case 0:
        case 1:
        case 2:
            return Chain();
        case 3:
            return {Instance(Pick(), Pick())};
        case 4:
            return {Prototype()};
        case 5:
        case 6:
            return {Kill()};
        case 7:
        case 8:
            return Contain();
        case 9:
            return Rejoin();
        default:
            return {{c_TickKind}};
        }
    }

    // Gives a pick byte of a built record a new pick.
    void Repick(std::vector<uint8_t>& record)
    {
        if (record.size() < 3 || record[0] % 4 != c_BuiltKind)
            return;
        const size_t picks = (record[0] & c_PrototypeBit) ? 2 : 6;
        const size_t at = 1 + Below(static_cast<unsigned>(std::min(picks, record.size() - 1)));
        if (at == 1)
            record[at] = static_cast<uint8_t>(Below(256));
        else if (at == 6)
            record[at] = static_cast<uint8_t>(Below(8));
        else
            record[at] = at == 2 && Chance(50) ? DeathPick() : Pick();
    }

private:
    std::minstd_rand m_Random;
};

inline size_t Join(const TRecords& records, uint8_t* out, size_t maxSize)
{
    size_t size = 0;
    for (const std::vector<uint8_t>& record : records)
    {
        if (size + record.size() > maxSize)
            break;
        std::memcpy(out + size, record.data(), record.size());
        size += record.size();
    }
    return size;
}

// One mutation of `data` in place; `mutateBytes` is libFuzzer's own (LLVMFuzzerMutate).
template <class TMutateBytes>
size_t Mutate(uint8_t* data, size_t size, size_t maxSize, unsigned seed, TMutateBytes mutateBytes)
{
    CGenerator random(seed);
    TRecords records = Split(data, size);
    const unsigned kind = random.Below(10);
    if (kind >= 7 || records.empty())
    {
        if (kind >= 7 && size > 0)
            return mutateBytes(data, size, maxSize);
        records = random.Fresh();
        return Join(records, data, maxSize);
    }
    const size_t count = records.size();
    const size_t at = random.Below(static_cast<unsigned>(count + 1));
    switch (kind)
    {
    case 0:
    case 1:
    case 2:
    {
        TRecords added = random.Fresh();
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
        break;
    }
    case 3:
    {
        // A run of records again, right after itself or elsewhere: what a fault needs twice.
        const size_t from = random.Below(static_cast<unsigned>(count));
        const size_t length = std::min<size_t>(1 + random.Below(6), count - from);
        TRecords run(records.begin() + static_cast<std::ptrdiff_t>(from),
                     records.begin() + static_cast<std::ptrdiff_t>(from + length));
        const size_t to = random.Chance(60) ? from + length : at;
        // The copy may name other ids than the run it repeats.
        if (random.Chance(50))
            random.Repick(run[random.Below(static_cast<unsigned>(run.size()))]);
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(to), run.begin(), run.end());
        break;
    }
    case 4:
    {
        const size_t from = random.Below(static_cast<unsigned>(count));
        const size_t length = std::min<size_t>(1 + random.Below(3), count - from);
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(from),
                      records.begin() + static_cast<std::ptrdiff_t>(from + length));
        break;
    }
    case 5:
        std::swap(records[random.Below(static_cast<unsigned>(count))],
                  records[random.Below(static_cast<unsigned>(count))]);
        break;
    default:
        random.Repick(records[random.Below(static_cast<unsigned>(count))]);
        break;
    }
    return Join(records, data, maxSize);
}

// A run of records from the first input, then one from the second.
inline size_t CrossOver(const uint8_t* first, size_t firstSize, const uint8_t* second, size_t secondSize,
                        uint8_t* out, size_t maxSize, unsigned seed)
{
    CGenerator random(seed);
    const TRecords a = Split(first, firstSize);
    const TRecords b = Split(second, secondSize);
    const size_t kept = random.Below(static_cast<unsigned>(a.size() + 1));
    TRecords joined(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(kept));
    const size_t from = random.Below(static_cast<unsigned>(b.size() + 1));
    joined.insert(joined.end(), b.begin() + static_cast<std::ptrdiff_t>(from), b.end());
    return Join(joined, out, maxSize);
}
}  // namespace SessionFuzzMutator
