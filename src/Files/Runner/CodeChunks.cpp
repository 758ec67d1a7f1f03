// Code chunks: VARI and FUNC occurrence chains walked inside the byte code only, CODE entries kept inside the image.
#include "Files/Runner/CodeChunks.h"

#include "Files/Code/ScriptHost.h"
#include "Files/Runner/ChunkWalker.h"
#include "Files/Runner/DataReader.h"
#include "Files/Runner/DebugSymbols.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Support/ExitCode.h"
#include "Files/Support/GameData.h"
#include "Platform/Console.h"

#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// Record sizes.
constexpr uint32_t VARI_HEADER_SIZE = 12;
constexpr uint32_t VARI_RECORD_SIZE_NEW = 20;
constexpr uint32_t CHAIN_RECORD_SIZE = 12;  // FUNC records and old VARI records
constexpr uint32_t CODE_ENTRY_SIZE_NEW = 20;
constexpr uint32_t CODE_ENTRY_SIZE_OLD = 8;
// Where the new-format entry's relative code offset lies (the offset counts from this field).
constexpr uint32_t CODE_RELATIVE_FIELD = 12;
// Variable occurrence words: the id's bits, and the kept flag bits above them.
constexpr uint32_t VARI_ID_BITS = 0x07FFFFFF;
constexpr uint32_t VARI_KEPT_BITS = 0xF8000000;
// A function pushed as a value: the instruction's low half, and the reference tag put on its id.
constexpr uint16_t FUNC_PUSHREF_SHORT = 0xFFF5;
constexpr uint32_t FUNC_REFERENCE_TAG = 0x05000000;
// Old opcode remap: the compare opcode.
constexpr uint8_t OPCODE_COMPARE = 0x15;
constexpr uint8_t OLD_OPCODE_REMAP[32] = {
    0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13,
    0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F,
};

struct CodeChunkState {
    const uint8_t* codeStart;  // the CODE payload: the only place occurrence chains may point
    uint32_t codeLength;
    bool codeSeen;
    uint32_t codeCount;
    std::vector<CodeEntry> entries;
    const uint8_t* globalScripts;
    uint32_t globalScriptCount;
    uint32_t globalCount;
    uint32_t instanceCount;
    uint32_t localCount;
    const uint8_t* patchedImage;  // patches ran over this image already
    bool patching;  // this load patches (the image was not patched before)
};

CodeChunkState s_state{};

int32_t SignExtend(uint32_t value, int bits)
{
    const uint32_t sign = 1u << (bits - 1);
    value &= (sign << 1) - 1;
    return static_cast<int32_t>((value ^ sign) - sign);
}

// True when the 4-byte word at image offset lies inside the byte code.
bool WordInCode(uint64_t offset)
{
    const uint8_t* image = GameData_GetImage();
    if (s_state.codeStart == nullptr || image == nullptr) {
        return false;
    }
    const uint64_t start = static_cast<uint64_t>(s_state.codeStart - image);
    return offset >= start && offset + 4 <= start + s_state.codeLength;
}

uint32_t ImageU32(uint64_t offset)
{
    return Chunk_U32(GameData_GetImage() + offset);
}

void PutImageU32(uint64_t offset, uint32_t value)
{
    std::memcpy(const_cast<uint8_t*>(GameData_GetImage()) + offset, &value, sizeof value);
}

bool ChainFails(const char* kind, const char* name, uint32_t occurrences)
{
    ErrorConsole->Output("%s chain of %s (%u uses) leaves the byte code\n", kind, name, occurrences);
    return false;
}

// A chain longer than the byte code has words cannot be walked without visiting a word twice.
bool ChainCountFits(uint32_t occurrences)
{
    return occurrences <= s_state.codeLength / 4;
}

bool PatchVariableChain(const char* name, int32_t id, uint32_t occurrences, uint32_t first, int distanceBits)
{
    if (!s_state.patching || occurrences == 0) {
        return true;
    }
    if (!ChainCountFits(occurrences)) {
        return ChainFails("Variable", name, occurrences);
    }
    int64_t at = first;
    for (uint32_t k = 0; k < occurrences; ++k) {
        if (at < 0 || !WordInCode(static_cast<uint64_t>(at)) || !WordInCode(static_cast<uint64_t>(at) + 4)) {
            return ChainFails("Variable", name, occurrences);
        }
        const uint32_t word = ImageU32(static_cast<uint64_t>(at) + 4);
        PutImageU32(static_cast<uint64_t>(at) + 4, (word & VARI_KEPT_BITS) | (static_cast<uint32_t>(id) & VARI_ID_BITS));
        at += SignExtend(word, distanceBits);
    }
    return true;
}

bool ResolveFailed(const char* kind, const char* name)
{
    ErrorConsole->Output("Error on load\nUnable to find %s %s\n", kind, name != nullptr ? name : "");
    GameEnd_SetExitCode(1);
    return false;
}

// The VARI record at the payload offset: its name resolved, then its chain patched.
bool LoadVariableRecord(DataReader& chunk, uint64_t at, bool newFormat)
{
    const char* name = chunk.Name(chunk.U32(at, "a variable record"), "a variable name");
    const uint64_t countAt = at + (newFormat ? 12 : 4);
    const uint32_t occurrences = chunk.U32(countAt, "a variable record");
    const uint32_t first = chunk.U32(countAt + 4, "a variable record");
    if (!chunk.Ok()) {
        return false;
    }
    const int32_t id = newFormat ? Code_Variable_Resolve(name) : Code_Variable_ResolveLegacy(name);
    if (id < 0) {
        return ResolveFailed("variable", name);
    }
    return PatchVariableChain(name, id, occurrences, first, newFormat ? 28 : 29);
}

bool PatchFunctionChain(const char* name, int32_t id, uint32_t occurrences, uint32_t first, bool newFormat)
{
    if (!s_state.patching || occurrences == 0) {
        return true;
    }
    if (!ChainCountFits(occurrences)) {
        return ChainFails("Function", name, occurrences);
    }
    uint32_t at = first;
    for (uint32_t k = 0; k < occurrences; ++k) {
        // New format: the chain names the operand word, whose instruction word lies before it.
        const uint64_t patched = newFormat ? at : static_cast<uint64_t>(at) + 4;
        if (!WordInCode(patched) || (newFormat && (at < 4 || !WordInCode(at - 4ull)))) {
            return ChainFails("Function", name, occurrences);
        }
        const uint32_t distance = ImageU32(patched);
        uint32_t value = static_cast<uint32_t>(id);
        if (newFormat && (ImageU32(at - 4ull) & 0xFFFF) == FUNC_PUSHREF_SHORT) {
            value |= FUNC_REFERENCE_TAG;
        }
        PutImageU32(patched, value);
        at += distance;
    }
    return true;
}

void RemapOldCode(uint8_t* code, uint32_t length)
{
    uint32_t at = 0;
    while (length - at >= 4) {
        uint32_t word = Chunk_U32(code + at);
        const uint32_t top = word >> 24;
        const uint8_t opcode = OLD_OPCODE_REMAP[top & 31];
        const uint32_t kept = word & 0xE0FFFFFF;
        uint32_t rewritten = kept | (static_cast<uint32_t>(opcode) << 24);
        if (opcode == OPCODE_COMPARE) {
            rewritten = (((top - 16) & 0xFF) << 8) | (kept & 0xFFFF00FF) | (static_cast<uint32_t>(OPCODE_COMPARE) << 24);
        }
        std::memcpy(code + at, &rewritten, sizeof rewritten);
        // The operand bit and the first type sit where they sit in current words: sized as the
        // interpreter will step over it.
        const uint32_t operand = CodeEntry_InstructionLength(word) - 4;
        at += 4;
        if (operand > length - at) {
            return;  // an operand past the entry's end: nothing beyond is touched
        }
        at += operand;
    }
}

bool EntryFails(uint32_t index, const char* what)
{
    ErrorConsole->Output("Code entry %u: %s\n", index, what);
    return false;
}

bool ReadEntry(uint32_t index, uint32_t entryOffset, bool newFormat, bool remap, std::unordered_set<uint32_t>* remapped)
{
    DataReader reader("CODE");
    reader.SetRecord("entry", index);
    const uint64_t at = entryOffset;
    reader.Bytes(at, newFormat ? CODE_ENTRY_SIZE_NEW : CODE_ENTRY_SIZE_OLD, "the record");
    CodeEntry entry{};
    entry.name = reader.Name(reader.U32(at, "the record"), "the name");
    entry.size = reader.U32(at + 4, "the record");
    uint64_t codeAt = at + CODE_ENTRY_SIZE_OLD;
    if (newFormat) {
        codeAt = at + CODE_RELATIVE_FIELD + static_cast<int64_t>(reader.I32(at + CODE_RELATIVE_FIELD, "the record"));
        entry.codeOffset = reader.I32(at + 16, "the record");
        if (reader.Ok() && (entry.codeOffset < 0 || static_cast<uint32_t>(entry.codeOffset) > entry.size)) {
            return EntryFails(index, "its offset inside the shared block lies past the block");
        }
    }
    if (!reader.Ok()) {
        return false;
    }
    // Old entries: the two counts are read from the first code word, as the format places them.
    if (GameData_At(at + 8, 4) != nullptr) {
        entry.locals = static_cast<uint16_t>(ImageU32(at + 8));
        entry.argumentWord = static_cast<uint16_t>(ImageU32(at + 8) >> 16);
    }
    const uint8_t* code = reader.Bytes(codeAt, entry.size, "the byte code");
    if (code == nullptr) {
        return false;
    }
    entry.words = reinterpret_cast<const uint32_t*>(code);
    if (!newFormat && remap && remapped->insert(static_cast<uint32_t>(codeAt)).second) {
        RemapOldCode(const_cast<uint8_t*>(code), entry.size);
    }
    entry.source = DebugInfo_GetSource(static_cast<int32_t>(index));
    const uint32_t* lines = DebugInfo_FindCodeLines(static_cast<int32_t>(index));
    if (lines != nullptr) {
        entry.lineCount = lines[0];
        entry.lineTable = lines + 1;
    }
    s_state.entries.push_back(entry);
    return true;
}

}  // namespace

bool STRG_PreLoad(const uint8_t* payload, uint32_t length)
{
    DebugConsole->Output("ID_STRG\n");
    DataReader chunk("STRG", payload, length);
    const DataWords strings = chunk.List(0, "the string list");
    if (!chunk.Ok()) {
        return false;
    }
    GameData_SetStrings(reinterpret_cast<const uint32_t*>(strings.words), strings.count);
    return true;
}

bool CODE_PreLoad(const uint8_t* payload, uint32_t length)
{
    DebugConsole->Output("Code_Load()\n");
    s_state.codeSeen = true;
    DataReader chunk("CODE", payload, length);
    const uint32_t count = chunk.List(0, "the entry list").count;
    if (!chunk.Ok()) {
        return false;
    }
    s_state.codeCount = count;
    // The scripts, objects and rooms come before the code in a data file, and their code blocks bind
    // when they are made: the entries are known from the pre-scan on (the main pass reads them again
    // and remaps old-format code in place).
    if (Code_GetGameMode() != CodeGameMode::Native && count > 0) {
        return CodeChunks_LoadEntries(payload, length, GameHeader_Get().newFormat, false);
    }
    return true;
}

void CodeChunks_SetCodeRange(const uint8_t* payload, uint32_t length)
{
    s_state.codeStart = payload;
    s_state.codeLength = payload != nullptr ? length : 0;
}

void CodeChunks_BeginImage()
{
    const uint8_t* image = GameData_GetImage();
    s_state.patching = s_state.patchedImage != image;
    s_state.patchedImage = image;
}

bool VARI_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    const bool newFormat = GameHeader_Get().newFormat;
    s_state.globalCount = s_state.instanceCount = s_state.localCount = 0;
    Code_Variable_SetLegacyFormat(!newFormat);
    // A payload too short for one record names no variable: nothing to bind, and nothing damaged.
    if (length < (newFormat ? VARI_HEADER_SIZE : CHAIN_RECORD_SIZE)) {
        Code_Variable_Init(0, 0);
        return true;
    }
    DataReader chunk("VARI", payload, length);
    if (!newFormat) {
        Code_Variable_Init(0, static_cast<int32_t>(length / CHAIN_RECORD_SIZE));
        for (uint32_t at = 0; length - at >= CHAIN_RECORD_SIZE; at += CHAIN_RECORD_SIZE) {
            if (!LoadVariableRecord(chunk, at, false)) {
                return false;
            }
        }
        Variable_SetGameCounts(0, 2);
        return true;
    }
    s_state.globalCount = chunk.U32(0, "the counts");
    s_state.instanceCount = chunk.U32(4, "the counts");
    s_state.localCount = chunk.U32(8, "the counts");
    if (s_state.instanceCount == 0) {
        s_state.instanceCount = 2;
    }
    Code_Variable_Init(static_cast<int32_t>(s_state.globalCount), static_cast<int32_t>((length + 7ull) / VARI_RECORD_SIZE_NEW));
    Variable_SetGameCounts(static_cast<int32_t>(s_state.globalCount), static_cast<int32_t>(s_state.instanceCount));
    for (uint32_t at = VARI_HEADER_SIZE; length - at >= VARI_RECORD_SIZE_NEW && chunk.U32(at, "a variable record") != 0;
         at += VARI_RECORD_SIZE_NEW) {
        if (!LoadVariableRecord(chunk, at, true)) {
            return false;
        }
    }
    return true;
}

bool FUNC_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    const bool newFormat = GameHeader_Get().newFormat;
    DataReader chunk("FUNC", payload, length);
    // The new format counts its records; the old one fills the chunk with them.
    const uint32_t count = newFormat ? chunk.U32(0, "the function count") : length / CHAIN_RECORD_SIZE;
    uint32_t at = newFormat ? 4 : 0;
    if (chunk.Records(at, count, CHAIN_RECORD_SIZE, "the functions") == nullptr) {
        return false;
    }
    for (uint32_t k = 0; k < count; ++k, at += CHAIN_RECORD_SIZE) {
        const char* name = chunk.Name(chunk.U32(at, "a function record"), "a function name");
        const uint32_t occurrences = chunk.U32(at + 4ull, "a function record");
        const uint32_t first = chunk.U32(at + 8ull, "a function record");
        if (!chunk.Ok()) {
            return false;
        }
        int32_t id = -1;
        if (!Function_Find(name, &id) || id < 0) {
            return ResolveFailed("function", name);
        }
        if (!PatchFunctionChain(name, id, occurrences, first, newFormat)) {
            return false;
        }
    }
    return true;
}

bool CODE_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    return CodeChunks_LoadEntries(payload, length, GameHeader_Get().newFormat, s_state.patching);
}

bool CodeChunks_LoadEntries(const uint8_t* payload, uint32_t length, bool newFormat, bool remapOldCode)
{
    DataReader chunk("CODE", payload, length);
    const DataWords offsets = chunk.List(0, "the entry list");
    if (!chunk.Ok()) {
        return false;
    }
    s_state.entries.clear();
    s_state.entries.reserve(offsets.count);
    std::unordered_set<uint32_t> remapped;
    for (uint32_t k = 0; k < offsets.count; ++k) {
        if (!ReadEntry(k, offsets[k], newFormat, remapOldCode, &remapped)) {
            s_state.entries.clear();
            CodeEntry_Clear();
            return false;
        }
    }
    CodeEntry_SetTable(s_state.entries.data(), static_cast<int32_t>(s_state.entries.size()), newFormat);
    if (Code_GetGameMode() != CodeGameMode::Native) {
        Code_SetGameMode(CodeGameMode::ByteCode);
    }
    return true;
}

bool GLOB_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("GLOB", payload, length);
    const DataWords scripts = chunk.List(0, "the global script list");
    if (!chunk.Ok()) {
        return false;
    }
    s_state.globalScripts = scripts.words;
    s_state.globalScriptCount = scripts.count;
    Script_SetGlobalScripts(reinterpret_cast<const uint32_t*>(scripts.words), static_cast<int32_t>(scripts.count));
    return true;
}

uint32_t CodeChunks_GetGlobalScriptCount()
{
    return s_state.globalScriptCount;
}

uint32_t CodeChunks_GetGlobalScript(uint32_t index)
{
    return index < s_state.globalScriptCount ? Chunk_U32(s_state.globalScripts + 4ull * index) : 0;
}

bool CodeChunks_CodeSeen()
{
    return s_state.codeSeen;
}

uint32_t CodeChunks_GetGlobalCount()
{
    return s_state.globalCount;
}

uint32_t CodeChunks_GetInstanceCount()
{
    return s_state.instanceCount;
}

void CodeChunks_Reset()
{
    CodeEntry_Clear();
    const uint8_t* patched = s_state.patchedImage;
    s_state = CodeChunkState{};
    s_state.patchedImage = patched;
}

void CodeChunks_ForgetPatchedImage()
{
    s_state.patchedImage = nullptr;
}
