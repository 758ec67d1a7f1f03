// The program in live-wallpaper mode: its start-up connects to the companion on the loopback after the interpreter.
#include "Harness/DemoGame.h"
#include "Win32/RunnerChild.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <string>
#include <vector>

namespace {

// The companion's port: the one the program connects to.
constexpr u_short kCompanionPort = 38183;

std::string Demo()
{
    std::vector<uint8_t> image = DemoGame_Build(DemoGameOptions());
    return std::string(image.begin(), image.end());
}

TEST(WallpaperStartup, TheLinkConnectsAfterTheInterpreterStarts)
{
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kCompanionPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);

    RunnerChild child;
    ASSERT_TRUE(child.WriteGame(Demo()));
    RunnerChildResult result = child.Run("-headless -wallpaper -debugoutput debug.log");
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    const size_t vmInit = result.output.find("VM Init\n");
    const size_t link = result.output.find("Wallpaper Network\n");
    ASSERT_NE(link, std::string::npos) << result.output;
    EXPECT_LT(vmInit, link);
    EXPECT_NE(result.output.find("Connecting to 127.0.0.1:38183...\n", link), std::string::npos) << result.output;

    // The child's connection waits in the listener's queue.
    u_long nonBlocking = 1;
    ioctlsocket(listener, FIONBIO, &nonBlocking);
    SOCKET peer = accept(listener, nullptr, nullptr);
    EXPECT_NE(peer, INVALID_SOCKET);
    closesocket(peer);
    closesocket(listener);
}

}  // namespace
