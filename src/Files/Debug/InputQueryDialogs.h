// InputQueryDialogs: the dialog windows of InputQuery: their procedures, the modeless creators and the fitting of a label to its text.
#pragma once

#include <windows.h>

#include <cstdint>

// Each dialog window keeps in DWLP_USER whether it answers a request and which: 0 for a modal
// dialog, which never completes one.
LONG_PTR Dialog_RequestTag(int32_t requestId);

INT_PTR CALLBACK InputQuery_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK QuestionDialog_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MessageDialog_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LoginDialog_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The shared texts of the next dialog: caption and prompt are borrowed; the default answer is copied
// into the answer buffer (at most DIALOG_TEXT_BYTES - 1 bytes, cut at a character boundary).
void Dialog_SetTexts(const char* caption, const char* prompt, const char* defaultText);
// The answer buffer after a modal dialog ended.
const char* Dialog_Answer();

// Modeless dialogs for one request, owned by owner; each returns the window (null when it failed).
HWND InputQuery_CreateModeless(HWND owner, int32_t requestId, const char* caption, const char* prompt,
                               const char* defaultText);
HWND QuestionDialog_CreateModeless(HWND owner, int32_t requestId, const char* caption, const char* message);
HWND MessageDialog_CreateModeless(HWND owner, int32_t requestId, const char* caption, const char* message);
HWND LoginDialog_CreateModeless(HWND owner, int32_t requestId, const char* defaultUserName,
                                const char* defaultPassword);

// Makes the label as tall as the text's lines, grows the dialog by the difference and moves the
// listed controls down by it; nothing when a line has no height.
void Dialog_FitText(HWND dialog, const char* text, int labelId, bool centred, const int* moved, int movedCount);

// The shown asynchronous dialog, forgotten once it closes.
HWND Dialog_ShownWindow();
void Dialog_ForgetShown();
