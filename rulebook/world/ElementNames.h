#pragma once
#include <cstdint>
#include <string>
#include "bedrock/identity/TUniqueID.h"
#include "rulebook/RulebookExport.h"

// An element's displayed name: a base name between a prefix and a suffix that the element's
// id picks from its prototype's texts, or the interface's texts for a class without them.
// Without an interface controller the interface's texts are empty.
RULEBOOK_API std::u16string GetElementPrefix(const TUniqueID& id, uint8_t type, uint8_t subType);
RULEBOOK_API std::u16string GetElementSuffix(const TUniqueID& id, uint8_t type, uint8_t subType);
RULEBOOK_API std::u16string WrapFullName(const std::u16string& baseName, const TUniqueID& id, uint8_t type,
                                         uint8_t subType, int32_t variant);
// With a base name from the name generator, so an unknown id always shows the same name.
RULEBOOK_API std::u16string GenerateFullNameFromId(const TUniqueID& id, uint8_t type, uint8_t subType);
// The element's own name when the client knows it beyond a dummy, else the generated one.
RULEBOOK_API std::u16string GetFullNameFromId(const TUniqueID& id, uint8_t type, uint8_t subType);

// Which of `count` texts the id names; negative (no text) for negative numbers.
RULEBOOK_API int32_t NameTextIndex(const TUniqueID& id, bool playerClass, int32_t count);
