// The debug-symbol side file: every offset read from it is checked against its own image.
#include "Files/Runner/DebugSymbols.h"

#include "Files/Runner/ChunkWalker.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

struct DebugSymbolState {
    const uint8_t* image;
    uint32_t size;
    bool owned;
    uint32_t codeCount;  // DBGI c
    const uint8_t* lineIndexes;
    uint32_t tableCount;  // DBGI t
    const uint8_t* tableOffsets;
    uint32_t sourceCount;  // SCPT count
    const uint8_t* sources;
    uint32_t instanceCount;
    const uint8_t* instances;
};

DebugSymbolState s_state{};

// The u32 at a debug-image offset, or 0 outside the image.
uint32_t WordAt(uint64_t offset)
{
    if (s_state.image == nullptr || offset > s_state.size || s_state.size - offset < 4) {
        return 0;
    }
    return Chunk_U32(s_state.image + offset);
}

// The text at a debug-image offset when it ends inside the image, else null (also for 0).
const char* TextAt(uint32_t offset)
{
    if (offset == 0 || offset >= s_state.size ||
        std::memchr(s_state.image + offset, 0, s_state.size - offset) == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(s_state.image + offset);
}

bool CountFails(const GameChunk& chunk)
{
    ErrorConsole->Output("Debug symbols: chunk %s at offset %u holds a count past its end\n", chunk.tagText, chunk.offset);
    return false;
}

bool RecordChunk(const GameChunk& chunk)
{
    const uint8_t* p = chunk.payload;
    uint32_t count = 0;
    if (!Chunk_ReadU32(p, chunk.length, 0, &count)) {
        return CountFails(chunk);
    }
    if (chunk.tag == Chunk_Tag("DBGI")) {
        uint32_t tables = 0;
        if (!Chunk_CountFits(chunk.length, 4, count, 4) || !Chunk_ReadU32(p, chunk.length, 4 + 4ull * count, &tables) ||
            !Chunk_CountFits(chunk.length, 8 + 4ull * count, tables, 4)) {
            return CountFails(chunk);
        }
        s_state.codeCount = count;
        s_state.lineIndexes = p + 4;
        s_state.tableCount = tables;
        s_state.tableOffsets = p + 8 + 4ull * count;
    } else if (chunk.tag == Chunk_Tag("SCPT")) {
        if (!Chunk_CountFits(chunk.length, 4, count, 4)) {
            return CountFails(chunk);
        }
        s_state.sourceCount = count;
        s_state.sources = p + 4;
    } else if (chunk.tag == Chunk_Tag("INST")) {
        if (!Chunk_CountFits(chunk.length, 4, count, 4)) {
            return CountFails(chunk);
        }
        s_state.instanceCount = count;
        s_state.instances = p + 4;
    }
    return true;
}

void ForgetChunks()
{
    const uint8_t* image = s_state.image;
    const uint32_t size = s_state.size;
    const bool owned = s_state.owned;
    s_state = DebugSymbolState{};
    s_state.image = image;
    s_state.size = size;
    s_state.owned = owned;
}

}  // namespace

bool DebugInfo_Load(const uint8_t* image, uint32_t size, bool owned)
{
    DebugInfo_Unload();
    s_state.image = image;
    s_state.size = image != nullptr ? size : 0;
    s_state.owned = owned;
    if (size <= CHUNK_HEADER_SIZE || !ChunkWalker::OuterLengthMatches(image, size)) {
        return false;
    }
    ChunkWalker walker(image, size);
    GameChunk chunk{};
    while (walker.Next(&chunk)) {
        DebugConsole->Output("Process Chunk: %s   %d\n", chunk.tagText, static_cast<int>(chunk.length));
        if (chunk.length != 0 && !RecordChunk(chunk)) {
            ForgetChunks();
            return false;
        }
    }
    if (walker.Failed()) {
        ForgetChunks();
        return false;
    }
    return true;
}

void DebugInfo_Unload()
{
    if (s_state.owned && s_state.image != nullptr) {
        MEMORY_FREE(const_cast<uint8_t*>(s_state.image));
    }
    s_state = DebugSymbolState{};
}

const uint32_t* DebugInfo_FindCodeLines(int32_t codeId)
{
    if (codeId < 0 || static_cast<uint32_t>(codeId) >= s_state.codeCount) {
        return nullptr;
    }
    const auto index = static_cast<int32_t>(Chunk_U32(s_state.lineIndexes + 4ull * static_cast<uint32_t>(codeId)));
    if (index < 0 || static_cast<uint32_t>(index) >= s_state.tableCount) {
        return nullptr;
    }
    const uint32_t offset = Chunk_U32(s_state.tableOffsets + 4ull * static_cast<uint32_t>(index));
    const uint32_t words = WordAt(offset);
    // The table's count and its words lie inside the image, or there is no table.
    if (offset == 0 || offset > s_state.size - 4 || words > (s_state.size - offset - 4) / 4) {
        return nullptr;
    }
    return reinterpret_cast<const uint32_t*>(s_state.image + offset);
}

const char* DebugInfo_GetSource(int32_t codeId)
{
    if (codeId < 0 || static_cast<uint32_t>(codeId) >= s_state.sourceCount) {
        return nullptr;
    }
    const uint32_t holder = Chunk_U32(s_state.sources + 4ull * static_cast<uint32_t>(codeId));
    return holder != 0 ? TextAt(WordAt(holder)) : nullptr;
}

const char* DebugInfo_GetInstanceName(int32_t index)
{
    if (index < 0 || static_cast<uint32_t>(index) >= s_state.instanceCount) {
        return nullptr;
    }
    const uint32_t holder = Chunk_U32(s_state.instances + 4ull * static_cast<uint32_t>(index));
    return holder != 0 ? TextAt(WordAt(holder)) : nullptr;
}

int32_t DebugInfo_GetInstanceCount()
{
    return static_cast<int32_t>(s_state.instanceCount);
}

const uint8_t* DebugInfo_GetImage(uint32_t* size)
{
    if (size != nullptr) {
        *size = s_state.size;
    }
    return s_state.image;
}
