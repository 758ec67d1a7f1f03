// The socket table: 1,024 slots of sockets and servers under "SocketMutex", whose index is a script's socket id, and the per-frame poll over them.
#pragma once

#include <cstdint>

class kvServer;
class kvSocket;

constexpr int32_t kSocketTableSize = 1024;

struct SocketSlot {
    bool inUse = false;
    kvSocket* socket = nullptr;  // owned: script sockets and clients a server accepted
    kvServer* server = nullptr;  // owned: servers
    kvServer* owner = nullptr;   // the server that accepted this slot's client
};

// "SocketMutex": a re-entrant lock made on first use. The synchronous connect serves servers from
// inside a built-in, and the poll's sends go through built-ins: both take it again.
void Socket_Lock();
void Socket_Unlock();
class SocketLockGuard {
public:
    SocketLockGuard() { Socket_Lock(); }
    ~SocketLockGuard() { Socket_Unlock(); }
    SocketLockGuard(const SocketLockGuard&) = delete;
    SocketLockGuard& operator=(const SocketLockGuard&) = delete;
};

// Whether the id can name a slot (0 to 1023).
constexpr bool Socket_IsTableIndex(int32_t id)
{
    return id >= 0 && id < kSocketTableSize;
}
// The slot in use at the index, or null (outside the table, or free). Callers hold the lock.
SocketSlot* Socket_GetSlot(int32_t index);
// The socket an id stands for: the slot's socket, or a server's listening socket. Null without one.
kvSocket* Socket_GetSocketOrListener(int32_t index);
// The first free slot, taken with its pointers cleared; -1 when none is free.
int32_t Socket_AllocSlot();
// Puts a socket (with the server that accepted it, if any) or a server in its taken slot.
void Socket_SetSocket(int32_t index, kvSocket* socket, kvServer* owner);
void Socket_SetServer(int32_t index, kvServer* server);
// Frees the slot (an index outside the table is logged): a server's clients first (each leaves its set and goes), then the server; a
// socket leaves its owner's set and is closed (state closed) and destroyed.
void FreeSocket(int32_t index);
// Frees the slot in use that holds the socket; its index, or -1.
int32_t FreeSocketByPointer(kvSocket* socket);
// Frees every slot (piece of the shutdown and of each run's registration).
void Socket_FreeAll();

// Serves every server once (also from inside waiting connects).
void Network_ProcessServers();
// The frame's network pass: the link-local set when interfaces changed, then every slot in index
// order (connects, servers, reads, unsent tails), then the reliable-datagram timers.
void Network_Update();
// Frees every socket and server at the end of a run.
void Network_Shutdown();
