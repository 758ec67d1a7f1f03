// The network built-ins that send: each reads the first bytes of the script's buffer, never more than were written to it.
#include "Files/Networking/Builtins/NetworkSendBuiltins.h"

#include <algorithm>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/kvServer.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Run/WallpaperRefusal.h"
#include "Platform/Console.h"

namespace {

// network_send_raw's options: the script constants network_send_binary and network_send_text.
constexpr int32_t kSendBinary = 1;
constexpr int32_t kSendText = 2;
// Both bits together, 1 | 2 = 3: the value refused as contradictory, and the mask that exposes
// unknown bits.
constexpr int32_t kSendOptions = kSendBinary | kSendText;

// The bytes a send may take from the buffer of argument index: the requested size, bounded by the
// bytes written to the buffer. Null for a missing buffer; *count is -1 for a negative size.
const uint8_t* BufferBytes(RValue* v, int index, int64_t requested, int64_t* count)
{
    const int32_t bufferIndex = KVGetRef(v, index, kRefBuffer, Buffer_GetCount(), nullptr, true, false);
    const IBuffer* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr) {
        return nullptr;
    }
    *count = requested < 0 ? -1 : std::min<int64_t>(requested, buffer->usedSize);
    // With 100 bytes written, a request for 40 gives a count of 40 and one for 500 gives 100. A
    // negative request still returns the pointer, so callers must test the count as well. The
    // bytes are not copied; they remain the buffer's own.
    return buffer->data;
}

// The stream socket of a send built-in's id, after its checks (each logs its text): null for an id
// naming no slot, a server, or a datagram socket.
kvSocket* StreamSocket(int32_t id, const char* serverText, const char* datagramText)
{
    // Callers take the socket lock first and keep it until their send is done, since the returned
    // pointer still belongs to the table.
    const SocketSlot* slot = Socket_GetSlot(id);
    if (slot == nullptr) {
        return nullptr;
    }
    if (slot->server != nullptr) {
        ErrorConsole->Output("%s", serverText);
        return nullptr;
    }
    // The kind is read through slot->socket, so a server's slot has to be turned away before this
    // point.
    if (!Socket_IsStreamKind(slot->socket->kind())) {
        ErrorConsole->Output("%s", datagramText);
        return nullptr;
    }
    return slot->socket;
}

// Script arguments are the socket id, host, port, buffer and size, in that order. The result stays
// -1 unless the send itself is reached.
void SendUdp(RValue& result, RValue* args, int argc, bool framed, const char* name)
{
    Run_RefuseInWallpaper(name);
    BuiltinArguments<5> a(argc, args);
    RValue_SetReal(&result, -1.0);
    int64_t count = 0;
    const uint8_t* bytes = BufferBytes(a.v, 3, KVGetInt64(a.v, 4), &count);
    // A count of 0 passes, so an empty payload is still handed to the send.
    if (bytes == nullptr || count < 0) {
        return;
    }
    RValue_SetReal(&result, Network_SendUDP(KVGetInt32(a.v, 0), KVGetString(a.v, 1), KVGetInt32(a.v, 2), bytes, count,
                                            framed, name));
}

}  // namespace

BUILTIN_FUNCTION(F_NetworkSendPacket)
{
    Run_RefuseInWallpaper("network_send_packet");
    BuiltinArguments<3> a(argc, args);
    RValue_SetReal(&result, -1.0);
    SocketLockGuard lock;
    kvSocket* socket = StreamSocket(KVGetInt32(a.v, 0), "network_send_packet() - can only be used on TCP sockets (not servers)\n",
                                    "network_send_packet() - can only be used on TCP sockets\n");
    if (socket == nullptr) {
        return;
    }
    // Only a warning: the packet goes out all the same.
    if (socket->isRaw()) {
        ErrorConsole->Output("WARNING: network_send_packet() called on RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    }
    int64_t count = 0;
    const uint8_t* bytes = BufferBytes(a.v, 1, KVGetInt64(a.v, 2), &count);
    if (bytes == nullptr || count < 0) {
        return;
    }
    // A WebSocket carries the bytes through SendWS, with its third argument true here and false in
    // network_send_raw; other stream kinds use SendPacket.
    const int32_t sent = Socket_IsWebSocketKind(socket->kind()) ? socket->SendWS(bytes, count, true, false)
                                                                : socket->SendPacket(bytes, count);
    // Every negative answer is folded into -1, so -5 becomes -1, while 0 and above reach the
    // script unchanged.
    RValue_SetReal(&result, sent < 0 ? -1 : sent);
}

BUILTIN_FUNCTION(F_NetworkSendRaw)
{
    Run_RefuseInWallpaper("network_send_raw");
    BuiltinArguments<4> a(argc, args);
    RValue_SetReal(&result, -1.0);
    // The options argument is optional: a call with three arguments gets 0, which passes both
    // checks below.
    const int32_t options = argc >= 4 ? KVGetInt32(a.v, 3) : 0;
    if (options == kSendOptions) {
        VM_Error("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
        return;
    }
    // Options 0, 1 and 2 get through. A value of 5 leaves 5 & ~3 = 4 and is refused; 3 leaves
    // nothing here, which is why it needs its own test above.
    if ((options & ~kSendOptions) != 0) {
        VM_Error("network_send_raw() - Invalid 'options' parameter");
        return;
    }
    SocketLockGuard lock;
    kvSocket* socket = StreamSocket(KVGetInt32(a.v, 0), "network_send_raw() - can only be used on TCP sockets (not servers)\n",
                                    "network_send_raw() - can only be used on TCP sockets\n");
    if (socket == nullptr) {
        return;
    }
    if (!socket->isRaw()) {
        ErrorConsole->Output(
            "WARNING: network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    }
    int64_t count = 0;
    const uint8_t* bytes = BufferBytes(a.v, 1, KVGetInt64(a.v, 2), &count);
    if (bytes == nullptr || count < 0) {
        return;
    }
    if (Socket_IsWebSocketKind(socket->kind())) {
        // Only the text bit is passed on, so options 0 and 1 send alike on a WebSocket. The answer
        // is returned as it is, without folding negatives into -1.
        RValue_SetReal(&result, socket->SendWS(bytes, count, false, (options & kSendText) != 0));
        return;
    }
    // The two options choose between WebSocket message types, so on any other stream kind setting
    // either one is an error.
    if ((options & kSendBinary) != 0) {
        VM_Error("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
    } else if ((options & kSendText) != 0) {
        VM_Error("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
    }
    RValue_SetReal(&result, socket->SendRaw(bytes, count));
}

BUILTIN_FUNCTION(F_NetworkSendBroadcast)
{
    Run_RefuseInWallpaper("network_send_broadcast");
    RValue_SetReal(&result, -1.0);
    // Registered for three arguments but reading four: a short call is refused before any is read.
    if (argc != 4) {
        VM_Error("Illegal argument count");
        return;
    }
    Net_Startup();
    int64_t count = 0;
    // The arguments are read straight from args, without the padded copy the other senders use,
    // because the count is known to be exactly 4.
    const uint8_t* bytes = BufferBytes(args, 2, KVGetInt64(args, 3), &count);
    // A missing buffer raises an error, whereas a negative size is left until the socket checks
    // are over and then ends quietly with -1.
    if (bytes == nullptr) {
        VM_Error("Illegal Buffer ID");
        return;
    }
    const int32_t id = KVGetInt32(args, 0);
    SocketLockGuard lock;
    // Unlike StreamSocket, this lookup does not turn a server's id away by itself; the kind check
    // below decides.
    kvSocket* socket = Socket_GetSocketOrListener(id);
    if (socket == nullptr) {
        ErrorConsole->Output("network_send_broadcast - invalid socket ID specified (%d)\n", id);
        return;
    }
    if (Socket_IsStreamKind(socket->kind())) {
        ErrorConsole->Output("network_send_broadcast - can only send broadcast on UDP sockets\n");
        return;
    }
    if (count < 0) {
        return;
    }
    const int32_t sent = socket->SendBroadcast(KVGetInt32(args, 1), bytes, static_cast<int32_t>(count));
    // On success the script gets the number of payload bytes taken from the buffer, not the value
    // SendBroadcast returned. With 100 bytes written and 500 requested, that is 100. Negative
    // answers pass through unchanged.
    RValue_SetReal(&result, sent < 0 ? sent : static_cast<double>(count));
}

// Differs from the raw form only in the framed flag and in the name used for the refusal and
// handed to the send.
BUILTIN_FUNCTION(F_NetworkSendUdp)
{
    SendUdp(result, args, argc, true, "network_send_udp");
}

BUILTIN_FUNCTION(F_NetworkSendUdpRaw)
{
    SendUdp(result, args, argc, false, "network_send_udp_raw");
}
