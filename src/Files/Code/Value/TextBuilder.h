// TextBuilder: a growable, zero-terminated text assembled piece by piece.
#pragma once

#include <cstdint>

#include "Files/Code/Value/RValue.h"

class TextBuilder {
public:
    TextBuilder() = default;
    ~TextBuilder() { Free(); }
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    // Room for n more bytes and the terminator; the capacity grows by half at least. Returns the end
    // of the text, or null when the block could not grow.
    char* Reserve(int32_t n);
    void Append(const char* text);
    void Append(const char* text, int32_t n);
    // The value's text form (RValue_ToText).
    void AppendValue(const RValue* v);
    void AppendInt(uint32_t n);
    // Frees the text; data and capacity become 0.
    void Free();

    // The text so far ("" before anything was appended).
    const char* Text() const { return data != nullptr ? data : ""; }
    int32_t Length() const { return length; }

    char* data = nullptr;
    int32_t capacity = 0;
    int32_t length = 0;  // bytes before the terminator
};
