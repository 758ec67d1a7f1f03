// The shared runner block: defaults, a child inheriting it through the environment, and handles that cannot be mapped.
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Harness/ChildProcess.h"
#include "Win32/MainWindow.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Carries the runner's shared settings block across a real process boundary. The parent publishes
// the block's handle in an environment variable, a child process maps it in
// SharedRunnerBlock_Init, and results come back through the exit code, the hand-over count and a
// field of the block. The block and the variable outlast a single test, so whatever a test
// publishes it also clears.
constexpr int CHILD_FIELD_VALUE = 1234;

std::string HandleVariable()
{
    char text[64] = {};
    DWORD length = GetEnvironmentVariableA("TANDREL_RUNNER_BLOCK_HANDLE", text, sizeof text);
    // A missing variable gives length 0; a value that does not fit gives the size it needs, 64 or
    // more. Both come out as an empty string.
    return std::string(text, length < sizeof text ? length : 0);
}

// The child inherits the block, checks the variable is gone and writes back through it.
TEST_CHILD(InheritBlock)
{
    SharedRunnerBlock_Init();
    // The exit codes 2 and 3 tell the parent which stage failed.
    if (SharedRunnerBlock_CreatedHere() || !HandleVariable().empty()) {
        return 2;
    }
    WindowSettings* block = SharedRunnerBlock_Get();
    if (block->clientWidth != 640 || block->minWidth != -1 || block->focus != 1) {
        return 3;
    }
    block->clientX = CHILD_FIELD_VALUE;
    SharedRunnerBlock_HandOver();
    return 0;
}

TEST_CHILD(InitOnly)
{
    SharedRunnerBlock_Init();
    return 0;
}

TEST(SharedRunnerBlockTest, ChildInheritsThePublishedBlockAndHandsOver)
{
    SharedRunnerBlock_Init();
    SharedRunnerBlock_ResetForTest();
    const WindowSettings* block = SharedRunnerBlock_Get();
    EXPECT_EQ(block->backBufferWidth, 640);
    EXPECT_EQ(block->clientHeight, 480);
    EXPECT_EQ(block->maxHeight, -1);
    EXPECT_EQ(block->windowedWidth, -1);
    EXPECT_EQ(block->focus, 1);

    SharedRunnerBlock_PublishHandle();
    const std::string handle = HandleVariable();
    ASSERT_FALSE(handle.empty());
    EXPECT_EQ(handle.find_first_not_of("0123456789ABCDEF"), std::string::npos) << handle;

    const uint32_t before = SharedRunnerBlock_GetHandOverCount();
    ChildResult child = TestChild_Run("InheritBlock");
    // Cleared before the checks, so children of later tests do not inherit the handle.
    SharedRunnerBlock_ClearHandle();
    EXPECT_EQ(child.exitCode, 0u) << child.output;
    EXPECT_EQ(SharedRunnerBlock_GetHandOverCount(), before + 1);
    EXPECT_EQ(SharedRunnerBlock_Get()->clientX, CHILD_FIELD_VALUE);
    SharedRunnerBlock_ResetForTest();
}

TEST(SharedRunnerBlockTest, AHandleThatCannotBeMappedEndsTheRunner)
{
    // In turn: no hex digits, a prefix, a value wider than 64 bits, and well-formed hex that names
    // no mapping.
    for (const char* text : {"ZZ", "0x10", "1FFFFFFFFFFFFFFFF", "BAD0", ""}) {
        SCOPED_TRACE(text);
        SetEnvironmentVariableA("TANDREL_RUNNER_BLOCK_HANDLE", text);
        ChildResult child = TestChild_Run("InitOnly");
        if (*text == '\0') {
            EXPECT_EQ(child.exitCode, 0u);  // an empty variable is no variable
            continue;
        }
        EXPECT_EQ(child.exitCode, 1u);
        EXPECT_NE(child.output.find("Unable to map inherited SharedRunnerBlock"), std::string::npos) << child.output;
    }
    SharedRunnerBlock_ClearHandle();
}

TEST(SharedRunnerBlockTest, SettingTheMainWindowWritesItsHandleIntoTheBlock)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    Win32_SetMainWindow(window);
    EXPECT_EQ(SharedRunnerBlock_Get()->mainWindow, reinterpret_cast<uintptr_t>(window));
    // Clearing the main window must also zero the field, or the block would keep a dead handle.
    Win32_SetMainWindow(nullptr);
    EXPECT_EQ(SharedRunnerBlock_Get()->mainWindow, 0u);
    DestroyWindow(window);
}

}  // namespace
