#pragma once
#include <cstdint>
#include <string>

// Ini-file access with the semantics of the Windows profile functions: "[Section]",
// "key=value", ";" comments, sections and keys case-insensitive, values trimmed, the
// default when the file, section or key is missing. Paths go through ResolvePath.
// Safe to call from any thread.

// Decimal with optional sign, or hexadecimal after "0x"; a value that does not start
// with a number gives 0 (as the Windows function does), a missing one the default.
int32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue, const char* file);

// Copies the value (or the default) into out, cut to size - 1 characters and terminated;
// returns the number of characters copied. A null section lists the section names, a null
// key the keys of the section, each terminated, the list ended by a second null.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* out, uint32_t size, const char* file);
std::string GetPrivateProfileStdString(const char* section, const char* key, const char* defaultValue,
                                       const char* file);

// Writes key=value (a null value deletes the key, a null key the section) and replaces the
// file atomically: a temporary file renamed into place. False when it cannot be written.
[[nodiscard]] bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                                             const char* file);

// Forgets what was cached of every file (tests that rewrite fixtures call this).
void FlushPrivateProfileCache();
