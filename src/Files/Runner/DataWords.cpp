// The checked word list's entry read.
#include "Files/Runner/DataWords.h"

#include <cstring>

#include "Files/Support/Support_Assert.h"

// Copies one word out of a checked list, since the format lets it start at any address.
uint32_t DataWords::operator[](uint32_t index) const
{
    SUPPORT_ASSERT(index < count);
    uint32_t value = 0;
    std::memcpy(&value, words + sizeof value * static_cast<uint64_t>(index), sizeof value);
    return value;
}
