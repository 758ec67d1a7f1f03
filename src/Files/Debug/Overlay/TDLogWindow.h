// TDLogWindow: the "Log" window: the overlay's log text, the console's command line with its completion pop-up and history, and the Clear and Copy buttons.
#pragma once

#include "Files/Debug/Overlay/DebugConsole.h"
#include "Files/Debug/Overlay/TDDebugWindowBase.h"

struct ImGuiInputTextCallbackData;

class TDLogWindow : public TDDebugWindowBase {
public:
    TDLogWindow();
    void Draw() override;

    // The console's state (tests look at it).
    DebugConsoleState& Console() { return m_console; }
    const char* Input() const { return m_input; }

private:
    // The log text in its scrolling region, read under the log lock.
    void DrawLog();
    // The command line; true when Enter submitted it (the pop-up closed).
    bool DrawInput();
    // The completion list below the command line.
    void DrawPopup();
    static int InputCallback(ImGuiInputTextCallbackData* data);
    int OnInput(ImGuiInputTextCallbackData* data);

    DebugConsoleState m_console;
    char m_input[DEBUG_CONSOLE_INPUT_BYTES] = {};
    bool m_autoScroll = true;
    bool m_copyRequested = false;
    // Where the command line was drawn, for the pop-up below it.
    float m_inputLeft = 0.0f;
    float m_inputBottom = 0.0f;
    float m_inputWidth = 0.0f;
    bool m_consoleFocused = false;
};
