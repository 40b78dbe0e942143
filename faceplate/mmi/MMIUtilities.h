#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include "bedrock/identity/TUniqueID.h"

class CEngineElement;
class CIDToPointerConverter;

// Small helpers the interface's windows share: wide comparison and widening, a settings
// writer for narrow names, the element of an id.

// Code unit by code unit, unsigned: -1, 0 or 1. Null reads as empty.
int zq_strcmp(const char16_t* a, const char16_t* b);

// Writes key=value into the settings file; section, key and file name keep at most 259
// characters each, as the fixed buffers of the file's other writers do. False when the file
// cannot be written.
bool WriteSettingsString(const char* section, const char* key, const char16_t* value, const char* file);

// Narrow text as the data and the engine give it: UTF-8 where it is valid UTF-8, else
// Latin-1 (one character per byte).
std::u16string ToWideString(std::string_view text);

// The web view's callers release the texts it hands them; ours are owned strings.
void FreeBstr(char16_t** text);

// The element under the id's low word and high part in `table` (the core's when null).
CEngineElement* FindElementById(const CIDToPointerConverter* table, const TUniqueID& id);

// The diplomatic state (0 war .. 4 alliance) of a relation value 0..191 (191 most hostile);
// -1, no value, is a truce.
int32_t DiplomacyValueToLevel(int32_t value);
