#include "bedrock/math/CMathLib.h"

#include <cmath>
#include <limits>
#include "groundwork/logger/CLogger.h"

namespace
{

// The integer part toward zero, saturated: a double outside 32 bits (or NaN) must not
// reach an int conversion.
int32_t TruncateSaturated(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

TFixed MultiplyByReal(TFixed a, double factor)
{
    return TFixed(TruncateSaturated(static_cast<double>(a.m_Value) * factor * 1024.0) >> TFixed::c_FractionBits);
}

void CMathLib::BuildTables()
{
    // The turn constant is the one the server uses, not a more precise 2 pi.
    constexpr double c_Turn = 6.283185307;
    for (int i = 0; i < c_TableSize; ++i)
    {
        m_SinTable[i] = TFixed(static_cast<int32_t>(1024.0 * std::sin(i * c_Turn / 1024.0)));
        const double up = (i - 256) / 1024.0;
        const double down = (i - 768) / 1024.0;
        m_WaveTable[i] = TFixed(static_cast<int32_t>(1024.0 * (std::exp(-120.0 * up * up) - std::exp(-120.0 * down * down))));
    }
}

int32_t CMathLib::HashRandom(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e)
{
    const uint32_t state = (a * (e * 0x4E7359E3u - 0x61C8864Fu) - b * 0x45522E01u - d * 0x5984DC63u + e * 0x17567377u + c * 0x57632893u) >> 3;
    m_RandomState.store(state, std::memory_order_relaxed);
    // The inputs are signed for the line: an x left of the origin prints as -5, not 4294967291.
    GLog(lmCore, lsDebug, "RANDOM %d %d %d %d %d %d\n", static_cast<int32_t>(a), static_cast<int32_t>(b),
         static_cast<int32_t>(c), static_cast<int32_t>(d), static_cast<int32_t>(e), static_cast<int32_t>(state));
    return static_cast<int32_t>(state & 0x7FFFu);
}

// g = integer part of 1024 x sqrt(ln m - ln 31.9990234375). Below that bound the root has no
// real value; such draws count as the mean itself.
int32_t CMathLib::NormalMagnitude(uint32_t magnitude) const
{
    if (magnitude == 0)
        return 0;
    const double spread = std::log(static_cast<double>(magnitude)) - std::log(31.9990234375);
    return spread > 0.0 ? TruncateSaturated(1024.0 * std::sqrt(spread)) : 0;
}

TFixed CMathLib::RandomNormal(TFixed mean) const
{
    const uint32_t r = GetRandomState();
    const int32_t g = NormalMagnitude(r >> 10);
    return mean + TFixed(MulShift10(g, Sin(static_cast<int32_t>(r & 1023u)).m_Value));
}

TFixed CMathLib::RandomAround(TFixed base, int32_t range) const
{
    const uint32_t r = GetRandomState();
    const int32_t m = static_cast<int32_t>(r >> 10);
    const int32_t scaled = static_cast<int32_t>(static_cast<uint32_t>(m % range) * 1024u);
    return base + TFixed(MulShift10(scaled, Cos(static_cast<int32_t>(r & 1023u)).m_Value));
}

void CMathLib::RandomPointInCircle(int32_t range, int32_t& x, int32_t& y) const
{
    const uint32_t r = GetRandomState();
    const int32_t m = static_cast<int32_t>(r >> 10);
    const int32_t theta = static_cast<int32_t>(r & 1023u);
    const int32_t scaled = static_cast<int32_t>(static_cast<uint32_t>(m % range) * 1024u);
    x = MulShift10(scaled, Cos(theta).m_Value) >> 10;
    y = MulShift10(scaled, Sin(theta).m_Value) >> 10;
}

void CMathLib::RandomNormalPoint(TFixed scale, TFixed& x, TFixed& y) const
{
    const uint32_t r = GetRandomState();
    const int32_t theta = static_cast<int32_t>(r & 1023u);
    const int32_t g = NormalMagnitude(r >> 10);
    x = TFixed(MulShift10(MulShift10(g, Sin(theta).m_Value), scale.m_Value));
    y = TFixed(MulShift10(MulShift10(g, Cos(theta).m_Value), scale.m_Value));
}

// mean x -ln(1 - r / 32767). From r = 32767 on the logarithm has no finite value; the factor
// saturates instead of reaching an undefined conversion.
TFixed CMathLib::RandomExponential(TFixed mean) const
{
    const uint32_t r = GetRandomState();
    const double rest = 1.0 - static_cast<double>(r) / 32767.0;
    const double factor = rest > 0.0 ? -std::log(rest) : std::numeric_limits<double>::max();
    return MultiplyByReal(mean, factor);
}
