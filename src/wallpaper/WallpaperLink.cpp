// The live-wallpaper link: connecting, pinging, reading framed messages and acting on them.
#include "wallpaper/WallpaperLink.h"

#include "Files/IO/Json/JsonText.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"
#include "wallpaper/WallpaperConfig.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Keeps a TCP connection to the companion and exchanges JSON messages, each preceded by its
// length. Every frame in wallpaper mode runs Ping, which also reconnects, and then Read, which
// gathers bytes in the link's pending buffer. TakeMessages cuts whole messages from that buffer,
// and Wallpaper_HandlePacket parses each one and passes it to ActOn, which updates the settings
// and answers with packets. This pointer owns the single link, and a null socket in it means not
// connected.
std::unique_ptr<WallpaperLink> g_link;
WallpaperMouseSwitch g_mouseSwitch = nullptr;

constexpr const char* kPingPacket = "{\"type\":\"ping\"}";

void DropSocket(WallpaperLink* link)
{
    delete link->socket;
    link->socket = nullptr;
    // Half a message from the old connection would otherwise be read as the start of the next
    // one's stream.
    link->pending.clear();
}

void SendKept(const std::string& text)
{
    // Empty means the script has not set this yet, so there is nothing to tell the companion.
    if (!text.empty()) {
        Wallpaper_SendText(g_link.get(), text.c_str(), static_cast<int32_t>(text.size()));
    }
}

void SendConfig()
{
    SendKept(Wallpaper_ConfigPacket());
}

void LogDropped(const std::string& error)
{
    ErrorConsole->Output("%s\n", error.c_str());
}

// The member's value, or null when absent.
const RValue* Member(const RValue* packet, const char* name)
{
    // The packet must already be known to hold an object; Wallpaper_HandlePacket checks that
    // before calling.
    const RValue* value = packet->obj->FindVarByName(name);
    return value != nullptr && value->Kind() != KIND_UNSET ? value : nullptr;
}

void ActOn(const char* type, const RValue* value)
{
    std::string error;
    bool ok = true;
    if (std::strcmp(type, "config_update") == 0) {
        ok = value == nullptr || Wallpaper_ApplyConfigValue(value, &error);
    } else if (std::strcmp(type, "config_reset") == 0) {
        ok = Wallpaper_ApplyConfigText(Wallpaper_ConfigValuesText().c_str(), &error);
        // Sent back whether or not the reset was applied, so the companion learns the settings now
        // in force.
        SendConfig();
    } else if (std::strcmp(type, "connected") == 0) {
        // The companion's values are applied first, so the config packet sent below already
        // contains them. A type that matches no branch is ignored without an error.
        ok = value == nullptr || Wallpaper_ApplyConfigValue(value, &error);
        SendKept(Wallpaper_DefinitionPacket());
        SendConfig();
        SendKept(Wallpaper_SubscriptionsPacket());
    } else if (std::strcmp(type, "subscription_data") == 0) {
        ok = value == nullptr || Wallpaper_ApplySubscriptionData(value, &error);
    }
    if (!ok) {
        LogDropped(error);
    }
}

// Takes every whole message off the front of the pending bytes; false when the connection must go.
bool TakeMessages(WallpaperLink* link)
{
    size_t at = 0;
    std::vector<uint8_t>& bytes = link->pending;
    while (bytes.size() - at >= static_cast<size_t>(kWallpaperLengthBytes)) {
        uint32_t length = 0;
        std::memcpy(&length, &bytes[at], sizeof(length));
        // Tested before waiting for the body, so a wrong length cannot make the pending buffer
        // grow towards it.
        if (length > kWallpaperMessageLimit) {
            ErrorConsole->Output("Wallpaper message of %u bytes is over the limit; dropping the connection.\n", length);
            return false;
        }
        // Added in 64 bits, so a large length cannot wrap around.
        const uint64_t whole = uint64_t{kWallpaperLengthBytes} + length;
        if (bytes.size() - at < whole) {
            break;
        }
        // Copied out because handling the message may clear the pending buffer.
        const std::string text(reinterpret_cast<const char*>(&bytes[at + kWallpaperLengthBytes]), length);
        DebugConsole->Output("NetworkManager::Process, processing message of %i bytes: %s.\n", static_cast<int>(length),
                             text.c_str());
        at += whole;
        Wallpaper_HandlePacket(text.c_str(), static_cast<int32_t>(length));
        // Handling a packet can perform script events, which may end the link, so the pointer is
        // compared with g_link before it is read. A dropped socket has emptied the buffer, and
        // erasing the consumed bytes would then run past its end.
        if (g_link.get() != link || link->socket == nullptr) {
            return true;
        }
    }
    // Removed in one go after the loop. With two whole messages and half of a third pending, the
    // half moves to the front and waits for the next read.
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

void Ping(WallpaperLink* link)
{
    const int64_t now = Time_GetMicroseconds();
    if (now - link->lastPing < link->pingInterval) {
        return;
    }
    // Noted before the attempt, so a failed connection is tried again after a full interval and
    // not on the next frame. Both times are in microseconds.
    link->lastPing = now;
    if (link->socket == nullptr && !Wallpaper_Connect(link)) {
        return;
    }
    const int32_t sent = Wallpaper_SendText(link, kPingPacket, static_cast<int32_t>(std::strlen(kPingPacket)));
    // A failed send is how a lost connection is noticed; the socket is dropped and a later ping
    // connects again.
    if (sent < 0) {
        DropSocket(link);
    }
}

void Read(WallpaperLink* link)
{
    std::vector<uint8_t> chunk(static_cast<size_t>(link->bufferSize));
    // Repeats until nothing is waiting, so one pass can take in more than bufferSize bytes.
    while (link->socket != nullptr && link->socket->Available() > 0) {
        const int32_t got = link->socket->Recv(chunk.data(), link->bufferSize, 0);
        DebugConsole->Output("NetworkManager::Process, read %i bytes.\n", got);
        // Ends this pass without dropping the socket; that is left to a failing ping.
        if (got <= 0) {
            break;
        }
        link->pending.insert(link->pending.end(), chunk.begin(), chunk.begin() + got);
        if (!TakeMessages(link)) {
            DropSocket(link);
            return;
        }
    }
}

}  // namespace

WallpaperLink::WallpaperLink() = default;

WallpaperLink::~WallpaperLink()
{
    // The link owns its socket; deleting null does nothing.
    delete socket;
}

int32_t Wallpaper_CompanionPort()
{
    // The highest port number there is.
    constexpr long kLastPort = 65535;
    const char* text = std::getenv(kWallpaperPortVariable);
    char* end = nullptr;
    const long port = text != nullptr ? std::strtol(text, &end, 10) : 0;
    // The whole text must be a number from 1 to 65535: "8080" is taken, while "80x", "0", "70000"
    // and an empty text give the default port. The null test comes first because end is not set
    // without a text.
    return text != nullptr && end != text && *end == '\0' && port > 0 && port <= kLastPort ? static_cast<int32_t>(port)
                                                                                           : kWallpaperPort;
}

void Wallpaper_StartLink(int32_t port)
{
    g_link = std::make_unique<WallpaperLink>();
    g_link->port = port;
    // The result is not needed: after a failure the link stays, and Ping tries again.
    Wallpaper_Connect(g_link.get());
}

bool Wallpaper_Connect(WallpaperLink* link)
{
    SUPPORT_ASSERT(link != nullptr);
    if (link->socket != nullptr) {
        return true;
    }
    Net_Startup();
    // Each failure below drops this socket again, so a socket that remains after the call is a
    // connected one.
    link->socket = new kvSocket(eSocketType_tcp, kSocketScriptMessageLimit);
    const int32_t created = link->socket->CreateHandle();
    if (created != 0) {
        ErrorConsole->Output("Error initializing socket. Error code: %i!\n", created);
        DropSocket(link);
        return false;
    }
    DebugConsole->Output("Connecting to %s:%i...\n", link->host.c_str(), link->port);
    // The companion's link waits for its connection whatever the scripts set for theirs.
    const int32_t connected = link->socket->ConnectTCP(link->host.c_str(), link->port, kvSocket::ConnectWait::Always);
    if (connected != 0) {
        // The error code is read before DropSocket, since closing the socket could change it.
        ErrorConsole->Output("Error connecting socket to %s:%i. Error code: %i, errno: %i!\n", link->host.c_str(),
                             link->port, connected, WSAGetLastError());
        DropSocket(link);
        return false;
    }
    link->pending.clear();
    return true;
}

void Wallpaper_Process()
{
    WallpaperLink* link = g_link.get();
    if (link == nullptr) {
        return;
    }
    // Comes before reading, so a connection restored by the ping can be read in the same pass.
    Ping(link);
    Read(link);
}

WallpaperLink* Wallpaper_GetState()
{
    return g_link.get();
}

int32_t Wallpaper_SendText(WallpaperLink* link, const char* text, int32_t length)
{
    if (link == nullptr || link->socket == nullptr) {
        return -1;
    }
    // Uses the same limit as the receiving side; the cast is reached just for lengths of 0 or
    // more.
    if (length < 0 || static_cast<uint32_t>(length) > kWallpaperMessageLimit) {
        ErrorConsole->Output("Wallpaper message of %i bytes is over the limit; not sent.\n", length);
        return -1;
    }
    // Prefix and text share one buffer and go out in one Send. The 15 characters of the ping
    // packet follow a prefix holding 15, with no terminating zero.
    std::vector<uint8_t> frame(static_cast<size_t>(kWallpaperLengthBytes) + static_cast<size_t>(length));
    const auto prefix = static_cast<uint32_t>(length);
    std::memcpy(frame.data(), &prefix, sizeof(prefix));
    std::memcpy(frame.data() + kWallpaperLengthBytes, text, static_cast<size_t>(length));
    const int32_t sent = link->socket->Send(frame.data(), static_cast<int32_t>(frame.size()));
    if (sent < 0) {
        ErrorConsole->Output("Error sending packet. Error code: %i!\n", sent);
    }
    return sent;
}

void Wallpaper_HandlePacket(const char* text, int32_t length)
{
    RValue packet = RValue_MakeUndefined();
    // The parser takes a zero-terminated text, while the caller gives a length, so the bytes are
    // copied into a string.
    const std::string whole(text, static_cast<size_t>(length));
    if (!JSON_ParseToRValue(&packet, whole.c_str(), kWallpaperJsonDepth)) {
        RValue_Free(&packet);
        LogDropped("JSON parse error of packet.");
        return;
    }
    if (packet.Kind() != KIND_OBJECT || packet.obj == nullptr) {
        RValue_Free(&packet);
        LogDropped("Unsupported structure of packet.");
        return;
    }
    // Acting on the packet can run script events and with them the collector, so the object stays
    // rooted until ActOn is done with its members.
    GC_AddRoot(packet.obj);
    const RValue* type = Member(&packet, "type");
    // A packet whose type is missing or not a text is ignored without a log line.
    if (type != nullptr && type->Kind() == KIND_STRING) {
        ActOn(RValue_StringText(type), Member(&packet, "value"));
    }
    GC_RemoveRoot(packet.obj);
    RValue_Free(&packet);
}

void Wallpaper_EndLink()
{
    g_link.reset();
}

WallpaperMouseSwitch Wallpaper_SetMouseHookSwitch(WallpaperMouseSwitch onOff)
{
    // The previous switch is returned so that a caller can put it back later.
    const WallpaperMouseSwitch previous = g_mouseSwitch;
    g_mouseSwitch = onOff;
    return previous;
}

void Wallpaper_SwitchMouseHook(bool on)
{
    // With no switch installed the request is dropped; it is not remembered for one installed
    // later.
    if (g_mouseSwitch != nullptr) {
        g_mouseSwitch(on);
    }
}

void Wallpaper_FramePass()
{
    if (Run_GetLoopConfig().wallpaperMode) {
        Wallpaper_Process();
    }
}
