// ImGuiAdapter: the newer library's key events, mouse events, labelled separator, image button and Greek glyphs over this version's per-frame input arrays and widgets.
#include "Files/Debug/Overlay/ImGuiAdapter.h"

#include <algorithm>

// Translates input reports and a few widget calls into what Dear ImGui 1.86 understands: reports
// become writes into ImGuiIO's per-frame fields, and the widgets are put together from calls the
// library already has. Two tables carry the translation, one from the library's widget keys to
// overlay key numbers, the other from gamepad keys to navigation inputs. ImGuiAdapter_InitKeys has
// to run before the first frame, since widgets find their keys through the KeyMap it fills.
// Gamepad keys are also remembered in g_GamepadHeld, outside any context, because NavInputs has no
// entry for keys such as Start.
static_assert(IMGUI_VERSION_NUM == 18600, "this adapter is written for the library version it checks");
// Count itself may reach 512, since the highest number used as an index is Count - 1.
static_assert(static_cast<int>(OverlayKey::Count) <= 512, "overlay key numbers index the library's key array");

namespace {

// The library's own key table: the keys its widgets read, each under the overlay's number.
struct KeyMapRow {
    ImGuiKey libraryKey;
    OverlayKey key;
};
// Enter stands in two rows: Win32 gives the keypad's Enter the same virtual-key code as the main
// one, so both library keys read one KeysDown entry.
constexpr KeyMapRow kKeyMap[] = {
    {ImGuiKey_Tab, OverlayKey::Tab},           {ImGuiKey_LeftArrow, OverlayKey::LeftArrow},
    {ImGuiKey_RightArrow, OverlayKey::RightArrow}, {ImGuiKey_UpArrow, OverlayKey::UpArrow},
    {ImGuiKey_DownArrow, OverlayKey::DownArrow}, {ImGuiKey_PageUp, OverlayKey::PageUp},
    {ImGuiKey_PageDown, OverlayKey::PageDown}, {ImGuiKey_Home, OverlayKey::Home},
    {ImGuiKey_End, OverlayKey::End},           {ImGuiKey_Insert, OverlayKey::Insert},
    {ImGuiKey_Delete, OverlayKey::Delete},     {ImGuiKey_Backspace, OverlayKey::Backspace},
    {ImGuiKey_Space, OverlayKey::Space},       {ImGuiKey_Enter, OverlayKey::Enter},
    {ImGuiKey_Escape, OverlayKey::Escape},     {ImGuiKey_KeyPadEnter, OverlayKey::Enter},
    {ImGuiKey_A, OverlayKey::A},               {ImGuiKey_C, OverlayKey::C},
    {ImGuiKey_V, OverlayKey::V},               {ImGuiKey_X, OverlayKey::X},
    {ImGuiKey_Y, OverlayKey::Y},               {ImGuiKey_Z, OverlayKey::Z},
};

// Gamepad keys this version navigates with (the others have no input here).
constexpr ImGuiNavInput kNoNavInput = -1;
// Indexed by the value of OverlayGamepadKey, so the rows must keep the enumeration's order. Both
// columns are always written out: an omitted one would be 0, which is ImGuiNavInput_Activate, and
// the key would press whatever has the focus.
constexpr ImGuiNavInput kNavInputs[][2] = {
    {kNoNavInput, kNoNavInput},                           // Start
    {kNoNavInput, kNoNavInput},                           // Back
    {ImGuiNavInput_Menu, kNoNavInput},                    // FaceLeft
    {ImGuiNavInput_Cancel, kNoNavInput},                  // FaceRight
    {ImGuiNavInput_Input, kNoNavInput},                   // FaceUp
    {ImGuiNavInput_Activate, kNoNavInput},                // FaceDown
    {ImGuiNavInput_DpadLeft, kNoNavInput},                // DpadLeft
    {ImGuiNavInput_DpadRight, kNoNavInput},               // DpadRight
    {ImGuiNavInput_DpadUp, kNoNavInput},                  // DpadUp
    {ImGuiNavInput_DpadDown, kNoNavInput},                // DpadDown
    {ImGuiNavInput_FocusPrev, ImGuiNavInput_TweakSlow},   // L1
    {ImGuiNavInput_FocusNext, ImGuiNavInput_TweakFast},   // R1
    {kNoNavInput, kNoNavInput},                           // L2
    {kNoNavInput, kNoNavInput},                           // R2
    {kNoNavInput, kNoNavInput},                           // L3
    {kNoNavInput, kNoNavInput},                           // R3
    {ImGuiNavInput_LStickLeft, kNoNavInput},              // LStickLeft
    {ImGuiNavInput_LStickRight, kNoNavInput},             // LStickRight
    {ImGuiNavInput_LStickUp, kNoNavInput},                // LStickUp
    {ImGuiNavInput_LStickDown, kNoNavInput},              // LStickDown
    {kNoNavInput, kNoNavInput},                           // RStickLeft
    {kNoNavInput, kNoNavInput},                           // RStickRight
    {kNoNavInput, kNoNavInput},                           // RStickUp
    {kNoNavInput, kNoNavInput},                           // RStickDown
};
// This catches a missing or surplus row, but not two rows swapped; the order has to be kept by
// hand.
static_assert(sizeof(kNavInputs) / sizeof(kNavInputs[0]) == static_cast<size_t>(OverlayGamepadKey::Count));

// The gamepad keys as last reported (newer versions keep them in the library).
bool g_GamepadHeld[static_cast<int>(OverlayGamepadKey::Count)] = {};

// Latin, Latin-1 and the Greek and Coptic block, zero-terminated pairs.
constexpr ImWchar kGreekRanges[] = {0x0020, 0x00FF, 0x0370, 0x03FF, 0};

}  // namespace

bool ImGuiAdapter_CheckVersion()
{
    // The sizes are measured as this file sees the types and compared with those the library was
    // compiled with. A build setting that differs between the two, such as 4-byte instead of
    // 2-byte draw indices, makes the answer false.
    return ImGui::DebugCheckVersionAndDataLayout(IMGUI_VERSION, sizeof(ImGuiIO), sizeof(ImGuiStyle), sizeof(ImVec2),
                                                 sizeof(ImVec4), sizeof(ImDrawVert), sizeof(ImDrawIdx));
}

ImGuiConfigFlags ImGuiAdapter_ConfigFlags(bool gamepadNavigation)
{
    return gamepadNavigation ? ImGuiConfigFlags_NavEnableGamepad : ImGuiConfigFlags_None;
}

void ImGuiAdapter_InitKeys(ImGuiIO& io)
{
    for (const KeyMapRow& row : kKeyMap) {
        // KeyMap holds indices into KeysDown, the array ImGuiAdapter_AddKeyEvent writes under the
        // same numbers.
        io.KeyMap[row.libraryKey] = static_cast<int>(row.key);
    }
    // The array outlives a context, so a key held when an earlier context ended would otherwise
    // still count as held.
    for (bool& held : g_GamepadHeld) {
        held = false;
    }
}

void ImGuiAdapter_AddKeyEvent(ImGuiIO& io, OverlayKey key, bool down)
{
    // None is 0 and a valid index, so it needs its own test; Count and above are ignored.
    if (key != OverlayKey::None && key < OverlayKey::Count) {
        // The library does not clear this array between frames, so a key stays down until it is
        // reported up.
        io.KeysDown[static_cast<int>(key)] = down;
    }
}

void ImGuiAdapter_AddModifiers(ImGuiIO& io, bool ctrl, bool shift, bool alt, bool super)
{
    // Shortcuts read these four flags, not the KeysDown entries of keys such as LeftCtrl, so both
    // have to be reported.
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
    io.KeyAlt = alt;
    io.KeySuper = super;
}

void ImGuiAdapter_AddGamepadKeyEvent(ImGuiIO& io, OverlayGamepadKey key, bool down)
{
    const int index = static_cast<int>(key);
    if (index < 0 || index >= static_cast<int>(OverlayGamepadKey::Count)) {
        return;
    }
    // Stored before the navigation inputs are looked up, so that keys without one, such as L2,
    // still answer ImGuiAdapter_GamepadKeyHeld.
    g_GamepadHeld[index] = down;
    for (ImGuiNavInput input : kNavInputs[index]) {
        // A release writes nothing: the library zeroes NavInputs at the end of its frame, so an
        // input not written again counts as released. A held key must therefore be reported for
        // every frame.
        if (input != kNoNavInput && down) {
            io.NavInputs[input] = 1.0f;
        }
    }
}

void ImGuiAdapter_AddMousePosEvent(ImGuiIO& io, float x, float y)
{
    io.MousePos = ImVec2(x, y);
}

void ImGuiAdapter_AddMouseButtonEvent(ImGuiIO& io, int button, bool down)
{
    if (button >= 0 && button < IM_ARRAYSIZE(io.MouseDown)) {
        io.MouseDown[button] = down;
    }
}

void ImGuiAdapter_AddMouseWheelEvent(ImGuiIO& io, float horizontal, float vertical)
{
    // Added rather than assigned, so several reports before one frame sum up: 1 and 0.5 scroll by
    // 1.5. The library sets both back to zero when its frame ends.
    io.MouseWheelH += horizontal;
    io.MouseWheel += vertical;
}

bool ImGuiAdapter_KeyHeld(const ImGuiIO& io, OverlayKey key)
{
    return key != OverlayKey::None && key < OverlayKey::Count && io.KeysDown[static_cast<int>(key)];
}

// The io argument goes unused because the state comes from g_GamepadHeld, whatever the context.
bool ImGuiAdapter_GamepadKeyHeld(const ImGuiIO&, OverlayGamepadKey key)
{
    const int index = static_cast<int>(key);
    return index >= 0 && index < static_cast<int>(OverlayGamepadKey::Count) && g_GamepadHeld[index];
}

// Places the text first and draws a line on each side where room is left. With a width of 300, a
// text of 100, a gap of 8 and alignment 0.5, the text starts at 100, the left line runs from 0 to
// 92 and the right one from 208 to 300.
void ImGuiAdapter_SeparatorText(const char* label, float alignment)
{
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float textWidth = ImGui::CalcTextSize(label).x;
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    // A label wider than the region makes the difference negative; the maximum then starts it at
    // the left edge.
    const float textX = std::max(0.0f, (width - textWidth) * std::clamp(alignment, 0.0f, 1.0f));
    const float middle = start.y + ImGui::GetTextLineHeight() * 0.5f;
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Separator);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // At alignment 0 the text starts at 0, so there is no left line.
    if (textX > gap) {
        list->AddLine(ImVec2(start.x, middle), ImVec2(start.x + textX - gap, middle), colour);
    }
    ImGui::SetCursorScreenPos(ImVec2(start.x + textX, start.y));
    // Unformatted, so a percent sign in the label is plain text. This call alone advances the
    // layout; lines added to the draw list take no space.
    ImGui::TextUnformatted(label);
    const float right = start.x + textX + textWidth + gap;
    if (right < start.x + width) {
        list->AddLine(ImVec2(right, middle), ImVec2(start.x + width, middle), colour);
    }
}

bool ImGuiAdapter_ImageButton(const char* id, ImTextureID texture, const ImVec2& size, const ImVec2& uv0,
                              const ImVec2& uv1, const ImVec4& background, const ImVec4& tint)
{
    // This version's image button derives its id from the texture, so two buttons showing the same
    // one would clash without the pushed id.
    ImGui::PushID(id);
    // A frame padding of -1 asks for the style's own padding.
    const bool pressed = ImGui::ImageButton(texture, size, uv0, uv1, -1, background, tint);
    ImGui::PopID();
    return pressed;
}

const ImWchar* ImGuiAdapter_GlyphRangesGreek()
{
    // The atlas keeps the pointer and reads the ranges at each build, so the array must have
    // static lifetime.
    return kGreekRanges;
}
