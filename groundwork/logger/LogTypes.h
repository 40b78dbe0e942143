/*
 * Numbers the log modules and severities, which the logger's calls pass as plain ints. A module
 * number indexes both the name table and CFileLogger's array of thresholds, and may stand as a key
 * in the threshold file, so renumbering changes what existing ini files mean.
 */
#pragma once
#include "groundwork/GroundworkExport.h"

// Log modules: numbered entries of the module table. Sub-modules follow their module.
enum TLogModule : int
{
    lmGroundwork = 0,
    lmComm = 1,
    lmComm1, lmComm2, lmComm3, lmComm4, lmComm5,
    lmCore = 7,
    lmCore1, lmCore2, lmCore3, lmCore4, lmCore5, lmCore6, lmCore7, lmCore8,
    lmCore9, lmCore10, lmCore11, lmCore12, lmCore13, lmCore14, lmCore15, lmCore16,
    lmAI = 24,
    lmAI1, lmAI2, lmAI3, lmAI4, lmAI5, lmAI6, lmAI7, lmAI8,
    lmAI9, lmAI10, lmAI11, lmAI12, lmAI13, lmAI14, lmAI15, lmAI16,
    lmMap = 41,
    lmGraphics = 42,
    lmGraphics1, lmGraphics2, lmGraphics3, lmGraphics4, lmGraphics5, lmGraphics6, lmGraphics7, lmGraphics8,
    lmGraphics9, lmGraphics10, lmGraphics11, lmGraphics12, lmGraphics13, lmGraphics14, lmGraphics15, lmGraphics16,
    lmMMI = 59,
    lmContent = 60,
    lmContent1, lmContent2, lmContent3, lmContent4, lmContent5, lmContent6, lmContent7, lmContent8,
    lmContent9, lmContent10, lmContent11, lmContent12, lmContent13, lmContent14, lmContent15, lmContent16,
    lmHistory = 77,
    lmSound = 78,
    lmCompression = 79,
    lmMaxModule = 80,

    // Aliases that assertion texts use.
    lmCoreDiplomacy = lmCore2,
    // An alias is the same number and is logged under its numbered name: lmCoreAI is 10 and prints
    // as "lmCore3".
    lmCoreAI = lmCore3,
    lmAICore = lmAI16,
    lmContentSkills = lmContent4,
    lmContentUnit = lmContent8,
    lmContentCity = lmContent5,
    lmContentMarket = lmContent6,
};

// The order carries meaning: a line is admitted when its severity is at least the module's
// threshold. lsStrongDebug lies above lsCrash, so it passes even a threshold of lsCrash.
enum TLogSeverity : int
{
    lsDebug = 0,
    lsDebug1, lsDebug2, lsDebug3, lsDebug4, lsDebug5, lsDebug6, lsDebug7, lsDebug8, lsDebug9,
    lsMinor = 10,
    lsSevere = 11,
    lsCrash = 12,
    lsStrongDebug = 13,
};

// Printable names ("lmCore", "lsSevere"); "lm?"/"ls?" for numbers outside the tables.
GROUNDWORK_API const char* GetLogModuleName(int module);
GROUNDWORK_API const char* GetLogSeverityName(int severity);
