// OverlayInput: the overlay's platform back end: each library frame's display size, time, mouse, keys and gamepad read from the runner's input and handed over in the library's terms.
#pragma once

#include "Files/Debug/Overlay/ImGuiAdapter.h"

#include <cstdint>

// The platform back end's name; it draws its own mouse cursors.
constexpr const char* DEBUG_VIEW_PLATFORM_BACKEND = "imgui_impl_TD";
// Stick values between minus and plus this count as the stick at rest.
constexpr float DEBUG_VIEW_STICK_DEAD_ZONE = 0.1f;

// The Win32 virtual-key code's key: none for codes outside 8..222 and for codes the table leaves out.
OverlayKey DebugView_MapVirtualKey(int32_t virtualKey);

// The eight stick directions of one stick's axes, after the dead zone.
struct StickDirections {
    bool left, right, up, down;
};
StickDirections DebugView_StickDirections(float x, float y);

// Once per library frame, before it starts: display size (back buffer / scale), frame time (at least a
// microsecond), mouse, keys with their modifiers, and the navigation gamepad when there is one.
void DebugView_FeedInput(ImGuiIO& io);
