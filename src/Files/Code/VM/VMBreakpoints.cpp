// The breakpoint table: adding, removing, inserting and restoring break words, and checking addresses.
#include "Files/Code/VM/VMBreakpoints.h"

#include "Files/Code/CCode.h"
#include "Files/Code/VM/VMFusedHandlers.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMThreadedCode.h"
#include "Files/Code/VMBuffer.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace {

VMBreakpoint g_table[VM_BREAKPOINT_COUNT];
bool g_tableReady = false;
bool g_suspended = false;
// Whether the break words are in the code now (between an insert and the next restore).
bool g_inserted = false;

void FreeEntry(VMBreakpoint* entry)
{
    MEMORY_FREE(entry->condition);
    *entry = VMBreakpoint{0, VM_BREAKPOINT_FREE, 0, nullptr, nullptr, 0};
}

VMBreakpoint* Table()
{
    if (!g_tableReady) {
        for (VMBreakpoint& entry : g_table) {
            entry = VMBreakpoint{0, VM_BREAKPOINT_FREE, 0, nullptr, nullptr, 0};
        }
        g_tableReady = true;
    }
    return g_table;
}

// True when offset starts an instruction of the buffer: by its threaded form's offset map, which
// is built here when missing (the words must hold no break words then), else by decoding the
// buffer from its start as the interpreter does.
bool StartsInstruction(VMBuffer* buffer, int32_t offset)
{
    if (buffer->offsetMap == nullptr) {
        buffer->BuildThreadedCode();
    }
    if (buffer->offsetMap != nullptr) {
        return buffer->offsetMap[offset / 4] >= 0;
    }
    const int32_t size = buffer->size & ~3;
    for (int32_t at = 0; at < size; at += static_cast<int32_t>(VMInstr_Length(buffer->words[at / 4]))) {
        if (at == offset) {
            return true;
        }
    }
    return false;
}

// The buffer of a loaded block whose words hold address at an instruction start. The words must be
// clean.
bool Locate(uint64_t address, VMBuffer** found, int32_t* foundOffset)
{
    for (CCode* code = Code_GetChainHead(); code != nullptr; code = code->next) {
        VMBuffer* buffer = code->buffer;
        if (buffer == nullptr || buffer->words == nullptr) {
            continue;
        }
        const auto start = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(buffer->words));
        const auto size = static_cast<uint64_t>(buffer->size & ~3);
        if (address < start || address - start >= size || (address - start) % 4 != 0) {
            continue;
        }
        const auto offset = static_cast<int32_t>(address - start);
        if (StartsInstruction(buffer, offset)) {
            *found = buffer;
            *foundOffset = offset;
            return true;
        }
    }
    return false;
}

// True when the buffer holds the entry's address at the entry's offset, inside its words.
bool HoldsEntry(const VMBuffer* buffer, const VMBreakpoint& entry)
{
    return buffer != nullptr && buffer->words != nullptr && entry.offset + 4 <= (buffer->size & ~3) &&
           reinterpret_cast<uintptr_t>(buffer->words) + static_cast<uint32_t>(entry.offset) == entry.address;
}

// True while a loaded block's buffer still holds the entry's address at its offset. Several blocks
// run the same words (a code-list entry and the events bound to it each have a buffer over them), so
// the entry follows whichever of them is still loaded when its own went with its block.
bool StillLoaded(VMBreakpoint& entry)
{
    VMBuffer* other = nullptr;
    for (CCode* code = Code_GetChainHead(); code != nullptr; code = code->next) {
        if (code->buffer == entry.buffer) {
            return HoldsEntry(entry.buffer, entry);
        }
        if (other == nullptr && HoldsEntry(code->buffer, entry)) {
            other = code->buffer;
        }
    }
    if (other == nullptr) {
        return false;
    }
    entry.buffer = other;
    return true;
}

uint32_t* WordOf(const VMBreakpoint& entry)
{
    return const_cast<uint32_t*>(entry.buffer->words) + entry.offset / 4;
}

// The threaded forms over the buffer's words dispatch by handler, not by word: the handler of the
// instruction follows the word now written there, so the threaded loop runs a break word as a break,
// and a fused run that covers the word is fused no longer.
void SyncThreadedHandler(const VMBreakpoint& entry)
{
    VMThreadedCode* forms[2] = {entry.buffer->threaded, VMThreadedCode::FindCached(entry.buffer->words)};
    for (int i = 0; i < 2; ++i) {
        VMThreadedCode* form = forms[i];
        if (form == nullptr || (i == 1 && form == forms[0]) || form->offsetMap == nullptr) {
            continue;
        }
        const int32_t size = form->size & ~3;
        if (entry.offset >= size) {
            continue;
        }
        const int32_t index = form->offsetMap[entry.offset / 4];
        if (index < 0 || index >= form->count) {
            continue;
        }
        // The word's own step, and those of the runs before it that a fused handler may cover.
        for (int32_t k = std::max(0, index - (VM_FUSED_RUN_MAX - 1)); k <= index; ++k) {
            form->RefreshStep(k);
        }
    }
}

void WriteWord(const VMBreakpoint& entry, uint32_t word)
{
    *WordOf(entry) = word;
    SyncThreadedHandler(entry);
}

// Puts the entry's saved word back when the break word stands there.
void RestoreEntry(VMBreakpoint& entry)
{
    if (entry.address == VM_BREAKPOINT_FREE || !StillLoaded(entry)) {
        return;
    }
    if (*WordOf(entry) == VMI_BREAKPOINT_WORD && entry.savedWord != VMI_BREAKPOINT_WORD) {
        WriteWord(entry, entry.savedWord);
    }
}

VMBreakpoint* FindEntry(uint64_t address)
{
    VMBreakpoint* table = Table();
    for (int32_t i = 0; i < VM_BREAKPOINT_SEARCHED; ++i) {
        if (table[i].address == address) {
            return &table[i];
        }
    }
    return nullptr;
}

// Takes the break words out for the duration of a check or change, and puts them back after when
// they were in.
class CleanWordsScope {
public:
    CleanWordsScope() : m_wasInserted(g_inserted) { VM_RestoreBreakpointWords(); }
    ~CleanWordsScope()
    {
        if (m_wasInserted) {
            VM_InsertBreakpointWords();
        }
    }
    CleanWordsScope(const CleanWordsScope&) = delete;
    CleanWordsScope& operator=(const CleanWordsScope&) = delete;

private:
    bool m_wasInserted;
};

}  // namespace

bool VM_AddBreakpoint(uint64_t address, uint32_t conditionSize, const uint8_t* condition)
{
    if (address == VM_BREAKPOINT_FREE || conditionSize > VM_BREAKPOINT_MAX_CONDITION ||
        (conditionSize > 0 && condition == nullptr)) {
        return false;
    }
    if (FindEntry(address) != nullptr) {
        return true;
    }
    VMBreakpoint* free = FindEntry(VM_BREAKPOINT_FREE);
    if (free == nullptr) {
        return false;
    }
    CleanWordsScope clean;
    VMBuffer* buffer = nullptr;
    int32_t offset = 0;
    // A word that already is the break word would stand for itself when the break runs it.
    if (!Locate(address, &buffer, &offset) || buffer->words[offset / 4] == VMI_BREAKPOINT_WORD) {
        return false;
    }
    uint8_t* copy = nullptr;
    if (conditionSize > 0) {
        copy = static_cast<uint8_t*>(MEMORY_ALLOC(conditionSize));
        if (copy == nullptr) {
            return false;
        }
        std::memcpy(copy, condition, conditionSize);
    }
    *free = VMBreakpoint{buffer->words[offset / 4], address, conditionSize, copy, buffer, offset};
    return true;
}

bool VM_RemoveBreakpoint(uint64_t address)
{
    if (address == VM_BREAKPOINT_FREE) {
        return false;
    }
    VMBreakpoint* entry = FindEntry(address);
    if (entry == nullptr) {
        return false;
    }
    RestoreEntry(*entry);
    FreeEntry(entry);
    return true;
}

const VMBreakpoint* VM_FindBreakpoint(uint64_t address)
{
    return address == VM_BREAKPOINT_FREE ? nullptr : FindEntry(address);
}

const VMBreakpoint* VM_GetBreakpoint(int32_t position)
{
    return position >= 0 && position < VM_BREAKPOINT_COUNT ? &Table()[position] : nullptr;
}

void VM_RestoreBreakpointWords()
{
    VMBreakpoint* table = Table();
    for (int32_t i = 0; i < VM_BREAKPOINT_COUNT; ++i) {
        RestoreEntry(table[i]);
    }
    g_inserted = false;
}

void VM_InsertBreakpointWords()
{
    if (g_suspended) {
        return;
    }
    VMBreakpoint* table = Table();
    for (int32_t i = 0; i < VM_BREAKPOINT_COUNT; ++i) {
        VMBreakpoint& entry = table[i];
        if (entry.address == VM_BREAKPOINT_FREE) {
            continue;
        }
        // Code that was freed, or other code loaded where it was, must not be written to.
        if (!StillLoaded(entry) || (*WordOf(entry) != entry.savedWord && *WordOf(entry) != VMI_BREAKPOINT_WORD)) {
            FreeEntry(&entry);
            continue;
        }
        if (*WordOf(entry) != VMI_BREAKPOINT_WORD) {
            WriteWord(entry, VMI_BREAKPOINT_WORD);
        }
    }
    g_inserted = true;
}

void VM_ClearAllBreakpoints()
{
    VM_RestoreBreakpointWords();
    VMBreakpoint* table = Table();
    for (int32_t i = 0; i < VM_BREAKPOINT_COUNT; ++i) {
        FreeEntry(&table[i]);
    }
}

void VM_SetBreakpointsSuspended(bool suspended)
{
    g_suspended = suspended;
}

bool VM_AreBreakpointsSuspended()
{
    return g_suspended;
}

uint32_t VM_CodeWord(const uint32_t* at)
{
    if (*at != VMI_BREAKPOINT_WORD) {
        return *at;
    }
    const VMBreakpoint* entry = FindEntry(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(at)));
    return entry != nullptr ? entry->savedWord : *at;
}

bool VM_IsInstructionAddress(uint64_t address, VMBuffer** buffer, int32_t* offset)
{
    CleanWordsScope clean;
    VMBuffer* foundBuffer = nullptr;
    int32_t foundOffset = 0;
    if (!Locate(address, &foundBuffer, &foundOffset)) {
        return false;
    }
    if (buffer != nullptr) {
        *buffer = foundBuffer;
    }
    if (offset != nullptr) {
        *offset = foundOffset;
    }
    return true;
}
