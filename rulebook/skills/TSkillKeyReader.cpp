/*
 * Reads single values from one section of a config file and turns them into text, integers, number
 * pairs or element class types. Int asks the core object for its number directly; the other
 * readers go through Text, with Required adding the stop on an empty value. Numbers are parsed
 * into locals first, so a caller's variables change only after a good read. Bad data ends in Fail,
 * which logs the place and then asserts.
 */
#include "rulebook/skills/TSkillKeyReader.h"
#include <cstdio>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

// Keeps the pointers, not copies, so both strings must outlive the reader. Null becomes an empty
// string.
TSkillKeyReader::TSkillKeyReader(const char* file, const char* section, int module)
    : m_File(file ? file : ""), m_Section(section ? section : ""), m_Module(module)
{
}

std::string TSkillKeyReader::Text(const char* key, const char* defaultValue) const
{
    // Zeroed, so that without a core object the value reads as empty and the default is returned.
    char value[c_ValueSize] = {};
    if (CoreGlobals)
        (void)CoreGlobals->GetConfigString(m_Section, key, defaultValue, value, c_ValueSize, m_File);
    // A null default is mapped to "" because std::string cannot be built from null.
    return value[0] ? std::string(value) : std::string(defaultValue ? defaultValue : "");
}

void TSkillKeyReader::Fail(const char* key, const char* what, const char* condition, int module) const
{
    GLog(module, lsCrash, "%s: [%s] \"%s\" %s\n", m_File, m_Section, key, what);
    AssertionFailed(condition, module, __FILE__, __LINE__, nullptr);
}

std::string TSkillKeyReader::Required(const char* key) const
{
    std::string value = Text(key);
    if (value.empty())
        Fail(key, "is missing or empty", "strcmp(buf, \"\")", m_Module);
    return value;
}

int32_t TSkillKeyReader::RequiredInt(const char* key) const
{
    const std::string text = Required(key);
    int value = 0;
    // Only the start of the text has to be a number: "12abc" reads as 12, "abc" stops.
    if (std::sscanf(text.c_str(), "%d", &value) != 1)
        Fail(key, "is no number", "rc == 1", m_Module);
    return value;
}

void TSkillKeyReader::OptionalInt(const char* key, int32_t& value) const
{
    const std::string text = Text(key);
    if (text.empty())
        return;
    int read = 0;
    if (std::sscanf(text.c_str(), "%d", &read) != 1)
        Fail(key, "is no number", "rc == 1", lmContent);
    value = read;
}

int32_t TSkillKeyReader::Int(const char* key, int32_t defaultValue) const
{
    return CoreGlobals ? CoreGlobals->GetConfigInt(m_Section, key, defaultValue, m_File) : defaultValue;
}

void TSkillKeyReader::RequiredFactors(const char* key, int32_t& base, float& factor) const
{
    const std::string text = Required(key);
    int readBase = 0;
    float readFactor = 0.0f;
    if (std::sscanf(text.c_str(), "%d, %f", &readBase, &readFactor) != 2)
        Fail(key, "is no pair \"base, factor\"", "rc == 2", m_Module);
    base = readBase;
    factor = readFactor;
}

void TSkillKeyReader::OptionalFactors(const char* key, const char* defaultValue, int32_t& base, float& factor) const
{
    const std::string text = Text(key, defaultValue);
    int readBase = 0;
    float readFactor = 0.0f;
    // Both numbers must read: "5" alone matches one, and base and factor stay as they were.
    if (std::sscanf(text.c_str(), "%d, %f", &readBase, &readFactor) != 2)
        return;
    base = readBase;
    factor = readFactor;
}

int32_t TSkillKeyReader::ClassName(const char* key, bool required, const char* condition, int module) const
{
    const std::string name = required ? Required(key) : Text(key);
    // Required has already stopped on an empty name, so -1 can only come from an optional key.
    if (name.empty())
        return -1;
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // Without a class registry no name can be found, so a non-empty one stops below.
    const int type = classes ? classes->GetTypeByName(name.c_str()) : -1;
    if (type < 0)
        Fail(key, "names no registered class", condition, module);
    return type;
}
