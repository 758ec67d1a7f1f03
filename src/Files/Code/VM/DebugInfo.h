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
// offset before the first entry. A code block's line-table buffer holds the words after the
// table's count word, and its size is that count x 4 bytes: each entry takes two words.
const DebugLineEntry* DebugInfo_FindLineEntry(const VMBuffer* lineTable, int32_t codeOffset);

// The line of a code offset, or -1 when the table has none for it.
int32_t DebugInfo_LineAt(const VMBuffer* lineTable, int32_t codeOffset);

// Source texts of code blocks may stand for several original files: a line "#line <name> <number>"
// makes that line stand for line <number> of file <name>, and the lines after it count on from
// there. Lines before the first such directive stand for themselves (no file). Line numbers are
// those of the line table.

// The original line that a line-table entry stands for in its code's source text, or -1 without an
// entry or text. With fileName given and a file named for that range, *fileName receives a heap
// copy of the name (MEMORY_FREE it); it is left alone otherwise. Each text's ranges are worked out
// once and kept under the text's address (see DebugInfo_ForgetSourceTexts).
int32_t DebugInfo_MapSourceLine(const DebugLineEntry* entry, const char* source, char** fileName);

// The text of the entry's line of the source (to its end of line, cut to whole characters that fit
// 255 bytes) in a static buffer, or "<unknown source line>" without an entry, a text or that line.
const char* DebugInfo_SourceLineText(const DebugLineEntry* entry, const char* source);

// Forgets every text's ranges (when the texts they were worked out from go away).
void DebugInfo_ForgetSourceTexts();
