#pragma once
#include <optional>
#include "faceplate/graphics/objects/K3OQuietLogger.h"

// A test fixture kept for a whole benchmark run. StartHost runs its set-up and then drops the
// log lines (the passes log as they run); End gives the fixture its log back and tears it
// down. One thread, the benchmark's.
template <class TFixture>
class TFixtureBenchHost : public TFixture
{
public:
    void TestBody() override {}
    void End()
    {
        m_Quiet.reset();
        this->TearDown();
    }

protected:
    void StartHost()
    {
        this->SetUp();
        m_Quiet.emplace();
    }

private:
    std::optional<CK3OQuietLogger> m_Quiet;  // in the fixture's log's place while it lives
};
