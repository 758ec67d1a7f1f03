// Backgrounds chunk (BGND): the tile-set table with its names, its loader, lookups and release.
#include "Files/Background/BackgroundChunk.h"

#include <cstring>

#include "Files/Background/CBackground.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Runner/DataReader.h"
#include "Platform/MemoryManager.h"

namespace {

// Keeps the tile sets in two parallel vectors, records and names, that share one index. Loading
// empties the table, sizes both vectors from the chunk's offset list and fills the slots in order;
// a zero offset leaves its slot null, so the other tile sets keep their indices. Lookups and
// deletion check the range and the slot first. Textures come from a separate pass that has to run
// after loading.
constexpr const char* kUndefinedName = "<undefined>";

// Entries and their names side by side; empty entries are null.
struct BackgroundTable {
    std::vector<CBackground*> records;
    std::vector<char*> names;  // heap copies
};

BackgroundTable g_Backgrounds;

char* CopyName(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    const size_t size = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(MEMORY_ALLOC(size));
    std::memcpy(copy, name, size);
    return copy;
}

bool Inside(int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < g_Backgrounds.records.size();
}

// Every record and name goes; the names are the table's own copies, so they go too.
void ReleaseAll(bool releaseTextures)
{
    for (size_t i = 0; i < g_Backgrounds.records.size(); ++i) {
        // The record's destructor also reaches FreeTexture, where the id is already -1 by then, so
        // the texture is released once.
        if (releaseTextures && g_Backgrounds.records[i] != nullptr) {
            g_Backgrounds.records[i]->FreeTexture();
        }
        delete g_Backgrounds.records[i];
        MEMORY_FREE(g_Backgrounds.names[i]);
    }
    g_Backgrounds = BackgroundTable{};
}

}  // namespace

bool Background_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("BGND", payload, length);
    const DataWords offsets = chunk.List(0, "the tile set list");
    if (!chunk.Ok()) {
        return false;
    }
    // Runs only after the list has been read, so a bad list leaves the previous table as it was.
    ReleaseAll(false);
    g_Backgrounds.records.assign(offsets.count, nullptr);
    g_Backgrounds.names.assign(offsets.count, nullptr);
    TextureGroup_SetDeleteListener(kGroupMemberTileset, &Background_Delete);
    DataReader reader("BGND");
    for (uint32_t i = 0; i < offsets.count; ++i) {
        const uint32_t offset = offsets[i];
        if (offset == 0) {
            continue;
        }
        reader.SetRecord("tile set", i);
        const uint32_t nameOffset = reader.U32(offset, "the record");
        const char* name = nameOffset != 0 ? reader.Name(nameOffset, "the name") : nullptr;
        auto* record = new CBackground();
        // The record is not in the table yet, so a failure deletes it separately and then empties
        // the whole table: a load is all or nothing.
        if (!reader.Ok() || !record->LoadFromChunk(reader, offset, static_cast<int32_t>(i))) {
            delete record;
            ReleaseAll(false);
            return false;
        }
        g_Backgrounds.records[i] = record;
        // The reader's name is copied only once its record has loaded, so a failure has no copy to
        // free. A record without a name stores null.
        g_Backgrounds.names[i] = CopyName(name);
    }
    return true;
}

void Background_FreeAll()
{
    ReleaseAll(false);
}

void Background_Shutdown()
{
    ReleaseAll(true);
}

void Tileset_InitTextures()
{
    for (CBackground* record : g_Backgrounds.records) {
        if (record != nullptr) {
            // The texture has to come first, because the page entry stores its id.
            record->CreateTexture();
            record->MakeOwnPageEntry();
        }
    }
}

CBackground* Background_Get(int32_t index)
{
    return Inside(index) ? g_Backgrounds.records[static_cast<size_t>(index)] : nullptr;
}

bool Background_Exists(int32_t index)
{
    return Background_Get(index) != nullptr;
}

const char* Background_GetName(int32_t index)
{
    if (!Background_Exists(index) || g_Backgrounds.names[static_cast<size_t>(index)] == nullptr) {
        return kUndefinedName;
    }
    return g_Backgrounds.names[static_cast<size_t>(index)];
}

int32_t Background_Find(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    for (size_t i = 0; i < g_Backgrounds.records.size(); ++i) {
        if (g_Backgrounds.records[i] != nullptr && g_Backgrounds.names[i] != nullptr &&
            std::strcmp(g_Backgrounds.names[i], name) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

bool Background_Delete(int32_t index)
{
    if (!Background_Exists(index)) {
        return false;
    }
    const auto at = static_cast<size_t>(index);
    // The slot itself stays, as null, so the indices of later tile sets do not shift.
    delete g_Backgrounds.records[at];
    g_Backgrounds.records[at] = nullptr;
    MEMORY_FREE(g_Backgrounds.names[at]);
    g_Backgrounds.names[at] = nullptr;
    return true;
}

void Background_ListIds(std::vector<int32_t>& ids)
{
    for (size_t i = 0; i < g_Backgrounds.records.size(); ++i) {
        if (g_Backgrounds.records[i] != nullptr) {
            ids.push_back(static_cast<int32_t>(i));
        }
    }
}

int32_t Background_Count()
{
    // Counts slots, empty ones included: offsets 40, 0, 96 give 3, while Background_ListIds
    // appends only 0 and 2.
    return static_cast<int32_t>(g_Backgrounds.records.size());
}
