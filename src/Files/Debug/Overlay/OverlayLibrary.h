// OverlayLibrary: the overlay's library half: its contexts and eight windows made at the first overlay frame, its part of each frame's begin and end (fonts, input, the menu bar, the windows, the draw data), the overlay texture, and the listeners it registers below it.
#pragma once

#include <cstdint>

class TDDebugWindowBase;

// The name of the library's settings file, kept in the save area.
constexpr const char* DEBUG_OVERLAY_SETTINGS_FILE = "imgui.ini";

// Start-up: the overlay joins the renderer's graphics set-up and the frame's begin and end.
void DebugOverlay_InstallLibrary();

bool DebugOverlay_LibraryInitialised();
// A library frame has started and is not rendered yet (it stays open while the overlay is closed).
bool DebugOverlay_LibraryFrameOpen();
// The eight windows in list order (FPS, Log, Audio, Memory, Texture Groups, Texture, FlexPanel,
// DebugView); null before the first overlay frame.
TDDebugWindowBase* DebugOverlay_FirstWindow();
TDDebugWindowBase* DebugOverlay_FindWindow(const char* name);

// A typed character from the window procedure, handed to the library once it is initialised.
void DebugView_AddInputCharacter(uint32_t character);

// The menu bar's "System" choices: a scale (0.5 to 4) and a background alpha.
void DebugOverlay_ChooseScale(float scale);
void DebugOverlay_ChooseAlpha(float alpha);

// The contexts, windows and textures gone (the textures forgotten unless the device still holds
// them), the listeners taken off (tests).
void DebugOverlay_ResetLibraryForTests();
