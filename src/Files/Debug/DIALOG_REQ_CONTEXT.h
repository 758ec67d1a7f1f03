// DIALOG_REQ_CONTEXT: one asynchronous dialog, a request of the asynchronous list that also waits in the dialog queue.
#pragma once

#include "Files/Networking/HTTP_REQ_CONTEXT.h"

#include <cstdint>

// The kinds of asynchronous dialog.
constexpr int32_t DIALOG_KIND_INPUT = 0;
constexpr int32_t DIALOG_KIND_QUESTION = 1;
constexpr int32_t DIALOG_KIND_MESSAGE = 2;
constexpr int32_t DIALOG_KIND_LOGIN = 3;

class DIALOG_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    // Linked into the request list with the next id and the kind's result handler; the texts are
    // copied (null stays null).
    DIALOG_REQ_CONTEXT(int32_t dialogKind, HttpReqProcess handler, const char* dialogCaption,
                       const char* dialogPrompt, const char* dialogDefault);
    // Frees the copies; a login's password and answer are wiped first.
    ~DIALOG_REQ_CONTEXT() override;
    DIALOG_REQ_CONTEXT(const DIALOG_REQ_CONTEXT&) = delete;
    DIALOG_REQ_CONTEXT& operator=(const DIALOG_REQ_CONTEXT&) = delete;

    // Link in the dialog queue (newest first).
    DIALOG_REQ_CONTEXT* nextDialog = nullptr;
    // Title (the login's default user name), prompt (the login's default password), default answer.
    char* caption = nullptr;
    char* prompt = nullptr;
    char* defaultText = nullptr;
    int32_t kind = DIALOG_KIND_INPUT;
};
