// VMBuffer: the byte code of one code block, with the threaded form the interpreter builds from it.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"

#include <cstdint>

class VMThreadedCode;

class VMBuffer {
public:
    // A buffer over words. With ownsWords the words are a memory-manager block that the buffer frees;
    // words inside the loaded game data image are never freed.
    VMBuffer(const uint32_t* words, int32_t size, int32_t locals, int32_t argumentWord, bool ownsWords);
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    // Builds the threaded form, or takes the one already built for the same words; nothing when the
    // buffer has one. Without memory for it the handlers stay null (the decode loop still runs).
    void BuildThreadedCode();

    // Lets go of the threaded form; the last buffer over the words frees it.
    void ReleaseThreadedCode();

    int32_t size;  // bytes of byte code
    int32_t locals;
    int32_t argumentWord;  // argument count and flag bits, as in the code entry
    const uint32_t* words;

    // Threaded form: one handler per instruction, and the instruction index of every word offset.
    VMHandler* handlers = nullptr;
    int32_t* offsetMap = nullptr;
    VMThreadedCode* threaded = nullptr;  // the shared record behind handlers and offsetMap

private:
    bool m_ownsWords;
};
