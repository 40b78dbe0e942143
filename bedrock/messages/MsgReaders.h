#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"

class CByteReader;
class CEngineElement;
class CIDToPointerConverter;
class CMsg;

// What every handler of a server message reads its body with: the length guard, ids and text
// bounded by the body, and the element an id names. A body that is too short gives one
// "Recoverable error." line at the guard; the handler then drops the message. Any thread.

// The element `id` names in `table` (the core object's main table when null). Null for
// NullElementID (which the table would resolve to the World root), an unknown id or no table.
BEDROCK_API CEngineElement* FindElementByID(const TUniqueID& id, const CIDToPointerConverter* table = nullptr);

// True when the body holds `needed` bytes. Otherwise "<what> for <element> has a body of N
// bytes, needs M; dropped" (with a layer's part named: "<what> for <element> lacks the <part>
// part (N of M bytes); dropped") and false. `what` null: the message's name, or its type.
BEDROCK_API bool BodyHolds(const CMsg& msg, size_t needed, int module, const TUniqueID& element,
                           const char* what = nullptr, const char* part = nullptr);

// The 8-byte id (u32 low, u32 high word) at body offset `at`; NullElementID when the body
// ends before it.
BEDROCK_API TUniqueID ReadBodyID(const CMsg& msg, size_t at);
// The same keeping only the low part and the high part (the low byte of the second word), as
// command and content bodies carry ids.
BEDROCK_API TUniqueID ReadBodyIDParts(const CMsg& msg, size_t at);
// The next 8 bytes of `reader` as ReadBodyIDParts reads them; NullElementID (and the reader
// failed) when fewer are left.
BEDROCK_API TUniqueID ReadIDParts(CByteReader& reader);

// UTF-16LE text from body offset `at` up to its terminator, `maxChars` characters or the
// body's end, whichever comes first.
BEDROCK_API std::u16string ReadBodyText(const CMsg& msg, size_t at, size_t maxChars);
