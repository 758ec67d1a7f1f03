// TErrStreamConsole: formatting into a scratch buffer and appending to the growing text.
#include "Platform/TErrStreamConsole.h"

#include "Platform/MemoryManager.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Most texts format in this scratch buffer; longer ones are formatted straight into the grown text.
constexpr int kErrStreamScratchBytes = 16384;
// Extra room added on every growth, so a run of short appends does not grow the text each time.
constexpr int64_t kErrStreamGrowthSlack = 1024;
// Room for the terminator plus one spare byte, kept free whenever the text grows.
constexpr int64_t kErrStreamReserve = 2;

}  // namespace

TErrStreamConsole::TErrStreamConsole()
    : m_text(static_cast<char*>(MEMORY_ALLOC_CLEAR(kErrStreamInitialCapacity)))
{
}

TErrStreamConsole::~TErrStreamConsole()
{
    if (m_text != nullptr) {
        MEMORY_FREE(m_text);
    }
}

void TErrStreamConsole::Output(const char* format, ...)
{
    if (format == nullptr || m_text == nullptr) {
        return;
    }
    char scratch[kErrStreamScratchBytes];
    va_list arguments;
    va_list again;
    va_start(arguments, format);
    va_copy(again, arguments);
    const int length = std::vsnprintf(scratch, sizeof scratch, format, arguments);
    va_end(arguments);
    const int64_t used = static_cast<int64_t>(std::strlen(m_text));
    bool fits = length >= 0;
    if (fits && used + kErrStreamReserve + length >= m_capacity) {
        const int64_t capacity = m_capacity + kErrStreamGrowthSlack + length;
        char* grown = capacity <= INT32_MAX ? static_cast<char*>(MEMORY_REALLOC(m_text, capacity)) : nullptr;
        if (grown != nullptr) {
            m_text = grown;
            m_capacity = static_cast<int>(capacity);
        } else {
            fits = false;  // the text stays as it was
        }
    }
    if (fits) {
        if (length < kErrStreamScratchBytes) {
            std::memcpy(m_text + used, scratch, static_cast<size_t>(length) + 1);
        } else {
            std::vsnprintf(m_text + used, static_cast<size_t>(m_capacity - used), format, again);
        }
    }
    va_end(again);
}
