// The drain of the main thread's window-message queue.
#include "Win32/Win32Messages.h"

#include "Files/Debug/InputQuery.h"
#include "Files/Support/MainThread.h"
#include "Win32/WindowProc.h"

#include <windows.h>

namespace {

// Main-thread state: only the main thread drains its queue.
bool g_QuitReceived = false;

}  // namespace

void Win32_ProcessMessages()
{
    if (!Runner_IsMainThread()) {
        return;
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            g_QuitReceived = true;
            return;
        }
        // Enter, Esc and Tab reach the asynchronous dialog on screen as its keys.
        if (Dialog_HandleMessage(&message)) {
            continue;
        }
        if (message.hwnd != nullptr) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        } else {
            Win32_HandleThreadMessage(message.message, message.wParam, message.lParam);
        }
    }
}

bool Win32_QuitReceived()
{
    return g_QuitReceived;
}

void Win32_ClearQuit()
{
    g_QuitReceived = false;
}
