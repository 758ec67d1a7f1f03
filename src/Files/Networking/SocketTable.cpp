// The socket table under "SocketMutex": taking and freeing slots, and the frame's network pass.
#include "Files/Networking/SocketTable.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/SocketSet.h"
#include "Files/Networking/kvServer.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"
#include "Platform/Mutex.h"

namespace {

SocketSlot g_slots[kSocketTableSize];
// Slots in use, so that a frame without sockets skips the poll: its locks, its walks over the whole
// table and the reliable-UDP timers, which only sockets give work. Changed under the lock, read
// without it by the frame's pass on the main thread, which is the one that opens sockets.
std::atomic<int32_t> g_slotsInUse{0};

Mutex& SocketMutex()
{
    static Mutex* mutex = new Mutex("SocketMutex");
    return *mutex;
}

void DestroySocket(kvSocket* socket, kvServer* owner)
{
    if (owner != nullptr) {
        owner->RemoveClient(socket);
    }
    socket->Close();
    socket->SetClientState(kClientClosed);
    delete socket;
}

void FreeSlot(SocketSlot& slot)
{
    SUPPORT_ASSERT(slot.inUse);
    SUPPORT_ASSERT(slot.socket == nullptr || slot.server == nullptr);
    slot.inUse = false;
    SUPPORT_ASSERT(g_slotsInUse.load(std::memory_order_relaxed) > 0);
    g_slotsInUse.fetch_sub(1, std::memory_order_relaxed);
    if (slot.server != nullptr) {
        kvServer* server = slot.server;
        for (SocketSlot& client : g_slots) {
            if (client.inUse && client.owner == server) {
                FreeSlot(client);
            }
        }
        delete server;
    }
    if (slot.socket != nullptr) {
        // A reused id must not resend, or take acknowledgements for, the old socket's packets.
        if (Socket_IsDatagramKind(slot.socket->kind())) {
            Rely_ForgetSocket(static_cast<int32_t>(&slot - g_slots));
        }
        DestroySocket(slot.socket, slot.owner);
    }
    slot = SocketSlot{};
}

// The frame's one readiness probe: every socket and listener of the table in one select.
std::vector<SOCKET> ProbeReadable()
{
    static SocketSet* probe = new SocketSet();
    probe->Clear();
    for (SocketSlot& slot : g_slots) {
        kvSocket* socket = slot.socket != nullptr ? slot.socket : (slot.server != nullptr ? slot.server->listener() : nullptr);
        if (slot.inUse && socket != nullptr && socket->handle() != INVALID_SOCKET) {
            probe->Add(socket, true, false, false);
        }
    }
    std::vector<SOCKET> readable;
    if (probe->Count() > 0 && probe->Select(0) > 0) {
        for (int32_t i = 0; i < probe->ReadableCount(); ++i) {
            readable.push_back(probe->Readable(i));
        }
        std::sort(readable.begin(), readable.end());
    }
    return readable;
}

// The poll's work on one socket slot.
void PollSocket(kvSocket* socket, const SocketSlot& slot, bool interfacesChanged, const std::vector<SOCKET>& readable)
{
    if (interfacesChanged && socket->isMulticast()) {
        socket->UpdateMulticastGroups(Net_LinkLocalInterfaces());
    }
    socket->ProcessConnect();
    if (slot.owner != nullptr) {
        return;  // the server serves its clients
    }
    if (socket->HasUnsent()) {
        socket->FlushUnsent();
    }
    if (!socket->hasReceiveBuffer() || socket->isConnecting()) {
        return;
    }
    // A WebSocket client has no system socket: its messages come from its client.
    const bool webSocketClient = socket->webSocketClient() != nullptr;
    if (!webSocketClient && !std::binary_search(readable.begin(), readable.end(), socket->handle())) {
        return;
    }
    if (Socket_IsStreamKind(socket->kind())) {
        socket->ProcessStream(nullptr, true);
    } else if (Socket_IsDatagramKind(socket->kind())) {
        socket->ProcessDatagrams();
    }
}

}  // namespace

void Socket_Lock()
{
    SocketMutex().Lock();
}

void Socket_Unlock()
{
    SocketMutex().Unlock();
}

SocketSlot* Socket_GetSlot(int32_t index)
{
    if (!Socket_IsTableIndex(index) || !g_slots[index].inUse) {
        return nullptr;
    }
    return &g_slots[index];
}

kvSocket* Socket_GetSocketOrListener(int32_t index)
{
    const SocketSlot* slot = Socket_GetSlot(index);
    if (slot == nullptr) {
        return nullptr;
    }
    if (slot->socket != nullptr) {
        return slot->socket;
    }
    return slot->server != nullptr ? slot->server->listener() : nullptr;
}

int32_t Socket_AllocSlot()
{
    SocketLockGuard lock;
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        if (!g_slots[i].inUse) {
            g_slots[i] = SocketSlot{};
            g_slots[i].inUse = true;
            g_slotsInUse.fetch_add(1, std::memory_order_relaxed);
            return i;
        }
    }
    return -1;
}

void Socket_SetSocket(int32_t index, kvSocket* socket, kvServer* owner)
{
    SocketLockGuard lock;
    SocketSlot* slot = Socket_GetSlot(index);
    SUPPORT_ASSERT(slot != nullptr && slot->socket == nullptr && slot->server == nullptr);
    slot->socket = socket;
    slot->owner = owner;
}

void Socket_SetServer(int32_t index, kvServer* server)
{
    SocketLockGuard lock;
    SocketSlot* slot = Socket_GetSlot(index);
    SUPPORT_ASSERT(slot != nullptr && slot->socket == nullptr && slot->server == nullptr);
    slot->server = server;
}

void FreeSocket(int32_t index)
{
    if (!Socket_IsTableIndex(index)) {
        ErrorConsole->Output("FreeSocket: Specified socket %d invalid\n", index);
        return;
    }
    SocketLockGuard lock;
    if (g_slots[index].inUse) {
        FreeSlot(g_slots[index]);
    }
}

int32_t FreeSocketByPointer(kvSocket* socket)
{
    SocketLockGuard lock;
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        if (g_slots[i].inUse && g_slots[i].socket == socket) {
            FreeSlot(g_slots[i]);
            return i;
        }
    }
    return -1;
}

void Socket_FreeAll()
{
    SocketLockGuard lock;
    for (SocketSlot& slot : g_slots) {
        if (slot.inUse) {
            FreeSlot(slot);
        }
    }
}

void Network_ProcessServers()
{
    SocketLockGuard lock;
    for (SocketSlot& slot : g_slots) {
        if (slot.inUse && slot.server != nullptr) {
            slot.server->Process();
        }
    }
}

void Network_Update()
{
    const bool changed = Net_RefreshLinkLocalInterfaces();
    // The reliable layer's peers and unacknowledged packets belong to sockets and go with them.
    if (g_slotsInUse.load(std::memory_order_relaxed) == 0) {
        return;
    }
    {
        SocketLockGuard lock;
        // One probe for the whole table instead of a question per socket and a select per server.
        const std::vector<SOCKET> readable = ProbeReadable();
        for (SocketSlot& slot : g_slots) {
            if (!slot.inUse) {
                continue;
            }
            if (slot.socket != nullptr) {
                PollSocket(slot.socket, slot, changed, readable);
            } else if (slot.server != nullptr) {
                kvSocket* listener = slot.server->listener();
                if (changed && listener != nullptr && listener->isMulticast()) {
                    listener->UpdateMulticastGroups(Net_LinkLocalInterfaces());
                }
                slot.server->ProcessReady(readable);
            }
        }
    }
    Rely_RunTimers();
}

void Network_Shutdown()
{
    Socket_FreeAll();
}
