#pragma once
#include "groundwork/logger/CLogger.h"

// Takes the process logger's place while it lives and drops every line: for the fuzzer and the
// benchmark, where refusals are expected. Lines are still formatted, so the fuzzer reaches the
// refusal texts too.
class CK3OQuietLogger final : public CLogger
{
public:
    CK3OQuietLogger() : m_Previous(GLogger) { GLogger = this; }
    ~CK3OQuietLogger() override { GLogger = m_Previous; }
    void SetLogFileName(const char*) override {}
    void WriteLine(int, int, const char*) override {}
    void WriteRecord(int, int, uint32_t, uint32_t, const uint64_t*) override {}
    bool Start() override { return true; }
    bool Poll() override { return true; }
    void Flush(int, int) override {}
    int GetThreshold(int) const override { return 0; }

private:
    CLogger* m_Previous;
};
