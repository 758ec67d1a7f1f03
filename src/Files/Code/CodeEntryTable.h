// The byte-code entries of the game data, as the data-file loader found them and code blocks read them.
#pragma once

#include <cstdint>

// The argument word holds the declared argument count in its low 13 bits and flags in the top 3.
constexpr uint32_t CODE_ARGUMENT_COUNT_MASK = 0x1FFF;
constexpr int CODE_ARGUMENT_FLAGS_SHIFT = 13;

struct CodeEntry {
    const char* name;  // null when the entry has none
    const uint32_t* words;  // the block of instruction words the code starts in
    uint32_t size;  // bytes of byte code
    uint16_t locals;  // declared local variable count
    uint16_t argumentWord;
    int32_t codeOffset;  // byte offset of the code's first instruction inside words
    const char* source;  // source text from the debug symbols, or null
    const uint32_t* lineTable;  // line table from the debug symbols (after its count word), or null
    uint32_t lineCount;  // words of the line table (two to an entry)
};

// Installs the entries (not copied: the loader keeps them for the whole run). In the older data format
// the locals, arguments and code offset are not taken into code blocks.
void CodeEntry_SetTable(const CodeEntry* entries, int32_t count, bool newFormat);

// Forgets the table.
void CodeEntry_Clear();

int32_t CodeEntry_Count();
bool CodeEntry_IsNewFormat();

// The entry with that code index, or null outside the table.
const CodeEntry* CodeEntry_Get(int32_t index);

// Bytes the instruction starting with this word takes, its operand included, sized as the
// interpreter sizes it (by the first type); the loader's walks over entry code use it too.
uint32_t CodeEntry_InstructionLength(uint32_t word);
