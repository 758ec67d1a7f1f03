// The debugger-link tests' fixture: the link opened on 127.0.0.1 at a port of the system's choice, window services that note their calls, and a client.
#pragma once

#include "Files/Debug/DebugCommandTable.h"
#include "Files/Debug/DebugShellHooks.h"
#include "Harness/DebuggerClient.h"
#include "Harness/DispatchTestSupport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// What the fake window services were asked, and what they answer.
struct FakeShell {
    std::atomic<int> broughtToFront{0};
    std::atomic<int> pumps{0};
    bool fullscreen = false;
    bool leftDown = false;
    bool quit = false;
    int32_t instanceUnderMouse = -1;

    static DebugShellHooks Hooks();
};
extern FakeShell g_fakeShell;

class DebugLinkTest : public DispatchTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the link (already open after SetUp with a port of the system's choice).
    static void Open(int32_t pingPort = -1);
    // The client connected and through the handshake, the link counting the debugger as connected;
    // the client pumps the link's service pass while it waits.
    void ConnectClient();
    // Service passes until the condition holds (true) or a generous bound has passed (false).
    static bool ServeUntil(const std::function<bool()>& condition);
    // One request and its reply, served in this thread.
    std::string Ask(uint32_t command, std::initializer_list<uint32_t> words = {});

    DebuggerClient m_client;

private:
    DebugShellHooks m_previousShell{};
    const DebugCommandTable* m_previousTable = nullptr;
};

class ByteCodeGame;

// Byte code that adds two numbers, installed in the game (which the caller keeps for the test) as code
// block 0: its words, and the address of its third word, where the tests' breakpoints stand.
void DebugTest_InstallAddCode(ByteCodeGame& game, const uint32_t** words, uint64_t* thirdWord);

// The reply's words from offset 0 (the test fails on a short reply).
uint32_t ReplyWord(const std::string& reply, size_t index);
