#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "rulebook/RulebookExport.h"

class CAllocator;
class CMsgRegistry;

// Builds a class's default element (NullElementID, false) in a chunk of `allocator`; null
// when no chunk is free or the class builds none here.
using TContentDefaultMaker = CEngineElement* (*)(CAllocator& allocator);

// One step of the content registration sequence: a message type or an element class.
struct TContentTypeRow
{
    enum TKind : uint8_t
    {
        rkMessage,
        rkClass,
    };
    TKind m_Kind = rkMessage;
    const char* m_Name = "";

    // Message rows.
    uint16_t m_Id = 0;
    uint16_t m_BodySize = 0;
    uint32_t m_P3 = 0;
    uint32_t m_P4 = 0;
    bool m_P5 = false;
    bool m_VariableSize = false;
    uint8_t m_P7 = 0;
    uint8_t m_P8 = 0;
    uint8_t m_P9 = 0;

    // Class rows.
    uint8_t m_Type = 0;
    uint8_t m_ParentType = 0;
    TElementFactory m_Factory = nullptr;
    size_t m_ClassSize = 0;
    const char* m_ClassName = "";  // the C++ class, for the size check's line
    uint8_t m_NumOfPrototypes = 0;
    const char* m_DataDirectory = "";
    float m_FloatValue = 0.0f;
    TContentDefaultMaker m_MakeDefault = nullptr;  // null: the class has no default element
    uint8_t m_DefaultState = 0;
    bool m_OpensNewFamily = false;
};

// The content classes and messages in registration order: each class followed by its
// element messages and its own message group, then 264 and 265.
RULEBOOK_API const std::vector<TContentTypeRow>& GetContentTypeRows();

// The avatar player's part of the sequence (31, 30, their element messages and the avatar
// group), which the sequence takes sixth.
void AppendAvatarPlayerClassRows(std::vector<TContentTypeRow>& rows);

// Message-row builder shared by the groups registered outside the table (skills, market).
TContentTypeRow ContentMsg(uint16_t id, const char* name, uint16_t body, uint32_t p3, uint32_t p4, bool p5,
                           bool variable, uint8_t p7, uint8_t p8, uint8_t p9);
void RegisterContentMsg(CMsgRegistry& registry, const TContentTypeRow& row);

// Runs the sequence: classes into `classes` (default elements in `allocator`), messages into
// `registry`. A class larger than the element chunk stops the process with one line naming
// it. Returns the number of classes registered. Host thread, once.
uint32_t RegisterContentElementClasses(CMsgRegistry& registry, EngineElementTypeMngr& classes,
                                       CAllocator& allocator);
