#pragma once
#include <cstdint>
#include "groundwork/logger/CLogger.h"

// Admits nothing but crashes: the benches measure the work, not the file logger.
class TQuietLogger : public CLogger
{
public:
    void SetLogFileName(const char*) override {}
    void WriteLine(int, int, const char*) override {}
    void WriteRecord(int, int, uint32_t, uint32_t, const uint64_t*) override {}
    bool Start() override { return true; }
    bool Poll() override { return true; }
    void Flush(int, int) override {}
    int GetThreshold(int) const override { return lsCrash; }
};
