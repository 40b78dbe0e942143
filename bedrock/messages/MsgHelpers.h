#pragma once
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"

class CMsg;
class CEngineElement;
class CIDToPointerConverter;
struct CMapLocation;

// Header helpers every sender and handler uses on top of CMsg's field accessors.
// Data length: CMsg::SetDataLen. Any thread, on a message it holds.

// The target element id of a new message must still be NullElementID (asserts). Returns msg.
BEDROCK_API CMsg* CheckNullElementID(CMsg* msg);
// Copies header bytes 4-40 and `other`'s data length worth of body from a message of the
// same (non-empty) type, then checks both chunks' guard words. Returns msg.
BEDROCK_API CMsg* CopyFrom(CMsg* msg, const CMsg* other);
// Target element id of the header (bytes 33-40), as an identifier.
BEDROCK_API TUniqueID GetTargetElementID(const CMsg& msg);
BEDROCK_API void SetTargetElementID(CMsg& msg, const TUniqueID& id);
// The element whose packed id (u32 low, u8 high part) opens the body, from `table` (the
// core object's main table when null). Null when unknown, null, or the body is too short
// (a "Recoverable error." line then).
BEDROCK_API CEngineElement* GetBodyElement(const CMsg& msg, const CIDToPointerConverter* table = nullptr);

// Opens a command body with an absolute location (map id, x, y: 16 bytes) and a byte of
// walk steps (the low 4 bits); the body must hold 17 bytes (asserts).
BEDROCK_API void PutGoAbsPosition(CMsg& msg, const CMapLocation& where, int32_t walkSteps);
