// SocketSet: the sockets' own select blocks and list.
#include "Files/Networking/SocketSet.h"

#include <cstddef>

#include "Files/Networking/kvSocket.h"
#include "Files/Support/Support_Assert.h"

// Keeps a list of sockets beside the handles they had when added, and for each interest a master
// block of handles to watch. Select copies each master with interest into its result block,
// because select() overwrites the set it is given with the handles that are ready. The readable
// queries look only at the read result, so they describe the last Select and not the present
// state.
static_assert(offsetof(SocketHandleBlock, count) == offsetof(fd_set, fd_count) &&
                  offsetof(SocketHandleBlock, handles) == offsetof(fd_set, fd_array),
              "the set's blocks are handed to select() as fd_set");

namespace {

constexpr int32_t kMillisecondsPerSecond = 1000;
constexpr int32_t kMicrosecondsPerMillisecond = 1000;

bool Holds(const SocketHandleBlock& block, SOCKET handle)
{
    for (u_int i = 0; i < block.count; ++i) {
        if (block.handles[i] == handle) {
            return true;
        }
    }
    return false;
}

}  // namespace

void SocketSet::Clear()
{
    // Zeroing the counts is enough: old handles stay in the arrays, but no loop reads past a
    // count.
    for (Interest* interest : {&m_read, &m_write, &m_except}) {
        interest->master.count = 0;
        interest->result.count = 0;
        interest->count = 0;
    }
    m_count = 0;
}

void SocketSet::AddHandle(Interest& interest, SOCKET handle)
{
    if (!Holds(interest.master, handle) && interest.master.count < static_cast<u_int>(kSocketSetCapacity)) {
        interest.master.handles[interest.master.count++] = handle;
    }
    // A block without interest is skipped by Select, so its result may still hold handles from an
    // earlier round. The first new interest empties it, or IsReadable would report them before the
    // next Select.
    if (++interest.count == 1) {
        interest.result.count = 0;
    }
}

void SocketSet::RemoveHandle(Interest& interest, SOCKET handle)
{
    SocketHandleBlock& block = interest.master;
    for (u_int i = 0; i < block.count; ++i) {
        if (block.handles[i] != handle) {
            continue;
        }
        for (u_int k = i + 1; k < block.count; ++k) {
            block.handles[k - 1] = block.handles[k];
        }
        --block.count;
        --interest.count;
        SUPPORT_ASSERT(interest.count >= 0);
        return;
    }
}

bool SocketSet::Add(kvSocket* socket, bool read, bool write, bool except)
{
    SUPPORT_ASSERT(socket != nullptr);
    // Tested before any block is touched, so a refused socket leaves the set as it was.
    if (m_count >= kSocketSetCapacity) {
        return false;
    }
    const SOCKET handle = socket->handle();
    if (read) {
        AddHandle(m_read, handle);
    }
    if (write) {
        AddHandle(m_write, handle);
    }
    if (except) {
        AddHandle(m_except, handle);
    }
    m_sockets[m_count] = socket;
    m_handles[m_count] = handle;
    ++m_count;
    return true;
}

bool SocketSet::Remove(kvSocket* socket)
{
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_sockets[i] != socket) {
            continue;
        }
        // The stored handle is used, so the block entries are found even if the socket's own
        // handle has changed since.
        const SOCKET handle = m_handles[i];
        // The list does not record which interests were asked for, so all three blocks are tried;
        // one without the handle stays unchanged.
        RemoveHandle(m_read, handle);
        RemoveHandle(m_write, handle);
        RemoveHandle(m_except, handle);
        --m_count;
        // The last socket fills the gap: removing index 1 of 4 moves index 3 to 1, so an index
        // kept from before may name another socket.
        m_sockets[i] = m_sockets[m_count];
        m_handles[i] = m_handles[m_count];
        m_sockets[m_count] = nullptr;
        return true;
    }
    return false;
}

fd_set* SocketSet::ResultFor(Interest& interest)
{
    if (interest.count < 1) {
        return nullptr;
    }
    interest.result = interest.master;
    return reinterpret_cast<fd_set*>(&interest.result);
}

int SocketSet::Select(int32_t milliseconds)
{
    fd_set* read = ResultFor(m_read);
    fd_set* write = ResultFor(m_write);
    fd_set* except = ResultFor(m_except);
    // Winsock's select() fails when all three sets are null, so this case is answered here,
    // without waiting.
    if (read == nullptr && write == nullptr && except == nullptr) {
        return 0;
    }
    // 1500 ms becomes 1 second and 500000 microseconds.
    timeval wait{milliseconds / kMillisecondsPerSecond, (milliseconds % kMillisecondsPerSecond) * kMicrosecondsPerMillisecond};
    return select(0, read, write, except, milliseconds < 0 ? nullptr : &wait);
}

bool SocketSet::IsReadable(int32_t index) const
{
    if (index < 0 || index >= m_count || m_read.count < 1) {
        return false;
    }
    return Holds(m_read.result, m_handles[index]);
}

kvSocket* SocketSet::Get(int32_t index) const
{
    return index >= 0 && index < m_count ? m_sockets[index] : nullptr;
}

int32_t SocketSet::ReadableCount() const
{
    return m_read.count < 1 ? 0 : static_cast<int32_t>(m_read.result.count);
}

// The index counts ready handles, not list positions; Find turns the handle into its socket.
SOCKET SocketSet::Readable(int32_t index) const
{
    SUPPORT_ASSERT(index >= 0 && index < ReadableCount());
    return m_read.result.handles[index];
}

kvSocket* SocketSet::Find(SOCKET handle) const
{
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_handles[i] == handle) {
            return m_sockets[i];
        }
    }
    return nullptr;
}
