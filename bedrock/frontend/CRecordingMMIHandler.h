#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include "bedrock/frontend/DMMIHandlerInterface.h"

// A controller that records every call instead of posting, for tests of engine code and
// for roles that want a silent sink. Posted payload copies are kept (and freed) here as the
// interface thread would; a handed-over message is read into the record and freed at once.
// Any thread; m_Lock guards the records.
class BEDROCK_API CRecordingMMIHandler : public DMMIHandlerInterface
{
public:
    struct TPost
    {
        uint32_t m_Code = 0;
        TMMIParam m_First = 0;  // as posted: the copy's address for copying codes
        TMMIParam m_Second = 0;
        std::shared_ptr<TMMIPayload> m_Payload;
        // A handed-over message's id and used body (m_First then names freed memory).
        uint16_t m_MessageType = 0;
        std::vector<uint8_t> m_MessageBody;
    };
    struct TSoundEvent
    {
        TUniqueID m_Element;
        uint8_t m_Type = 0;
        uint8_t m_Object = 0;
        uint8_t m_Animation = 0;
    };
    struct TResource
    {
        int m_Kind = 0;
        uint8_t m_Type = 0;
        uint8_t m_SubType = 0;
        std::string m_Text;         // kinds 9, 10 and 11
        std::u16string m_WideText;  // kinds 6, 7 and 8 (names)
        int32_t m_Number = 0;       // kinds 0 to 4 and 12 to 17
        int m_Extra = 0;
    };

    void PostSetFlag(const TUniqueID& element, int value) override;
    void StateChangeNotify(const TUniqueID& element) override;
    bool RenderFrame(int32_t mode) override;
    void OnClientAvatarDied() override;
    bool PostMMIMessage(uint32_t code, TMMIParam first, TMMIParam second) override;
    bool PostSoundEvent(const TUniqueID& element, uint8_t type, uint8_t object, uint8_t animation) override;
    int GetState() const override;
    CResManager* GetResManager() override;
    bool SetResourceData(int kind, uint8_t type, uint8_t subType, const void* data, int extra) override;
    void ReplaceElementInGroups(const TUniqueID& oldId, const TUniqueID& newId) override;
    void SetAdminMode(int level) override;

    void SetState(int state);
    void SetResourceName(uint8_t type, uint8_t subType, uint32_t index, const std::u16string& name);
    // What GetNamePrefix and GetNameSuffix answer for a class (empty otherwise).
    void SetNamePrefix(uint8_t type, uint8_t subType, const std::u16string& prefix);
    void SetNameSuffix(uint8_t type, uint8_t subType, const std::u16string& suffix);
    std::vector<TPost> GetPosts() const;
    std::vector<TSoundEvent> GetSoundEvents() const;
    std::vector<TResource> GetResources() const;
    std::vector<TUniqueID> GetFlagPosts() const;
    std::vector<TUniqueID> GetStateNotices() const;
    std::vector<std::pair<TUniqueID, TUniqueID>> GetReplacements() const;
    int GetAdminMode() const;
    int GetClientAvatarDeaths() const;
    // The modes of the RenderFrame calls, in order.
    std::vector<int32_t> GetRenderFrames() const;
    // Called inside each RenderFrame (tests mark where the overlay falls in a frame).
    void SetRenderFrameHook(std::function<void()> hook);

private:
    class CRecordingResManager : public CResManager
    {
    public:
        explicit CRecordingResManager(std::mutex& lock) : m_Lock(&lock) {}
        std::u16string GetName(uint8_t type, uint8_t subType, uint32_t index) override;
        std::u16string GetNamePrefix(uint8_t type, uint8_t subType) override;
        std::u16string GetNameSuffix(uint8_t type, uint8_t subType) override;
        // From the recorded resources: the last kind 11 line, kinds 12 to 16.
        std::string GetObjectDefinitionLine(uint8_t type, uint8_t subType) override;
        int32_t GetLinkClassSubtype(uint8_t type, uint8_t subType, uint32_t index) override;
        std::map<uint64_t, std::u16string> m_Names;
        std::map<uint64_t, std::string> m_Lines;
        std::map<uint64_t, int32_t> m_LinkClasses;
        std::map<uint64_t, std::u16string> m_Prefixes;
        std::map<uint64_t, std::u16string> m_Suffixes;
        std::mutex* m_Lock;
    };

    mutable std::mutex m_Lock;
    int m_State = 0;
    int m_AdminMode = 0;
    int m_ClientAvatarDeaths = 0;
    std::vector<int32_t> m_RenderFrames;
    std::function<void()> m_RenderFrameHook;
    std::vector<TPost> m_Posts;
    std::vector<TSoundEvent> m_SoundEvents;
    std::vector<TResource> m_Resources;
    std::vector<TUniqueID> m_FlagPosts;
    std::vector<TUniqueID> m_StateNotices;
    std::vector<std::pair<TUniqueID, TUniqueID>> m_Replacements;
    CRecordingResManager m_ResManager{m_Lock};
};
