// VMBuffer: the byte code of one code block, with the threaded form the interpreter builds from it.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"

#include <cstdint>

class VMBuffer {
public:
    // A buffer over words. With ownsWords the words are a memory-manager block that the buffer frees;
    // words inside the loaded game data image are never freed.
    VMBuffer(const uint32_t* words, int32_t size, int32_t locals, int32_t argumentWord, bool ownsWords);
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    // Frees the threaded form this buffer holds.
    void ReleaseThreadedCode();

    int32_t size;  // bytes of byte code
    int32_t locals;
    int32_t argumentWord;  // argument count and flag bits, as in the code entry
    const uint32_t* words;

    // Threaded form: one handler per instruction, and the instruction index of every word offset.
    VMHandler* handlers = nullptr;
    int32_t* offsetMap = nullptr;

private:
    bool m_ownsWords;
};
