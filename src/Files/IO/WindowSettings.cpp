// The main window's settings record.
#include "Files/IO/WindowSettings.h"

#include "Files/Support/WideText.h"

#include <cstring>

namespace {

// Keeps a single settings record for the main window, which other code reads and changes through
// the pointer from WindowSettings_Get. A new caption goes to the window at once if there is one,
// while a fullscreen change is only stored together with a request for a display reset.
WindowSettings Defaults()
{
    WindowSettings settings = {};
    settings.showCursorOption = true;
    settings.monitorIndex = -1;
    return settings;
}

WindowSettings g_Settings = Defaults();

}  // namespace

WindowSettings* WindowSettings_Get()
{
    return &g_Settings;
}

void WindowSettings_Reset()
{
    g_Settings = Defaults();
}

void Window_SetCaption(const char* text, bool force)
{
    const char* caption = text != nullptr ? text : "";
    if (!force && std::strcmp(caption, g_Settings.caption) == 0) {
        return;
    }
    // A forced call may pass the stored caption itself; it is then not copied over itself, only
    // sent to the window again.
    if (caption != g_Settings.caption) {
        std::strncpy(g_Settings.caption, caption, sizeof g_Settings.caption - 1);
        g_Settings.caption[sizeof g_Settings.caption - 1] = '\0';
    }
    if (g_Settings.window != nullptr) {
        SetWindowTextW(g_Settings.window, WideText_FromUTF8(g_Settings.caption).c_str());
    }
}

void Window_SetFullscreen(bool on)
{
    if (g_Settings.fullscreen == on) {
        return;
    }
    g_Settings.fullscreen = on;
    g_Settings.displayChangeRequest = DISPLAY_CHANGE_RESET;
}

bool Window_GetFullscreen()
{
    return g_Settings.fullscreen;
}

bool Window_GetBorderlessFullscreen()
{
    return g_Settings.borderlessFullscreen;
}
