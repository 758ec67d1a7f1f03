// Debug line tables: finding the line of a code offset.
#include "Files/Code/VM/DebugInfo.h"

#include "Files/Code/VMBuffer.h"

const DebugLineEntry* DebugInfo_FindLineEntry(const VMBuffer* lineTable, int32_t codeOffset)
{
    if (lineTable == nullptr || lineTable->words == nullptr || lineTable->size <= 0) {
        return nullptr;
    }
    const auto* entries = reinterpret_cast<const DebugLineEntry*>(lineTable->words);
    const int32_t count = lineTable->size / 4;
    // Binary search for the first entry above the offset; the one before it is the answer.
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (entries[middle].codeOffset <= codeOffset) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low > 0 ? &entries[low - 1] : nullptr;
}

int32_t DebugInfo_LineAt(const VMBuffer* lineTable, int32_t codeOffset)
{
    const DebugLineEntry* entry = DebugInfo_FindLineEntry(lineTable, codeOffset);
    return entry != nullptr ? entry->line : -1;
}
