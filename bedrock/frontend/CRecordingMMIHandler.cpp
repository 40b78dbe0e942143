/*
 * Stores what the engine tells the front end, so that tests can look at it later. Calls are kept
 * under m_Lock as lists, counts or a latest value, after anything behind a caller's pointer has
 * been copied, and the getters return copies. The nested resource manager answers lookups from
 * maps that the setters and SetResourceData fill, and it locks the same mutex through a pointer.
 * That mutex is not recursive, so a method holding it must not call another one that locks.
 */
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "groundwork/logger/Assert.h"
#include "wirebus/CMsg.h"

namespace
{
// Gives each number its own bits, so different combinations never collide: type 5, subtype 2,
// index 7 becomes 0x50200000007. Values that belong to a whole class use index 0.
uint64_t ResourceKey(uint8_t type, uint8_t subType, uint32_t index)
{
    return (uint64_t(type) << 40) | (uint64_t(subType) << 32) | index;
}

// Link classes the graphics ask for; the prototypes may register a sixth (kind 17).
constexpr uint32_t c_LinkClassCount = 5;
}  // namespace

void CRecordingMMIHandler::PostSetFlag(const TUniqueID& element, int)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_FlagPosts.push_back(element);
}

void CRecordingMMIHandler::StateChangeNotify(const TUniqueID& element)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_StateNotices.push_back(element);
}

bool CRecordingMMIHandler::PostMMIMessage(uint32_t code, TMMIParam first, TMMIParam second)
{
    TPost post;
    post.m_Code = code;
    post.m_Second = second;
    // The shared payload is also held by the copies GetPosts returns, so the address put in
    // m_First stays valid as long as one of them lives.
    post.m_Payload = CopyPayload(code, first, second);
    post.m_First = post.m_Payload ? reinterpret_cast<TMMIParam>(post.m_Payload.get()) : first;
    // Points into the copy, since the caller's record may be gone when a test looks; without a
    // second parameter it stays 0.
    if (post.m_Payload && code == mmcTextBubble && second)
        post.m_Second = reinterpret_cast<TMMIParam>(&post.m_Payload->m_Shout);
    // A null message leaves type 0 and an empty body in the record.
    if (CodeHandsOverMessage(code) && first)
    {
        CMsg* msg = reinterpret_cast<CMsg*>(first);
        post.m_MessageType = msg->GetType();
        // Keeps the read inside the body's buffer: a stated length of 300 with a capacity of 256
        // stores 256 bytes.
        const uint32_t used = msg->GetDataLen() <= msg->GetCapacity() ? msg->GetDataLen() : msg->GetCapacity();
        post.m_MessageBody.assign(msg->GetBody(), msg->GetBody() + used);
        CMsg_delete(msg);
    }
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Posts.push_back(std::move(post));
    return true;
}

bool CRecordingMMIHandler::RenderFrame(int32_t mode)
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_RenderFrames.push_back(mode);
        // Copied so the hook can run after the lock is released: a hook that calls GetPosts would
        // otherwise block on the mutex its own thread holds. The mode is stored first, so the hook
        // finds its own frame in GetRenderFrames.
        hook = m_RenderFrameHook;
    }
    if (hook)
        hook();
    return false;
}

std::vector<int32_t> CRecordingMMIHandler::GetRenderFrames() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_RenderFrames;
}

// An empty function turns the hook off; a frame that has already copied the old one still runs it.
void CRecordingMMIHandler::SetRenderFrameHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_RenderFrameHook = std::move(hook);
}

void CRecordingMMIHandler::OnClientAvatarDied()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    ++m_ClientAvatarDeaths;
}

int CRecordingMMIHandler::GetClientAvatarDeaths() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_ClientAvatarDeaths;
}

int CRecordingMMIHandler::GetState() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_State;
}

void CRecordingMMIHandler::SetState(int state)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_State = state;
}

CResManager* CRecordingMMIHandler::GetResManager() { return &m_ResManager; }

std::u16string CRecordingMMIHandler::CRecordingResManager::GetName(uint8_t type, uint8_t subType, uint32_t index)
{
    std::lock_guard<std::mutex> guard(*m_Lock);
    auto it = m_Names.find(ResourceKey(type, subType, index));
    if (it == m_Names.end())
    {
        // A prototype without a registered name is a data slip, not a reason to stop.
        LogRecoverable(lmMMI, "No interface name for type %d subtype %d index %d\n", type, subType, index);
        return c_MissingResourceName;
    }
    return it->second;
}

std::u16string CRecordingMMIHandler::CRecordingResManager::GetNamePrefix(uint8_t type, uint8_t subType)
{
    std::lock_guard<std::mutex> guard(*m_Lock);
    // Unlike in GetName, a class with nothing stored is a normal case here and is not logged.
    auto it = m_Prefixes.find(ResourceKey(type, subType, 0));
    return it == m_Prefixes.end() ? std::u16string() : it->second;
}

std::u16string CRecordingMMIHandler::CRecordingResManager::GetNameSuffix(uint8_t type, uint8_t subType)
{
    std::lock_guard<std::mutex> guard(*m_Lock);
    auto it = m_Suffixes.find(ResourceKey(type, subType, 0));
    return it == m_Suffixes.end() ? std::u16string() : it->second;
}

std::string CRecordingMMIHandler::CRecordingResManager::GetObjectDefinitionLine(uint8_t type, uint8_t subType)
{
    std::lock_guard<std::mutex> guard(*m_Lock);
    auto it = m_Lines.find(ResourceKey(type, subType, 0));
    return it == m_Lines.end() ? std::string() : it->second;
}

int32_t CRecordingMMIHandler::CRecordingResManager::GetLinkClassSubtype(uint8_t type, uint8_t subType, uint32_t index)
{
    QV_ASSERT_TEXT(index < c_LinkClassCount, "inIndex < MAX_LINK_CLASS", lmMMI);
    std::lock_guard<std::mutex> guard(*m_Lock);
    auto it = m_LinkClasses.find(ResourceKey(type, subType, index));
    return it == m_LinkClasses.end() ? -1 : it->second;
}

void CRecordingMMIHandler::SetNamePrefix(uint8_t type, uint8_t subType, const std::u16string& prefix)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_ResManager.m_Prefixes[ResourceKey(type, subType, 0)] = prefix;
}

void CRecordingMMIHandler::SetNameSuffix(uint8_t type, uint8_t subType, const std::u16string& suffix)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_ResManager.m_Suffixes[ResourceKey(type, subType, 0)] = suffix;
}

void CRecordingMMIHandler::SetResourceName(uint8_t type, uint8_t subType, uint32_t index, const std::u16string& name)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_ResManager.m_Names[ResourceKey(type, subType, index)] = name;
}

bool CRecordingMMIHandler::SetResourceData(int kind, uint8_t type, uint8_t subType, const void* data, int extra)
{
    TResource resource;
    resource.m_Kind = kind;
    resource.m_Type = type;
    resource.m_SubType = subType;
    resource.m_Extra = extra;
    // The data is read by kind while the pointer is valid: 9 to 11 as zero-ended char text, 6 to 8
    // as char16_t text, 0 to 4 and 12 to 17 as a 32-bit number. Kind 5, other kinds and null data
    // keep the defaults but are still recorded.
    if (data && (kind == 9 || kind == 10 || kind == 11))
        resource.m_Text = static_cast<const char*>(data);
    else if (data && (kind >= 6 && kind <= 8))
        resource.m_WideText = static_cast<const char16_t*>(data);
    else if (data && ((kind >= 0 && kind <= 4) || (kind >= 12 && kind <= 17)))
        resource.m_Number = *static_cast<const int32_t*>(data);
    std::lock_guard<std::mutex> guard(m_Lock);
    // Kind 11 replaces the class's line even when data is null, leaving it empty. Link kinds need
    // data: kind 14 goes to index 2, while kind 17 ends up in m_Resources alone.
    if (kind == 11)
        m_ResManager.m_Lines[ResourceKey(type, subType, 0)] = resource.m_Text;
    else if (data && kind >= 12 && kind < 12 + int(c_LinkClassCount))
        m_ResManager.m_LinkClasses[ResourceKey(type, subType, uint32_t(kind - 12))] = resource.m_Number;
    // Moved last, because the lines above still read its text and number.
    m_Resources.push_back(std::move(resource));
    return true;
}

void CRecordingMMIHandler::ReplaceElementInGroups(const TUniqueID& oldId, const TUniqueID& newId)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Replacements.emplace_back(oldId, newId);
}

void CRecordingMMIHandler::SetAdminMode(int level)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // Keeps just the latest level, unlike the calls that build lists.
    m_AdminMode = level;
}

bool CRecordingMMIHandler::PostSoundEvent(const TUniqueID& element, uint8_t type, uint8_t object, uint8_t animation)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_SoundEvents.push_back(TSoundEvent{element, type, object, animation});
    return true;
}

// Like the other list getters, returns a copy, so a test can walk it while other threads go on
// recording.
std::vector<CRecordingMMIHandler::TSoundEvent> CRecordingMMIHandler::GetSoundEvents() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_SoundEvents;
}

std::vector<CRecordingMMIHandler::TPost> CRecordingMMIHandler::GetPosts() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Posts;
}

std::vector<CRecordingMMIHandler::TResource> CRecordingMMIHandler::GetResources() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Resources;
}

std::vector<TUniqueID> CRecordingMMIHandler::GetFlagPosts() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_FlagPosts;
}

std::vector<TUniqueID> CRecordingMMIHandler::GetStateNotices() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_StateNotices;
}

std::vector<std::pair<TUniqueID, TUniqueID>> CRecordingMMIHandler::GetReplacements() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Replacements;
}

int CRecordingMMIHandler::GetAdminMode() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_AdminMode;
}
