#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "tools/scripted-server/TScenario.h"

// The body a received message brought, for the $in[offset] values of an answer.
struct TInboundBody
{
    const uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
};

// Turns scenario values and body fields into bytes, little-endian, field by field.
// Stateless; any thread.
class CBodyEncoder
{
public:
    // True when `value` is representable in the numeric type (u64 and id take any bits).
    static bool Fits(TFieldType type, int64_t value);
    // The value of `expr` under the variable values `vars`; an inbound field is read with
    // `width` bytes (1, 2, 4 or 8). False (reason in `error`) when the body is too short.
    [[nodiscard]] static bool Evaluate(const TValueExpr& expr, const std::vector<int64_t>& vars,
                                       const TInboundBody& in, uint32_t width, int64_t& out, std::string& error);
    // Appends the fields to `out`. False (reason in `error`, `out` as it was) when a value
    // does not fit its type or an inbound field is missing.
    [[nodiscard]] static bool Encode(const std::vector<TBodyField>& fields, const std::vector<int64_t>& vars,
                                     const TInboundBody& in, std::vector<uint8_t>& out, std::string& error);
    // The numeric field of `type` at `offset` of `body`; false when it lies beyond the end.
    [[nodiscard]] static bool ReadField(const uint8_t* body, size_t size, TFieldType type, uint32_t offset,
                                        int64_t& out);
};
