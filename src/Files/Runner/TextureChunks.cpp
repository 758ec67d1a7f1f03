// Texture chunks: pages made through the renderer, TPAG entries rewritten once each, in whichever order the chunks come.
#include "Files/Runner/TextureChunks.h"

#include "Files/Runner/ChunkWalker.h"
#include "Files/Support/GameData.h"
#include "Platform/Console.h"

#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// Bytes of a TXTR page record and of a TPageEntry; the page index is the entry's last i16.
constexpr uint32_t PAGE_RECORD_SIZE = 28;
constexpr uint32_t TPAGE_ENTRY_SIZE = 22;
constexpr uint32_t TPAGE_PAGE_FIELD = 20;

// Shared by both loaders so that either chunk may come first: TPAG_Load leaves its payload here,
// TXTR_Load the page ids, and whichever runs second calls RewriteEntries. The payload is not
// copied, so it must stay in memory until then.
struct TextureChunkState {
    const uint8_t* tpag;
    uint32_t tpagLength;
    bool texturesLoaded;
    std::vector<int32_t> pages;  // engine texture id per page
    std::unordered_set<uint32_t> rewritten;  // image offsets of entries already rewritten
    std::unordered_set<uint32_t> entries;    // image offsets of every entry TPAG lists
};

TextureChunkState s_state;

// Turns the page index of each listed entry into an engine texture id, in place. Without a TPAG it
// succeeds and does nothing, because TPAG_Load calls it later.
bool RewriteEntries()
{
    uint32_t count = 0;
    if (s_state.tpag == nullptr) {
        return true;
    }
    if (!Chunk_ReadU32(s_state.tpag, s_state.tpagLength, 0, &count) || !Chunk_CountFits(s_state.tpagLength, 4, count, 4)) {
        ErrorConsole->Output("TPAG: %u entries do not fit in %u bytes\n", count, s_state.tpagLength);
        return false;
    }
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t offset = Chunk_U32(s_state.tpag + 4 + 4ull * k);
        // A second rewrite would take the stored texture id for a page index: with page 2 mapped
        // to texture 7, it would go on to look up page 7.
        if (offset == 0 || !s_state.rewritten.insert(offset).second) {
            continue;  // no entry, or one listed before
        }
        // The entry is patched inside the image, so the image's memory must be writable although
        // it is handed out as const.
        uint8_t* entry = const_cast<uint8_t*>(GameData_At(offset, TPAGE_ENTRY_SIZE));
        if (entry == nullptr) {
            ErrorConsole->Output("TPAG: entry %u lies outside the data file\n", k);
            return false;
        }
        int16_t page = 0;
        std::memcpy(&page, entry + TPAGE_PAGE_FIELD, sizeof page);
        // An index outside the page list keeps its value and the loop goes on; only a damaged
        // count or offset fails the chunk.
        if (page < 0 || static_cast<size_t>(page) >= s_state.pages.size()) {
            ErrorConsole->Output("what!!!!\n");
            continue;
        }
        const auto texture = static_cast<uint16_t>(s_state.pages[static_cast<size_t>(page)]);
        std::memcpy(entry + TPAGE_PAGE_FIELD, &texture, sizeof texture);
    }
    return true;
}

}  // namespace

bool TPAG_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    uint32_t count = 0;
    if (!Chunk_ReadU32(payload, length, 0, &count) || !Chunk_CountFits(length, 4, count, 4)) {
        ErrorConsole->Output("TPAG: %u entries do not fit in %u bytes\n", count, length);
        return false;
    }
    s_state.tpag = payload;
    s_state.tpagLength = length;
    s_state.entries.clear();
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t offset = Chunk_U32(payload + 4 + 4ull * k);
        // An entry outside the image is just left out of the set here; RewriteEntries is what
        // reports it.
        if (offset != 0 && GameData_At(offset, TPAGE_ENTRY_SIZE) != nullptr) {
            s_state.entries.insert(offset);
        }
    }
    // Before TXTR there are no ids to write, so the rewrite waits for TXTR_Load.
    return !s_state.texturesLoaded || RewriteEntries();
}

bool TXTR_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    uint32_t count = 0;
    if (!Chunk_ReadU32(payload, length, 0, &count) || !Chunk_CountFits(length, 4, count, 4)) {
        ErrorConsole->Output("TXTR: %u pages do not fit in %u bytes\n", count, length);
        return false;
    }
    s_state.pages.assign(count, -1);
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* record = GameData_At(Chunk_U32(payload + 4 + 4ull * k), PAGE_RECORD_SIZE);
        if (record == nullptr) {
            ErrorConsole->Output("TXTR: page %u lies outside the data file\n", k);
            return false;
        }
        const uint32_t dataLength = Chunk_U32(record + 8);
        const uint32_t dataOffset = Chunk_U32(record + 24);
        // Offset 0 means the page has no image data; CreatePage then gets null and makes a
        // placeholder.
        const uint8_t* data = dataOffset != 0 ? GameData_At(dataOffset, dataLength) : nullptr;
        if (dataOffset != 0 && data == nullptr) {
            ErrorConsole->Output("TXTR: the image of page %u lies outside the data file\n", k);
            return false;
        }
        const int32_t texture = GR_Texture_CreatePage(data, dataLength, 0, (Chunk_U32(record) & 1) != 0);
        s_state.pages[k] = texture;
        GR_Texture_SetPageInfo(texture, k, Chunk_U32(record + 20), Chunk_U32(record + 4), Chunk_U32(record + 12),
                               Chunk_U32(record + 16));
    }
    s_state.texturesLoaded = true;
    // The result is held back so that the texture groups are remapped and linked even when an
    // entry was damaged.
    const bool rewritten = RewriteEntries();
    TextureGroup_RemapTextures();
    TextureGroup_LinkTextures();
    return rewritten;
}

int32_t TexturePages_GetTexture(uint32_t page)
{
    return page < s_state.pages.size() ? s_state.pages[page] : -1;
}

uint32_t TexturePages_Count()
{
    return static_cast<uint32_t>(s_state.pages.size());
}

// Only the exact start of a listed entry counts: with an entry at offset 100, the address of
// offset 102 gives false. The range check comes first so that the subtraction stays inside the
// image.
bool TexturePages_IsEntry(const void* address)
{
    const uint8_t* image = GameData_GetImage();
    if (address == nullptr || !GameData_ContainsRange(address, TPAGE_ENTRY_SIZE)) {
        return false;
    }
    const auto offset = static_cast<uint32_t>(static_cast<const uint8_t*>(address) - image);
    return s_state.entries.count(offset) != 0;
}

// Must also forget the rewritten offsets: a newly loaded image holds page indices again, perhaps
// at the same offsets.
void TexturePages_Reset()
{
    s_state = TextureChunkState{};
}
