#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A parsed scenario: what the scripted server registers, sends, waits for and answers.
// Built once by CScenarioParser and then only read (by the player's thread).

// A number in a scenario: a literal, a variable with an optional constant added, or (in an
// answer only) a field of the message being answered, read with the width of its use.
enum TValueKind
{
    vkLiteral,
    vkVariable,
    vkInbound,
};

struct TValueExpr
{
    TValueKind m_Kind = vkLiteral;
    int64_t m_Value = 0;    // the literal, or the constant added to the variable
    int m_Slot = -1;        // variable slot (vkVariable)
    uint32_t m_Offset = 0;  // body offset (vkInbound)
};

enum TFieldType
{
    ftU8,
    ftU16,
    ftU32,
    ftI32,
    ftU64,
    ftId,     // 8 bytes: low u32, then high u32
    ftHex,    // bytes as written
    ftText,   // narrow bytes, no terminator
    ftUtf16,  // UTF-16 little-endian code units, no terminator
    ftZeros,
};

// Bytes of a fixed-width numeric type, 0 for the others.
uint32_t FieldWidth(TFieldType type);
const char* FieldTypeName(TFieldType type);

struct TBodyField
{
    TFieldType m_Type = ftU8;
    TValueExpr m_Value;            // numeric types
    std::vector<uint8_t> m_Bytes;  // hex, text, utf16: already encoded; zeros: m_Bytes.size() zeros
};

// The header and body of one message the server sends.
struct TSendSpec
{
    uint16_t m_Id = 0;
    TValueExpr m_Target;  // default: the World root (1)
    TValueExpr m_Source;
    TValueExpr m_Serial;
    bool m_HasSeq = false;  // else the player numbers its messages from 1
    TValueExpr m_Seq;
    std::vector<TBodyField> m_Body;
    uint32_t m_BodySize = 0;
};

enum TCheckField
{
    cfBody,
    cfTarget,
    cfSource,
    cfLength,
};

// One condition on a received message.
struct TFieldCheck
{
    TCheckField m_Field = cfBody;
    TFieldType m_Type = ftU8;  // cfBody only
    uint32_t m_Offset = 0;     // cfBody only
    TValueExpr m_Value;
    std::string m_Text;  // as written, for failure messages
};

enum TCommandKind
{
    cmSend,
    cmExpect,
    cmLoop,
    cmTick,
    cmSleep,
    cmClose,
    cmLogin,   // wait for the client's login request and answer it
    cmAccept,  // after a refused login: the client's next connection
};

// The answer of a login command, and what the request must carry.
struct TLoginSpec
{
    int32_t m_Code = 0;
    TValueExpr m_Player;  // the answered player id
    uint16_t m_Value = 0;
    std::string m_Text;     // at most 255 bytes
    std::u16string m_Name;  // the suggested avatar name, at most 24 units
    bool m_CheckName = false;
    std::string m_ExpectedName;  // the account name the client must send
};

struct TCommand
{
    TCommandKind m_Kind = cmSend;
    int m_Line = 0;
    TSendSpec m_Send;                   // cmSend
    uint16_t m_Id = 0;                  // cmExpect; cmTick: the tick message id
    uint32_t m_TimeoutMs = 0;           // cmExpect, cmLogin: 0 = the run's default; cmAccept: 0 = the
                                        // connect timeout
    TLoginSpec m_Login;                 // cmLogin
    std::vector<TFieldCheck> m_Checks;  // cmExpect
    uint32_t m_Count = 0;               // cmLoop, cmTick
    int m_Slot = -1;                    // cmLoop: counter variable, -1 for none
    std::vector<TCommand> m_Body;       // cmLoop
    uint32_t m_PeriodMs = 0;            // cmTick
    uint32_t m_FirstTick = 0;           // cmTick
    uint32_t m_SleepMs = 0;             // cmSleep
};

// What the server does whenever the client sends `m_Id` and no expectation takes it.
struct TReaction
{
    uint16_t m_Id = 0;
    int m_Line = 0;
    bool m_Echo = false;  // same id, body, target and serial back
    TSendSpec m_Send;     // when not an echo
};

struct TScenarioRegistration
{
    uint16_t m_Id = 0;
    uint16_t m_BodySize = 0;
    bool m_VariableSize = false;
    std::string m_Name;
};

struct TScenario
{
    static constexpr uint16_t c_MaxId = 1023;

    std::string m_File;  // for "file:line:" in messages
    // Where each line number of the commands came from (number - 1 indexes it): an
    // included file's lines keep their file. Numbers beyond it are lines of m_File.
    struct TLocation
    {
        std::string m_File;
        int m_Line = 0;
    };
    std::vector<TLocation> m_Locations;
    // "file:line" of a command's line number.
    std::string Where(int line) const
    {
        if (line > 0 && static_cast<size_t>(line) <= m_Locations.size())
            return m_Locations[line - 1].m_File + ":" + std::to_string(m_Locations[line - 1].m_Line);
        return m_File + ":" + std::to_string(line);
    }
    std::vector<TScenarioRegistration> m_Registrations;
    std::vector<bool> m_Ignored = std::vector<bool>(c_MaxId + 1, false);
    std::vector<TReaction> m_Reactions;
    std::vector<TCommand> m_Commands;
    std::vector<std::string> m_VariableNames;  // by slot
    std::vector<int64_t> m_InitialValues;      // by slot: `set` values, the player id; loop counters 0
};
