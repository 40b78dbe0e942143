#pragma once
#include "bedrock/BedrockExport.h"

// Writes and restores numbered back-up files of engine state (member 22). Start-up creates
// it before any subsystem registers; registration, the dump thread and the files arrive
// with the back-up work. Owned by the engine globals object; host thread here.
class BEDROCK_API CBackUpSystem
{
public:
    CBackUpSystem();
    virtual ~CBackUpSystem();
    CBackUpSystem(const CBackUpSystem&) = delete;
    CBackUpSystem& operator=(const CBackUpSystem&) = delete;
};
