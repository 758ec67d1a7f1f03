// The live-wallpaper link: the TCP connection to the companion program and its framed JSON messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class kvSocket;

// The receive size per read.
constexpr int32_t kWallpaperBufferSize = 65536;
// The companion listens on the local machine at this port.
constexpr int32_t kWallpaperPort = 38183;
constexpr const char* kWallpaperHost = "127.0.0.1";
// A ping (and a reconnect when needed) every 10 s.
constexpr int64_t kWallpaperPingInterval = 10000000;
// The largest message either way (16 MiB): a longer announced length drops the connection.
constexpr uint32_t kWallpaperMessageLimit = 16u * 1024u * 1024u;
// Bytes of the length before each message.
constexpr int32_t kWallpaperLengthBytes = 4;

class WallpaperLink {
public:
    WallpaperLink();
    ~WallpaperLink();
    WallpaperLink(const WallpaperLink&) = delete;
    WallpaperLink& operator=(const WallpaperLink&) = delete;

    kvSocket* socket = nullptr;
    int32_t bufferSize = kWallpaperBufferSize;
    int64_t lastPing = 0;
    std::string host = kWallpaperHost;
    int32_t port = kWallpaperPort;
    int64_t pingInterval = kWallpaperPingInterval;
    // Bytes of a message that has not fully arrived yet, kept across reads and steps.
    std::vector<uint8_t> pending;
};

// The environment variable that moves the companion to another local port (the tests' companions
// listen where the system lets them); without it, or with no port number in it, kWallpaperPort.
constexpr const char* kWallpaperPortVariable = "TANDREL_WALLPAPER_PORT";
int32_t Wallpaper_CompanionPort();
// Start-up in wallpaper mode: the link made (port as given) and connected.
void Wallpaper_StartLink(int32_t port = kWallpaperPort);
// Connects a link without a socket; false when that fails (the link stays unconnected).
bool Wallpaper_Connect(WallpaperLink* link);
// Once per step: the ping (with a reconnect), then every whole message that has arrived.
void Wallpaper_Process();
// The frame's last pass: Wallpaper_Process in live-wallpaper mode.
void Wallpaper_FramePass();
// The link (null outside wallpaper mode).
WallpaperLink* Wallpaper_GetState();
// Sends one framed message: -1 when not connected or over the limit, else the socket's result.
int32_t Wallpaper_SendText(WallpaperLink* link, const char* text, int32_t length);
// One message from the companion, by its "type"; malformed ones are logged and dropped.
void Wallpaper_HandlePacket(const char* text, int32_t length);
// Drops the link (its socket closed); tests and shutdown.
void Wallpaper_EndLink();

// The shell's desktop mouse hook switch, installed at start-up.
using WallpaperMouseSwitch = void (*)(bool on);
// Installs the switch and returns the one it replaces.
WallpaperMouseSwitch Wallpaper_SetMouseHookSwitch(WallpaperMouseSwitch onOff);
// Switches the hook through the installed switch (nothing without one).
void Wallpaper_SwitchMouseHook(bool on);
