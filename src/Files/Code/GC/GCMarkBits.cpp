// The mark bit set, grown with the registry.
#include "Files/Code/GC/GCMarkBits.h"

#include <cstring>

#include "Platform/MemoryManager.h"

// Holds one mark bit per slot in 32-bit words that only grow until Release, which the destructor
// also runs.
GCMarkBits::~GCMarkBits()
{
    Release();
}

bool GCMarkBits::Resize(int32_t bitCount, bool clearAll)
{
    int32_t words = bitCount > 0 ? (bitCount + 31) / 32 : 0;
    if (words > m_wordCount) {
        void* block = MEMORY_REALLOC(m_words, sizeof(uint32_t) * static_cast<uint64_t>(words));
        if (block == nullptr) {
            return false;
        }
        // m_wordCount still holds the old size here, so the memset clears just the added words and
        // keeps earlier marks.
        m_words = static_cast<uint32_t*>(block);
        std::memset(m_words + m_wordCount, 0, sizeof(uint32_t) * static_cast<size_t>(words - m_wordCount));
        m_wordCount = words;
    }
    if (clearAll && m_words != nullptr) {
        std::memset(m_words, 0, sizeof(uint32_t) * static_cast<size_t>(m_wordCount));
    }
    // Counts whole words: 33 slots take 2 words, giving 64 bits.
    m_bitCount = words * 32;
    return true;
}

void GCMarkBits::Release()
{
    MEMORY_FREE(m_words);
    m_words = nullptr;
    m_wordCount = 0;
    m_bitCount = 0;
}
