// ImGuiAdapter: what the overlay takes of newer versions of its user-interface library (key events, named keys, labelled separators, image buttons with an id, no docking), written over the version it is built with, so that a later library replaces this file alone.
#pragma once

#include <imgui.h>

#include <cstdint>

// The keys the overlay reports, by the names newer versions of the library give them; numbered here.
enum class OverlayKey : int32_t {
    None = 0,
    Backspace, Tab, Enter, Pause, Escape, Space, PageUp, PageDown, End, Home,
    LeftArrow, UpArrow, RightArrow, DownArrow, PrintScreen, Insert, Delete,
    Key0, Key1, Key2, Key3, Key4, Key5, Key6, Key7, Key8, Key9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    LeftSuper, RightSuper,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadMultiply, KeypadAdd, KeypadSubtract, KeypadDecimal, KeypadDivide,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    Semicolon, Equal, Comma, Minus, Period, Slash, GraveAccent, LeftBracket, Backslash, RightBracket,
    Apostrophe,
    Count
};

// The gamepad's keys as newer versions name them; the sticks are eight on/off directions.
enum class OverlayGamepadKey : int32_t {
    Start, Back, FaceLeft, FaceRight, FaceUp, FaceDown, DpadLeft, DpadRight, DpadUp, DpadDown,
    L1, R1, L2, R2, L3, R3,
    LStickLeft, LStickRight, LStickUp, LStickDown, RStickLeft, RStickRight, RStickUp, RStickDown,
    Count
};

// The library's version and data layout, checked once before its context is made.
bool ImGuiAdapter_CheckVersion();
// The configuration flags the overlay asks for: gamepad navigation when on (this version has no
// docking to ask for).
ImGuiConfigFlags ImGuiAdapter_ConfigFlags(bool gamepadNavigation);
// Once per context: the library's own key table over the overlay's key numbers.
void ImGuiAdapter_InitKeys(ImGuiIO& io);

// Input events of newer versions, written as this version's per-frame state.
void ImGuiAdapter_AddKeyEvent(ImGuiIO& io, OverlayKey key, bool down);
void ImGuiAdapter_AddModifiers(ImGuiIO& io, bool ctrl, bool shift, bool alt, bool super);
void ImGuiAdapter_AddGamepadKeyEvent(ImGuiIO& io, OverlayGamepadKey key, bool down);
void ImGuiAdapter_AddMousePosEvent(ImGuiIO& io, float x, float y);
void ImGuiAdapter_AddMouseButtonEvent(ImGuiIO& io, int button, bool down);
void ImGuiAdapter_AddMouseWheelEvent(ImGuiIO& io, float horizontal, float vertical);
// Whether the key was last reported held (tests).
bool ImGuiAdapter_KeyHeld(const ImGuiIO& io, OverlayKey key);
bool ImGuiAdapter_GamepadKeyHeld(const ImGuiIO& io, OverlayGamepadKey key);

// A separator with its label placed along the line: 0 at the left, 0.5 in the middle, 1 at the right.
void ImGuiAdapter_SeparatorText(const char* label, float alignment = 0.0f);
// An image button known by its own id rather than by its texture.
bool ImGuiAdapter_ImageButton(const char* id, ImTextureID texture, const ImVec2& size, const ImVec2& uv0,
                              const ImVec2& uv1, const ImVec4& background, const ImVec4& tint);
// The Greek glyph ranges (Basic Latin and Latin-1 with the Greek and Coptic block).
const ImWchar* ImGuiAdapter_GlyphRangesGreek();
