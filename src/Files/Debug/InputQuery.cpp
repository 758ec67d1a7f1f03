// InputQuery: the message and input dialogs: modal ones that answer at once, and a queue of asynchronous ones answered through event 63.
#include "Files/Debug/InputQuery.h"

#include "Files/Code/Script.h"
#include "Files/Debug/DIALOG_REQ_CONTEXT.h"
#include "Files/Debug/InputQueryDialogs.h"
#include "Files/Debug/InputQueryIds.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Support/Support_MessageBox.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Links requests through nextDialog. New ones go in at the head, so dialogs are shown in the order
// they were asked for by taking the tail.
struct DialogQueue {
    // Newest first; the last entry is the one on screen.
    DIALOG_REQ_CONTEXT* pending = nullptr;
    // Passed to the modeless dialogs only; the modal ones are opened with no owner. Null until
    // Dialog_SetOwnerWindow is called.
    HWND owner = nullptr;
};

DialogQueue g_Queue;

// No one may be asked: the game runs headless, or the program turned message boxes off.
bool NoOneToAsk()
{
    return Error_IsHeadless() || !Support_AreMessageBoxesEnabled();
}

// Searches the whole async request list, not the dialog queue. Both callers hold Async_HttpMutex
// across the search and the writes that follow, so the pointer must not be kept after the lock is
// released.
HTTP_REQ_CONTEXT* FindRequest(int32_t id)
{
    for (HTTP_REQ_CONTEXT* request = AsyncList_Head(); request != nullptr; request = request->next) {
        if (request->id == id) return request;
    }
    return nullptr;
}

// Gives the request its answer: a copy of length bytes plus a zero, owned by the request.
bool Complete(HTTP_REQ_CONTEXT* request, const char* text, size_t length)
{
    auto* copy = static_cast<uint8_t*>(std::malloc(length + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    // The old buffer goes only once the new one exists, so a failed allocation leaves the request
    // as it was. The capacity counts the closing zero; status and received are left to the caller.
    std::free(request->data);
    request->data = copy;
    request->capacity = static_cast<int32_t>(length + 1);
    request->state = HTTP_REQ_DONE;
    return true;
}

// Shows the dialog at once only when the queue was empty. Otherwise an earlier dialog is still
// unanswered, and Processed brings this one up when its turn comes.
int32_t Enqueue(int32_t kind, HttpReqProcess handler, const char* caption, const char* prompt, const char* text)
{
    auto* request = new DIALOG_REQ_CONTEXT(kind, handler, caption, prompt, text);
    request->nextDialog = g_Queue.pending;
    g_Queue.pending = request;
    const int32_t id = request->id;
    if (request->nextDialog == nullptr) Dialog_ShowNext();
    return id;
}

// Walks the links themselves rather than the entries, so removing the head needs no special case.
// An unknown id changes nothing, and the request is not freed here.
void Unqueue(int32_t id)
{
    DIALOG_REQ_CONTEXT** link = &g_Queue.pending;
    while (*link != nullptr && (*link)->id != id) link = &(*link)->nextDialog;
    if (*link != nullptr) *link = (*link)->nextDialog;
}

// The answer text of a finished request: its first response-length bytes.
std::string AnswerText(const HTTP_REQ_CONTEXT* request)
{
    if (request->data == nullptr || request->received <= 0) return std::string();
    // Dialog_PostResult counts the closing zero in received: "abc" is stored with received 4 and
    // capacity 4, and strnlen brings the length back to 3.
    const auto length = static_cast<size_t>(std::min(request->received.load(), request->capacity));
    const auto* text = reinterpret_cast<const char*>(request->data);
    return std::string(text, strnlen(text, length));
}

int32_t Processed(HTTP_REQ_CONTEXT* request, int32_t map, int32_t* asyncLoad)
{
    *asyncLoad = map;
    // Must come before Dialog_ShowNext, which picks the oldest entry: were this request still
    // queued, its dialog would be shown again.
    Unqueue(request->id);
    Dialog_ShowNext();
    return DIALOG_ASYNC_EVENT;
}

int32_t AnswerMap(HTTP_REQ_CONTEXT* request, int32_t* asyncLoad)
{
    const std::string text = AnswerText(request);
    // The same answer is given twice, as text in "result" and as a number in "value". atof reads
    // the leading number, so "12.5 cm" gives 12.5 and "abc" gives 0.
    const int32_t map = CreateDsMap(4, "id", static_cast<double>(request->id), nullptr, "result", 0.0, text.c_str(),
                                    "value", std::atof(text.c_str()), nullptr, "status",
                                    static_cast<double>(request->status), nullptr);
    return Processed(request, map, asyncLoad);
}

// Headless: the dialog is never shown and its request completes as cancelled.
void AnswerUnasked(const DIALOG_REQ_CONTEXT* request)
{
    if (request->kind == DIALOG_KIND_LOGIN) {
        LoginDialog_PostResult(request->id, 0, "");
    } else {
        Dialog_PostResult(request->id, 0, "");
    }
}

// Drains the thread's message queue until it is empty. On WM_QUIT it must return right after
// posting the message again, or the loop would keep fetching its own repost.
void PumpOnce()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));  // left for the main loop
            return;
        }
        // Keyboard handling of the dialog, such as Tab and Enter. A message it has processed must
        // not be translated or dispatched again.
        if (Dialog_HandleMessage(&message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

// Blocks until the dialog closes. The texts travel through Dialog_SetTexts, so they must be set
// before the dialog is created. When false is returned, answer is left untouched.
bool InputQuery_Show(const char* caption, const char* prompt, const char* defaultText, std::string* answer)
{
    if (NoOneToAsk()) return false;
    Dialog_SetTexts(caption, prompt, defaultText);
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_INPUTQUERY), nullptr,
                                           &InputQuery_DlgProc, 0);
    // Anything but 1 counts as no answer, including the -1 DialogBoxParamW returns when the dialog
    // cannot be created.
    if (result != 1) return false;
    if (answer != nullptr) *answer = Dialog_Answer();
    return true;
}

// False covers more than a refusal: it is also returned when no one may be asked or the dialog
// fails to open.
bool Dialog_ShowQuestion(const char* caption, const char* message)
{
    if (NoOneToAsk()) return false;
    Dialog_SetTexts(caption, message, nullptr);
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_QUESTION), nullptr,
                           &QuestionDialog_DlgProc, 0) == 1;
}

// Returns the request's id at once; the same id comes back under "id" in the map of the later
// event.
int32_t InputQuery_ShowAsync(const char* caption, const char* prompt, const char* defaultText)
{
    return Enqueue(DIALOG_KIND_INPUT, &InputQuery_OnResult, caption, prompt, defaultText);
}

int32_t QuestionDialog_ShowAsync(const char* caption, const char* message)
{
    return Enqueue(DIALOG_KIND_QUESTION, &QuestionDialog_OnResult, caption, message, nullptr);
}

int32_t MessageDialog_ShowAsync(const char* caption, const char* message)
{
    return Enqueue(DIALOG_KIND_MESSAGE, &MessageDialog_OnResult, caption, message, nullptr);
}

// The user name travels in the request's caption and the password in its prompt; Dialog_ShowNext
// hands them to the login dialog in that order.
int32_t LoginDialog_ShowAsync(const char* defaultUserName, const char* defaultPassword)
{
    return Enqueue(DIALOG_KIND_LOGIN, &LoginDialog_OnResult, defaultUserName, defaultPassword, nullptr);
}

// Answers the request with this id; an unknown id or a failed allocation drops the answer. Null
// text is stored as an empty string, with received 1 for its closing zero.
void Dialog_PostResult(int32_t id, int32_t status, const char* text)
{
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    HTTP_REQ_CONTEXT* request = FindRequest(id);
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (request == nullptr || !Complete(request, text != nullptr ? text : "", length)) return;
    request->status = status;
    request->received = static_cast<int32_t>(length + 1);
}

// The text holds the name, one separating character and the password; nameLength says where the
// name ends. Unlike in Dialog_PostResult, received is the length of the name alone.
void LoginDialog_PostResult(int32_t id, int32_t nameLength, const char* text)
{
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    HTTP_REQ_CONTEXT* request = FindRequest(id);
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (request == nullptr || !Complete(request, text != nullptr ? text : "", length)) return;
    // The name can be no longer than what was stored.
    const int32_t name = nameLength < 0 ? 0 : std::min(nameLength, static_cast<int32_t>(length));
    request->received = name;
    request->status = name;
    // The separator becomes the name's closing zero. "bob/secret" with nameLength 3 gives received
    // 3, status 4 and the password from byte 4. An empty name leaves status 0.
    if (name != 0) {
        request->data[name] = 0;
        request->status = name + 1;
    }
}

// Shows the oldest queued dialog without removing it; removal waits until its answer is processed.
// It must not be called while that dialog is still open, or a second one would be created for the
// same request.
void Dialog_ShowNext()
{
    DIALOG_REQ_CONTEXT* oldest = g_Queue.pending;
    while (oldest != nullptr && oldest->nextDialog != nullptr) oldest = oldest->nextDialog;
    if (oldest == nullptr) return;
    // Only the oldest request is answered here. The next follows when this one's result is
    // processed, so the events keep their order without any window.
    if (NoOneToAsk()) {
        AnswerUnasked(oldest);
        return;
    }
    switch (oldest->kind) {
    case DIALOG_KIND_INPUT:
        InputQuery_CreateModeless(g_Queue.owner, oldest->id, oldest->caption, oldest->prompt, oldest->defaultText);
        break;
    case DIALOG_KIND_QUESTION:
        PumpOnce();
        QuestionDialog_CreateModeless(g_Queue.owner, oldest->id, oldest->caption, oldest->prompt);
        break;
    case DIALOG_KIND_MESSAGE:
        MessageDialog_CreateModeless(g_Queue.owner, oldest->id, oldest->caption, oldest->prompt);
        break;
    default:
        LoginDialog_CreateModeless(g_Queue.owner, oldest->id, oldest->caption, oldest->prompt);
        break;
    }
}

int32_t InputQuery_OnResult(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad)
{
    return AnswerMap(request, asyncLoad);
}

int32_t QuestionDialog_OnResult(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad)
{
    return AnswerMap(request, asyncLoad);
}

// A message has no answer text, so the map carries only the id and the status.
int32_t MessageDialog_OnResult(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad)
{
    const int32_t map = CreateDsMap(2, "id", static_cast<double>(request->id), nullptr, "status",
                                    static_cast<double>(request->status), nullptr);
    return Processed(request, map, asyncLoad);
}

int32_t LoginDialog_OnResult(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad)
{
    const char* bytes = request->data != nullptr ? reinterpret_cast<const char*>(request->data) : "";
    const int32_t nameLength = request->data != nullptr ? request->received.load() : 0;
    const std::string name(bytes, static_cast<size_t>(nameLength));
    // The capacity counts both zeros. "bob" and "secret" take 11 bytes, more than 3 + 1, so a
    // password follows; "bob" alone takes 4 and yields an empty one.
    const bool hasPassword = request->capacity > nameLength + 1;
    const char* password = hasPassword ? bytes + nameLength + 1 : "";
    const int32_t map = CreateDsMap(4, "id", static_cast<double>(request->id), nullptr, "username", 0.0, name.c_str(),
                                    "password", 0.0, password, "status", static_cast<double>(request->status), nullptr);
    return Processed(request, map, asyncLoad);
}

void Dialog_SetOwnerWindow(void* window)
{
    g_Queue.owner = static_cast<HWND>(window);
}

// True means the open dialog consumed the message and the caller must skip its own translation and
// dispatch. With no dialog open it is always false.
bool Dialog_HandleMessage(tagMSG* message)
{
    HWND shown = Dialog_ShownWindow();
    return shown != nullptr && IsDialogMessageW(shown, message) != FALSE;
}

void* Dialog_GetShownWindow()
{
    return Dialog_ShownWindow();
}

// Must run on the thread that created the dialog, since DestroyWindow fails from any other.
// Unanswered requests are deleted without raising their event.
void Dialog_Shutdown()
{
    HWND shown = Dialog_ShownWindow();
    if (shown != nullptr) DestroyWindow(shown);
    Dialog_ForgetShown();
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    while (g_Queue.pending != nullptr) {
        DIALOG_REQ_CONTEXT* request = g_Queue.pending;
        // The head moves on before the request is deleted, because the link to the next one lives
        // inside it.
        g_Queue.pending = request->nextDialog;
        AsyncList_RemoveAndDelete(request);
    }
}
