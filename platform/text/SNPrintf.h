#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include "platform/PlatformExport.h"

// The bounded, type-checked printf of the system's formats, narrow and wide:
//   %d %i %u %x %X %o %c %f %e %g %p %%, flags "-+ 0#", width and precision (also "*"),
//   length prefixes h, l, ll, I64 (all integers are taken at their own width),
//   %s = text of the format's own width, %S = text of the other width.
// Arguments carry their type; a conversion that does not match its argument (or has
// none) prints c_FormatPlaceholder and reports the format to the mismatch handler.
// It never reads an argument as a type it is not.

struct TFormatArg
{
    enum TKind : uint8_t
    {
        fakSigned,
        fakUnsigned,
        fakDouble,
        fakNarrow,
        fakWide,
        fakPointer
    };
    TKind m_Kind;
    union
    {
        int64_t m_Signed;
        uint64_t m_Unsigned;
        double m_Double;
        const char* m_Narrow;  // null prints "(null)"
        const char16_t* m_Wide;
        const void* m_Pointer;
    };
    size_t m_Length = 0;  // text length when known (string_view), else npos
};

inline constexpr const char* c_FormatPlaceholder = "<?>";

inline TFormatArg MakeFormatArg(std::signed_integral auto v)
{
    TFormatArg a{TFormatArg::fakSigned, {}};
    a.m_Signed = v;
    return a;
}
inline TFormatArg MakeFormatArg(std::unsigned_integral auto v)
{
    TFormatArg a{TFormatArg::fakUnsigned, {}};
    a.m_Unsigned = v;
    return a;
}
inline TFormatArg MakeFormatArg(std::floating_point auto v)
{
    TFormatArg a{TFormatArg::fakDouble, {}};
    a.m_Double = v;
    return a;
}
inline TFormatArg MakeFormatArg(const char* v)
{
    TFormatArg a{TFormatArg::fakNarrow, {}};
    a.m_Narrow = v;
    a.m_Length = std::string_view::npos;
    return a;
}
inline TFormatArg MakeFormatArg(char* v) { return MakeFormatArg(static_cast<const char*>(v)); }
inline TFormatArg MakeFormatArg(const char16_t* v)
{
    TFormatArg a{TFormatArg::fakWide, {}};
    a.m_Wide = v;
    a.m_Length = std::u16string_view::npos;
    return a;
}
inline TFormatArg MakeFormatArg(char16_t* v) { return MakeFormatArg(static_cast<const char16_t*>(v)); }
inline TFormatArg MakeFormatArg(const std::string& v)
{
    TFormatArg a{TFormatArg::fakNarrow, {}};
    a.m_Narrow = v.data();
    a.m_Length = v.size();
    return a;
}
inline TFormatArg MakeFormatArg(std::string_view v)
{
    TFormatArg a{TFormatArg::fakNarrow, {}};
    a.m_Narrow = v.data();
    a.m_Length = v.size();
    return a;
}
inline TFormatArg MakeFormatArg(const std::u16string& v)
{
    TFormatArg a{TFormatArg::fakWide, {}};
    a.m_Wide = v.data();
    a.m_Length = v.size();
    return a;
}
inline TFormatArg MakeFormatArg(std::u16string_view v)
{
    TFormatArg a{TFormatArg::fakWide, {}};
    a.m_Wide = v.data();
    a.m_Length = v.size();
    return a;
}
inline TFormatArg MakeFormatArg(const void* v)
{
    TFormatArg a{TFormatArg::fakPointer, {}};
    a.m_Pointer = v;
    return a;
}
inline TFormatArg MakeFormatArg(bool v) { return MakeFormatArg(static_cast<int32_t>(v)); }
template <class E>
requires std::is_enum_v<E>
inline TFormatArg MakeFormatArg(E v) { return MakeFormatArg(static_cast<std::underlying_type_t<E>>(v)); }
// Types with a 64-bit image (TUniqueID) format through their own overload found by ADL.

// Formats into out (size characters, the terminator included). Returns the number of
// characters written, or -1 when the text was cut; the buffer is always terminated when
// size > 0. size 0 writes nothing and returns -1 unless the result is empty.
int FormatArgs(char16_t* out, size_t size, const char16_t* format, const TFormatArg* args, size_t count);
int FormatArgs(char* out, size_t size, const char* format, const TFormatArg* args, size_t count);
std::string FormatArgsToString(const char* format, const TFormatArg* args, size_t count);
std::u16string FormatArgsToString(const char16_t* format, const TFormatArg* args, size_t count);

template <class... TArgs>
int SNPrintfW(char16_t* out, size_t size, const char16_t* format, const TArgs&... args)
{
    const TFormatArg list[sizeof...(TArgs) + 1] = {MakeFormatArg(args)..., TFormatArg{}};
    return FormatArgs(out, size, format, list, sizeof...(TArgs));
}

template <class... TArgs>
int SNPrintf(char* out, size_t size, const char* format, const TArgs&... args)
{
    const TFormatArg list[sizeof...(TArgs) + 1] = {MakeFormatArg(args)..., TFormatArg{}};
    return FormatArgs(out, size, format, list, sizeof...(TArgs));
}

template <class... TArgs>
std::string StrPrintf(const char* format, const TArgs&... args)
{
    const TFormatArg list[sizeof...(TArgs) + 1] = {MakeFormatArg(args)..., TFormatArg{}};
    return FormatArgsToString(format, list, sizeof...(TArgs));
}

template <class... TArgs>
std::u16string StrPrintfW(const char16_t* format, const TArgs&... args)
{
    const TFormatArg list[sizeof...(TArgs) + 1] = {MakeFormatArg(args)..., TFormatArg{}};
    return FormatArgsToString(format, list, sizeof...(TArgs));
}

// Called once per formatting call that had a mismatch, with the narrow form of the
// format; the logger installs one that writes a "Recoverable error." line. Null restores
// the default (stderr).
using TFormatMismatchHandler = void (*)(const char* format);
PLATFORM_PROCESS_WIDE void SetFormatMismatchHandler(TFormatMismatchHandler handler);
PLATFORM_PROCESS_WIDE TFormatMismatchHandler GetFormatMismatchHandler();
