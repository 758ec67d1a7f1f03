// The debug-symbol side file: every offset read from it is checked against its own image.
#include "Files/Runner/DebugSymbols.h"

#include "Files/Runner/ChunkWalker.h"
#include "Files/Runner/DataReader.h"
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

// Each chunk starts with a list (u32 count, then words); the line chunk's table list follows its index list.
bool RecordChunk(const GameChunk& chunk)
{
    DataReader reader(chunk.tagText, chunk.payload, chunk.length);
    if (chunk.tag != Chunk_Tag("DBGI") && chunk.tag != Chunk_Tag("SCPT") && chunk.tag != Chunk_Tag("INST")) {
        reader.U32(0, "the count");  // a chunk of another kind is skipped, but it too starts with a count
        return reader.Ok();
    }
    const DataWords list = reader.List(0, "the list");
    const bool lines = chunk.tag == Chunk_Tag("DBGI");
    const DataWords tables = lines ? reader.List(4ull + 4ull * list.count, "the line table list") : DataWords{};
    if (!reader.Ok()) {
        return false;
    }
    if (lines) {
        s_state.codeCount = list.count;
        s_state.lineIndexes = list.words;
        s_state.tableCount = tables.count;
        s_state.tableOffsets = tables.words;
    } else if (chunk.tag == Chunk_Tag("SCPT")) {
        s_state.sourceCount = list.count;
        s_state.sources = list.words;
    } else {
        s_state.instanceCount = list.count;
        s_state.instances = list.words;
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
