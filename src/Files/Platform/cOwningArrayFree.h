// cOwningArrayFree: a cArray of heap texts that owns them and frees them through the memory manager.
#pragma once

#include "Files/Platform/cArray.h"
#include "Platform/MemoryManager.h"

class cOwningArrayFree : public cArray<char*> {
public:
    cOwningArrayFree() = default;
    // Clears here, while DeleteElement still frees: the base destructor would only null the slots.
    ~cOwningArrayFree() override { Clear(); }

    // Frees the text of slot index and clears the slot; false outside the array or without storage.
    bool DeleteElement(uint64_t index) override
    {
        if (index >= m_length || m_elements == nullptr) {
            return false;
        }
        MEMORY_FREE(m_elements[index]);
        m_elements[index] = nullptr;
        return true;
    }
};
