#pragma once
#include <cstddef>
#include <cstdint>

// Command codes of the animation unit; the argument byte follows the code.
enum TAnimCommandCode : uint8_t
{
    gacSetAnimation = 0,
    gacSetObject = 1,
    gacSetParm1 = 2,
    gacSetParm2 = 3,
    gacSetParm3 = 4,
    gacSetParm4 = 5,
    gacSetParm5 = 6,
    gacStartSequence = 7,
    gacDetachSequence = 8,
    gacWait = 9,
    gacDelete = 10,
    gacSignal = 11,
    gacEnd = 12,
};

inline constexpr uint32_t c_AnimCommandCount = 13;
inline constexpr uint32_t GAC_NUM_PARMS = 5;
// "None" for the animation, object, wait and loop sequence.
inline constexpr uint8_t GAC_DEFAULT_VALUE = 255;
// Arguments from here up name a parameter (256 - argument) instead of standing for themselves.
inline constexpr uint8_t c_FirstParmReference = 256 - GAC_NUM_PARMS;

// One command: code, then argument.
struct TAnimCommand
{
    uint8_t command = gacEnd;
    uint8_t argument = 0;
    bool operator==(const TAnimCommand&) const = default;
};

// A registered sequence: its commands up to and including the first gacEnd or gacDelete.
// `length` bounds the storage (the commands may go on past the terminator). The caller owns
// the storage, which must outlive every unit.
struct TAnimPartDef
{
    const TAnimCommand* commands = nullptr;
    size_t length = 0;
};

// What a unit shows after NextAnimation.
struct TAnimData
{
    uint8_t animation = GAC_DEFAULT_VALUE;
    uint8_t object = GAC_DEFAULT_VALUE;
    uint8_t wait = GAC_DEFAULT_VALUE;
    bool deleted = false;
};
