#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/EngineElementTypeMngr.h"

class CAllocator;
class CMsgRegistry;

// How a message row's p4 is chosen: as written, or from the consistency-check level of
// Debug.ini (C = 100 for levels 0 and 1, 200 above; "RevPos Consistency" takes 13 x C).
enum TEngineP4Kind : uint8_t
{
    p4Fixed = 0,
    p4Consistency = 1,
    p4ConsistencyTimes13 = 2,
};

// Builds a class's default element (NullElementID) in a chunk of `allocator`; null when
// none is free.
using TDefaultElementMaker = CEngineElement* (*)(CAllocator& allocator);

// One step of the engine's registration sequence: a message type or an element class
// (every class row has its factory).
struct TEngineTypeRow
{
    enum TKind : uint8_t
    {
        rkMessage,
        rkClass,
    };
    TKind m_Kind = rkMessage;

    // Message rows.
    uint16_t m_Id = 0;
    uint16_t m_BodySize = 0;
    uint32_t m_P3 = 0;
    uint32_t m_P4 = 0;
    TEngineP4Kind m_P4Kind = p4Fixed;
    bool m_P5 = false;
    bool m_VariableSize = false;
    uint8_t m_P7 = 0;
    uint8_t m_P8 = 0;
    uint8_t m_P9 = 0;
    bool m_ConsistencyOnly = false;  // only when the consistency-check level is non-zero

    // Class rows.
    uint8_t m_Type = 0;
    uint8_t m_ParentType = 0;
    const char* m_DataDirectory = "";
    uint8_t m_NumOfPrototypes = 0;
    uint8_t m_DefaultState = 0;
    bool m_OpensNewFamily = false;
    TElementFactory m_Factory = nullptr;
    size_t m_ClassSize = 0;
    TDefaultElementMaker m_MakeDefault = nullptr;  // null: the class has no default element

    const char* m_Name = "";
};

// One message registration as the sequence resolves it for a consistency-check level.
struct TResolvedMsgRow
{
    uint16_t m_Id;
    uint16_t m_BodySize;
    uint32_t m_P3;
    uint32_t m_P4;
    bool m_P5;
    bool m_VariableSize;
    uint8_t m_P7;
    uint8_t m_P8;
    uint8_t m_P9;
    const char* m_Name;
};

// The engine's registration sequence, in order (message types, element classes 0 to 13).
BEDROCK_API const std::vector<TEngineTypeRow>& GetEngineTypeRows();
// The message registrations the sequence makes for `consistencyLevel`, in order.
BEDROCK_API std::vector<TResolvedMsgRow> ResolveEngineMsgRows(int32_t consistencyLevel);
// "ServerToClientConsistencyCheck" of section "Consistency" in Debug.ini (default 0).
BEDROCK_API int32_t ReadConsistencyCheckLevel();

// The message library's low-level types 1 (connection stage, body 9), 2 (round trip, body
// 12: the tick word at bytes 4-7) and 3 (disconnection, body 1), so frames of them pass the
// receive check.
BEDROCK_API void RegisterLowLevelTypes(CMsgRegistry& registry);

// Runs the low-level types, then the sequence, once at start-up: messages into `registry`, classes into `classes`
// with their default elements built in `allocator`. Returns the number of classes
// registered. Host thread, before the World roots exist.
BEDROCK_API uint32_t RegisterEngineTypes(CMsgRegistry& registry, EngineElementTypeMngr& classes,
                                         CAllocator& allocator, int32_t consistencyLevel);
