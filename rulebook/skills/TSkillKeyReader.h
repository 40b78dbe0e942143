#pragma once
#include <cstdint>
#include <string>

// Reads the keys of one section of a skill data file through the core object. Data errors
// are local files at load time: each logs file, section and key, then stops on the
// condition text the readers of these files always used.
class TSkillKeyReader
{
public:
    static constexpr uint32_t c_ValueSize = 255;

    TSkillKeyReader(const char* file, const char* section, int module);

    // The value, or `defaultValue` when missing or empty.
    std::string Text(const char* key, const char* defaultValue = "") const;
    // Missing or empty stops with "strcmp(buf, \"\")".
    std::string Required(const char* key) const;
    // "%d" of a required key ("rc == 1").
    int32_t RequiredInt(const char* key) const;
    // "%d" of an optional key; `value` is kept when the key is empty, a bad number stops.
    void OptionalInt(const char* key, int32_t& value) const;
    // An integer key with a default (decimal or "0x"; a bad number stops).
    int32_t Int(const char* key, int32_t defaultValue) const;
    // "%d, %f": required stops on a missing key or a bad pair ("rc == 2"); optional keeps
    // the previous numbers when the text does not read.
    void RequiredFactors(const char* key, int32_t& base, float& factor) const;
    void OptionalFactors(const char* key, const char* defaultValue, int32_t& base, float& factor) const;
    // An element class name: its type, or -1 for an empty key. A name the class registry
    // does not know stops with `condition`.
    int32_t ClassName(const char* key, bool required, const char* condition, int module) const;

    // Stops with `condition` after a line naming the key.
    [[noreturn]] void Fail(const char* key, const char* what, const char* condition, int module) const;
    const char* GetFile() const { return m_File; }
    const char* GetSection() const { return m_Section; }

private:
    const char* m_File;
    const char* m_Section;
    int m_Module;
};
