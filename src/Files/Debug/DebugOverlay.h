// DebugOverlay: the in-game debug overlay's switches and option word, and what it tells the input passes.
#pragma once

#include <cstdint>

// Bits of both overlay words: the overlay is open, its main window, its log window.
constexpr uint32_t DEBUG_OVERLAY_OPEN = 1u << 30;
constexpr uint32_t DEBUG_OVERLAY_MAIN_WINDOW = 1u << 1;
constexpr uint32_t DEBUG_OVERLAY_LOG_WINDOW = 1u << 2;
// The overlay's scale and alpha stay within these bounds.
constexpr float DEBUG_OVERLAY_MIN_SCALE = 0.5f;
constexpr float DEBUG_OVERLAY_MAX_SCALE = 4.0f;
// Navigation gamepad index meaning "any gamepad".
constexpr int32_t DEBUG_OVERLAY_ANY_GAMEPAD = -1;

// The switches the debug built-ins set and the overlay reads (main thread only).
struct DebugOverlayState {
    uint32_t flags = 0;        // what is asked for
    uint32_t openWindows = 0;  // the overlay windows that are open
    uint32_t options = 0;      // the option word (the texture-group debug switch writes it)
    float scale = 1.0f;
    float alpha = 1.0f;
    bool gamepadNavigation = true;
    int32_t navigationGamepad = DEBUG_OVERLAY_ANY_GAMEPAD;
};

extern DebugOverlayState g_DebugOverlayState;

// True while the overlay takes the keyboard or the mouse for itself (the game's passes then stand
// aside). The overlay does not draw yet: both answer false.
bool DebugOverlay_WantsKeyboard();
bool DebugOverlay_WantsMouse();

// The option word of the switches above.
uint32_t& DebugOverlay_Options();

// Which overlay windows and views are shown (bit 30 the overlay itself); audio_debug writes it. A
// plain word until the overlay draws.
uint32_t& DebugOverlay_VisibleViews();

// fps_real: frames per second the frame's work (frame start to the present) would allow.
float DebugView_RealFPS();
