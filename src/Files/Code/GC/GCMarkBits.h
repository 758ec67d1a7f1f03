// GCMarkBits: the mark bit set of a pass, one bit per registry slot.
#pragma once

#include <cstdint>

class GCMarkBits {
public:
    GCMarkBits() = default;
    ~GCMarkBits();
    GCMarkBits(const GCMarkBits&) = delete;
    GCMarkBits& operator=(const GCMarkBits&) = delete;

    // Sizes the set for bitCount slots (rounded up to whole words). At a pass start every bit is
    // cleared; while a pass runs only the words added by growth. False when memory ran out.
    bool Resize(int32_t bitCount, bool clearAll);

    bool Test(int32_t slot) const
    {
        return slot >= 0 && slot < m_bitCount && (m_words[slot / 32] & (1u << (slot % 32))) != 0;
    }

    uint32_t* Words() { return m_words; }
    const uint32_t* Words() const { return m_words; }
    int32_t BitCount() const { return m_bitCount; }
    int32_t WordCount() const { return m_wordCount; }

    // Frees the words.
    void Release();

private:
    uint32_t* m_words = nullptr;
    int32_t m_wordCount = 0;
    int32_t m_bitCount = 0;
};
