#pragma once
#include <cstdint>
#include <memory>

class C3DManager;
struct TVertexBuffer;

// A vertex buffer that every model of one kind draws from: made with the first model of the
// kind and released with the last. Models come and go under the content database's lock,
// which the count is kept under too.
class CSharedKindBuffer
{
public:
    using TCreate = void (*)(C3DManager& manager, TVertexBuffer& buffer);

    CSharedKindBuffer();
    ~CSharedKindBuffer();
    // One more user; the first creates the buffer (nothing without a device layer). False
    // without a content database, which then has no user to count.
    bool Acquire(TCreate create);
    void Release();
    const TVertexBuffer* Get() const { return m_Buffer.get(); }
    TVertexBuffer* GetMutable() { return m_Buffer.get(); }
    int32_t GetUsers() const { return m_Users; }

private:
    std::unique_ptr<TVertexBuffer> m_Buffer;
    int32_t m_Users = 0;
};
