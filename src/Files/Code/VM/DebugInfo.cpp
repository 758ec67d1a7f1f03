// Debug line tables: finding the line of a code offset.
#include "Files/Code/VM/DebugInfo.h"

#include "Files/Code/VMBuffer.h"
#include "Files/Support/UTF8.h"
#include "Platform/CHashMap.h"
#include "Platform/MemoryManager.h"

#include <cstdlib>
#include <cstring>

// Turns byte-code offsets into line numbers, and those lines into original file lines or their
// text. DebugInfo_FindLineEntry yields the entry that DebugInfo_MapSourceLine and
// DebugInfo_SourceLineText take together with the source text. Mapping scans a text for "#line "
// directives once and keeps the resulting ranges in a map keyed by the text's address.
// DebugInfo_ForgetSourceTexts must therefore run when texts go away, or a new text at an old
// address would get the old ranges.
const DebugLineEntry* DebugInfo_FindLineEntry(const VMBuffer* lineTable, int32_t codeOffset)
{
    if (lineTable == nullptr || lineTable->words == nullptr || lineTable->size <= 0) {
        return nullptr;
    }
    const auto* entries = reinterpret_cast<const DebugLineEntry*>(lineTable->words);
    // The size counts the table's words, two to an entry (a lone last word is no entry).
    const int32_t count = lineTable->size / static_cast<int32_t>(sizeof(DebugLineEntry));
    // Binary search for the first entry above the offset; the one before it is the answer.
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        // Equal offsets move low past the entry, so an exact hit is found too. With offsets 0, 8
        // and 20, a search for 8 or 19 ends with low at 2 and gives the entry at 8.
        if (entries[middle].codeOffset <= codeOffset) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // low is 0 when even the first entry lies above the offset.
    return low > 0 ? &entries[low - 1] : nullptr;
}

int32_t DebugInfo_LineAt(const VMBuffer* lineTable, int32_t codeOffset)
{
    const DebugLineEntry* entry = DebugInfo_FindLineEntry(lineTable, codeOffset);
    return entry != nullptr ? entry->line : -1;
}

namespace {

// Bytes of the line text buffer, with its terminating zero.
constexpr size_t kSourceLineTextSize = 256;
constexpr const char* kUnknownSourceLine = "<unknown source line>";
constexpr const char* kLineDirective = "#line ";
// A text's first range table has room for this many ranges: most texts hold a few directives.
constexpr int32_t kFirstRangeCapacity = 4;

// Lines from firstLine on stand for sourceLine + (line - firstLine) of file (null: no file).
struct SourceRange {
    int32_t firstLine;
    int32_t sourceLine;
    char* file;
};

// The ranges ascend by firstLine because the text is read from top to bottom; the binary search in
// DebugInfo_MapSourceLine relies on it.
struct SourceRanges {
    SourceRange* ranges = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

using SourceRangeMap = CHashMap<const char*, SourceRanges*, CHashMapPointerKeys<const char*>>;

SourceRangeMap& RangeMap()
{
    // Allocated once and never deleted, so no destructor runs on it at program exit.
    static SourceRangeMap* map = new SourceRangeMap();
    return *map;
}

// Takes ownership of range.file: the table keeps it, or it is freed here when the table cannot
// grow. After a failed growth the earlier ranges stay in place. Capacity goes 4, 8, 16 and so on.
bool AddRange(SourceRanges* table, SourceRange range)
{
    if (table->count == table->capacity) {
        const int32_t capacity = table->capacity == 0 ? kFirstRangeCapacity : table->capacity * 2;
        void* grown = MEMORY_REALLOC(table->ranges, sizeof(SourceRange) * static_cast<uint64_t>(capacity));
        if (grown == nullptr) {
            MEMORY_FREE(range.file);
            return false;
        }
        table->ranges = static_cast<SourceRange*>(grown);
        table->capacity = capacity;
    }
    table->ranges[table->count++] = range;
    return true;
}

// Returns a zero-terminated heap copy that the caller must release with MEMORY_FREE, or null when
// the allocation fails.
char* CopyText(const char* begin, size_t length)
{
    auto* copy = static_cast<char*>(MEMORY_ALLOC(length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, begin, length);
        copy[length] = '\0';
    }
    return copy;
}

// Reads "<name> <number>" of a directive line (between begin and end); the name may be quoted.
bool ParseDirective(const char* begin, const char* end, SourceRange* range)
{
    while (begin < end && (*begin == ' ' || *begin == '\t')) {
        ++begin;
    }
    // Also drops the carriage return that a line ending in CR LF leaves before end.
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) {
        --end;
    }
    // The number is read backwards from the end, so the name before it may contain spaces and
    // digits.
    const char* digits = end;
    while (digits > begin && digits[-1] >= '0' && digits[-1] <= '9') {
        --digits;
    }
    // At most nine digits are accepted, which keeps the value at 999999999 or less, within
    // int32_t.
    if (digits == end || end - digits > 9) {
        return false;
    }
    range->sourceLine = static_cast<int32_t>(std::strtol(digits, nullptr, 10));
    const char* nameEnd = digits;
    while (nameEnd > begin && (nameEnd[-1] == ' ' || nameEnd[-1] == '\t')) {
        --nameEnd;
    }
    // The length test keeps a lone quote character from counting as both the opening and the
    // closing quote.
    if (nameEnd - begin >= 2 && *begin == '"' && nameEnd[-1] == '"') {
        ++begin;
        --nameEnd;
    }
    // A directive with only a number gets a null file but still renumbers the lines.
    range->file = nameEnd > begin ? CopyText(begin, static_cast<size_t>(nameEnd - begin)) : nullptr;
    return true;
}

SourceRanges* BuildRanges(const char* source)
{
    auto* table = new SourceRanges();
    AddRange(table, SourceRange{0, 0, nullptr});
    const size_t directiveLength = std::strlen(kLineDirective);
    int32_t line = 0;
    for (const char* at = source; *at != '\0'; ++line) {
        const char* end = std::strchr(at, '\n');
        if (end == nullptr) {
            end = at + std::strlen(at);
        }
        SourceRange range{line, 0, nullptr};
        const bool directive =
            static_cast<size_t>(end - at) >= directiveLength && std::strncmp(at, kLineDirective, directiveLength) == 0;
        if (directive && ParseDirective(at + directiveLength, end, &range)) {
            AddRange(table, range);
        }
        // A last line without a newline leaves at on the terminator, which ends the loop.
        at = *end == '\n' ? end + 1 : end;
    }
    return table;
}

// True when none of the character's bytes after its first is the terminator.
bool WholeCharacter(const char* at, size_t step)
{
    for (size_t k = 1; k < step; ++k) {
        if (at[k] == '\0') {
            return false;
        }
    }
    return true;
}

SourceRanges* RangesOf(const char* source)
{
    SourceRangeMap& map = RangeMap();
    // The lookup compares addresses, not contents, so a text changed in place would keep its old
    // ranges.
    if (SourceRanges** found = map.Find(source)) {
        return *found;
    }
    SourceRanges* table = BuildRanges(source);
    map.Insert(source, table);
    return table;
}

void FreeRanges(SourceRanges* table)
{
    for (int32_t i = 0; i < table->count; ++i) {
        MEMORY_FREE(table->ranges[i].file);
    }
    MEMORY_FREE(table->ranges);
    delete table;
}

}  // namespace

int32_t DebugInfo_MapSourceLine(const DebugLineEntry* entry, const char* source, char** fileName)
{
    if (entry == nullptr || source == nullptr) {
        return -1;
    }
    const SourceRanges* table = RangesOf(source);
    // The last range whose first line is not after the entry's line.
    int32_t low = 0;
    int32_t high = table->count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (table->ranges[middle].firstLine <= entry->line) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // Reached for a negative line, or when the table holds no range because its first allocation
    // failed.
    if (low == 0) {
        return -1;
    }
    const SourceRange& range = table->ranges[low - 1];
    // The caller gets its own copy, since the table's name is freed when the texts are forgotten.
    if (fileName != nullptr && range.file != nullptr) {
        *fileName = CopyText(range.file, std::strlen(range.file));
    }
    return range.sourceLine + (entry->line - range.firstLine);
}

const char* DebugInfo_SourceLineText(const DebugLineEntry* entry, const char* source)
{
    // Shared by all calls: the next one overwrites the text returned before, so a caller that
    // keeps it must copy it.
    static char text[kSourceLineTextSize];
    if (entry == nullptr || source == nullptr || entry->line < 0) {
        return kUnknownSourceLine;
    }
    const char* at = source;
    for (int32_t line = 0; line < entry->line; ++line) {
        at = std::strchr(at, '\n');
        if (at == nullptr) {
            return kUnknownSourceLine;
        }
        ++at;
    }
    size_t length = 0;
    while (at[length] != '\0' && at[length] != '\n' && at[length] != '\r') {
        const size_t step = static_cast<size_t>(UTF8_CharByteLength(static_cast<unsigned char>(at[length])));
        // Stops before a character that would not fit whole: with 254 bytes taken, a two-byte
        // character would need 256, above the limit of 255. A character cut short by the
        // terminator is left out as well, so the copy never reads past the text.
        if (length + step > kSourceLineTextSize - 1 || !WholeCharacter(at + length, step)) {
            break;
        }
        length += step;
    }
    std::memcpy(text, at, length);
    text[length] = '\0';
    return text;
}

void DebugInfo_ForgetSourceTexts()
{
    SourceRangeMap& map = RangeMap();
    SourceRangeMap::Element* elements = map.GetElements();
    for (int i = 0, capacity = map.GetCapacity(); i < capacity; ++i) {
        // A zero hash marks an empty slot, whose value must not be freed.
        if (elements[i].hash != 0) {
            FreeRanges(elements[i].value);
        }
    }
    // The freed tables are still named by the map until this clears it.
    map.Reset();
}
