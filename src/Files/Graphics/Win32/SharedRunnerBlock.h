// The shared runner block: the window settings record that a runner hands to the one game_change starts.
#pragma once

#include <cstddef>
#include <cstdint>

// The block's layout (136 bytes, little-endian); offsets are fixed because two processes share it.
struct WindowSettings {
    int32_t backBufferWidth;  // largest window width: swap chain and screen target size
    int32_t backBufferHeight;
    int32_t clientWidth;
    int32_t clientHeight;
    int32_t clientX;
    int32_t clientY;
    int32_t windowedWidth;  // remembered on entering full screen; -1 none
    int32_t windowedHeight;
    uint32_t osStyle;
    uint32_t currentStyle;
    uint32_t borderlessStyle;
    uint32_t borderedStyle;
    int32_t minWidth;
    int32_t maxWidth;
    int32_t minHeight;
    int32_t maxHeight;
    uint8_t focus;
    uint8_t fullscreen;
    uint8_t exclusiveFullscreenActive;
    uint8_t borderlessFullscreen;
    uint32_t unused68;
    uint64_t mainWindow;
    uint32_t childMainThreadId;
    uint32_t unused84;
    uint32_t handOverCounter;  // a runner adds one once its first frame is on screen
    uint32_t placement[11];
};
static_assert(sizeof(WindowSettings) == 136, "the block layout is shared between processes");
static_assert(offsetof(WindowSettings, minWidth) == 48 && offsetof(WindowSettings, focus) == 64);
static_assert(offsetof(WindowSettings, mainWindow) == 72 && offsetof(WindowSettings, childMainThreadId) == 80);
static_assert(offsetof(WindowSettings, handOverCounter) == 88 && offsetof(WindowSettings, placement) == 92);

// Inherits the block named by TANDREL_RUNNER_BLOCK_HANDLE or creates one; without a mapping the
// record is a private copy of the defaults.
void SharedRunnerBlock_Init();

// Writes the mapping's handle ("%llX") into TANDREL_RUNNER_BLOCK_HANDLE for a child started with
// handle inheritance; nothing without a mapping.
void SharedRunnerBlock_PublishHandle();
// Removes the variable (starting the child failed).
void SharedRunnerBlock_ClearHandle();

// The hand-over fields, shared by two processes at once: the started runner's main-thread id and the
// counter the new runner adds one to once its first frame is on screen.
void SharedRunnerBlock_SetChildThreadId(uint32_t threadId);
uint32_t SharedRunnerBlock_GetChildThreadId();
void SharedRunnerBlock_HandOver();
uint32_t SharedRunnerBlock_GetHandOverCount();

// The window settings record; the private defaults before SharedRunnerBlock_Init. Main thread.
WindowSettings* SharedRunnerBlock_Get();

// False when the block was inherited from the runner that started this one by game_change.
bool SharedRunnerBlock_CreatedHere();

// Back to the private defaults (tests).
void SharedRunnerBlock_ResetForTest();
