// SocketSet: up to 1,024 sockets with their read, write and except interest, and one select() over them.
#pragma once

#include <winsock2.h>

#include <cstdint>

class kvSocket;

// Sockets a set holds. Winsock's own fd_set stops at FD_SETSIZE (64 with MinGW), so the set keeps
// its own blocks laid out as fd_set is: the count, then the handles.
constexpr int32_t kSocketSetCapacity = 1024;

struct SocketHandleBlock {
    u_int count;
    SOCKET handles[kSocketSetCapacity];
};

class SocketSet {
public:
    // Empties every block and the list.
    void Clear();
    // Refused (false) when the set is full. Each wanted interest adds the handle to its block.
    bool Add(kvSocket* socket, bool read, bool write, bool except);
    // False when the socket is not in the set.
    bool Remove(kvSocket* socket);
    int32_t Count() const { return m_count; }
    // select() over every block with interest, waiting up to milliseconds (negative: for ever); the
    // select result (0 without any interest).
    int Select(int32_t milliseconds);
    // Whether the socket at list index was readable at the last Select.
    bool IsReadable(int32_t index) const;
    kvSocket* Get(int32_t index) const;
    // The handles readable at the last Select, in the order select gave them.
    int32_t ReadableCount() const;
    SOCKET Readable(int32_t index) const;
    // The socket in the set with that handle, or null.
    kvSocket* Find(SOCKET handle) const;

private:
    struct Interest {
        SocketHandleBlock master;
        SocketHandleBlock result;
        int32_t count = 0;
    };

    static void AddHandle(Interest& interest, SOCKET handle);
    static void RemoveHandle(Interest& interest, SOCKET handle);
    static fd_set* ResultFor(Interest& interest);

    Interest m_read{};
    Interest m_write{};
    Interest m_except{};
    // The sockets in adding order, each with the handle it had when added.
    kvSocket* m_sockets[kSocketSetCapacity] = {};
    SOCKET m_handles[kSocketSetCapacity] = {};
    int32_t m_count = 0;
};
