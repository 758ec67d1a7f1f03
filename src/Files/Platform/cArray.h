// cArray: the engine's growable array of pointers; element deletion is virtual so owning arrays can free.
#pragma once

#include "Platform/MemoryManager.h"

#include <cstdint>
#include <type_traits>

// Element is a pointer type (cArray<CInstance*>). A plain cArray does not own what its slots point to.
template <class Element>
class cArray {
    static_assert(std::is_pointer_v<Element>, "cArray holds pointers");

public:
    cArray() = default;
    virtual ~cArray() { Clear(); }
    cArray(const cArray&) = delete;
    cArray& operator=(const cArray&) = delete;

    // Releases element index and nulls its slot; false when index is out of range or there is no block.
    virtual bool DeleteElement(uint64_t index)
    {
        if (index >= m_length || m_elements == nullptr) {
            return false;
        }
        m_elements[index] = nullptr;
        return true;
    }

    // Elements from n on are deleted first; new slots are null. When the block cannot be
    // resized the length stays as it was (with the deleted slots nulled).
    void SetLength(uint64_t length);

    // Deletes every element and frees the block.
    void Clear();

    uint64_t GetLength() const { return m_length; }
    Element* GetElements() { return m_elements; }
    const Element* GetElements() const { return m_elements; }
    Element& operator[](uint64_t index) { return m_elements[index]; }
    const Element& operator[](uint64_t index) const { return m_elements[index]; }

protected:
    uint64_t m_length = 0;
    Element* m_elements = nullptr;
};

// Largest length whose block size fits in 64 bits.
template <class Element>
constexpr uint64_t kArrayMaxLength = UINT64_MAX / sizeof(Element);

template <class Element>
void cArray<Element>::SetLength(uint64_t length)
{
    if (length == m_length) {
        return;
    }
    if (m_elements != nullptr) {
        for (uint64_t i = length; i < m_length; ++i) {
            DeleteElement(i);
        }
    }
    if (length == 0) {
        MemoryManager::Free(m_elements);
        m_elements = nullptr;
        m_length = 0;
        return;
    }
    if (length > kArrayMaxLength<Element>) {
        return;
    }
    auto* block = static_cast<Element*>(MEMORY_REALLOC(m_elements, length * sizeof(Element)));
    if (block == nullptr) {
        return;
    }
    for (uint64_t i = m_length; i < length; ++i) {
        block[i] = nullptr;
    }
    m_elements = block;
    m_length = length;
}

template <class Element>
void cArray<Element>::Clear()
{
    if (m_length == 0) {
        return;
    }
    for (uint64_t i = 0; i < m_length; ++i) {
        DeleteElement(i);
    }
    MemoryManager::Free(m_elements);
    m_elements = nullptr;
    m_length = 0;
}
