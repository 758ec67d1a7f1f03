// TextBuilder: growth by half through the runtime allocation entries, and the append operations.
#include "Files/Code/Value/TextBuilder.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Value/RuntimeAlloc.h"
#include "Files/Code/Value/ValueText.h"

namespace {

// The scratch block a value's text is first formed in; most value texts fit it.
constexpr int32_t kValueScratchBytes = 256;

// Largest text: the length and its terminator stay inside the 32-bit fields with room for growth.
constexpr int64_t kMaxCapacity = 0x7FFFFFF0;

}  // namespace

char* TextBuilder::Reserve(int32_t n)
{
    if (n < 0) {
        return nullptr;
    }
    int64_t needed = static_cast<int64_t>(length) + n + 1;
    if (needed <= capacity) {
        return data + length;
    }
    int64_t grown = static_cast<int64_t>(capacity != 0 ? capacity : n) * 3 / 2;
    if (grown < needed) {
        grown = (static_cast<int64_t>(length) + n) * 3 / 2;
    }
    // The growth rule alone can leave no room for the terminator of a tiny text.
    if (grown < needed) {
        grown = needed;
    }
    if (grown > kMaxCapacity) {
        if (needed > kMaxCapacity) {
            return nullptr;
        }
        grown = kMaxCapacity;
    }
    auto* block = static_cast<char*>(KVAlloc(static_cast<int32_t>(grown)));
    if (block == nullptr) {
        return nullptr;
    }
    if (data != nullptr) {
        std::memcpy(block, data, static_cast<size_t>(length) + 1);
        KVFree(data);
    } else {
        block[0] = '\0';
    }
    data = block;
    capacity = static_cast<int32_t>(grown);
    return data + length;
}

void TextBuilder::Append(const char* text, int32_t n)
{
    char* end = Reserve(n);
    if (end == nullptr) {
        return;
    }
    std::memcpy(end, text, static_cast<size_t>(n));
    length += n;
    data[length] = '\0';
}

void TextBuilder::Append(const char* text)
{
    if (text != nullptr) {
        size_t n = std::strlen(text);
        if (n <= static_cast<size_t>(kMaxCapacity)) {
            Append(text, static_cast<int32_t>(n));
        }
    }
}

void TextBuilder::AppendValue(const RValue* v)
{
    int32_t scratchCapacity = kValueScratchBytes;
    auto* scratch = static_cast<char*>(KVAlloc(scratchCapacity));
    if (scratch == nullptr) {
        return;
    }
    scratch[0] = '\0';
    char* position = scratch;
    // Freed on every exit: a "toString" method may raise a script error that unwinds through here.
    struct ScratchOwner {
        char** block;
        ~ScratchOwner() { KVFree(*block); }
    } owner{&scratch};
    RValue_ToText(&position, &scratch, &scratchCapacity, v);
    Append(scratch, static_cast<int32_t>(position - scratch));
}

void TextBuilder::AppendInt(uint32_t n)
{
    char digits[16];
    int count = std::snprintf(digits, sizeof(digits), "%u", n);
    Append(digits, count);
}

void TextBuilder::Free()
{
    if (data != nullptr) {
        KVFree(data);
    }
    data = nullptr;
    capacity = 0;
    length = 0;
}
