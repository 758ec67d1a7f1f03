// The error dialog: the report's text with Copy, Clear, Abort and (when allowed) Ignore.
#include "Win32/ErrorDialog.h"

#include "Files/Code/Script.h"
#include "Files/Debug/DebugOptions.h"
#include "Files/IO/Win32/Clipboard.h"
#include "Files/Support/Support_MessageBox.h"
#include "Files/Support/WideText.h"
#include "Platform/Console.h"
#include "Win32/ErrorDialogIds.h"

#include <windows.h>

namespace {

constexpr int ANSWER_ABORT = 1;
constexpr int ANSWER_IGNORE = 0;
// Before the dialog opens the window gets two short chances to repaint and handle what is pending.
constexpr int SETTLE_ROUNDS = 2;
constexpr DWORD SETTLE_MILLISECONDS = 100;

// The error form: the report's text (borrowed for the dialog's lifetime) and whether Ignore is offered.
struct ErrorForm {
    const char* text;
    bool ignoreAllowed;
};

ErrorForm g_Form = {};

void PumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Left for the main loop, which ends on it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void OnInit(HWND dialog)
{
    ShowWindow(GetDlgItem(dialog, IDIGNORE), g_Form.ignoreAllowed ? SW_SHOW : SW_HIDE);
    SetDlgItemTextW(dialog, IDC_ERROR_TEXT, WideText_FromUTF8(g_Form.text != nullptr ? g_Form.text : "").c_str());
    ShowWindow(dialog, SW_SHOW);
}

INT_PTR OnCommand(HWND dialog, WORD command)
{
    switch (command) {
    case IDABORT:
        EndDialog(dialog, ANSWER_ABORT);
        return TRUE;
    case IDIGNORE:
        EndDialog(dialog, ANSWER_IGNORE);
        return TRUE;
    case IDC_ERROR_COPY:
        if (g_Form.text != nullptr) {
            Clipboard_SetText(g_Form.text);
        }
        return TRUE;
    case IDC_ERROR_CLEAR:
        g_Form.text = nullptr;
        SetDlgItemTextW(dialog, IDC_ERROR_TEXT, L" ");
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

INT_PTR CALLBACK ErrorDialog_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        OnInit(dialog);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        return OnCommand(dialog, LOWORD(wParam));
    }
    return FALSE;
}

int ErrorDialog_Show(const char* text, bool allowAbort)
{
    if (Error_IsHeadless() || !Error_AreDialogsEnabled() || !Support_AreMessageBoxesEnabled()) {
        ErrorConsole->Output("%s\n", text != nullptr ? text : "");
        return ANSWER_IGNORE;
    }
    // Breaking without a debugger would end the process.
    if (Debug_BreakOnError() && IsDebuggerPresent()) {
        DebugBreak();
    }
    for (int round = 0; round < SETTLE_ROUNDS; ++round) {
        Sleep(SETTLE_MILLISECONDS);
        PumpMessages();
    }
    g_Form = {text, allowAbort};
    INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ERROR_CODE), nullptr,
                                     &ErrorDialog_DlgProc, 0);
    // The text belongs to the report, which frees it once the dialog is gone.
    g_Form = {};
    return result == ANSWER_ABORT ? ANSWER_ABORT : ANSWER_IGNORE;
}
