// DIALOG_REQ_CONTEXT: one asynchronous dialog, a request of the asynchronous list that also waits in the dialog queue.
#include "Files/Debug/DIALOG_REQ_CONTEXT.h"

#include <cstdlib>
#include <cstring>

namespace {

char* Copy(const char* text)
{
    return text != nullptr ? strdup(text) : nullptr;
}

// Zeroes a secret before its memory goes back (the compiler may not drop these writes).
void Wipe(void* bytes, size_t count)
{
    volatile auto* p = static_cast<volatile unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) p[i] = 0;
}

}  // namespace

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(int32_t dialogKind, HttpReqProcess handler, const char* dialogCaption,
                                       const char* dialogPrompt, const char* dialogDefault)
    : HTTP_REQ_CONTEXT(nullptr, 0, handler, nullptr, nullptr, true),
      caption(Copy(dialogCaption)),
      prompt(Copy(dialogPrompt)),
      defaultText(Copy(dialogDefault)),
      kind(dialogKind)
{
}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT()
{
    if (kind == DIALOG_KIND_LOGIN) {
        if (prompt != nullptr) Wipe(prompt, std::strlen(prompt));
        if (data != nullptr) Wipe(data, static_cast<size_t>(capacity));
    }
    std::free(caption);
    std::free(prompt);
    std::free(defaultText);
}
