/*
 * Formats printf-style text from arguments that carry their own type, for char and char16_t output
 * alike. Format walks the string, parses each conversion into a TSpec, checks it against the next
 * argument and hands both to a formatter, which writes through a TSink into a fixed buffer or a
 * growing string. A conversion that does not fit its argument prints a placeholder and the walk
 * goes on. FormatBounded and FormatGrowing then report the whole format once to the mismatch
 * handler, the only state shared between calls.
 */
#include "platform/text/SNPrintf.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/text/Utf16.h"

namespace
{
// Caps a width or precision from the format, so "%999999999d" from a data file can
// neither overflow the parse nor ask for a gigabyte.
constexpr size_t c_MaxField = 1 << 16;

// Used while no handler is installed. The format goes in as an argument to "%s", so its own
// percent signs are not interpreted.
void DefaultMismatchHandler(const char* format)
{
    std::fprintf(stderr, "Recoverable error. Format does not match its arguments: %s\n", format);
}

// Null stands for the default handler. Atomic, so one thread can install a handler while others
// are formatting.
std::atomic<TFormatMismatchHandler> s_MismatchHandler{nullptr};

// Output of one call: into a bounded buffer (cut when full) or a growing string.
template <class TChar>
struct TSink
{
    // The buffer, capacity and count serve only the bounded mode; with m_Grow set they are ignored
    // and the count stays 0.
    TChar* m_Out = nullptr;
    size_t m_Capacity = 0;  // characters, the terminator excluded
    size_t m_Count = 0;
    // Set by the first character that finds no room, not by a buffer that is exactly full. Format
    // stops its walk on it.
    bool m_Cut = false;
    std::basic_string<TChar>* m_Grow = nullptr;

    void Put(TChar c)
    {
        if (m_Grow)
            m_Grow->push_back(c);
        else if (m_Count < m_Capacity)
            m_Out[m_Count++] = c;
        else
            m_Cut = true;
    }
    // Stops at the cut, so a padding of 65536 into a buffer of ten characters ends after the first
    // one that does not fit.
    void Repeat(TChar c, size_t n)
    {
        for (size_t i = 0; i < n && !m_Cut; ++i)
            Put(c);
    }
    void PutAscii(std::string_view text)
    {
        for (char c : text)
        {
            if (m_Cut)
                return;
            // Going through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9
            // becomes 0x00E9 in wide output, not 0xFFE9.
            Put(static_cast<TChar>(static_cast<unsigned char>(c)));
        }
    }
    // Copies units as they are without converting between encodings, so callers bring the text
    // into the output's width first.
    template <class TText>
    void PutText(const TText& text)
    {
        for (auto c : text)
        {
            if (m_Cut)
                return;
            Put(static_cast<TChar>(c));
        }
    }
};

struct TSpec
{
    bool m_Left = false, m_Plus = false, m_Space = false, m_Zero = false, m_Alternate = false;
    size_t m_Width = 0;
    // Separate from the value because "%.0d" and "%d" differ: zero prints nothing under the first
    // and "0" under the second.
    bool m_HasPrecision = false;
    size_t m_Precision = 0;
    // Read only when an unsigned conversion gets a signed argument; otherwise the argument's own
    // value is printed in full.
    unsigned m_Bits = 32;  // integer width named by the length prefix
};

// Called before and after the body with the same length, and at most one of the two calls writes.
// With width 6 and length 2, the first writes four spaces unless the left flag is set, in which
// case the second does.
template <class TChar>
void Pad(TSink<TChar>& sink, const TSpec& spec, size_t length, bool before)
{
    if (spec.m_Width > length && spec.m_Left != before)
        sink.Repeat(static_cast<TChar>(' '), spec.m_Width - length);
}

// The width counts units of the output, so a character that takes two UTF-8 bytes uses up two
// columns.
template <class TChar>
void PutPadded(TSink<TChar>& sink, const TSpec& spec, std::basic_string_view<TChar> text)
{
    Pad(sink, spec, text.size(), true);
    sink.PutText(text);
    Pad(sink, spec, text.size(), false);
}

bool IsInteger(const TFormatArg& arg)
{
    return arg.m_Kind == TFormatArg::fakSigned || arg.m_Kind == TFormatArg::fakUnsigned;
}

bool IsText(const TFormatArg& arg)
{
    return arg.m_Kind == TFormatArg::fakNarrow || arg.m_Kind == TFormatArg::fakWide;
}

// Looks at no more than `limit` characters, so text without a terminator can be printed when the
// precision bounds it.
template <class TChar>
size_t BoundedLength(const TChar* text, size_t limit)
{
    size_t n = 0;
    while (n < limit && text[n])
        ++n;
    return n;
}

// The text of a %s or %S argument in the output's width, precision applied to the
// argument's own characters. Both widths are accepted: the argument's type is known.
template <class TChar>
std::basic_string<TChar> TextOf(const TFormatArg& arg, const TSpec& spec)
{
    // npos means no limit, for the terminator scan as well as for substr.
    const size_t limit = spec.m_HasPrecision ? spec.m_Precision : std::string_view::npos;
    if (arg.m_Kind == TFormatArg::fakNarrow)
    {
        // A length of npos marks terminated text whose end must be searched for. Null with length
        // 0 is an empty view and prints nothing; any other null prints "(null)".
        std::string_view text;
        if (!arg.m_Narrow)
            text = arg.m_Length == 0 ? "" : "(null)";
        else if (arg.m_Length == std::string_view::npos)
            text = std::string_view(arg.m_Narrow, BoundedLength(arg.m_Narrow, limit));
        else
            text = std::string_view(arg.m_Narrow, arg.m_Length);
        // Still needed after the bounded scan, for text of known length and for the null marker:
        // "%.3s" of a null pointer gives "(nu".
        text = text.substr(0, limit);
        if constexpr (std::is_same_v<TChar, char>)
            return std::string(text);
        else
            return Latin1ToUtf16(text);
    }
    std::u16string_view text;
    if (!arg.m_Wide)
        text = arg.m_Length == 0 ? u"" : u"(null)";
    else if (arg.m_Length == std::u16string_view::npos)
        text = std::u16string_view(arg.m_Wide, BoundedLength(arg.m_Wide, limit));
    else
        text = std::u16string_view(arg.m_Wide, arg.m_Length);
    text = text.substr(0, limit);
    // Never keep half of a surrogate pair that the precision cut.
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF && spec.m_HasPrecision)
        text.remove_suffix(1);
    // Converted only after the cut, so the precision counts UTF-16 units here. A precision of 2 on
    // "éa" keeps both characters and yields three UTF-8 bytes.
    if constexpr (std::is_same_v<TChar, char>)
        return Utf16ToUtf8(text);
    else
        return std::u16string(text);
}

// Builds the number in two parts, a prefix (sign or 0x) and a body of digits, because zero padding
// has to go between them while space padding goes outside both.
template <class TChar>
void FormatInteger(TSink<TChar>& sink, const TSpec& spec, const TFormatArg& arg, char conversion)
{
    const bool isSigned = conversion == 'd' || conversion == 'i';
    bool negative = false;
    uint64_t magnitude;
    if (arg.m_Kind == TFormatArg::fakUnsigned)
        magnitude = arg.m_Unsigned;
    else if (isSigned)
    {
        negative = arg.m_Signed < 0;
        // Negated as unsigned, since the lowest int64_t has no positive counterpart; 0 minus its
        // bit pattern gives 2^63 correctly.
        magnitude = negative ? 0 - static_cast<uint64_t>(arg.m_Signed) : static_cast<uint64_t>(arg.m_Signed);
    }
    else
    {
        // An unsigned conversion of a negative value prints its two's complement at the
        // width the length prefix names, or at 64 bits when it does not fit there.
        magnitude = static_cast<uint64_t>(arg.m_Signed);
        unsigned bits = spec.m_Bits;
        // With "%hhx", -1 fits in 8 bits and prints "ff". -200 is below -128, so the width goes to
        // 64 bits and it prints "ffffffffffffff38" instead of losing its high bits.
        if (bits < 64 && arg.m_Signed < -(int64_t(1) << (bits - 1)))
            bits = 64;
        if (bits < 64)
            magnitude &= (uint64_t(1) << bits) - 1;
    }

    const unsigned base = (conversion == 'x' || conversion == 'X') ? 16 : conversion == 'o' ? 8
                                                                                            : 10;
    const char* digitSet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // Octal is the longest case, at 22 digits for 64 bits, so the array has room to spare.
    char digits[64];
    size_t length = 0;
    // Digits come out lowest first and are reversed when copied into the body. Zero produces none;
    // the minimum of one digit below supplies its "0".
    for (uint64_t v = magnitude; v != 0; v /= base)
        digits[length++] = digitSet[v % base];
    std::string body;
    const size_t minimum = spec.m_HasPrecision ? spec.m_Precision : 1;
    if (length < minimum)
        body.append(minimum - length, '0');
    while (length > 0)
        body += digits[--length];
    // Adds a zero only when the body does not already start with one. This also makes "%#.0o" of
    // zero print "0" although its body was empty.
    if (base == 8 && spec.m_Alternate && (body.empty() || body[0] != '0'))
        body.insert(body.begin(), '0');

    std::string prefix;
    if (isSigned)
    {
        if (negative)
            prefix = "-";
        else if (spec.m_Plus)
            prefix = "+";
        else if (spec.m_Space)
            prefix = " ";
    }
    // The sign branch above does not run for hexadecimal, so this overwrites nothing. Zero gets no
    // prefix.
    if (base == 16 && spec.m_Alternate && magnitude != 0)
        prefix = conversion == 'X' ? "0X" : "0x";

    const size_t total = prefix.size() + body.size();
    // "%+06d" of 42 has the prefix "+" and the body "42", so three zeros go in and the result is
    // "+00042". As in C, the left flag or a precision switches zero filling off.
    if (spec.m_Zero && !spec.m_Left && !spec.m_HasPrecision && spec.m_Width > total)
        body.insert(0, spec.m_Width - total, '0');
    // Measured again because the zeros may have filled the width already, in which case Pad adds
    // nothing.
    const size_t padded = prefix.size() + body.size();
    Pad(sink, spec, padded, true);
    sink.PutAscii(prefix);
    sink.PutAscii(body);
    Pad(sink, spec, padded, false);
}

// Turns one character code into text and pads it like a string. A code of zero is written and
// counted too, since lengths and not terminators are used from here on.
template <class TChar>
void FormatCharacter(TSink<TChar>& sink, const TSpec& spec, const TFormatArg& arg)
{
    // An unsigned value beyond Unicode is replaced before the cast, so a huge one cannot turn
    // negative and pass for a plain char below.
    int64_t code = arg.m_Kind == TFormatArg::fakSigned ? arg.m_Signed
                   : arg.m_Unsigned > 0x10FFFF         ? 0xFFFD
                                                       : static_cast<int64_t>(arg.m_Unsigned);
    // -23, a signed char holding 0xE9, becomes 233 again.
    if (code < 0 && code >= -128)
        code &= 0xFF;  // a plain char above 0x7F
    // Surrogate halves are not characters on their own, so they become the replacement character
    // together with codes out of range.
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    std::basic_string<TChar> text;
    if constexpr (std::is_same_v<TChar, char>)
    {
        // Narrow output takes codes up to 0xFF as one byte unchanged; only higher codes are
        // encoded as UTF-8.
        if (code <= 0xFF)
            text += static_cast<char>(code);
        else
        {
            char16_t units[2];
            size_t n = 0;
            if (code < 0x10000)
                units[n++] = static_cast<char16_t>(code);
            else
            {
                // For 0x1F600 the offset is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its
                // lower ten, 0x200, give 0xDE00.
                units[n++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
                units[n++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            }
            text = Utf16ToUtf8(std::u16string_view(units, n));
        }
    }
    else
    {
        if (code < 0x10000)
            text += static_cast<char16_t>(code);
        else
        {
            text += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    PutPadded<TChar>(sink, spec, text);
}

// Leaves rounding, signs, width and zero filling to the C library, so Pad is not called here.
template <class TChar>
void FormatFloating(TSink<TChar>& sink, const TSpec& spec, const TFormatArg& arg, char conversion)
{
    const double value = arg.m_Kind == TFormatArg::fakDouble   ? arg.m_Double
                         : arg.m_Kind == TFormatArg::fakSigned ? static_cast<double>(arg.m_Signed)
                                                               : static_cast<double>(arg.m_Unsigned);
    // The conversion is rebuilt from parsed parts only, so the C library sees a format
    // that matches its one double argument.
    char format[32];
    // At most eleven characters are written: the percent sign, five flags, "*.*", the conversion
    // and the terminator.
    char* p = format;
    *p++ = '%';
    if (spec.m_Left)
        *p++ = '-';
    if (spec.m_Plus)
        *p++ = '+';
    if (spec.m_Space)
        *p++ = ' ';
    if (spec.m_Zero)
        *p++ = '0';
    if (spec.m_Alternate)
        *p++ = '#';
    *p++ = '*';
    *p++ = '.';
    *p++ = '*';
    *p++ = conversion;
    *p = 0;
    // Both fields were capped at 65536 during parsing, so they fit an int.
    const int width = static_cast<int>(spec.m_Width);
    const int precision = spec.m_HasPrecision ? static_cast<int>(spec.m_Precision) : 6;
    // The first call only measures. The second needs one more character for the terminator, which
    // the resize then removes.
    const int needed = std::snprintf(nullptr, 0, format, width, precision, value);
    if (needed <= 0)
        return;
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, width, precision, value);
    text.resize(static_cast<size_t>(needed));
    sink.PutAscii(text);
}

template <class TChar>
void FormatPointer(TSink<TChar>& sink, const TSpec& spec, const TFormatArg& arg)
{
    // Sixteen upper-case digits, as the system's 64-bit builds print pointers.
    char digits[17];
    uint64_t value = reinterpret_cast<uintptr_t>(arg.m_Pointer);
    // Fills from the last digit backwards, taking four bits each time, so leading zeros are kept
    // and the length is always 16.
    for (int i = 15; i >= 0; --i, value >>= 4)
        digits[i] = "0123456789ABCDEF"[value & 0xF];
    digits[16] = 0;
    Pad(sink, spec, 16, true);
    sink.PutAscii(digits);
    Pad(sink, spec, 16, false);
}

// Reads the argument for a "*" width or precision. On a mismatch `next` still moves on, so the
// arguments after it stay lined up with their conversions.
bool TakeCount(const TFormatArg* args, size_t count, size_t& next, int64_t& value)
{
    if (next >= count || !IsInteger(args[next]))
    {
        ++next;
        return false;
    }
    const TFormatArg& arg = args[next++];
    if (arg.m_Kind == TFormatArg::fakSigned)
        value = arg.m_Signed;
    else
        value = arg.m_Unsigned > c_MaxField ? static_cast<int64_t>(c_MaxField) : static_cast<int64_t>(arg.m_Unsigned);
    return true;
}

// Limits only the upper side; callers deal with negative values first, since the cast would make
// them huge.
size_t ClampField(int64_t value)
{
    return value > static_cast<int64_t>(c_MaxField) ? c_MaxField : static_cast<size_t>(value);
}

// Walks the format; returns false when some conversion did not match its argument.
template <class TChar>
bool Format(TSink<TChar>& sink, const TChar* format, const TFormatArg* args, size_t count)
{
    bool matched = true;
    // Counts arguments asked for, so it can pass `count`. It is compared with `count` before any
    // element is read.
    size_t next = 0;
    const TChar* f = format;
    auto placeholder = [&] {
        matched = false;
        sink.PutAscii(c_FormatPlaceholder);
    };
    while (*f && !sink.m_Cut)
    {
        if (*f != '%')
        {
            sink.Put(*f++);
            continue;
        }
        ++f;
        TSpec spec;
        // Flags may come in any order and repeat. A leading zero is taken here as a flag, so
        // "%08d" means zero filling with width 8.
        for (;; ++f)
        {
            if (*f == '-')
                spec.m_Left = true;
            else if (*f == '+')
                spec.m_Plus = true;
            else if (*f == ' ')
                spec.m_Space = true;
            else if (*f == '0')
                spec.m_Zero = true;
            else if (*f == '#')
                spec.m_Alternate = true;
            else
                break;
        }
        // A bad "*" does not stop the parse: the rest of the conversion is still read, so that it
        // can be skipped as a unit.
        bool argumentsOk = true;
        if (*f == '*')
        {
            ++f;
            int64_t width = 0;
            if (!TakeCount(args, count, next, width))
                argumentsOk = false;
            else if (width < 0)
            {
                spec.m_Left = true;
                // The lower limit is tested before the sign is changed, because negating the
                // lowest int64_t would overflow.
                spec.m_Width = width < -static_cast<int64_t>(c_MaxField) ? c_MaxField : static_cast<size_t>(-width);
            }
            else
                spec.m_Width = ClampField(width);
        }
        else
            for (; *f >= '0' && *f <= '9'; ++f)
                spec.m_Width = spec.m_Width * 10 + static_cast<size_t>(*f - '0') > c_MaxField
                                   ? c_MaxField
                                   : spec.m_Width * 10 + static_cast<size_t>(*f - '0');
        if (*f == '.')
        {
            // The precision counts as given even without digits, so "%.f" means 0. A negative "*"
            // takes that back, as in C.
            ++f;
            spec.m_HasPrecision = true;
            if (*f == '*')
            {
                ++f;
                int64_t precision = 0;
                if (!TakeCount(args, count, next, precision))
                    argumentsOk = false;
                else if (precision < 0)
                    spec.m_HasPrecision = false;
                else
                    spec.m_Precision = ClampField(precision);
            }
            else
                for (; *f >= '0' && *f <= '9'; ++f)
                    spec.m_Precision = spec.m_Precision * 10 + static_cast<size_t>(*f - '0') > c_MaxField
                                           ? c_MaxField
                                           : spec.m_Precision * 10 + static_cast<size_t>(*f - '0');
        }
        // Length prefixes; only the integer width matters, all arguments carry their type.
        if (f[0] == 'I' && f[1] == '6' && f[2] == '4')
            spec.m_Bits = 64, f += 3;
        else if (f[0] == 'I' && f[1] == '3' && f[2] == '2')
            spec.m_Bits = 32, f += 3;
        else if (f[0] == 'h' && f[1] == 'h')
            spec.m_Bits = 8, f += 2;
        else if (f[0] == 'l' && f[1] == 'l')
            spec.m_Bits = 64, f += 2;
        else if (*f == 'h')
            spec.m_Bits = 16, ++f;
        else if (*f == 'I' || *f == 'j' || *f == 'z' || *f == 't')
            spec.m_Bits = 64, ++f;
        else if (*f == 'l' || *f == 'L' || *f == 'w')
            ++f;

        // Longer prefixes were tried before their shorter forms, or "hh" would be taken as "h"
        // with an 'h' conversion. "%I64d" leaves `f` on the 'd' with 64 bits, while a single 'l'
        // keeps 32.
        const TChar conversion = *f;
        if (conversion == 0)
        {
            placeholder();  // the format ends inside a conversion
            // `f` stands on the terminator, and stepping past it would read beyond the string.
            break;
        }
        ++f;
        if (conversion == '%')
        {
            sink.Put(static_cast<TChar>('%'));
            continue;
        }
        // A wide character must not be narrowed blindly: 0x0164 would lose its high byte and turn
        // into 'd'. '?' matches no conversion.
        const char c = conversion < 0x80 ? static_cast<char>(conversion) : '?';
        const bool integer = c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o';
        const bool character = c == 'c' || c == 'C';
        const bool floating = c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G' || c == 'a' || c == 'A';
        const bool text = c == 's' || c == 'S';
        const bool pointer = c == 'p';
        if (!integer && !character && !floating && !text && !pointer)
        {
            placeholder();  // unknown conversion (also %n): takes no argument
            continue;
        }
        if (next >= count || !argumentsOk)
        {
            // The argument meant for this conversion is passed over as well, so the next one gets
            // its own.
            ++next;
            placeholder();
            continue;
        }
        const TFormatArg& arg = args[next++];
        // Integers serve number and character conversions alike and are widened for floating ones,
        // but a double is not accepted for an integer conversion. Any other pairing uses up the
        // argument and prints the placeholder.
        if ((integer || character) && IsInteger(arg))
        {
            if (integer)
                FormatInteger(sink, spec, arg, c);
            else
                FormatCharacter(sink, spec, arg);
        }
        else if (floating && (IsInteger(arg) || arg.m_Kind == TFormatArg::fakDouble))
            FormatFloating(sink, spec, arg, c);
        else if (text && IsText(arg))
            PutPadded<TChar>(sink, spec, TextOf<TChar>(arg, spec));
        else if (pointer && arg.m_Kind == TFormatArg::fakPointer)
            FormatPointer(sink, spec, arg);
        else
            placeholder();
    }
    // Covers only the part walked: when a full buffer ends the loop early, later conversions are
    // not examined.
    return matched;
}

void ReportMismatch(const char* format)
{
    GetFormatMismatchHandler()(format);
}

// Handlers take narrow text, so the format is converted; the pointer they receive lives only until
// this call returns.
void ReportMismatch(const char16_t* format)
{
    const std::string narrow = Utf16ToUtf8(format);
    GetFormatMismatchHandler()(narrow.c_str());
}

// Returns the number of characters written, or -1 when the output was cut. Unlike C's snprintf it
// does not give the length that would have been needed.
template <class TChar>
int FormatBounded(TChar* out, size_t size, const TChar* format, const TFormatArg* args, size_t count)
{
    TSink<TChar> sink;
    sink.m_Out = out;
    // One place is held back for the terminator. A null or zero-sized buffer has capacity 0, so
    // any output at all counts as cut.
    sink.m_Capacity = out && size > 0 ? size - 1 : 0;
    static const TChar c_Empty[1] = {0};
    // A null format is treated as an empty one, in both the walk and the report.
    const TChar* text = format ? format : c_Empty;
    if (!Format(sink, text, args, count))
        ReportMismatch(text);
    // The count never exceeds size - 1, so this stays inside the buffer, and cut output is
    // terminated too.
    if (out && size > 0)
        out[sink.m_Count] = 0;
    if (sink.m_Cut || sink.m_Count > static_cast<size_t>(INT32_MAX))
        return -1;
    return static_cast<int>(sink.m_Count);
}

template <class TChar>
std::basic_string<TChar> FormatGrowing(const TChar* format, const TFormatArg* args, size_t count)
{
    std::basic_string<TChar> text;
    TSink<TChar> sink;
    // With a string attached the sink never sets its cut flag, so the whole format is walked and
    // memory is the only limit.
    sink.m_Grow = &text;
    static const TChar c_Empty[1] = {0};
    const TChar* formatText = format ? format : c_Empty;
    if (!Format(sink, formatText, args, count))
        ReportMismatch(formatText);
    return text;
}
}  // namespace

int FormatArgs(char16_t* out, size_t size, const char16_t* format, const TFormatArg* args, size_t count)
{
    return FormatBounded(out, size, format, args, count);
}

int FormatArgs(char* out, size_t size, const char* format, const TFormatArg* args, size_t count)
{
    return FormatBounded(out, size, format, args, count);
}

std::string FormatArgsToString(const char* format, const TFormatArg* args, size_t count)
{
    return FormatGrowing(format, args, count);
}

std::u16string FormatArgsToString(const char16_t* format, const TFormatArg* args, size_t count)
{
    return FormatGrowing(format, args, count);
}

// Passing null brings the default handler back. The setting applies to the whole process.
void SetFormatMismatchHandler(TFormatMismatchHandler handler)
{
    s_MismatchHandler.store(handler);
}

TFormatMismatchHandler GetFormatMismatchHandler()
{
    // Loaded once, so the pointer tested is the pointer returned even if another thread stores
    // null in between. Callers can therefore call the result without a check.
    const TFormatMismatchHandler handler = s_MismatchHandler.load();
    return handler ? handler : &DefaultMismatchHandler;
}
