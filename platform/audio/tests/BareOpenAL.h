#pragma once
#include <cstdint>
#include <memory>

class CAudioOutput;
struct TBareOpenAL;

// Plain OpenAL on an output's device: one context, one source and one prepared buffer of a
// short tone. The baseline that the sound layer's plays are measured against.
class CBareOpenALPlayer
{
public:
    CBareOpenALPlayer(CAudioOutput& output, uint32_t frames);
    ~CBareOpenALPlayer();
    CBareOpenALPlayer(const CBareOpenALPlayer&) = delete;
    CBareOpenALPlayer& operator=(const CBareOpenALPlayer&) = delete;

    bool IsReady() const;
    // alSourcePlay of the prepared source (it starts again when it plays).
    void Play();

private:
    std::unique_ptr<TBareOpenAL> m_Al;
};
