// Debug line tables: from a byte-code offset to the line it was compiled from.
#pragma once

#include <cstdint>

class VMBuffer;

// One entry of a line table; entries ascend by code offset.
struct DebugLineEntry {
    int32_t codeOffset;
    int32_t line;
};

// The last entry whose offset is not above codeOffset; null for a missing or empty table or an
// offset before the first entry. A code block's line-table buffer keeps its entry count x 4 as
// its size (the words after the table's count word).
const DebugLineEntry* DebugInfo_FindLineEntry(const VMBuffer* lineTable, int32_t codeOffset);

// The line of a code offset, or -1 when the table has none for it.
int32_t DebugInfo_LineAt(const VMBuffer* lineTable, int32_t codeOffset);
