#pragma once
#include <string>
#include "bedrock/elements/tests/TEngineElementsFixture.h"

// The engine started on a throw-away install, its core object also this library's (each
// library keeps its own pointer). Settings files are written one per case: the
// configuration keeps what it once read.
class TViewEngineFixture : public TEngineElementsFixture
{
protected:
    void SetUp() override
    {
        TEngineElementsFixture::SetUp();
        m_PreviousCore = CoreGlobals;
        CoreGlobals = &m_Core;
    }
    void TearDown() override
    {
        TEngineElementsFixture::TearDown();
        CoreGlobals = m_PreviousCore;
    }
    // "../DataFiles/<stem><n>.ini" holding `text`, a new name each call.
    std::string SettingsFile(const std::string& stem, const std::string& text)
    {
        const std::string name = stem + std::to_string(++m_Files) + ".ini";
        WriteDataFile(name, text);
        return "../DataFiles/" + name;
    }

    CCoreGlobals* m_PreviousCore = nullptr;
    int m_Files = 0;
};
