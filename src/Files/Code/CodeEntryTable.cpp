// The table of byte-code entries that code blocks are made from.
#include "Files/Code/CodeEntryTable.h"

#include "Files/Code/VM/VMInstruction.h"

namespace {

const CodeEntry* s_entries = nullptr;
int32_t s_count = 0;
bool s_newFormat = true;

}  // namespace

void CodeEntry_SetTable(const CodeEntry* entries, int32_t count, bool newFormat)
{
    s_entries = entries;
    // A null table or a count of zero or less is stored as count 0, so the range check in
    // CodeEntry_Get then refuses every index and a null s_entries is never indexed.
    s_count = entries != nullptr && count > 0 ? count : 0;
    s_newFormat = newFormat;
}

void CodeEntry_Clear()
{
    CodeEntry_SetTable(nullptr, 0, true);
}

int32_t CodeEntry_Count()
{
    return s_count;
}

bool CodeEntry_IsNewFormat()
{
    return s_newFormat;
}

const CodeEntry* CodeEntry_Get(int32_t index)
{
    // With a count of 3, indices 0 to 2 pass, while -1 and 3 give null.
    if (index < 0 || index >= s_count) {
        return nullptr;
    }
    return &s_entries[index];
}

uint32_t CodeEntry_InstructionLength(uint32_t word)
{
    return VMInstr_Length(word);
}
