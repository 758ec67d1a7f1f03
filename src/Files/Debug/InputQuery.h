// InputQuery: the message and input dialogs: modal ones that answer at once, and a queue of asynchronous ones answered through event 63.
#pragma once

#include <cstdint>
#include <string>

class HTTP_REQ_CONTEXT;
struct tagMSG;

// The asynchronous event of a dialog's answer.
constexpr int32_t DIALOG_ASYNC_EVENT = 63;
// Bytes of each answer buffer, with the terminating zero.
constexpr int32_t DIALOG_TEXT_BYTES = 8194;

// Modal: the input dialog. True when the player confirmed; answer then receives the text.
bool InputQuery_Show(const char* caption, const char* prompt, const char* defaultText, std::string* answer);
// Modal: the yes/no question; true for yes.
bool Dialog_ShowQuestion(const char* caption, const char* message);

// Asynchronous: each queues its dialog and returns the request's id at once. Only the oldest queued
// dialog is on screen; the next appears once the answer before it has been processed.
int32_t InputQuery_ShowAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t QuestionDialog_ShowAsync(const char* caption, const char* message);
int32_t MessageDialog_ShowAsync(const char* caption, const char* message);
int32_t LoginDialog_ShowAsync(const char* defaultUserName, const char* defaultPassword);

// Completing a request (under "HttpMutex"; an unknown id changes nothing): the answer text is copied.
void Dialog_PostResult(int32_t id, int32_t status, const char* text);
// The login's answer is "name#password"; nameLength bytes are the name.
void LoginDialog_PostResult(int32_t id, int32_t nameLength, const char* text);
// Shows the oldest queued dialog (nothing when the queue is empty).
void Dialog_ShowNext();

// The result handlers the asynchronous pass runs for a finished request: the event's map through
// asyncLoad, event 63 returned, and the next queued dialog shown.
int32_t InputQuery_OnResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
int32_t QuestionDialog_OnResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
int32_t MessageDialog_OnResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
int32_t LoginDialog_OnResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);

// The window that owns the asynchronous dialogs (the shell sets the main window).
void Dialog_SetOwnerWindow(void* window);
// The message loop's filter: true when the message belonged to the asynchronous dialog on screen
// (Enter, Esc and Tab work there) and was handled.
bool Dialog_HandleMessage(tagMSG* message);
// The asynchronous dialog on screen, or null.
void* Dialog_GetShownWindow();
// Shutdown: the dialog on screen is destroyed and the queue emptied (its requests deleted).
void Dialog_Shutdown();
