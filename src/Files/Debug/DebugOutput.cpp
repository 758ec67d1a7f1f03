// The debugger's output block, filled by the consoles from any thread under its own lock.
#include "Files/Debug/DebugOutput.h"

#include "Files/Code/ScriptDebug.h"

#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

#include <atomic>
#include <cstring>

namespace {

// The block keeps a terminating zero after the last text, so texts stop one byte short of the end.
constexpr size_t kDebugOutputLimit = kDebugOutputCapacity - 1;

char* g_output = nullptr;
size_t g_outputLength = 0;

// Consoles print from any thread, so the block is only touched under this lock.
Mutex& OutputMutex()
{
    static Mutex mutex("DebugOutputMutex");
    return mutex;
}

}  // namespace

std::atomic<bool> g_DebuggerConnected{false};

void Debug_AppendOutput(const char* text)
{
    if (text == nullptr) {
        return;
    }
    const size_t length = std::strlen(text);
    MutexGuard guard(OutputMutex());
    if (g_output == nullptr) {
        g_output = static_cast<char*>(MEMORY_ALLOC_CLEAR(kDebugOutputCapacity));
        if (g_output == nullptr) {
            return;
        }
    }
    if (g_outputLength + length >= kDebugOutputLimit) {
        return;
    }
    std::memcpy(g_output + g_outputLength, text, length + 1);
    g_outputLength += length;
}

std::string Debug_TakeOutput()
{
    MutexGuard guard(OutputMutex());
    std::string text(g_output != nullptr ? g_output : "", g_outputLength);
    g_outputLength = 0;
    if (g_output != nullptr) {
        g_output[0] = 0;
    }
    return text;
}

size_t Debug_OutputBlockBytes()
{
    MutexGuard guard(OutputMutex());
    return g_output != nullptr ? kDebugOutputCapacity : 0;
}

void Debug_ConsoleSink(const char* text)
{
    if (Debug_IsConnected()) {
        Debug_AppendOutput(text);
    }
}
