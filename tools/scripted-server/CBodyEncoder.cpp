/*
 * Converts scenario values into the bytes of a message body, and reads numbers back out of a
 * received one. Encode walks the fields in order: numeric ones get their value from Evaluate and
 * pass the range test in Fits before they are written, while the others are written from bytes
 * prepared beforehand. Evaluate resolves literals, variables plus a constant, and numbers taken
 * from the received body through ReadField. Values travel as int64_t throughout, so a 64-bit id is
 * carried as a bit pattern and may look negative on the way.
 */
#include "tools/scripted-server/CBodyEncoder.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/text/SNPrintf.h"

// Zero marks the types whose length comes from the field's own bytes (hex, text, utf16, zeros).
// Encode skips evaluation for them, so a new numeric type needs its width here.
uint32_t FieldWidth(TFieldType type)
{
    switch (type)
    {
    case ftU8: return 1;
    case ftU16: return 2;
    case ftU32:
    case ftI32: return 4;
    case ftU64:
    case ftId: return 8;
    default: return 0;
    }
}

const char* FieldTypeName(TFieldType type)
{
    switch (type)
    {
    case ftU8: return "u8";
    case ftU16: return "u16";
    case ftU32: return "u32";
    case ftI32: return "i32";
    case ftU64: return "u64";
    case ftId: return "id";
    case ftHex: return "hex";
    case ftText: return "text";
    case ftUtf16: return "utf16";
    case ftZeros: return "zeros";
    }
    return "?";
}

bool CBodyEncoder::Fits(TFieldType type, int64_t value)
{
    switch (type)
    {
    case ftU8: return value >= 0 && value <= 0xFF;
    case ftU16: return value >= 0 && value <= 0xFFFF;
    case ftU32: return value >= 0 && value <= 0xFFFFFFFFll;
    case ftI32: return value >= INT32_MIN && value <= INT32_MAX;
    // The int64_t merely carries 64 bits here, so -1 is accepted as 0xFFFFFFFFFFFFFFFF, while u32
    // refuses the same -1.
    case ftU64:
    case ftId: return true;
    default: return false;
    }
}

// `out` is left untouched on failure. Widening follows the type: the bytes FF FF FF FF give
// 4294967295 as u32 and -1 as i32.
bool CBodyEncoder::ReadField(const uint8_t* body, size_t size, TFieldType type, uint32_t offset, int64_t& out)
{
    CByteReader reader(body, size);
    if (!reader.Seek(offset))
        return false;
    switch (type)
    {
    case ftU8:
    {
        uint8_t v = 0;
        if (!reader.ReadU8(v))
            return false;
        out = v;
        return true;
    }
    case ftU16:
    {
        uint16_t v = 0;
        if (!reader.ReadU16(v))
            return false;
        out = v;
        return true;
    }
    case ftU32:
    {
        uint32_t v = 0;
        if (!reader.ReadU32(v))
            return false;
        out = v;
        return true;
    }
    case ftI32:
    {
        int32_t v = 0;
        if (!reader.ReadI32(v))
            return false;
        out = v;
        return true;
    }
    case ftU64:
    case ftId:
    {
        uint64_t v = 0;
        if (!reader.ReadU64(v))
            return false;
        out = static_cast<int64_t>(v);
        return true;
    }
    default: return false;
    }
}

bool CBodyEncoder::Evaluate(const TValueExpr& expr, const std::vector<int64_t>& vars, const TInboundBody& in,
                            uint32_t width, int64_t& out, std::string& error)
{
    switch (expr.m_Kind)
    {
    case vkLiteral:
        out = expr.m_Value;
        return true;
    // For a variable m_Value is the constant to add: a slot holding 10 with m_Value -3 gives 7.
    case vkVariable:
        if (expr.m_Slot < 0 || static_cast<size_t>(expr.m_Slot) >= vars.size())
        {
            error = "variable slot out of range";
            return false;
        }
        // Unsigned so that an id near the top of the range wraps instead of overflowing.
        out = static_cast<int64_t>(static_cast<uint64_t>(vars[expr.m_Slot]) + static_cast<uint64_t>(expr.m_Value));
        return true;
    case vkInbound:
    {
        // A width other than 1, 2 or 4 is read as eight bytes.
        const TFieldType type = width == 1 ? ftU8 : width == 2 ? ftU16
                                                : width == 4   ? ftU32
                                                               : ftU64;
        if (!ReadField(in.m_Data, in.m_Size, type, expr.m_Offset, out))
        {
            error = StrPrintf("$in[%u] needs %u bytes, the message has %u", expr.m_Offset, width,
                              static_cast<uint32_t>(in.m_Size));
            return false;
        }
        return true;
    }
    }
    return false;
}

bool CBodyEncoder::Encode(const std::vector<TBodyField>& fields, const std::vector<int64_t>& vars,
                          const TInboundBody& in, std::vector<uint8_t>& out, std::string& error)
{
    // Bytes already in `out` stay in front of the new ones; this length is also what a failure
    // restores.
    const size_t start = out.size();
    CByteWriter writer(out);
    writer.Seek(start);
    for (const TBodyField& field : fields)
    {
        const uint32_t width = FieldWidth(field.m_Type);
        int64_t value = 0;
        if (width > 0)
        {
            if (!Evaluate(field.m_Value, vars, in, width, value, error))
            {
                out.resize(start);
                return false;
            }
            // The casts below would cut a value that is too large: a variable at 255 plus 1 would
            // go out as u8 0 instead of failing here.
            if (!Fits(field.m_Type, value))
            {
                error = StrPrintf("value %lld does not fit %s", static_cast<long long>(value), FieldTypeName(field.m_Type));
                out.resize(start);
                return false;
            }
        }
        switch (field.m_Type)
        {
        case ftU8: writer.WriteU8(static_cast<uint8_t>(value)); break;
        case ftU16: writer.WriteU16(static_cast<uint16_t>(value)); break;
        case ftU32: writer.WriteU32(static_cast<uint32_t>(value)); break;
        case ftI32: writer.WriteI32(static_cast<int32_t>(value)); break;
        case ftU64:
        case ftId: writer.WriteU64(static_cast<uint64_t>(value)); break;
        // For zeros just the length of m_Bytes matters, not its content.
        case ftZeros: writer.WriteZeros(field.m_Bytes.size()); break;
        case ftHex:
        case ftText:
        case ftUtf16: writer.WriteBytes(field.m_Bytes.data(), field.m_Bytes.size()); break;
        }
    }
    return true;
}
