// The real program with "-debugger": the option's values, the start-up's wait for the debugger, a debugger that connects, restarts, pauses and resumes the game over 127.0.0.1, and a window closed while the program waits.
#include "Files/Debug/DebugCommandTable.h"
#include "Files/Networking/NetProtocol.h"
#include "Harness/DataFileWriter.h"
#include "Harness/DebuggerClient.h"
#include "Harness/DemoGame.h"
#include "Win32/RunnerChild.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the real program as a child process with different "-debugger" values and judges it by its
// exit code and the text it prints. The option test wants neither the listening nor the waiting
// line when the value is no port number, is missing, or the game's header disables debugging. The
// connected test reads the port out of the child's output, shakes hands and sends commands,
// waiting for a printed line before the next step where order matters. The last test lets no
// debugger connect and expects the game to end before its first room.
const char kListening[] = "Debugger listening on 127.0.0.1:";
const char kWaiting[] = "Waiting for debugger to connect...";
// One minute for a whole child run, against the 30 seconds of a single wait in OutputShows.
constexpr unsigned kTimeoutMs = 60000;
// A wait for the child's output gives up after this long.
constexpr auto kOutputBound = std::chrono::seconds(30);

std::string Demo(bool debuggingDisabled = false)
{
    std::vector<uint8_t> image = DemoGame_Build(DemoGameOptions());
    if (debuggingDisabled) {
        // The 8 bytes skipped are the chunk's four-letter name and its four-byte length.
        image[DataFile_FindChunk(image, "GEN8") + 8] = 1;  // the header's first byte
    }
    return std::string(image.begin(), image.end());
}

// The port the child says it listens on (0 when it has not said).
int32_t ListeningPort(const std::string& output)
{
    const size_t at = output.find(kListening);
    // sizeof counts the closing zero, hence the - 1: atoi starts right after the colon and stops
    // at the first character that is no digit, so "...127.0.0.1:6509" followed by a line end gives
    // 6509.
    return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + sizeof(kListening) - 1);
}

// Polls until the text is there or kOutputBound has passed. It searches everything printed since
// the start, so a text that came out before the call counts at once.
bool OutputShows(const RunnerChild& child, const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + kOutputBound;
    while (child.OutputSoFar().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Whether the parts come in this order.
bool InOrder(const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) {
            return false;
        }
        // The next search starts behind this match, so one stretch of text cannot serve two parts:
        // "ab" does not satisfy {"ab", "b"}, because the search for "b" starts at 2.
        at += part.size();
    }
    return true;
}

struct OptionCase {
    const char* name;
    const char* arguments;
    bool debuggingDisabled;
    const char* error;  // the one error line, when the value is refused
};

TEST(DebuggerStartup, OnlyAPortNumberOpensTheLinkAndAHeaderThatDisablesDebuggingNever)
{
    // The last row passes the same 0 that opens the link in the test below, so only the header
    // byte can be what keeps it shut there.
    const OptionCase cases[] = {
        {"an address", "-headless -debugger 0.0.0.0:6509", false,
         "-debugger: \"0.0.0.0:6509\" is no port number (0-65535); ignored\n"},
        {"a name", "-headless -debugger localhost", false,
         "-debugger: \"localhost\" is no port number (0-65535); ignored\n"},
        {"no option", "-headless", false, nullptr},
        {"a disabling header", "-headless -debugger 0", true, nullptr},
    };
    for (const OptionCase& c : cases) {
        RunnerChild child;
        ASSERT_TRUE(child.WriteGame(Demo(c.debuggingDisabled)));
        const RunnerChildResult result = child.Run(c.arguments, false, std::string(), kTimeoutMs);
        EXPECT_EQ(result.exitCode, 0u) << c.name << "\n" << result.output;
        EXPECT_EQ(result.output.find(kListening), std::string::npos) << c.name;
        EXPECT_EQ(result.output.find(kWaiting), std::string::npos) << c.name;
        if (c.error != nullptr) {
            const size_t first = result.output.find(c.error);
            EXPECT_NE(first, std::string::npos) << c.name << "\n" << result.output;
            // When the line was not found at all, first + 1 wraps round to 0 and this search finds
            // nothing either, so only the check above fails.
            EXPECT_EQ(result.output.find(c.error, first + 1), std::string::npos) << c.name << ": one line";
        }
    }
}

TEST(DebuggerStartup, ADebuggerConnectsRestartsTheHeldGamePausesAndResumesIt)
{
    RunnerChild child;
    ASSERT_TRUE(child.WriteGame(Demo()));
    std::vector<std::string> replies;
    // The callback only records what it saw; the checks come after the child has ended, when its
    // whole output can go with a failure.
    bool shaken = false;
    bool started = false;
    const RunnerChildResult result =
        child.Run("-debugger 0", true, kWaiting, kTimeoutMs, [&](HWND__*) {
            DebuggerClient client;
            const int32_t port = ListeningPort(child.OutputSoFar());
            shaken = port > 0 && client.Connect(port) && client.Handshake();
            // The leading dots matter: kWaiting, the same words without them, is already in the
            // output and would end this wait at once.
            if (!shaken || !OutputShows(child, "...Waiting for debugger to connect...")) {
                return;
            }
            client.Send(DebuggerClient_Request(DEBUG_COMMAND_RESTART));
            // No reply is read for the restart; the room line shows that it took effect before the
            // pause goes out.
            started = OutputShows(child, "About to startroom");
            // Pause and resume are followed by a picked-instance request each, whose reply shows
            // that the link still answers in that state.
            client.Send(DebuggerClient_Request(DEBUG_COMMAND_PAUSE));
            client.Send(DebuggerClient_Request(DEBUG_COMMAND_PICKED_INSTANCE));
            replies.push_back(client.ReceiveReply());
            client.Send(DebuggerClient_Request(DEBUG_COMMAND_RESUME));
            client.Send(DebuggerClient_Request(DEBUG_COMMAND_PICKED_INSTANCE));
            replies.push_back(client.ReceiveReply());
        });
    ASSERT_EQ(result.exitCode, 0u) << result.output;
    EXPECT_TRUE(shaken) << result.output;
    EXPECT_TRUE(started) << result.output;
    // Four words of four bytes make the length of 16 in the second word.
    const std::string picked = DebuggerClient_Words({kDebugPacketMagic, 16, DEBUG_COMMAND_PICKED_INSTANCE, 0xFFFFFFFF});
    EXPECT_EQ(replies, (std::vector<std::string>{picked, picked}));
    EXPECT_TRUE(InOrder(result.output, {kListening, kWaiting, "Debugger connected", "Entering main loop.",
                                        "...Waiting for debugger to connect...", "About to startroom"}))
        << result.output;
}

TEST(DebuggerStartup, AWindowClosedWhileTheProgramWaitsEndsTheGameBeforeItsFirstRoom)
{
    RunnerChild child;
    ASSERT_TRUE(child.WriteGame(Demo()));
    const RunnerChildResult result = child.Run("-debugger 0", true, kWaiting, kTimeoutMs);
    // Checked before the exit code, which says nothing about the closed window if the child had to
    // be stopped at the time limit.
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    EXPECT_NE(result.output.find("Game ended before loading first room"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("About to startroom"), std::string::npos) << result.output;
}

}  // namespace
