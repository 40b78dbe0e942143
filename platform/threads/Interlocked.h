#pragma once
#include <atomic>
#include <cstdint>

// The interlocked operations the engine uses, on std::atomic. Each returns what the
// Windows form returns: increment/decrement the new value, exchange and compare-exchange
// the old one.
inline int32_t InterlockedIncrement(std::atomic<int32_t>& value) { return value.fetch_add(1) + 1; }
inline int32_t InterlockedDecrement(std::atomic<int32_t>& value) { return value.fetch_sub(1) - 1; }
inline int32_t InterlockedExchange(std::atomic<int32_t>& value, int32_t next) { return value.exchange(next); }
inline int32_t InterlockedExchangeAdd(std::atomic<int32_t>& value, int32_t add) { return value.fetch_add(add); }
inline int32_t InterlockedCompareExchange(std::atomic<int32_t>& value, int32_t next, int32_t expected)
{
    value.compare_exchange_strong(expected, next);
    return expected;
}
