// Buffer_Standard: the buffer of the fixed, grow, wrap and vbuffer kinds, with every operation of IBuffer.
#pragma once

#include "Files/Buffer/IBuffer.h"

class Buffer_Standard : public IBuffer {
public:
    Buffer_Standard() = default;
    Buffer_Standard(int size, int kind, int alignment) : IBuffer(size, kind, alignment) {}
    Buffer_Standard(void* memory, int size, int kind, int alignment, bool ownsData)
        : IBuffer(memory, size, kind, alignment, ownsData)
    {
    }
    ~Buffer_Standard() override;
};
