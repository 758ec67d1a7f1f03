// VMBuffer: release of the words and of the threaded form.
#include "Files/Code/VMBuffer.h"

#include "Files/Runner/GameData.h"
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

void VMBuffer::ReleaseThreadedCode()
{
    MEMORY_FREE(handlers);
    MEMORY_FREE(offsetMap);
    handlers = nullptr;
    offsetMap = nullptr;
}
