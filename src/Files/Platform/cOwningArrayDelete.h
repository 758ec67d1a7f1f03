// cOwningArrayDelete: a cArray that owns its elements and deletes them when their slots are cleared.
#pragma once

#include "Files/Platform/cArray.h"

template <class Element>
class cOwningArrayDelete : public cArray<Element> {
public:
    cOwningArrayDelete() = default;
    // Clears here, while DeleteElement still deletes: the base destructor would only null the slots.
    ~cOwningArrayDelete() override { this->Clear(); }

    bool DeleteElement(uint64_t index) override
    {
        if (index >= this->m_length || this->m_elements == nullptr) {
            return false;
        }
        delete this->m_elements[index];
        this->m_elements[index] = nullptr;
        return true;
    }
};
