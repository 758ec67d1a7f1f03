// DebugOverlay: the in-game debug overlay's flags word, collapsed word and settings, and the capture answers the input passes read.
#pragma once

#include <cstdint>

// Bits of both words: bit 30 the overlay is open; each other bit one overlay window.
constexpr uint32_t DEBUG_OVERLAY_OPEN = 1u << 30;
constexpr uint32_t DEBUG_OVERLAY_FPS_WINDOW = 0x2;
constexpr uint32_t DEBUG_OVERLAY_LOG_WINDOW = 0x4;
constexpr uint32_t DEBUG_OVERLAY_AUDIO_WINDOW = 0x10;
constexpr uint32_t DEBUG_OVERLAY_TEXTURE_GROUPS_WINDOW = 0x80;
constexpr uint32_t DEBUG_OVERLAY_VIEWS_WINDOW = 0x100;
constexpr uint32_t DEBUG_OVERLAY_MEMORY_WINDOW = 0x200;
constexpr uint32_t DEBUG_OVERLAY_TEXTURE_WINDOW = 0x400;
constexpr uint32_t DEBUG_OVERLAY_FLEX_PANEL_WINDOW = 0x1000;
// The flags before the command line is read: open, with the FPS window.
constexpr uint32_t DEBUG_OVERLAY_INITIAL_FLAGS = DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_FPS_WINDOW;
// The overlay's scale and alpha stay within these bounds.
constexpr float DEBUG_OVERLAY_MIN_SCALE = 0.5f;
constexpr float DEBUG_OVERLAY_MAX_SCALE = 4.0f;
// Window backgrounds let the game show through a little by default.
constexpr float DEBUG_OVERLAY_DEFAULT_ALPHA = 0.8f;
// Navigation gamepad index meaning "the first connected gamepad".
constexpr int32_t DEBUG_OVERLAY_ANY_GAMEPAD = -1;
// The log text keeps its newest lines within this many bytes: ten kilobytes is a few screens of
// console output, enough to read back and cheap to move when the front is trimmed.
constexpr int32_t DEBUG_OVERLAY_LOG_LIMIT = 10240;

// The overlay's one flags word and one collapsed word, its settings and the capture answers the
// library gave for the current frame (main thread only).
struct DebugOverlayState {
    // What is shown: bit 30 and the windows' bits. Written by the command line (at start-up), the
    // show_ built-ins, texturegroup_set_mode, audio_debug, the dbg_ creators and the windows.
    uint32_t flags = DEBUG_OVERLAY_INITIAL_FLAGS;
    // The windows drawn collapsed (show_debug_overlay's second argument, and each window after it drew).
    uint32_t collapsed = 0;
    float scale = 1.0f;
    float alpha = DEBUG_OVERLAY_DEFAULT_ALPHA;
    bool gamepadNavigation = true;
    int32_t navigationGamepad = DEBUG_OVERLAY_ANY_GAMEPAD;
    int32_t logLimit = DEBUG_OVERLAY_LOG_LIMIT;
    // The library's own answers this frame (false while it is not initialised).
    bool libraryWantsKeyboard = false;
    bool libraryWantsMouse = false;
};

extern DebugOverlayState g_DebugOverlayState;

// True while the overlay is open and its library takes the keyboard or the mouse for itself (the
// game's keyboard and mouse passes then stand aside).
bool DebugOverlay_WantsKeyboard();
bool DebugOverlay_WantsMouse();

// Start-up, once the command line and "options.ini" are read: the flags word becomes their word.
void DebugOverlay_TakeCommandLineFlags();
