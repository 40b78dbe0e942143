#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/device/CGfxDeviceBase.h"

// Test backend: no pixels. Every call is kept as a line with its arguments, in order,
// and the state it left can be read back. Resources keep their contents. What a real
// device would answer (multisample probes, occlusion counts, read-back pixels) comes from
// queues the test fills; an empty queue answers "none", 0 and black.
class CRecordingGfxDevice final : public CGfxDeviceBase
{
public:
    CRecordingGfxDevice(const TGfxPresentParams& params, const TGfxDeviceOptions& options);
    ~CRecordingGfxDevice() override;

    static TGfxCaps DefaultCaps();

    const std::vector<std::string>& GetCalls() const { return m_Calls; }
    void ClearCalls() { m_Calls.clear(); }
    // Index of the first call at or after `from` that starts with `prefix`; -1 if none.
    int32_t FindCall(const std::string& prefix, size_t from = 0) const;

    uint32_t GetRenderState(TGfxRenderState state) const { return GetState().m_RenderStates[state]; }
    uint32_t GetTextureStageState(uint32_t stage, TGfxTextureStageState state) const
    {
        return GetState().m_StageStates[stage][state];
    }
    uint32_t GetSamplerState(uint32_t sampler, TGfxSamplerState state) const
    {
        return GetState().m_SamplerStates[sampler][state];
    }
    CGfxTexture* GetTexture(uint32_t stage) const { return GetState().m_Textures[stage]; }
    const TGfxDeviceState::TStream& GetStream(uint32_t stream) const { return GetState().m_Streams[stream]; }
    // Draws that reached the device (refused ones do not).
    const std::vector<TGfxDrawCall>& GetDraws() const { return m_Draws; }

    // Answers, taken in order.
    void QueueMultisampleAnswer(TGfxMultisample type, uint32_t qualityLevels);
    // The query issued next reports not-ready `notReadyPolls` times, then `count`.
    void QueueQueryResult(uint32_t count, uint32_t notReadyPolls = 0);
    // Pixels for the next GetRenderTargetData (A8R8G8B8 words, top row first).
    void QueueReadBackPixels(std::vector<uint32_t> pixels);
    // CreateQuery answers "not supported" while set, as a device without occlusion counts.
    void SetRefuseQueries(bool refuse) { m_RefuseQueries = refuse; }

    bool SaveScreenshot(const char* path) override;

protected:
    void TraceLine(std::string line) override { m_Calls.push_back(std::move(line)); }
    void BackendDraw(const TGfxDrawCall& draw) override { m_Draws.push_back(draw); }
    bool BackendCreateQuery(CGfxQuery&) override { return !m_RefuseQueries; }
    void BackendQueryIssue(CGfxQuery& query, uint32_t flags) override;
    TGfxResult BackendQueryData(CGfxQuery& query, uint32_t& count) override;
    TGfxResult BackendReadRenderTarget(CGfxSurface& renderTarget, CGfxSurface& destination) override;
    uint32_t BackendMultisampleQualityLevels(TGfxMultisample type) override;

private:
    struct TQueryAnswer
    {
        uint32_t m_Count = 0;
        uint32_t m_NotReadyPolls = 0;
    };
    struct TMultisampleAnswer
    {
        TGfxMultisample m_Type;
        uint32_t m_Levels;
    };

    std::vector<std::string> m_Calls;
    std::vector<TGfxDrawCall> m_Draws;
    std::vector<TMultisampleAnswer> m_MultisampleAnswers;
    std::deque<TQueryAnswer> m_QueryAnswers;
    std::vector<std::pair<const CGfxQuery*, TQueryAnswer>> m_IssuedQueries;
    std::deque<std::vector<uint32_t>> m_ReadBacks;
    bool m_RefuseQueries = false;
};
