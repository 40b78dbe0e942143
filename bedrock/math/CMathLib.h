#pragma once
#include <atomic>
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/math/TFixed.h"

// The engine's integer angular and random arithmetic, identical on every client and on the
// server: a 1024-step sine table and a "random" value that is a hash of its inputs. Built once
// by the core object before other threads start; the tables are read-only afterwards.
// HashRandom may run on several threads; the stored last value is atomic.
class BEDROCK_API CMathLib
{
public:
    static constexpr int c_TableSize = 1024;

    CMathLib() = default;
    virtual ~CMathLib() = default;

    // Virtual operations in slot order.
    virtual void BuildTables();                                                     // 0
    virtual TFixed RandomNormal(TFixed mean) const;                                 // 1
    virtual TFixed RandomAround(TFixed base, int32_t range) const;                  // 2
    virtual void RandomPointInCircle(int32_t range, int32_t& x, int32_t& y) const;  // 3
    virtual void RandomNormalPoint(TFixed scale, TFixed& x, TFixed& y) const;       // 4
    virtual TFixed RandomExponential(TFixed mean) const;                            // 5

    // Angle index 0 to 1023 (not reduced: the caller keeps it in range).
    TFixed Sin(int32_t angle) const { return m_SinTable[angle]; }
    // Any integer angle, 1024 steps per turn.
    TFixed Cos(int32_t angle) const { return m_SinTable[static_cast<uint32_t>(256 - angle) & 1023u]; }
    TFixed Wave(int32_t index) const { return m_WaveTable[index]; }

    // 0 to 32767. a: current tick, b and c: x and y of the ticked element, d: its id's low
    // 24 bits, e: a salt telling the purposes apart.
    int32_t HashRandom(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
    uint32_t GetRandomState() const { return m_RandomState.load(std::memory_order_relaxed); }

private:
    int32_t NormalMagnitude(uint32_t magnitude) const;

    TFixed m_SinTable[c_TableSize];
    TFixed m_WaveTable[c_TableSize];
    std::atomic<uint32_t> m_RandomState{0};
};
