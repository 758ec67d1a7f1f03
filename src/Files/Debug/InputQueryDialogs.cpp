// InputQueryDialogs: the dialog windows of InputQuery: their procedures, the modeless creators and the fitting of a label to its text.
#include "Files/Debug/InputQueryDialogs.h"

#include "Files/Debug/InputQuery.h"
#include "Files/Debug/InputQueryIds.h"
#include "Files/Support/WideText.h"
#include "Platform/Console.h"

#include <cstring>
#include <string>

namespace {

// The edit boxes give at most this many UTF-16 units.
constexpr int kEditUnits = 4097;
// Text bytes an answer buffer can hold once one byte is kept for the terminator: 8194 - 1 = 8193.
constexpr int kAnswerLimit = DIALOG_TEXT_BYTES - 1;

// The texts every dialog of this unit shares: one dialog is set up at a time.
struct DialogTexts {
    // Borrowed, like prompt: the procedures read both while they handle WM_INITDIALOG, so the
    // caller's strings must last until the dialog has been created.
    const char* caption = nullptr;
    const char* prompt = nullptr;
    // Used in both directions: it brings the default text into the dialog and takes the answer
    // out. For the login it first holds the default user name, later "name#password".
    char answer[DIALOG_TEXT_BYTES] = {};
    char password[DIALOG_TEXT_BYTES] = {};
    // The modeless dialog on screen: set by CreateModeless, cleared when that window gets
    // WM_DESTROY.
    HWND shown = nullptr;
};

// Since all dialogs go through this one object, setting the texts of a second dialog overwrites
// the answer of the first. An answer must be fetched or posted before that.
DialogTexts g_Texts;

// The volatile writes keep the compiler from dropping the loop as dead stores when the buffer is
// not read again.
void Wipe(void* bytes, size_t count)
{
    volatile auto* p = static_cast<volatile unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) p[i] = 0;
}

// The longest start of text (length bytes) within limit bytes that ends on a character boundary.
size_t FitLength(const char* text, size_t length, size_t limit)
{
    if (length <= limit) return length;
    // text[cut] is the first byte left out. If it is a UTF-8 continuation byte (10xxxxxx), the
    // character straddles the cut, so the cut moves back to its lead byte. With the bytes C3 A9
    // and a limit of 1, text[1] is A9 and the cut becomes 0.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

// Copies text into a buffer of DIALOG_TEXT_BYTES, cut at a character boundary; null gives "".
void Store(char* buffer, const char* text)
{
    const size_t length = text != nullptr ? FitLength(text, std::strlen(text), kAnswerLimit) : 0;
    if (length > 0) std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    buffer[DIALOG_TEXT_BYTES - 1] = '\0';
}

// Reads an edit box as UTF-8. The limit of 4097 units bounds the read, not the bytes: at up to
// three bytes a unit the result can reach 12291, so the callers still cut it to the answer buffer.
std::string ReadEdit(HWND dialog, int id)
{
    wchar_t units[kEditUnits + 1] = {};
    GetDlgItemTextW(dialog, id, units, kEditUnits + 1);
    std::string text = WideText_ToUTF8(units);
    // The same function reads the password box, so its stack copy is cleared before returning.
    Wipe(units, sizeof units);
    return text;
}

void SetItemText(HWND dialog, int id, const char* text)
{
    SetDlgItemTextW(dialog, id, WideText_FromUTF8(text != nullptr ? text : "").c_str());
}

// A null or empty caption leaves the title that the dialog's template gave.
void SetTitle(HWND dialog)
{
    if (g_Texts.caption != nullptr && g_Texts.caption[0] != '\0') {
        SetWindowTextW(dialog, WideText_FromUTF8(g_Texts.caption).c_str());
    }
}

// Undoes Dialog_RequestTag: tag 11 gives request 5. An even tag belongs to a modal dialog and
// gives -1.
int32_t RequestOf(HWND dialog)
{
    const LONG_PTR tag = GetWindowLongPtrW(dialog, DWLP_USER);
    return (tag & 1) != 0 ? static_cast<int32_t>(tag >> 1) : -1;
}

bool Answers(HWND dialog)
{
    return (GetWindowLongPtrW(dialog, DWLP_USER) & 1) != 0;
}

// Completes the dialog's request (asynchronous dialogs only) and closes the dialog.
void Finish(HWND dialog, int32_t status, int result)
{
    if (Answers(dialog)) {
        // The answer is posted before the window goes. DestroyWindow delivers WM_DESTROY before it
        // returns, and that clears the shown dialog. EndDialog below is for modal dialogs only and
        // would not destroy a modeless one.
        Dialog_PostResult(RequestOf(dialog), status, g_Texts.answer);
        DestroyWindow(dialog);
        return;
    }
    EndDialog(dialog, result);
}

int LineHeight(HDC dc)
{
    // DT_CALCRECT only measures: nothing is drawn, and the box receives the height of one line in
    // the font selected into dc.
    RECT box = {0, 0, 0, 0};
    DrawTextW(dc, L"W", 1, &box, DT_CALCRECT | DT_SINGLELINE);
    return box.bottom - box.top;
}

// Whole lines the text takes in the label: one per line feed, and the last piece's wrapped lines plus one.
int CountLines(HDC dc, const std::wstring& text, int width, int lineHeight, UINT alignment)
{
    int lines = 0;
    size_t start = 0;
    size_t feed = 0;
    while ((feed = text.find(L'\n', start)) != std::wstring::npos) {
        ++lines;
        start = feed + 1;
    }
    const std::wstring last = text.substr(start);
    RECT box = {0, 0, width, 0};
    DrawTextW(dc, last.c_str(), static_cast<int>(last.size()), &box, DT_CALCRECT | DT_WORDBREAK | alignment);
    return lines + (box.bottom - box.top) / lineHeight + 1;
}

// A child's rectangle in the dialog's client coordinates, the ones SetWindowPos expects for a
// child. The RECT is mapped as two points, its top left and bottom right corners.
RECT ChildRect(HWND dialog, HWND child)
{
    RECT rect = {};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Growth may be negative, in which case the dialog shrinks and the listed controls move up. Widths
// and the label's position stay as they are.
void Grow(HWND dialog, HWND label, int newHeight, int growth, const int* moved, int movedCount)
{
    RECT window = {};
    GetWindowRect(dialog, &window);
    SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left, window.bottom - window.top + growth,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT labelRect = ChildRect(dialog, label);
    SetWindowPos(label, nullptr, 0, 0, labelRect.right - labelRect.left, newHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (int i = 0; i < movedCount; ++i) {
        HWND control = GetDlgItem(dialog, moved[i]);
        // An id the template does not have is skipped, and the others still move.
        if (control == nullptr) continue;
        const RECT rect = ChildRect(dialog, control);
        SetWindowPos(control, nullptr, rect.left, rect.top + growth, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void InitInput(HWND dialog)
{
    SetTitle(dialog);
    SetItemText(dialog, IDC_INPUT_EDIT, g_Texts.answer);
    SetItemText(dialog, IDC_INPUT_PROMPT, g_Texts.prompt);
    const int moved[] = {IDOK, IDCANCEL, IDC_INPUT_EDIT};
    // The label is measured centred in the modal dialog and left-aligned in the asynchronous one,
    // which Answers tells apart by the tag. The tag must therefore be stored before this runs.
    Dialog_FitText(dialog, g_Texts.prompt, IDC_INPUT_PROMPT, !Answers(dialog), moved, 3);
    SetFocus(GetDlgItem(dialog, IDC_INPUT_EDIT));
}

// The login's answer "name#password" within the buffer; the name's length as stored.
int32_t StoreLogin(const std::string& name, const std::string& password)
{
    // One byte less than the limit, so that the separator fits even after the longest name.
    const size_t nameLength = FitLength(name.c_str(), name.size(), kAnswerLimit - 1);
    std::memcpy(g_Texts.answer, name.data(), nameLength);
    g_Texts.answer[nameLength] = '#';
    // With a name of 5 bytes the password gets 8193 - 5 - 1 = 8187. The whole is then 5 + 1 + 8187
    // = 8193 bytes, and the terminator lands on the buffer's last byte.
    const size_t room = kAnswerLimit - nameLength - 1;
    const size_t passwordLength = FitLength(password.c_str(), password.size(), room);
    std::memcpy(g_Texts.answer + nameLength + 1, password.data(), passwordLength);
    g_Texts.answer[nameLength + 1 + passwordLength] = '\0';
    // The length tells where the name ends, because a name may itself contain "#": "a#b" and "c"
    // are stored as "a#b#c" with length 3.
    return static_cast<int32_t>(nameLength);
}

// A cancelled login posts an empty text with name length 0. Posting has to come before the wiping
// below, since it reads the shared answer buffer.
void AnswerLogin(HWND dialog, bool confirmed)
{
    int32_t nameLength = 0;
    g_Texts.answer[0] = '\0';
    if (confirmed) {
        std::string name = ReadEdit(dialog, IDC_LOGIN_NAME);
        std::string password = ReadEdit(dialog, IDC_LOGIN_PASSWORD);
        nameLength = StoreLogin(name, password);
        Wipe(password.data(), password.size());
    }
    if (Answers(dialog)) LoginDialog_PostResult(RequestOf(dialog), nameLength, g_Texts.answer);
    // The password leaves no copy behind: buffers and edit box are cleared once it is posted.
    Wipe(g_Texts.answer, sizeof g_Texts.answer);
    Wipe(g_Texts.password, sizeof g_Texts.password);
    SetDlgItemTextW(dialog, IDC_LOGIN_PASSWORD, L"");
    if (Answers(dialog)) {
        DestroyWindow(dialog);
    } else {
        EndDialog(dialog, confirmed ? 1 : 0);
    }
}

HWND CreateModeless(HWND owner, int32_t requestId, int templateId, DLGPROC procedure)
{
    // WM_INITDIALOG is handled inside this call, so the shared texts must be set beforehand.
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), owner, procedure,
                                     Dialog_RequestTag(requestId));
    if (dialog != nullptr) {
        ShowWindow(dialog, SW_SHOW);
        g_Texts.shown = dialog;
    }
    return dialog;
}

// What every procedure does alike: the request tag kept, the shown dialog forgotten when it goes.
void CommonMessage(HWND dialog, UINT message, LPARAM lParam)
{
    // Stored before the procedure's own WM_INITDIALOG work, which may already ask Answers.
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    // The comparison keeps a closing modal dialog from clearing the asynchronous one that is still
    // on screen.
    if (message == WM_DESTROY && dialog == g_Texts.shown) g_Texts.shown = nullptr;
}

}  // namespace

LONG_PTR Dialog_RequestTag(int32_t requestId)
{
    // The low bit marks a dialog that answers a request, so that request 0 (tag 1) differs from a
    // modal dialog (tag 0). Request 5 becomes 5 * 2 + 1 = 11.
    return (static_cast<LONG_PTR>(requestId) << 1) | 1;
}

void Dialog_SetTexts(const char* caption, const char* prompt, const char* defaultText)
{
    g_Texts.caption = caption;
    g_Texts.prompt = prompt;
    // A null default empties the buffer, so no answer of an earlier dialog remains in it.
    Store(g_Texts.answer, defaultText);
}

const char* Dialog_Answer()
{
    return g_Texts.answer;
}

void Dialog_FitText(HWND dialog, const char* text, int labelId, bool centred, const int* moved, int movedCount)
{
    HWND label = GetDlgItem(dialog, labelId);
    if (label == nullptr) return;
    HDC dc = GetDC(label);
    // The text is measured in the label's own font, because a fresh device context does not have
    // it selected. The previous font goes back in before the context is released.
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    const int lineHeight = LineHeight(dc);
    const RECT labelRect = ChildRect(dialog, label);
    int lines = 0;
    if (lineHeight > 0) {
        const std::wstring wide = WideText_FromUTF8(text != nullptr ? text : "");
        lines = CountLines(dc, wide, labelRect.right - labelRect.left, lineHeight, centred ? DT_CENTER : DT_LEFT);
    }
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    if (lineHeight <= 0) return;
    const int newHeight = lines * lineHeight;
    // A label 26 pixels high that needs 3 lines of 16 becomes 48 high, and the dialog grows by 22.
    Grow(dialog, label, newHeight, newHeight - (labelRect.bottom - labelRect.top), moved, movedCount);
}

INT_PTR CALLBACK InputQuery_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    CommonMessage(dialog, message, lParam);
    if (message == WM_INITDIALOG) {
        InitInput(dialog);
        return FALSE;  // the focus stays on the edit box
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDOK) {
        const std::string text = ReadEdit(dialog, IDC_INPUT_EDIT);
        Store(g_Texts.answer, text.c_str());
        Finish(dialog, 1, 1);
        return TRUE;
    }
    // Esc arrives here as IDCANCEL too. The answer is emptied, so the default text is not posted
    // as if it had been entered.
    if (LOWORD(wParam) == IDCANCEL) {
        g_Texts.answer[0] = '\0';
        Finish(dialog, 0, 0);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK QuestionDialog_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    CommonMessage(dialog, message, lParam);
    if (message == WM_INITDIALOG) {
        SetTitle(dialog);
        SetItemText(dialog, IDC_QUESTION_PROMPT, g_Texts.prompt);
        const int moved[] = {IDC_QUESTION_YES, IDC_QUESTION_NO};
        Dialog_FitText(dialog, g_Texts.prompt, IDC_QUESTION_PROMPT, true, moved, 2);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    const bool yes = LOWORD(wParam) == IDC_QUESTION_YES;
    // Only the two buttons answer. Any other command, IDCANCEL included, leaves the question open.
    if (!yes && LOWORD(wParam) != IDC_QUESTION_NO) return FALSE;
    Store(g_Texts.answer, yes ? "1" : "");
    ErrorConsole->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
    Finish(dialog, yes ? 1 : 0, yes ? 1 : 0);
    return TRUE;
}

INT_PTR CALLBACK MessageDialog_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    CommonMessage(dialog, message, lParam);
    if (message == WM_INITDIALOG) {
        SetTitle(dialog);
        SetItemText(dialog, IDC_MESSAGE_TEXT, g_Texts.prompt);
        // Clears the buffer until OK is pressed, which stores "OK" as the answer.
        g_Texts.answer[0] = '\0';
        const int moved[] = {IDOK};
        Dialog_FitText(dialog, g_Texts.prompt, IDC_MESSAGE_TEXT, false, moved, 1);
        return TRUE;
    }
    if (message != WM_COMMAND || LOWORD(wParam) != IDOK) return FALSE;
    Store(g_Texts.answer, "OK");
    Finish(dialog, 1, 1);
    return TRUE;
}

INT_PTR CALLBACK LoginDialog_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    CommonMessage(dialog, message, lParam);
    if (message == WM_INITDIALOG) {
        // The answer buffer holds the default user name at this point. The password has its own
        // buffer, which is wiped as soon as the edit box has the text.
        SetItemText(dialog, IDC_LOGIN_NAME, g_Texts.answer);
        SetItemText(dialog, IDC_LOGIN_PASSWORD, g_Texts.password);
        Wipe(g_Texts.password, sizeof g_Texts.password);
        return TRUE;
    }
    if (message == WM_DESTROY) {
        // Also covers a dialog destroyed without an answer. The edit box still exists now, as a
        // parent gets WM_DESTROY before its children are destroyed.
        SetDlgItemTextW(dialog, IDC_LOGIN_PASSWORD, L"");
        return FALSE;
    }
    if (message != WM_COMMAND || (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL)) return FALSE;
    AnswerLogin(dialog, LOWORD(wParam) == IDOK);
    return TRUE;
}

HWND InputQuery_CreateModeless(HWND owner, int32_t requestId, const char* caption, const char* prompt,
                               const char* defaultText)
{
    Dialog_SetTexts(caption, prompt, defaultText);
    return CreateModeless(owner, requestId, IDD_INPUTQUERY, &InputQuery_DlgProc);
}

HWND QuestionDialog_CreateModeless(HWND owner, int32_t requestId, const char* caption, const char* message)
{
    Dialog_SetTexts(caption, message, nullptr);
    return CreateModeless(owner, requestId, IDD_QUESTION, &QuestionDialog_DlgProc);
}

HWND MessageDialog_CreateModeless(HWND owner, int32_t requestId, const char* caption, const char* message)
{
    Dialog_SetTexts(caption, message, nullptr);
    return CreateModeless(owner, requestId, IDD_MESSAGE_ASYNC, &MessageDialog_DlgProc);
}

HWND LoginDialog_CreateModeless(HWND owner, int32_t requestId, const char* defaultUserName,
                                const char* defaultPassword)
{
    // The user name travels as the default answer. The password must be stored before creation,
    // because WM_INITDIALOG reads and wipes it.
    Dialog_SetTexts(nullptr, nullptr, defaultUserName);
    Store(g_Texts.password, defaultPassword);
    return CreateModeless(owner, requestId, IDD_LOGIN_ASYNC, &LoginDialog_DlgProc);
}

HWND Dialog_ShownWindow()
{
    return g_Texts.shown;
}

void Dialog_ForgetShown()
{
    // Drops the handle only; the window itself is not destroyed.
    g_Texts.shown = nullptr;
}
