// The program in live-wallpaper mode: its start-up connects to the companion on the loopback after the interpreter.
#include "Harness/DemoGame.h"
#include "Win32/RunnerChild.h"
#include "wallpaper/WallpaperLink.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <string>
#include <vector>

namespace {

std::string Demo()
{
    std::vector<uint8_t> image = DemoGame_Build(DemoGameOptions());
    return std::string(image.begin(), image.end());
}

TEST(WallpaperStartup, TheLinkConnectsAfterTheInterpreterStarts)
{
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    // The companion listens where the system lets it (other runs share the machine), and the program
    // is told the port through its environment.
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    int length = sizeof(address);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    SetEnvironmentVariableA(kWallpaperPortVariable, port.c_str());

    RunnerChild child;
    ASSERT_TRUE(child.WriteGame(Demo()));
    RunnerChildResult result = child.Run("-headless -wallpaper -debugoutput debug.log");
    SetEnvironmentVariableA(kWallpaperPortVariable, nullptr);
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    const size_t vmInit = result.output.find("VM Init\n");
    const size_t link = result.output.find("Wallpaper Network\n");
    ASSERT_NE(link, std::string::npos) << result.output;
    EXPECT_LT(vmInit, link);
    EXPECT_NE(result.output.find("Connecting to 127.0.0.1:" + port + "...\n", link), std::string::npos) << result.output;

    // The child's connection waits in the listener's queue.
    u_long nonBlocking = 1;
    ioctlsocket(listener, FIONBIO, &nonBlocking);
    SOCKET peer = accept(listener, nullptr, nullptr);
    EXPECT_NE(peer, INVALID_SOCKET);
    closesocket(peer);
    closesocket(listener);
}

}  // namespace
