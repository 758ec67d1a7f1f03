// Buffer_Fast: the byte-at-a-time buffer kind: no alignment, wrapping or growth, values are numbers 0-255.
#pragma once

#include "Files/Buffer/IBuffer.h"

class Buffer_Fast : public IBuffer {
public:
    Buffer_Fast(int size, int alignment) : IBuffer(size, buffer_fast, alignment) {}
    Buffer_Fast(void* memory, int size, int alignment, bool ownsData)
        : IBuffer(memory, size, buffer_fast, alignment, ownsData)
    {
    }
    ~Buffer_Fast() override;

    // Type 1 only (-4 otherwise); -2 at the end.
    int Write(int type, RValue* value) override;
    // The byte as a number 0-255; -4 for other types, -2 at the end, leaving the number 0.
    int Read(int type, RValue* result) override;
    // The byte at an offset as a number, 0 when out of range or not type 1.
    void Peek(int offset, int type, RValue* result) override;
    void Poke(int offset, int type, RValue* value) override;
};
