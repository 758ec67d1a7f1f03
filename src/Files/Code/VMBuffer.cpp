// VMBuffer: building and releasing the threaded form, and release of the words.
#include "Files/Code/VMBuffer.h"

#include "Files/Code/VM/VMThreadedCode.h"
#include "Files/Support/GameData.h"
#include "Platform/MemoryManager.h"

VMBuffer::VMBuffer(const uint32_t* words, int32_t size, int32_t locals, int32_t argumentWord, bool ownsWords)
    : size(size), locals(locals), argumentWord(argumentWord), words(words), m_ownsWords(ownsWords)
{
}

VMBuffer::~VMBuffer()
{
    ReleaseThreadedCode();
    if (m_ownsWords && words != nullptr && !GameData_Contains(words)) {
        MEMORY_FREE(const_cast<uint32_t*>(words));
    }
    words = nullptr;
}

void VMBuffer::BuildThreadedCode()
{
    if (handlers != nullptr) {
        return;
    }
    threaded = VMThreadedCode::Acquire(words, size);
    if (threaded != nullptr) {
        handlers = threaded->handlers;
        offsetMap = threaded->offsetMap;
    }
}

void VMBuffer::ReleaseThreadedCode()
{
    if (threaded != nullptr) {
        threaded->Release();
        // Script calls bound to code over this buffer lead into the form it ran.
        VM_InvalidateCallBindings();
    }
    threaded = nullptr;
    handlers = nullptr;
    offsetMap = nullptr;
}
