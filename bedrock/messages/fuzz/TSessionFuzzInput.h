#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The session fuzzer's input: records one after another. A record starts with a kind byte:
// 0 mod 4 is a server tick; 2 mod 4 a creation the session builds (below); otherwise a
// frame follows:
//   u16 message id (an id that is not registered stands for registered id number
//       id modulo their count, in increasing order)
//   u8 target: bits 0-2 pick from c_SessionTargets, bit 3 reads a raw u64 target instead,
//              bit 4 sets serial 1 (a message the server returns), bit 5 reads a u8 that
//              picks the target from the ids seen so far, bit 6 reads a u8 that picks a seen
//              id for the body's first 8 bytes (the id most element messages start with)
//   u16 body length, then the body (cut at the input's end; a fixed-size id takes its
//   registered size, zero-padded).
// A creation (kind bit 2: a Create Prototype, else a Create Instance) names its ids by
// picks: a pick below c_RecentPick is an index into the ids seen so far (modulo their
// count), one below c_FreshPick counts back from the latest seen (so "the id just made" is
// one byte wherever it sits), one at or above it a new id, whose death object id follows it.
//   instance: u8 type, u8 id, u8 controller, u8 parent, u8 owner, u8 state, u16 flags,
//             u8 tail (below c_RawTail an index into the usual tail sizes, else its size)
//   prototype: u8 type, u8 id
// Types are taken modulo the registered element types. Plausible sequences are then likely
// where raw 64-bit ids and sizes almost never are.
namespace SessionFuzzInput
{
inline constexpr uint8_t c_TickKind = 0;
inline constexpr uint8_t c_FrameKind = 1;
inline constexpr uint8_t c_RawTarget = 0x08;
inline constexpr uint8_t c_ReturnedSerial = 0x10;
inline constexpr uint8_t c_SeenTarget = 0x20;
inline constexpr uint8_t c_SeenBodyId = 0x40;
inline constexpr uint8_t c_BuiltKind = 2;
inline constexpr uint8_t c_PrototypeBit = 0x04;
inline constexpr uint8_t c_RecentPick = 0xC0;
inline constexpr uint8_t c_FreshPick = 0xE0;
inline constexpr uint8_t c_RawTail = 0x80;
// World root, client player, server element, none, and a few ids a session is likely to use.
inline constexpr uint64_t c_SessionTargets[8] = {0x1, 0x6000, 0x7000, 0x0, 0x6001, 0x6002, 0x7001, 0x6003};

struct TFrame
{
    uint16_t m_Id = 0;
    uint64_t m_Target = 0;
    uint32_t m_Serial = 0;
    const uint8_t* m_Body = nullptr;
    size_t m_Size = 0;
    int m_TargetPick = -1;  // a pick of the ids seen so far, or -1
    int m_BodyIdPick = -1;
};

struct TCreation
{
    bool m_Prototype = false;
    uint8_t m_Type = 0;
    uint8_t m_Id = 0;
    uint8_t m_Controller = 0;
    uint8_t m_Parent = 0;
    uint8_t m_Owner = 0;
    uint8_t m_State = 0;
    uint16_t m_Flags = 0;
    uint8_t m_Tail = 0;
};

// Decodes the record at `at` and returns where the next one starts; `onTick()`,
// `onFrame(const TFrame&)` or `onCreation(const TCreation&)` is called for it. A record cut
// by the input's end still counts with what it has.
template <class TOnTick, class TOnFrame, class TOnCreation>
size_t DecodeOne(const uint8_t* data, size_t size, size_t at, TOnTick& onTick, TOnFrame& onFrame,
                 TOnCreation& onCreation)
{
    auto take = [&](size_t count, uint64_t& value) {
        value = 0;
        for (size_t i = 0; i < count && at < size; ++i, ++at)
            value |= uint64_t(data[at]) << (8 * i);
    };
    const uint8_t kind = data[at++];
    if (kind % 4 == c_TickKind)
    {
        onTick();
        return at;
    }
    uint64_t value = 0;
    if (kind % 4 == c_BuiltKind)
    {
        TCreation creation;
        creation.m_Prototype = (kind & c_PrototypeBit) != 0;
        uint8_t* const picks[] = {&creation.m_Type, &creation.m_Id, &creation.m_Controller, &creation.m_Parent,
                                  &creation.m_Owner, &creation.m_State};
        for (size_t i = 0; i < (creation.m_Prototype ? 2u : 6u); ++i)
        {
            take(1, value);
            *picks[i] = static_cast<uint8_t>(value);
        }
        if (!creation.m_Prototype)
        {
            take(2, value);
            creation.m_Flags = static_cast<uint16_t>(value);
            take(1, value);
            creation.m_Tail = static_cast<uint8_t>(value);
        }
        onCreation(creation);
        return at;
    }
    TFrame frame;
    take(2, value);
    frame.m_Id = static_cast<uint16_t>(value);
    take(1, value);
    const uint8_t target = static_cast<uint8_t>(value);
    if (target & c_RawTarget)
        take(8, frame.m_Target);
    else
        frame.m_Target = c_SessionTargets[target & 7];
    frame.m_Serial = (target & c_ReturnedSerial) ? 1 : 0;
    if (target & c_SeenTarget)
    {
        take(1, value);
        frame.m_TargetPick = static_cast<int>(value);
    }
    if (target & c_SeenBodyId)
    {
        take(1, value);
        frame.m_BodyIdPick = static_cast<int>(value);
    }
    take(2, value);
    frame.m_Size = static_cast<size_t>(value) < size - at ? static_cast<size_t>(value) : size - at;
    frame.m_Body = data + at;
    at += frame.m_Size;
    onFrame(frame);
    return at;
}

// Walks the records in order.
template <class TOnTick, class TOnFrame, class TOnCreation>
void Decode(const uint8_t* data, size_t size, TOnTick onTick, TOnFrame onFrame, TOnCreation onCreation)
{
    for (size_t at = 0; at < size;)
        at = DecodeOne(data, size, at, onTick, onFrame, onCreation);
}

// Where each record starts, and the input's end last.
inline std::vector<size_t> RecordStarts(const uint8_t* data, size_t size)
{
    std::vector<size_t> starts;
    auto tick = [] {};
    auto frame = [](const TFrame&) {};
    auto creation = [](const TCreation&) {};
    for (size_t at = 0; at < size;)
    {
        starts.push_back(at);
        at = DecodeOne(data, size, at, tick, frame, creation);
    }
    starts.push_back(size);
    return starts;
}

inline void AppendTick(std::vector<uint8_t>& out)
{
    out.push_back(c_TickKind);
}

inline void AppendFrame(std::vector<uint8_t>& out, uint16_t id, uint64_t target, uint32_t serial,
                        const std::vector<uint8_t>& body)
{
    out.push_back(c_FrameKind);
    out.push_back(static_cast<uint8_t>(id));
    out.push_back(static_cast<uint8_t>(id >> 8));
    uint8_t select = c_RawTarget;
    for (uint8_t i = 0; i < 8; ++i)
        if (c_SessionTargets[i] == target)
            select = i;
    if (serial != 0)
        select |= c_ReturnedSerial;
    out.push_back(select);
    if (select & c_RawTarget)
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<uint8_t>(target >> (8 * i)));
    out.push_back(static_cast<uint8_t>(body.size()));
    out.push_back(static_cast<uint8_t>(body.size() >> 8));
    out.insert(out.end(), body.begin(), body.end());
}
}  // namespace SessionFuzzInput
